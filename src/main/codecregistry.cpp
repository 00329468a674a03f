// The check and repair of the AVI file layer's registry entries.
#include "main/codecregistry.h"

#include "platform/messagebox.h"

#include <cstring>

using platform::ERROR_SUCCESS;
using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_LOCAL_MACHINE;
using platform::kIdNo;
using platform::kMbOk;
using platform::kMbYesNo;
using platform::REG_SZ;
using platform::RegCloseKey;
using platform::RegCreateKeyEx;
using platform::RegOpenKeyEx;
using platform::RegQueryValueEx;
using platform::RegSetValueEx;
using platform::ShowMessageBox;

namespace {

// Holds a table of registry keys with the string each should have as its default value, and brings
// the registry into line with it. One walker goes down a key path with either an opening or a
// creating step, so reading, rewriting and creating share the same handling of key handles. The
// repair first reads without changing anything, then asks the user, and only after a yes goes over
// the table again to write. No state is kept between calls.
constexpr const char* kCaption = "MOK";
constexpr const char* kWrongData =
    "Pravdepodobne chybna data v systemovych registrech. Mozna dojde k chybnemu prehravani animaci. "
    "Upravit data v registrech?";
constexpr const char* kMissingEntries =
    "System nenalezl ocekavane polozky v systemovych registrech. Pokud pouzivate jiny system nez "
    "Windows 98/ME/2000/XP je mozne ze je toto korektni stav. V pripade ze se Vam v programu nebudou "
    "zobrazovat animace tak pravdepodobne neni. Pokusit se o doplneni chybejicich polozek?";
constexpr const char* kCreateFailed =
    "Vytvoreni nekterych polozek v registy se nezdarilo. Mozna se animace nebudou prehravany spravne";
constexpr const char* kRewriteFailed =
    "Uprava nekterych casti registry se nezdarila Mozna se animace nebudou prehravany spravne";
constexpr uint32_t kValueBuffer = 999;

constexpr const char* kAviFile = "{00020000-0000-0000-C000-000000000046}";
constexpr const char* kWaveFile = "{00020003-0000-0000-C000-000000000046}";
constexpr const char* kVideoStream = "{00020001-0000-0000-C000-000000000046}";
constexpr const char* kAudioStream = "{0002000F-0000-0000-C000-000000000046}";
constexpr const char* kAviFileClass = "{00022602-0000-0000-C000-000000000046}";

// The path that is read and the path that is written are held apart because they are not the same
// for every entry; a new entry with one path for both can go through the helper in Entries.
struct Entry {
  HKEY root;
  KeyPath check;
  KeyPath write;
  const char* value;
};

std::vector<Entry> Entries() {
  const HKEY classes = HKEY_CLASSES_ROOT, machine = HKEY_LOCAL_MACHINE;
  const auto same = [](HKEY root, std::initializer_list<const char*> names, const char* value) {
    return Entry{root, MakeKeyPath(names), MakeKeyPath(names), value};
  };
  return {
      same(classes, {"avifile", "RIFFHandlers", "AVI"}, kAviFile),
      same(classes, {"avifile", "RIFFHandlers", "WAVE"}, kWaveFile),
      same(classes, {"avifile", "Extensions", "AVI"}, kAviFile),
      same(classes, {"avifile", "Extensions", "WAVE"}, kWaveFile),
      same(classes, {"avifile", "Extensions", "AU"}, kWaveFile),
      Entry{classes, MakeKeyPath({"avifile", "Extensions", "vids"}), MakeKeyPath({"avifile", "Compressors", "vids"}),
            kVideoStream},
      Entry{classes, MakeKeyPath({"avifile", "Extensions", "auds"}), MakeKeyPath({"avifile", "Compressors", "auds"}),
            kAudioStream},
      same(classes, {"avifile", "CLSID"}, kAviFileClass),
      same(machine, {"Software", "CLASSES", "avifile", "Extensions", "AVI"}, kAviFile),
      same(machine, {"Software", "CLASSES", "avifile", "Extensions", "WAVE"}, kWaveFile),
      same(machine, {"Software", "CLASSES", "avifile", "Extensions", "AU"}, kWaveFile),
      same(machine, {"Software", "CLASSES", "avifile", "Extensions", "vids"}, kVideoStream),
      same(machine, {"Software", "CLASSES", "avifile", "Extensions", "auds"}, kAudioStream),
      same(machine, {"Software", "CLASSES", "avifile", "CLSID"}, kAviFileClass),
  };
}

using KeyStep = int32_t (*)(HKEY parent, const char* name, HKEY* key);

int32_t OpenStep(HKEY parent, const char* name, HKEY* key) { return RegOpenKeyEx(parent, name, key); }
int32_t CreateStep(HKEY parent, const char* name, HKEY* key) { return RegCreateKeyEx(parent, name, key); }

// The null name in the first step asks for a handle on the root itself, so the loop can close
// every parent alike. For {"avifile", "CLSID"} there are three steps, and the first two handles
// are closed on the way. *key is set only on success. With the creating step, keys made before a
// failure stay in the registry.
bool WalkKeyPath(HKEY root, const KeyPath& path, HKEY* key, KeyStep step) {
  HKEY current = 0;
  if (step(root, nullptr, &current) != ERROR_SUCCESS)
    return false;
  for (const std::string& name : path) {
    HKEY next = 0;
    const int32_t result = step(current, name.c_str(), &next);
    // The parent is closed before the result is looked at, so neither outcome leaves it open.
    RegCloseKey(current);
    if (result != ERROR_SUCCESS)
      return false;
    current = next;
  }
  *key = current;
  return true;
}

// Takes over the key and closes it whether or not the write succeeds, so callers must not use or
// close it afterwards. The size counts the closing zero: a 38-character identifier is written as
// 39 bytes.
bool SetDefaultValue(HKEY key, const std::string& text) {
  const bool written = RegSetValueEx(key, nullptr, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                     static_cast<uint32_t>(text.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

// A question is declined only by No.
bool Agreed(const char* question) { return ShowMessageBox(question, kCaption, kMbYesNo) != kIdNo; }

} // namespace

KeyPath MakeKeyPath(std::initializer_list<const char*> names) {
  KeyPath path;
  for (const char* name : names)
    path.emplace_back(name);
  return path;
}

bool OpenKeyPath(HKEY root, const KeyPath& path, HKEY* key) { return WalkKeyPath(root, path, key, &OpenStep); }

bool CreateKeyPath(HKEY root, const KeyPath& path, HKEY* key) { return WalkKeyPath(root, path, key, &CreateStep); }

bool ReadKeyDefaultValue(HKEY root, const KeyPath& path, std::string* text) {
  HKEY key = 0;
  if (!OpenKeyPath(root, path, &key))
    return false;
  uint8_t buffer[kValueBuffer] = {};
  uint32_t size = kValueBuffer;
  const bool read = RegQueryValueEx(key, nullptr, nullptr, buffer, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!read)
    return false;
  // The search is bounded by the size the query gave back, so a value stored without a closing
  // zero is taken whole instead of being read past its end.
  const void* zero = std::memchr(buffer, 0, size);
  text->assign(reinterpret_cast<const char*>(buffer),
               zero ? static_cast<const uint8_t*>(zero) - buffer : static_cast<ptrdiff_t>(size));
  return true;
}

bool WriteKeyDefaultValue(HKEY root, const std::string& text, const KeyPath& path) {
  HKEY key = 0;
  // SetDefaultValue runs only when the walk succeeded, so it never gets the unopened handle 0.
  return OpenKeyPath(root, path, &key) && SetDefaultValue(key, text);
}

bool CreateKeyDefaultValue(HKEY root, const std::string& text, const KeyPath& path) {
  HKEY key = 0;
  return CreateKeyPath(root, path, &key) && SetDefaultValue(key, text);
}

bool RepairVideoCodecRegistry() {
  const std::vector<Entry> entries = Entries();
  bool allRead = true, differs = false;
  for (const Entry& entry : entries) {
    std::string text;
    if (!ReadKeyDefaultValue(entry.root, entry.check, &text)) {
      // One unreadable entry settles that the whole table will be created, so the rest need not be
      // read. This outweighs wrong data: if the first entry differs and the third is missing, the
      // user gets the question about missing entries.
      allRead = false;
      break;
    }
    // The comparison is exact, so a difference in letter case alone counts as wrong data.
    differs = differs || text != entry.value;
  }
  if (allRead && !differs)
    return true;
  const bool create = !allRead;
  if (!Agreed(create ? kMissingEntries : kWrongData))
    return false;
  bool failed = false;
  // Every entry is written, including those that were already right, and a failure does not stop
  // the pass: the others still get their values and the user sees one message at the end.
  for (const Entry& entry : entries) {
    const bool written = create ? CreateKeyDefaultValue(entry.root, entry.value, entry.write)
                                : WriteKeyDefaultValue(entry.root, entry.value, entry.write);
    failed = failed || !written;
  }
  if (failed) {
    ShowMessageBox(create ? kCreateFailed : kRewriteFailed, kCaption, kMbOk);
    return false;
  }
  return true;
}
