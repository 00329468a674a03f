// The upgrade request as the creation queue carries it: an object of the archive, the class
// name "NU" followed by its body. A read either fails with one of the archive's codes (damage
// -1, an unknown class -2, a bad version -10) or gives a request that saves and loads again to
// the same bytes.
#include "fuzzsupport.h"

#include "Kelmarod/upgraderequest.h"
#include "utils/serialarchive.h"

#include <string>

namespace upgraderequest_fuzz {

namespace {

constexpr const char* kInput = "upgraderequest.bin";
constexpr const char* kResaved = "resaved.bin";

// The request read from the file, or null when the read failed or left bytes over.
cRefPtr<NU> Load(const char* name) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(name, 1));
  cRefPtr<NU> request;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    NU prototype;
    archive.RegisterPrototype(&prototype);
    cSerializable* object = nullptr;
    try {
      archive.SerializeObjectPtr(object);
      if (object != nullptr) {
        request = AdoptRef(static_cast<NU*>(object));
        if (buffer->Remaining() != 0)
          request = nullptr;
      }
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
      if (object != nullptr)
        object->DestroyInstance(object);
    }
  }
  buffer->Close();
  return request;
}

std::string Save(NU& request) {
  cRefPtr<fuzz::MemorySaveBuffer> buffer = new fuzz::MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  cSerializable* object = &request;
  archive.SerializeObjectPtr(object);
  return buffer->bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::WriteFile(kInput, data, size);
  cRefPtr<NU> first = Load(kInput);
  if (!first)
    return 0;
  const std::string saved = Save(*first);
  fuzz::WriteFile(kResaved, saved);
  cRefPtr<NU> second = Load(kResaved);
  MOK_FUZZ_CHECK(second);
  MOK_FUZZ_CHECK(second->upgradeId == first->upgradeId && second->playerId == first->playerId &&
                 second->townId == first->townId && second->hasUnit == first->hasUnit);
  MOK_FUZZ_CHECK(Save(*second) == saved);
  return 0;
}

}  // namespace upgraderequest_fuzz
