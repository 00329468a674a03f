// "DDSL" texture files through the texture loader; see texturefuzz.h.
#include "texturefuzz.h"

namespace ddsl_fuzz {

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadTextureInput("DDSL", data, size, -1);
  return 0;
}

}  // namespace ddsl_fuzz
