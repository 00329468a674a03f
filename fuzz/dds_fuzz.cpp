// "DDS " texture files through the texture loader; see texturefuzz.h.
#include "texturefuzz.h"

namespace dds_fuzz {

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadTextureInput("DDS ", data, size, -1);
  return 0;
}

}  // namespace dds_fuzz
