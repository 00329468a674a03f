// The serialisation archive loading script objects through the prototype registry, in the form of
// compiled scripts and of the script part of saved games: a u32 format version and one object
// reference, then, when bytes remain, a scope passed as an embedded object. What loads is saved
// again; the saved bytes must load without error and save to the same bytes.
#include "fuzzsupport.h"

#include "scripting/prototypes.h"
#include "scripting/scriptobject.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "utils/serialarchive.h"

#include <string>
#include <vector>

namespace serialarchive_fuzz {

namespace {

constexpr const char* kInput = "input.cps";
constexpr const char* kResaved = "resaved.cps";

using fuzz::MemorySaveBuffer;

// What one pass read: the parts in file order, each present only when it loaded completely.
struct Loaded {
  bool complete = false;
  uint32_t version = 0;
  cRefPtr<ScriptObject> root;
  cRefPtr<ScriptMemoryManager> scope;
};

// Loads the file as a loader does: the whole file opened, the prototypes registered, the values
// passed, an integer thrown caught. Answers whether the file opened.
bool LoadFile(const char* name, Loaded& out) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  if (!buffer->Open(name, 1))
    return false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    RegisterScriptPrototypes(archive);
    try {
      archive.SerializeDword(out.version);
      SerializeObjectRef(archive, out.root);
      if (buffer->Remaining() > 0) {
        cRefPtr<ScriptMemoryManager> scope = new ScriptMemoryManager;
        scope->Release();
        archive.SerializeObject(*scope);
        out.scope = scope;
      }
      out.complete = buffer->Remaining() == 0;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
    }
  }
  buffer->Close();
  return true;
}

std::string Save(Loaded& loaded) {
  cRefPtr<MemorySaveBuffer> buffer = new MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  archive.SerializeDword(loaded.version);
  SerializeObjectRef(archive, loaded.root);
  if (loaded.scope)
    archive.SerializeObject(*loaded.scope);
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
  Loaded first;
  MOK_FUZZ_CHECK(LoadFile(kInput, first));
  if (!first.complete)
    return 0;

  // A tree that loaded whole is saved as a saved game saves it; that must read back.
  const std::string saved = Save(first);
  fuzz::WriteFile(kResaved, saved);
  Loaded second;
  MOK_FUZZ_CHECK(LoadFile(kResaved, second));
  MOK_FUZZ_CHECK(second.complete);
  MOK_FUZZ_CHECK(Save(second) == saved);
  return 0;
}

}  // namespace serialarchive_fuzz
