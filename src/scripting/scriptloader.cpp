// Obtaining a script by file name: the in-memory cache, the compiled file beside the source and
// the compiler as the last resort. The loader shows nothing to the user; its few texts go to the
// debugger output.
#include "scripting/scriptloader.h"

#include "platform/debugoutput.h"
#include "platform/files.h"
#include "scripting/nativevariable.h"
#include "scripting/parser.h"
#include "scripting/prototypes.h"
#include "scripting/scriptrecord.h"
#include "utils/dataarchive.h"
#include "utils/serialarchive.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// The format version word that opens every compiled file.
constexpr uint32_t kCompiledScriptVersion = 1;

// A compiled file holds one record per node, a few dozen bytes for each token of the source. A
// value the initialisers built from shared parts (an array placed twice in the next one, and
// that one twice in the next) is written in full at every place it is reached, which can double
// the file with every line; such a save is stopped here and the source is compiled again at the
// next start instead.
constexpr int64_t kCompiledBytesPerSourceByte = 256;
constexpr int64_t kCompiledSizeAllowance = int64_t{1} << 20;

// Script name (as given, without the prefix) to the script loaded or compiled for it. A
// function-local static: it is built on first use, after the global scope its scripts link
// into, and therefore destroyed before it.
std::map<std::string, cRefPtr<ScriptScript>>& CompiledScriptCache() {
  static std::map<std::string, cRefPtr<ScriptScript>> cache;
  return cache;
}

const std::string& ScriptPrefix() { return gScriptFileGlobals.ScriptPath; }

// Script names and the prefix come from scripts and saved games, and they decide which files
// are read, written and deleted: a path that leaves the game folder is refused.
bool StaysInsideGameFolder(const std::string& path) { return platform::StaysInsideRoot(path); }

} // namespace

std::string CompiledScriptName(const std::string& name) {
  if (name.size() < 3)
    return name + "cps";
  return name.substr(0, name.size() - 3) + "cps";
}

void ClearCompiledScriptCache() {
  // Swapped out first, so a script whose release reaches the loader finds a consistent map.
  std::map<std::string, cRefPtr<ScriptScript>> released;
  released.swap(CompiledScriptCache());
}

void ReleaseScriptGlobals() {
  ClearCompiledScriptCache();
  gScriptGlobals.ClearNames();
  gScriptGlobals.ClearStringNames();
}

cRefPtr<ScriptScript> CompileScriptFile(const std::string& name) {
  const std::string path = ScriptPrefix() + name;
  if (!StaysInsideGameFolder(path))
    return nullptr;
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(path, 1));
  if (!stream)
    return nullptr;
  int32_t size = stream->Size();
  if (size < 0)
    size = 0;
  std::vector<char> text(static_cast<size_t>(size) + 1);
  int32_t read = size > 0 ? stream->Read(text.data(), size) : 0;
  text[static_cast<size_t>(read > 0 ? read : 0)] = '\0';
  stream = nullptr;
  return CompileScript(name.c_str(), text.data(), &gScriptGlobals, ScriptPrefix());
}

void SaveCompiledScript(const std::string& compiledName, ScriptScript* script) {
  if (script == nullptr)
    return;
  const std::string path = ScriptPrefix() + compiledName;
  if (!StaysInsideGameFolder(path))
    return;
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 0))
    return;
  buffer->SetSaveLimit(kCompiledSizeAllowance +
                       kCompiledBytesPerSourceByte * static_cast<int64_t>(script->sourceText.size()));
  bool reported = false;
  try {
    SerialArchive archive(buffer.Get(), 0, 0);
    uint32_t version = kCompiledScriptVersion;
    archive.SerializeDword(version);
    cSerializable* root = script;
    archive.SerializeObjectPtr(root);
  } catch (...) {
    platform::DebugOutput("Script save failed\n");
    reported = true;
    // The half-written file is dropped; the next start compiles the source again.
    buffer->MarkFailed();
  }
  // The last block is written as the file closes; a file that does not take it is a failed save
  // too, and the previous compiled file stays.
  if (!buffer->Close() && !reported)
    platform::DebugOutput("Script save failed\n");
}

cRefPtr<ScriptScript> LoadCompiledScript(const std::string& compiledName) {
  const std::string path = ScriptPrefix() + compiledName;
  if (!StaysInsideGameFolder(path))
    return nullptr;
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(path, 1))
    return nullptr;
  cRefPtr<ScriptScript> script;
  const char* failure = nullptr;
  try {
    SerialArchive archive(buffer.Get(), 1, 0);
    RegisterScriptPrototypes(archive);
    uint32_t version = 0;
    archive.SerializeDword(version);
    if (version != kCompiledScriptVersion) {
      failure = "Invalid compiled script version\n";
    } else {
      cSerializable* root = nullptr;
      archive.SerializeObjectPtr(root);
      // Any other class at the root is damage: it is dropped and the load fails (-2).
      script = AdoptLoadedObject<ScriptScript>(root, ScriptRefRule::kNullAllowed);
    }
  } catch (...) {
    failure = "Script load failed\n";
  }
  buffer->Close();
  if (failure != nullptr) {
    platform::DebugOutput(failure);
    return nullptr;
  }
  if (script)
    script->LinkLoadedScript(&gScriptGlobals);
  return script;
}

cRefPtr<ScriptScript> OpenScriptFile(const std::string& name) {
  const std::string& prefix = ScriptPrefix();
  const std::string compiledName = CompiledScriptName(name);
  if (!StaysInsideGameFolder(prefix + name) || !StaysInsideGameFolder(prefix + compiledName))
    return nullptr;
  // The names without the prefix take part only in the time check and the deletion; one that
  // would leave the game folder (a name climbing out of the prefix's folder) is left out of both.
  const bool aloneInside = StaysInsideGameFolder(name) && StaysInsideGameFolder(compiledName);

  uint64_t compiledTime = GetFileWriteTime(prefix + compiledName);
  if (compiledTime == 0 && aloneInside)
    compiledTime = GetFileWriteTime(compiledName);
  uint64_t sourceTime = aloneInside ? GetFileWriteTime(name) : 0;
  if (sourceTime == 0)
    sourceTime = GetFileWriteTime(prefix + name);
  if (sourceTime > compiledTime) {
    if (aloneInside)
      DeleteFileByName(compiledName);
    DeleteFileByName(prefix + compiledName);
  }

  auto& cache = CompiledScriptCache();
  auto cached = cache.find(name);
  if (cached != cache.end())
    return cached->second;

  cRefPtr<ScriptScript> script = LoadCompiledScript(compiledName);
  if (!script) {
    script = CompileScriptFile(name);
    SaveCompiledScript(compiledName, script.Get());
  }
  if (script)
    cache.emplace(name, script);
  return script;
}

bool OpenScriptFileInScriptDir(const std::string& name) {
  return static_cast<bool>(OpenScriptFile("SCRIPT/" + name));
}

void RunScriptFile(const char* fileName, const char* functionName) {
  cRefPtr<ScriptScript> script = OpenScriptFile(fileName ? fileName : "");
  ScriptConstant result;
  if (!script)
    return;
  script->CallFunction(functionName ? functionName : "", &result, nullptr);
}
