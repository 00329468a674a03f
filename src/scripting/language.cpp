// The language text tables: reading a language file byte by byte, fill-in from the master file,
// alias resolution, script-scope bindings of the keys, and the name list from names.dbf.
#include "scripting/language.h"

#include "platform/debugoutput.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptvalue.h"
#include "utils/allocator.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/dbf.h"
#include "utils/log.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

constinit cLang gLang;

namespace {

constexpr const char* kMissingString = "Missing string";
constexpr const char* kNamesTable = "DATA/names.dbf";

// The heading of the fill-in report goes out once per run, however many loads report keys.
bool gMissingHeadingShown = false;

char* CopyBytes(const char* bytes, size_t length) {
  char* copy = static_cast<char*>(CountedMalloc(length + 1));
  std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

// One line of a language file: the key before the first '=' and the text after it, each cut to
// its limit, with carriage returns dropped.
struct LangLine {
  char key[cLang::kMaxKeyBytes + 1];
  char text[cLang::kMaxTextBytes + 1];
  int32_t keyLength = 0;
  int32_t textLength = 0;
  bool hasEquals = false;

  // Reads up to the next line feed or the end of the stream; false when nothing was left.
  bool Read(Stream& stream) {
    keyLength = 0;
    textLength = 0;
    hasEquals = false;
    bool any = false;
    uint8_t byte = 0;
    while (stream.Read(&byte, 1) == 1) {
      any = true;
      if (byte == '\n')
        break;
      if (byte == '\r')
        continue;
      if (!hasEquals) {
        if (byte == '=')
          hasEquals = true;
        else if (keyLength < cLang::kMaxKeyBytes)
          key[keyLength++] = static_cast<char>(byte);
      } else if (textLength < cLang::kMaxTextBytes) {
        text[textLength++] = static_cast<char>(byte);
      }
    }
    key[keyLength] = '\0';
    text[textLength] = '\0';
    return any;
  }

  bool Skipped() const { return !hasEquals || (keyLength > 0 && (key[0] == ';' || key[0] == ' ')); }
};

} // namespace

int32_t cLang::Count() const {
  int32_t count = 0;
  while (count < kSlotCount && mPairs[count].key != nullptr)
    ++count;
  return count;
}

void cLang::Load(const char* fileName, bool fillIn) {
  const std::string name = fileName ? fileName : "";
  Stream* opened = OpenFileStream(name, 0);
  if (opened == nullptr) {
    const std::string message = "Nemohu otevrit soubor " + name;
    FatalError(message.c_str());
    return;
  }
  cRefPtr<Stream> stream = opened;
  opened->Release();

  int32_t count = Count();
  stream->Seek(0, 0);

  // Kept off the stack: a line holds up to 2 KiB of text.
  std::unique_ptr<LangLine> line = std::make_unique<LangLine>();
  while (line->Read(*stream)) {
    if (line->Skipped())
      continue;
    if (fillIn) {
      bool present = false;
      for (int32_t i = 0; i < count && !present; ++i)
        present = std::strcmp(mPairs[i].key, line->key) == 0;
      if (present)
        continue;
      if (!gMissingHeadingShown) {
        gMissingHeadingShown = true;
        platform::DebugOutput("Not exist translate \n");
      }
      platform::DebugOutput(line->key);
      platform::DebugOutput("=");
      platform::DebugOutput(line->text);
      platform::DebugOutput("\n");
    }
    if (count >= kSlotCount) {
      char message[96];
      std::snprintf(message, sizeof message, "language cLang::Load Prekrocena hodnota indexu (lCount=%d)",
                    static_cast<int>(count));
      FatalError(message);
      return;
    }
    AddPair(count, line->key, line->keyLength, line->text, line->textLength);
    ++count;
  }
  stream = nullptr;

  ResolveAliases();
  LoadNames();
}

void cLang::AddPair(int32_t slot, const char* key, int32_t keyLength, const char* text, int32_t textLength) {
  mPairs[slot].text = CopyBytes(text, static_cast<size_t>(textLength));
  mPairs[slot].key = CopyBytes(key, static_cast<size_t>(keyLength));

  // Keys are bound after the start-up registration of the script globals. A name already in
  // the scope keeps its entry: a key never hides a native, a bound variable or a member
  // identifier, and a key repeated on a later line keeps the slot of its first line, the one
  // GetText finds.
  cRefPtr<ScriptObject> constant = new ScriptConstant(slot, false);
  constant->Release();
  gScriptGlobals.AddName(mPairs[slot].key, constant);
}

void cLang::ResolveAliases() {
  for (int32_t i = 0; i < kSlotCount && mPairs[i].key != nullptr; ++i) {
    char*& text = mPairs[i].text;
    if (text[0] != '*')
      continue;
    const char* target = GetText(text + 1);
    // An alias of itself already holds its target's text.
    if (target == nullptr || target == text)
      continue;
    const size_t length = std::strlen(target);
    text = static_cast<char*>(CountedRealloc(text, length + 1));
    std::memcpy(text, target, length + 1);
  }
}

void cLang::LoadNames() {
  DbfTable table;
  table.Open(kNamesTable);
  table.First();
  const int32_t capacity = static_cast<int32_t>(table.RecordCount());
  sNameEntry* names = capacity > 0 ? new sNameEntry[capacity]() : nullptr;
  int32_t filled = 0;
  while (!table.Eof() && filled < capacity) {
    char value[256] = "";
    table.GetString("Name", value);
    sNameEntry& entry = names[filled++];
    // A name may be a key of the table or the name itself.
    const char* shown = Find(value);
    if (shown == nullptr)
      shown = value;
    size_t length = 0;
    while (length < sizeof entry.name - 1 && shown[length] != '\0')
      ++length;
    std::memcpy(entry.name, shown, length);
    entry.name[length] = '\0';
    entry.raceMask = table.GetInt("Typ_Race");
    table.Next();
  }
  table.Close();

  FreeNames();
  mNames = names;
  mNameCount = filled;
}

const char* cLang::Find(const char* key) const {
  int32_t i = 0;
  for (; i < kSlotCount && mPairs[i].key != nullptr; ++i)
    if (std::strcmp(mPairs[i].key, key) == 0)
      return mPairs[i].text;
  return i == kSlotCount ? kMissingString : nullptr;
}

const char* cLang::GetText(const char* key) const {
  const char* text = Find(key);
  if (text == nullptr && !mReportedMisses)
    mReportedMisses = std::make_unique<std::unordered_set<std::string>>();
  if (text == nullptr && mReportedMisses->insert(key).second)
    LogPrintf("mok.log", "Missing text:\"%s\"\n", key);
  return text;
}

const char* cLang::GetTextOrKey(const char* key) const {
  const char* text = GetText(key);
  return text != nullptr ? text : key;
}

void cLang::Free() {
  for (Pair& pair : mPairs) {
    CountedFree(pair.key);
    CountedFree(pair.text);
    pair.key = nullptr;
    pair.text = nullptr;
  }
  mReportedMisses.reset();
  FreeNames();
}

void cLang::FreeNames() {
  delete[] mNames;
  mNames = nullptr;
  mNameCount = 0;
}
