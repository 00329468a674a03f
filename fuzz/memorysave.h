// A saving buffer of the serialisation archive that collects the bytes in memory instead of
// writing a file, for the targets that save what they loaded and load it again.
#pragma once

#include "utils/serialarchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class MemorySaveBuffer : public SerialFileBuffer {
public:
  uint8_t* Reserve(int32_t n) override {
    if (n < 0)
      throw -1;
    mScratch.resize(static_cast<size_t>(n) + 1);
    return mScratch.data();
  }
  void Advance(int32_t n) override {
    bytes.append(reinterpret_cast<const char*>(mScratch.data()), static_cast<size_t>(n));
  }

  std::string bytes;

private:
  std::vector<uint8_t> mScratch;
};

} // namespace fuzz
