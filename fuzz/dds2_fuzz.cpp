// "DDS2" texture files through the texture loader; see texturefuzz.h.
#include "texturefuzz.h"

namespace dds2_fuzz {

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The picture is chosen by the last byte: by rectangle (-1) or one of the first three bands.
  const int32_t index = size > 0 ? static_cast<int32_t>(data[size - 1] % 4) - 1 : -1;
  fuzz::LoadTextureInput("DDS2", data, size, index);
  return 0;
}

}  // namespace dds2_fuzz
