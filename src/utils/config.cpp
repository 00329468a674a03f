// The settings store over mok.cfg: parsing key=value lines, typed access and the commented
// writer that puts every known key back under its explanation.
#include "utils/config.h"

#include "utils/log.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Holds the settings as text in a map and moves them between that map and the file. Load replaces
// the map with what Parse reads, the typed getters convert a value at each call, the setters turn
// numbers and option indexes back into text, and Save passes the map to WriteTo. Constructing this
// object reads nothing, so Load has to run before the getters can see the file's values. Defaults
// belong after Load, because they fill in just the keys that are still absent.
ConfigFile TheConfig("mok.cfg");

// The position of a word is the index that GetOption returns and SetOption takes, so a change of
// order changes the meaning of the callers' numbers.
const char* const ConfigOptionWords[kConfigOptionCount] = {"default", "yes", "no", "limited"};

// Each line starts with ';' or is empty, so Parse skips the whole header when the file is read
// back.
const char* const ConfigHeaderText = ";Konfiguracni soubor pro MOK\n"
                                     ";Format\n"
                                     ";Radky zacinajici ; obsahuji komentare\n"
                                     ";Jednotlive promene maji tvar:\n"
                                     ";JMENOPROMENNE=HODNOTA\n"
                                     ";HODNOTA muze nabyvat hodnot:\n"
                                     ";default .. pouzije se normalni chovani\n"
                                     ";yes ...... funkce je zapnuta\n"
                                     ";no ....... funkce je vypnuta\n"
                                     ";limited... funkce je omezena. pouzitelne pouze v nekterych pripadech\n"
                                     "\n"
                                     "\n";

// Rows stand in file order. Every line of a comment needs its own ';', or the next Load would take
// it for a setting or log it as invalid. The number of rows must match kConfigKeyCount: a row left
// out would be filled with null pointers, which WriteTo cannot turn into strings.
const ConfigKeyRow ConfigKeyTable[kConfigKeyCount] = {
    {"Language", ";Volba jazyka, pokud je podporovano.. 0..Anglictina/default 1.. cestina."},
    {"Resolution", ";Udava graficke rozliseni hry. 0..800x600, 1..1024x768, 2..1280x1024."},
    {"UseSound", ";Urcuje jestli jsou zapnute zvuky."},
    {"SWMixing", ";Urcuje jestli se bude pouzivat SW mixovani zvuku.\n"
                 ";Na nekterych integrovanych kartach nefunguji spravne upozorneni na pozici v prehravanem "
                 "bufferu.\n"
                 ";Program se snazi takoveto ovladace detekovat a pripadnou zapnutou HW akceleraci vypne."},
    {"DeviceCfgFileEnabled",
     ";Nasledujici nastaveni umoznujici vynutit/zakazat pouziti nekterych vlastnosti D3D HW v pripade, ze "
     "program detekuje chybne jejich dostupnost.\n"
     ";Tato polozka urcuje jestli se tento configurak pouziva pro konfiguraci zarizeni, pokud je no tak se "
     "prislusne polozky prepisuji aktualnim stavem podle databaze zarizeni."},
    {"HWTL", ";Urcuje jestli bude pouzita HW transformace souradnic. Vetsi vyznam ma pokud neni podporovan "
             "GuardBand."},
    {"BWButtons", ";Urcuje jestli budou neaktivni tlacitka prechazet do odstinu sedi.\n"
                  ";Vyzaduje HW podporu pro operace MODULATEALPHA_ADDCOLOR a DOT3. (GeForce,..)"},
    {"GuardBandSupported",
     ";Urcuje jestli se pouzije o neco rychlejsi vykreslovani, ktere ale vyzaduje podporu pro guardband."},
    {"GammaSupport", ";Urcuje jesli je mozno provadet zmeny gamma korekce v celoobrazovkovych rezimech.\n"
                     ";Muze byt nastaven na hodnotu limited. V takovem pripade se pouzije alternativni\n"
                     ";zpusob nastavovani snazici se reagovat na chybne drivery."},
    {"AlternativeColorizeMode",
     ";Urcuje jakym zpusobem se budou obarvovat jednotky v rezimu zvyraznovani.\n"
     ";V pripade ze je nastaven na \"no\", pouzije se rezim vyuzivajici pro obarvovani mlhu.\n"
     ";Zkuste toto nastaveni zmenit, pokud zapnuti zvyraznovani nema zadny efekt (napr. na notebooku s "
     "grafickou kartou ATI)."},
    {"BufferLockOnDesktops", ";Urcuje jestli se pri vykreslovani desktopu vyvola po vykresleni tlacitek "
                             "operace Lock na cilovou surfacu.\n"
                             "; Defaultne zapnuto. "},
    {"MultitexturedTerrain",
     ";Urcuje jestli se prechody terenu budou delat pomoci multitexturingu.\n"
     ";Nastavte na no, pokud karta nezvlada multitexturing nebo pouzite blending mody (napr. graficka "
     "karta ATI v notebooku).\n"
     ";V takove situaci se misto prechodu objevuji ctverce jednoho terenu."},
    {"LockOnTextureLoad",
     ";Urcuje jestli se pri nacitani textur zavola operace Lock na cilovou surfacu. Pokud "
     "je zapnuto tak se muze zmensit rychlost nacitani textur.\n"
     ";Pokusne nastaveni pro zjisteni jestli neodstrani problem s vypadky textur."},
    {"UseAGP", ";Urcuje jestli se pro alokaci textur bude pouzivat AGP pamet."},
    {"ReserveVideoMemory",
     ";Pokud je mene jak 10MB volne pameti, tak se nealokuji nove textury. Pridano kuli "
     "problemum na ATI 9600 PRO pri vycerpani video pameti."},
    {"FullRedraw",
     ";Pri scrollingu se prekresluje cely teren a ne pouze nova cast. Pridano kuli problemum na "
     "ATI 9600 PRO pri vycerpani video pameti, pouzit pokud nefunguje ReserveVideoMemory."},
    {"FlipIndependentCursor", ";Kursor nezavysly na FPS."},
};

namespace {

// Lower case of the ASCII letters only: bytes of code page 1250 above 0x7F stay as they are,
// whatever locale the process runs in.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z')
      c = static_cast<char>(byte - 'A' + 'a');
  }
  return text;
}

bool AsciiEqualNoCase(const std::string& a, const char* b) {
  size_t length = std::strlen(b);
  if (a.size() != length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// The C run-time's white space in the C locale; bytes above 0x7F are never white space.
bool IsCSpace(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && std::isspace(byte) != 0;
}

// atoi of the text, with a number beyond the int32 range clamped to it instead of left
// undefined.
int32_t TextToInt(const std::string& text) {
  // The result is clamped in 64 bits before it is narrowed: "3000000000" gives 2147483647, "12abc"
  // gives 12 and "abc" gives 0.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string IntToText(int32_t value) {
  // The longest number, "-2147483648", takes 11 characters and the 0 byte, so 16 bytes are enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

bool WriteText(Stream* stream, const char* text, size_t length) {
  // An empty text counts as written without a call to the stream, so a key with an empty value
  // comes out as "key=" and is no failure.
  if (length == 0)
    return true;
  auto count = static_cast<int32_t>(length);
  return stream->Write(text, count) == count;
}

bool WriteText(Stream* stream, const char* text) { return WriteText(stream, text, std::strlen(text)); }

bool WriteText(Stream* stream, const std::string& text) {
  return WriteText(stream, text.data(), text.size());
}

} // namespace

ConfigFile::ValueMap ConfigFile::Parse(Stream* stream) {
  ValueMap map;
  std::vector<char> line(kConfigLineLength + 1);
  while (stream->ReadLine(line.data(), kConfigLineLength)) {
    const char* start = line.data();
    // White space before the key is dropped, so an indented ';' still starts a comment and a line
    // of blanks counts as empty.
    while (IsCSpace(*start))
      ++start;
    if (*start == 0 || *start == ';')
      continue;
    const char* equals = std::strchr(start, '=');
    // A line needs at least one character before '='. "=5" is refused and logged, while
    // "UseSound=" is accepted with an empty value.
    if (equals == nullptr || equals == start) {
      LogWrite("mok.log", "Invalid line \"");
      LogWrite("mok.log", line.data());
      LogWrite("mok.log", "\"\n");
      continue;
    }
    // The line is split at its first '=', so a value may hold more of them: "a=b=c" stores "b=c"
    // under "a". White space around the '=' is kept: "HWTL = yes" is stored under "hwtl " with the
    // value " yes".
    map[AsciiLower(std::string(start, equals))] = std::string(equals + 1);
  }
  return map;
}

bool ConfigFile::WriteTo(Stream* stream, const ValueMap& map, const char* header, const ConfigKeyRow* table,
                         int32_t count) {
  if (!WriteText(stream, header))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    // The table spells its keys in mixed case and the map holds them in lower case, so the key is
    // folded for the lookup and written in the table's spelling. The loop runs over the table, so
    // a map key without a row is not written and is gone from the file after Save.
    auto found = map.find(AsciiLower(table[i].key));
    if (found == map.end())
      continue;
    // The chain stops at the first short write, so nothing more is sent to a stream that has
    // failed.
    if (!WriteText(stream, table[i].comment) || !WriteText(stream, "\n") ||
        !WriteText(stream, table[i].key) || !WriteText(stream, "=") || !WriteText(stream, found->second) ||
        !WriteText(stream, "\n\n"))
      return false;
  }
  return true;
}

void ConfigFile::Load() {
  cRefPtr<Stream> stream = CreateFileStream(fileName, 1, 0);
  if (!stream)
    return;
  // CreateFileStream handed over one reference; the counted pointer took its own.
  stream->Release();
  // The assignment drops everything the store held, including values set before this call.
  values = Parse(stream.Get());
  loaded = 1;
}

void ConfigFile::Save() {
  cRefPtr<Stream> stream = CreateFileStream(fileName, 1, 1);
  if (!stream)
    return;
  stream->Release();
  // The file layer writes under a temporary name and puts it in place only when the close
  // succeeds; a short write abandons the new file, so the old one survives.
  if (!WriteTo(stream.Get(), values, ConfigHeaderText, ConfigKeyTable, kConfigKeyCount))
    if (auto* file = dynamic_cast<FileStream*>(stream.Get()))
      file->Abandon();
  stream->Close();
}

int32_t ConfigFile::GetOption(std::string key, int32_t defaultIndex) const {
  auto found = values.find(key);
  if (found == values.end())
    return defaultIndex;
  // The stored text is compared with each word in turn, so "YES" gives 1. Text that matches none
  // stays in the store as it is, and each later call logs it again.
  for (int32_t i = 0; i < kConfigOptionCount; ++i)
    if (AsciiEqualNoCase(found->second, ConfigOptionWords[i]))
      return i;
  LogWrite("mok.log", "Invalid value in config file for key:");
  LogWrite("mok.log", key);
  LogWrite("mok.log", "\n");
  return defaultIndex;
}

int32_t ConfigFile::GetInt(std::string key, int32_t defaultValue) const {
  auto found = values.find(key);
  if (found == values.end())
    return defaultValue;
  // Text that is no number is not treated as absent: a key holding "yes" gives 0, not the default,
  // and nothing is logged.
  return TextToInt(found->second);
}

void ConfigFile::SetOption(std::string key, int32_t index) {
  // The index selects an element of ConfigOptionWords below, so the range check must come first.
  if (index < 0 || index >= kConfigOptionCount)
    return;
  // The word itself is stored, not its number, so Save writes "UseSound=yes" for index 1.
  values[std::move(key)] = ConfigOptionWords[index];
}

void ConfigFile::SetInt(std::string key, int32_t value) { values[std::move(key)] = IntToText(value); }

void ConfigFile::SetDefaultOption(std::string key, int32_t index) {
  // The test uses find because operator[] would insert an empty value, and the key would then
  // count as present. The key is moved on to the setter only after the lookup.
  if (values.find(key) == values.end())
    SetOption(std::move(key), index);
}

void ConfigFile::SetDefaultInt(std::string key, int32_t value) {
  if (values.find(key) == values.end())
    SetInt(std::move(key), value);
}
