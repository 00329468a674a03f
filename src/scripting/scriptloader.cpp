// Obtaining a script by file name: the in-memory cache, the compiled file beside the source and
// the compiler as the last resort. The loader shows nothing to the user; its few texts go to the
// debugger output.
#include "scripting/scriptloader.h"

#include "platform/debugoutput.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "scripting/nativevariable.h"
#include "scripting/parser.h"
#include "scripting/prototypes.h"
#include "scripting/scriptrecord.h"
#include "utils/dataarchive.h"
#include "utils/serialarchive.h"

#include <algorithm>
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

// The whole text of a script file as the compiler reads it (archives first, then the disk, in
// text mode); false when it cannot be opened.
bool ReadScriptSource(const std::string& path, std::string& text) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(path, 1));
  if (!stream)
    return false;
  const int32_t size = std::max(stream->Size(), 0);
  text.assign(static_cast<size_t>(size), '\0');
  const int32_t read = size > 0 ? stream->Read(text.data(), size) : 0;
  text.resize(static_cast<size_t>(std::max(read, 0)));
  return true;
}

// After the script, a compiled file written by OpenScriptFile records what it was made from:
// the tag "SRCS", the number of files, and for each file (the source first, then what it
// included) its name as opened, its size and the FNV-1a hash of its bytes. A reader of the
// version word and the script alone never reaches it. The file is used only while every one of
// these files that can still be opened holds the same bytes, wherever it comes from (a disk
// file or an entry of any mounted archive), so a changed pack or an edit that keeps the file's
// time compiles the script again.
constexpr uint32_t kSourceRecordTag = 0x53435253; // "SRCS"

struct SourceFileMark {
  std::string name;
  uint32_t size = 0;
  uint64_t hash = 0;
};

// The marks of the named files; a file that cannot be opened is left out.
std::vector<SourceFileMark> MarkSources(const std::vector<std::string>& names) {
  std::vector<SourceFileMark> marks;
  std::string text;
  for (const std::string& name : names)
    if (ReadScriptSource(name, text))
      marks.push_back({name, static_cast<uint32_t>(text.size()), platform::Fnv1a64(text.data(), text.size())});
  return marks;
}

void PassSourceRecord(SerialArchive& archive, std::vector<SourceFileMark>& marks) {
  uint32_t tag = kSourceRecordTag;
  archive.SerializeDword(tag);
  if (tag != kSourceRecordTag)
    throw -2;
  uint32_t count = static_cast<uint32_t>(marks.size());
  archive.SerializeDword(count);
  if (archive.IsLoading()) {
    // Each mark takes at least 17 bytes, so a count the file cannot hold is refused before
    // anything is allocated for it.
    if (count > 4096)
      throw -1;
    marks.assign(count, SourceFileMark{});
  }
  for (SourceFileMark& mark : marks) {
    archive.SerializeString(mark.name);
    archive.SerializeDword(mark.size);
    uint32_t low = static_cast<uint32_t>(mark.hash), high = static_cast<uint32_t>(mark.hash >> 32);
    archive.SerializeDword(low);
    archive.SerializeDword(high);
    mark.hash = uint64_t{high} << 32 | low;
  }
}

// Whether the compiled file still belongs to its sources: every marked file that opens holds
// the bytes it was made from. A file without the record (written elsewhere) belongs to them
// only while the source itself cannot be opened, as there is nothing to compile instead.
bool MadeFromTheSourcesThere(const std::vector<SourceFileMark>* marks, const std::string& sourcePath) {
  std::string text;
  if (marks == nullptr)
    return !ReadScriptSource(sourcePath, text);
  for (const SourceFileMark& mark : *marks) {
    // The names come from the file: one that leaves the game folder is not read, and the file
    // counts as made from something else.
    if (!StaysInsideGameFolder(mark.name))
      return false;
    if (!ReadScriptSource(mark.name, text))
      continue;
    if (text.size() != mark.size || platform::Fnv1a64(text.data(), text.size()) != mark.hash)
      return false;
  }
  return true;
}

// CompileScriptFile, with the names of the files the compilation read (the source, then every
// included file).
cRefPtr<ScriptScript> CompileScriptFileNoting(const std::string& name, std::vector<std::string>* sources) {
  const std::string path = ScriptPrefix() + name;
  if (!StaysInsideGameFolder(path))
    return nullptr;
  std::string text;
  if (!ReadScriptSource(path, text))
    return nullptr;
  std::vector<std::string> included;
  cRefPtr<ScriptScript> script = CompileScript(name.c_str(), text.c_str(), &gScriptGlobals, ScriptPrefix(), &included);
  if (sources != nullptr) {
    sources->assign(1, path);
    sources->insert(sources->end(), included.begin(), included.end());
  }
  return script;
}

// SaveCompiledScript, followed by the record of the sources when marks are given.
void SaveCompiledScriptMarked(const std::string& compiledName, ScriptScript* script,
                              std::vector<SourceFileMark>* marks) {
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
    if (marks != nullptr)
      PassSourceRecord(archive, *marks);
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

// LoadCompiledScript without the linking; the record of the sources goes to marks when asked
// for (marks stays empty, and *hasRecord false, for a file without one).
cRefPtr<ScriptScript> ReadCompiledScript(const std::string& compiledName, std::vector<SourceFileMark>* marks,
                                         bool* hasRecord) {
  if (hasRecord != nullptr)
    *hasRecord = false;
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
      if (script && marks != nullptr) {
        // A file that ends after the script, or whose record is damaged, has no record.
        try {
          PassSourceRecord(archive, *marks);
          if (hasRecord != nullptr)
            *hasRecord = true;
        } catch (...) {
          marks->clear();
        }
      }
    }
  } catch (...) {
    failure = "Script load failed\n";
  }
  buffer->Close();
  if (failure != nullptr) {
    platform::DebugOutput(failure);
    return nullptr;
  }
  return script;
}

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

cRefPtr<ScriptScript> CompileScriptFile(const std::string& name) { return CompileScriptFileNoting(name, nullptr); }

void SaveCompiledScript(const std::string& compiledName, ScriptScript* script) {
  SaveCompiledScriptMarked(compiledName, script, nullptr);
}

cRefPtr<ScriptScript> LoadCompiledScript(const std::string& compiledName) {
  cRefPtr<ScriptScript> script = ReadCompiledScript(compiledName, nullptr, nullptr);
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

  std::vector<SourceFileMark> marks;
  bool hasRecord = false;
  cRefPtr<ScriptScript> script = ReadCompiledScript(compiledName, &marks, &hasRecord);
  if (script && !MadeFromTheSourcesThere(hasRecord ? &marks : nullptr, prefix + name)) {
    // Made from other sources than those there now: dropped unlinked, and the file (or the
    // archive entry) removed as a stale one is.
    script = nullptr;
    DeleteFileByName(prefix + compiledName);
  }
  if (script) {
    script->LinkLoadedScript(&gScriptGlobals);
  } else {
    std::vector<std::string> sources;
    script = CompileScriptFileNoting(name, &sources);
    if (script) {
      marks = MarkSources(sources);
      SaveCompiledScriptMarked(compiledName, script.Get(), &marks);
    }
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
