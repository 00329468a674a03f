// Writes the seed corpora of the fuzz targets from the project's own writers: the archive writer,
// the dBASE and memo builders of the test fixtures, the settings writer, the serialisation
// archive and the script compiler with the compiled-script writer; text formats that no writer
// makes are written as the game's files look.
//
//   fuzz_seeds <corpus folder> [mapfile|savedgame|navfile|netframe|netpacket|syncrecords|soldier|town|shots|upgraderequest|netcreation|triggers|reports|sessionstring|sessionmsg|tickmsg]  (fuzz/corpus of the source tree; with a
//                                             target name, that target's seeds alone)
#include "Kelmarod/house.h"
#include "natives/searchtriggers.h"
#include "natives/trigger.h"
#include "natives/triggerkinds.h"
#include "Kelmarod/profiles.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/efects.h"
#include "SGO/mapfile.h"
#include "SGO/sgo.h"
#include "ai/groupdispatch.h"
#include "ai/joincontrol.h"
#include "ai/taccmdarea.h"
#include "ai/tacinfo.h"
#include "ai/taccmdform.h"
#include "ai/tacticalgroup.h"
#include "fixtures/archivebuilder.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/creationblockbuilder.h"
#include "fixtures/sessionmessagebuilder.h"
#include "fixtures/tickmessagebuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/navfilewriter.h"
#include "fixtures/scriptobjects.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "fixtures/video/avifixture.h"
#include "fuzzsupport.h"
#include "shottables.h"
#include "savedgametables.h"
#include "soldiertables.h"
#include "net/packets.h"
#include "net/sessionlayer.h"
#include "platform/net/dpframe.h"
#include "Kelmarod/savedgame.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/visualcontroler.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/language.h"
#include "scripting/namemaps.h"
#include "scripting/nativevariable.h"
#include "scripting/operators.h"
#include "scripting/parser.h"
#include "scripting/prototypes.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"
#include "utils/config.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The folder that receives one subfolder per target. main makes it absolute before the scratch
// directory is created, so later writes go to the same place whatever happens to the working
// directory.
std::filesystem::path gCorpus;
// Not owned: it points at the TempDirectory local to main and is null until main sets it. Every
// seed function that saves through a file and reads it back needs it, so none may run earlier.
fixtures::TempDirectory* gScratch = nullptr;

// Makes the target's folder when needed and replaces a file of the same name. Nothing is ever
// deleted, so a seed that is renamed here leaves its old file in the corpus until someone removes
// it.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(gCorpus / target);
  std::ofstream out(gCorpus / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// Reads back what a writer has just saved under the same relative name. The program's writers save
// to files and not to memory, so most seeds take this path: save in the scratch directory, read
// the bytes, hand them to Put.
std::string Scratch(const std::string& name) { return gScratch->ReadFile(name); }

// ---- archive ----

void ArchiveSeeds() {
  // One archive holds both slash directions, a one-letter name, a 300-byte run of one letter and
  // an entry whose content is empty. An empty string is a file of no bytes; the deletion marker of
  // the patch below is std::nullopt instead, and the two must not be confused.
  fixtures::WriteArchive("a.dat", {{"DATA/names.dbf", std::string("name table bytes")},
                                   {"DATA\\races.dbf", std::string(300, 'r')},
                                   {"SCRIPT/index.scr", std::string("function main() { return 1; }\n")},
                                   {"x", std::string("abc")},
                                   {"empty.txt", std::string()}});
  Put("archive", "main.dat", Scratch("a.dat"));
  // A patch: one replacement and one deletion marker.
  fixtures::WriteArchive("p.dat",
                         {{"DATA/names.dbf", std::string("patched")}, {"DATA/old.dbf", std::nullopt}});
  Put("archive", "patch.dat", Scratch("p.dat"));
  // Names that differ only in case and slash direction, and the same name twice, which the
  // writer never makes.
  Put("archive", "duplicates.dat",
      fixtures::RawArchive({{"Data/Foo.DBF", std::string("first")},
                            {"DATA\\foo.dbf", std::string("second")},
                            {"./a/../b", std::string("dots")},
                            {"", std::string("nameless")}}));
}

// ---- dbf ----

std::string WithMemo(const std::string& table, const std::string& memo) {
  // The target splits its input at the first separator, so the table's own bytes must not contain
  // that line. All that follows the first separator is taken as the memo file.
  return table + std::string(fuzz::kFileSeparator) + memo;
}

// The memo texts are added before the table's records are made, because Add returns the block
// number that the record has to store.
void DbfSeeds() {
  fixtures::FptBuilder memo(64, 512);
  // The number kept here goes into the first record through MemoPointer. Adding the texts in
  // another order changes the numbers but not the seed's meaning, as long as each record uses the
  // number returned for its own text.
  const uint32_t first = memo.Add("A memo text that does not fit a character field.");
  const uint32_t second = memo.Add(std::string(150, 'm'));
  fixtures::DbfBuilder table;
  // The memo field is 10 wide, and the pointers below are made with the same 10. The binary seed
  // further down uses 4 in both places; a pointer of another width than its field would not be
  // read as the block it names.
  table.AddField("NAME", 'C', 20)
      .AddField("TYP_RACE", 'N', 4)
      .AddField("HIDDEN", 'L', 1)
      .AddField("POPIS", 'M', 10)
      .AddField("COST", 'N', 6, 2);
  // The rows vary what a getter has to parse: a name with trailing blanks, a negative number, a
  // cost with and without decimals, and a last row whose logical, memo and cost fields are empty.
  table.AddRecord({"Jan", "3", "T", fixtures::MemoPointer(first, 10), "12.50"})
      .AddRecord({"Petr   ", "-12", "F", fixtures::MemoPointer(second, 10), "150"})
      .AddRecord({"Old", "1", "", "", ""}, true);
  Put("dbf", "memo.dbf", WithMemo(table.Bytes(), memo.Bytes()));

  // The binary form of memo pointers and a compact memo header.
  fixtures::FptBuilder compact(16, 16);
  const uint32_t block = compact.Add("binary pointer");
  fixtures::DbfBuilder binary;
  // Here the memo field is 4 bytes long, the length of a binary block number, where the table
  // above stores the number in a 10-byte field.
  binary.AddField("TEXT", 'M', 4).AddField("N", 'N', 2);
  binary.AddRecord({fixtures::MemoPointer(block, 4), "7"});
  Put("dbf", "binarymemo.dbf", WithMemo(binary.Bytes(), compact.Bytes()));

  // No memo file at all, and a table without records.
  fixtures::DbfBuilder plain;
  // No separator is appended, so the split reports no second file and the target removes any memo
  // file left by the input before. The table has no memo field, so nothing in it needs one.
  plain.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  plain.AddRecord({"lJmeno1", "1"}).AddRecord({"Karel", "15"});
  Put("dbf", "nomemo.dbf", plain.Bytes());
  fixtures::DbfBuilder empty;
  // A field but no record: the target's reading loop must count 0, its jump to the last record is
  // skipped, and the table has to be at its end at once.
  empty.AddField("ID", 'N', 3);
  Put("dbf", "norecords.dbf", empty.Bytes());
}

// ---- language ----

void LanguageSeeds() {
  // The lines cover an alias to a key above (lJmeno2), an alias to a key that no line defines
  // (lAlias), a text that itself holds equals signs, a key after a blank, a line without an equals
  // sign, an empty key and lOk given twice. lOk, lJmeno1 and lJmeno2 are also rows of the target's
  // names table, so rebuilding the name list meets real keys.
  const std::string translation = ";English texts\r\n"
                                  "lOk=OK\r\n"
                                  "lZpet=Back\r\n"
                                  "lJmeno1=Jan\r\n"
                                  "lJmeno2=*lJmeno1\r\n"
                                  "lRovnice=a=b=c\r\n"
                                  " lSkipped=never\r\n"
                                  "no equals sign\r\n"
                                  "=empty key\r\n"
                                  "lOk=second OK\r\n"
                                  "lAlias=*lMissing\r\n";
  // lOk and lZpet repeat keys of the translation while lNetNoHost and lAliasLater are new, so the
  // fill-in load meets both cases. These lines end in a bare line feed, those of the translation
  // in carriage return and line feed.
  const std::string master = ";Ceske texty\n"
                             "lOk=Dobre\n"
                             "lNetNoHost=Nenalezen server\n"
                             "lZpet=Zpet\n"
                             "lAliasLater=*lNetNoHost\n";
  Put("language", "translation.txt", translation);
  // The separator makes the target load the second part in fill-in mode; the seed before this one,
  // without it, loads the translation alone.
  Put("language", "withmaster.txt", translation + std::string(fuzz::kFileSeparator) + master);
  // One pair more than the table holds: the load ends in its fatal error.
  std::string full;
  // The bound is inclusive, which gives kSlotCount + 1 lines. The target accepts a fatal error
  // only when the table then holds exactly kSlotCount pairs, so this seed reaches the single fatal
  // case it allows.
  for (int32_t i = 0; i <= cLang::kSlotCount; ++i)
    full += "k=\n";
  Put("language", "overfull.txt", full);
}

// ---- config ----

void ConfigSeeds() {
  // Values go straight into the map and Save writes them, so the file has the form the program
  // itself produces.
  ConfigFile written("c.cfg");
  const char* const options[] = {"default", "yes", "no", "limited"};
  int32_t i = 0;
  // Each key of the table gets an option in turn: rows 0 to 3 take default, yes, no and limited,
  // and row 4 starts again with default. A new row therefore shifts the options of the rows behind
  // it.
  for (const ConfigKeyRow& row : ConfigKeyTable) {
    std::string key = row.key;
    // The target looks the keys up in lower case, so they are stored that way. The cast to
    // unsigned char is needed because std::tolower is undefined for a negative char.
    for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    written.values[key] = options[i++ % 4];
  }
  // Set after the loop, so that these numbers stand even where the table holds the same key and
  // the loop gave it an option word. The target reads both keys as integers.
  written.SetInt("language", 1);
  written.SetInt("resolution", 2);
  written.Save();
  Put("config", "written.cfg", Scratch("c.cfg"));
  // Mixed-case keys, blanks around the equals sign, a tab, a comment behind a value, a line with
  // no key and one with no equals sign. UseSound comes twice with opposite values, so the reader
  // has to settle on one, and the save and second load must keep that choice.
  Put("config", "handmade.cfg",
      "  ; a comment after blanks\r\n"
      "UseSound=NO\r\n"
      "SWMixing = yes\r\n"
      "Resolution=1;not a comment\r\n"
      "\tHWTL=limited\r\n"
      "=no key\r\n"
      "no equals\r\n"
      "UseSound=yes\r\n"
      "unknownkey=kept until the next save\r\n");
}

// ---- serialarchive ----

// Saves the version, the reference and, when given, the scope through the archive's writer.
template <typename Pass> std::string SaveArchive(Pass pass) {
  // The shared way from an object to its archive bytes: a file buffer, an archive on top of it,
  // the caller's pass, then the file read back. Each call writes the same s.bin, so the result has
  // to be taken as a string before the next call.
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  // The object comes from new with a reference of its own and the cRefPtr holds another. This
  // gives up the first, so the buffer goes away with the pointer. AdoptRef does the same in one
  // step elsewhere in the code.
  buffer->Release();
  buffer->Open("s.bin", 0);
  {
    // The inner block ends the archive's life before the buffer is closed, so anything the archive
    // does at its end still reaches an open buffer. Moving Close into the block would reverse that
    // order.
    SerialArchive archive(buffer.Get(), 0, 0);
    pass(archive);
  }
  buffer->Close();
  // Read only after Close, when the buffer's bytes are in the file.
  return Scratch("s.bin");
}

void SerialSeeds() {
  // A compiled script: version 1 and the script with a persistent variable and a function.
  cRefPtr<ScriptScript> script = fixtures::SmallScript();
  // Version first, then the script reference, and no scope behind it: the two seeds below add a
  // scope after the reference.
  Put("serialarchive", "compiled.cps", SaveArchive([&](SerialArchive& a) {
        uint32_t version = 1;
        a.SerializeDword(version);
        SerializeTypedRef(a, script);
      }));

  // An expression of every operator kind, then a scope whose tables hold one object of every
  // other class, as a saved game's script part holds them.
  ScriptMemoryManager scope;
  // Starts at 1, so entry 0 of the prototype table gets no object. The names n01, n02 and so on
  // are fixed by the index, and with the two-digit form they also sort in index order.
  for (size_t i = 1; i < kScriptPrototypeCount; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "n%02zu", i);
    scope.AddName(key, fixtures::FilledScriptObject(i));
  }
  // Together with the loop above, this line and the next put an entry in each of the three name
  // tables that the scope is given here: plain, qualified and string names.
  scope.AddQualifiedName("maps/x.scr", "x", fixtures::FilledScriptObject(35));
  scope.AddStringName("s", fixtures::FilledScriptObject(4));
  cRefPtr<ScriptObject> root = fixtures::FilledScriptObject(11);
  // Version, root object and scope are written in this order, and the empty seed below keeps it
  // with a null root and a scope without names.
  Put("serialarchive", "everyclass.cps", SaveArchive([&](SerialArchive& a) {
        uint32_t version = 1;
        a.SerializeDword(version);
        SerializeObjectRef(a, root);
        a.SerializeObject(scope);
      }));

  // No object, then an empty scope.
  ScriptMemoryManager empty;
  cRefPtr<ScriptObject> none;
  Put("serialarchive", "empty.cps", SaveArchive([&](SerialArchive& a) {
        uint32_t version = 1;
        a.SerializeDword(version);
        SerializeObjectRef(a, none);
        a.SerializeObject(empty);
      }));
}

// ---- motionpath ----

void MotionSeeds() {
  // Box01 names its timer before its interpolator and Sphere the other way round, so a reader
  // cannot rely on either order. Key and value counts agree, 4 with 4 triples and 2 with 2. Some
  // lists end in a comma, 3e1 is an exponent form of 30, and 1e40 is above the largest float,
  // about 3.4e38.
  Put("motionpath", "box.wrl",
      "#VRML V2.0 utf8\n"
      "DEF Box01 Transform {\n"
      "  children [ Shape { geometry Box { size 1 1 1 } } ]\n"
      "}\n"
      "DEF Box01-TIMER TimeSensor { loop TRUE cycleInterval 3.333 }\n"
      "DEF Box01-POS-INTERP PositionInterpolator {\n"
      "  key [0, 0.25, 0.5, 1, ]\n"
      "  keyValue [0 0 0, 1.5 -2 3e1, 4 5 6, -1 -1 -1, ]\n"
      "}\n"
      "DEF Sphere-POS-INTERP PositionInterpolator { key [0, 1 ] keyValue [1 2 3, 4 5 6 ] }\n"
      "DEF Sphere-TIMER TimeSensor { cycleInterval 1e40 }\n"
      "ROUTE Box01-TIMER.fraction_changed TO Box01-POS-INTERP.set_fraction\n");
}

// ---- compiler and cps ----

// The project's own scripts without directives: the sample program, the benchmarks and the
// script tests.
const char* const kScriptFiles[] = {
    "examples/hello.scr",
    "bench/scripts/array.scr",
    "bench/scripts/calls.scr",
    "bench/scripts/fib.scr",
    "bench/scripts/loop.scr",
    "bench/scripts/string.scr",
    "tests/scripts/language/arrays.scr",
    "tests/scripts/language/calls.scr",
    "tests/scripts/language/comparisons.scr",
    "tests/scripts/language/integers.scr",
    "tests/scripts/language/loops.scr",
    "tests/scripts/language/mixed.scr",
    "tests/scripts/language/recursion.scr",
    "tests/scripts/language/references.scr",
    "tests/scripts/language/values.scr",
    "tests/scripts/linking/globals.scr",
    "tests/scripts/linking/lib.scr",
    "tests/scripts/linking/main.scr",
};

// Every rule of the grammar at least once.
const char kGrammarScript[] = R"(// Every form of the grammar.
persistent shared variable counter := 1;
shared variable label := "a \"quoted\" text
over two lines";
persistent variable ratio := 2.5;
variable empty;
variable list := {1, 2.5, "three", {4}};
variable none := {};
variable mix := (1 + 2) * 3 - 4 / 2 % 3;

function noBody() { }
function paramsNoBody(a, b) { }
function all(a, b) {
  variable local := a;
  shared variable other;
  other := local := b;
  if (a < b) { other := a; } else { other := b; };
  if (a == b) { other := 0; };
  while (other > 0) { other := other - 1; if (other == 5) { break; }; continue; };
  for (other := 0; other < 3; other := other + 1) { local := local + other; };
  for (;;) { break; };
  local := a || b && !a;
  local := a | b ^ a & b;
  local := a <= b; local := a != b; local := a >= b; local := a > b;
  local := a << 2 >> 1;
  local := -a * ~b;
  local := list[1] + list.x + list[0][0] + a.b[1];
  local := all(a, b)(1) + noBody();
  local := (a, b) + {} + { if (a) { 1; } };
  /* a block comment */ return local; // and a line comment
}
function main() { return all(1, 2); }
)";

// Macros and every file of the compiler target's include set that a valid script can use.
const char kIncludeScript[] = R"(#define TEN 10
#define TWENTY TEN + TEN
#define GREET "hello"
#include "vars.inc"
#include "zero.inc"
#include "empty.inc"
#include "sub/deep.inc"
#include "../outside.inc"
variable total := TWENTY * TEN + included;
variable greeting := GREET + GREETING;
#include "lib.inc"
function main() { return libTwice(TEN) + PAIR; }
)";

// Calls without loops or recursion, which the cps target runs.
const char kCallsScript[] = R"(variable base := 3;
shared variable names := {"a", "b"};
persistent variable count := 0;
function square(x) { return x * x; }
function describe(x, text) {
  variable y := x + 1;
  if (y > 2) { return text + y; } else { return text - y; };
}
function combine(a, b, c) {
  count := count + 1;
  return describe(square(a), b) + c + names[1] + base;
}
function main() { return combine(2, "n", 1.5); }
function pick(a, b) { variable list := {a, b}; list[0] := b; return list[1] + (a, b) + -a + !b + ~a; }
)";

// Reads a script of the source tree in binary mode, so its line ends enter the corpus unchanged. A
// script that cannot be opened ends the whole run with status 1, so a renamed script must also be
// renamed in kScriptFiles.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(MOK_SOURCE_DIR) / relative, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", relative.c_str());
    std::exit(1);
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The compiled file of a script, compiled under the given name and written as the loader does.
std::string Compiled(const std::string& name, const std::string& text) {
  // Compiles into the global script scope, the one the game's scripts share. A script that does
  // not compile stops the run, since every text passed here is meant to be valid.
  cRefPtr<ScriptScript> script = CompileScript(name.c_str(), text.c_str(), &gScriptGlobals, "");
  if (!script) {
    std::fprintf(stderr, "%s does not compile\n", name.c_str());
    std::exit(1);
  }
  // The compiled file's name is derived from the script's name, and the same derived name is used
  // to read it back, so callers pass only the source name.
  const std::string compiledName = CompiledScriptName(name);
  SaveCompiledScript(compiledName, script.Get());
  // Empties the three name tables of the global scope once the script is saved. Otherwise the next
  // script would be compiled against names left by this one, and its seed would depend on the
  // order of the list.
  gScriptGlobals.ClearNames();
  gScriptGlobals.ClearStringNames();
  gScriptGlobals.qualifiedNames.clear();
  return Scratch(compiledName);
}

void ScriptSeeds() {
  // The compiled-script target clears the same path before each input; here it keeps the names
  // passed to the compiler free of a folder set earlier.
  gScriptFileGlobals.ScriptPath.clear();
  for (const char* file : kScriptFiles) {
    // Named after the folder too: several folders hold a calls.scr.
    const std::filesystem::path path(file);
    // For example, bench/scripts/calls.scr becomes scripts-calls.scr and
    // tests/scripts/language/calls.scr becomes language-calls.scr. Only the last folder is used,
    // so two files with equal last folder and name would still overwrite each other.
    const std::string folder = path.parent_path().filename().string() + "-";
    const std::string name = folder + path.filename().string();
    const std::string stem = folder + path.stem().string();
    const std::string text = SourceFile(file);
    // Each script serves two targets: its text goes to the compiler's corpus and its compiled form
    // to that of the compiled-script loader.
    Put("compiler", name, text);
    Put("cps", stem + ".cps", Compiled(name, text));
  }
  Put("compiler", "grammar.scr", kGrammarScript);
  Put("cps", "grammar.cps", Compiled("grammar.scr", kGrammarScript));
  // This one goes to the compiler's corpus alone. Its include files belong to that target's own
  // set and are not written to the scratch directory, so compiling it here would not find them.
  Put("compiler", "include.scr", kIncludeScript);
  Put("compiler", "loopfree.scr", kCallsScript);
  Put("cps", "loopfree.cps", Compiled("loopfree.scr", kCallsScript));
  // A version word the loader refuses, then a truncated file: both compile the source instead.
  std::string other = Compiled("loopfree.scr", kCallsScript);
  // The file starts with the version as a 32-bit word, low byte first. The writer stores 1 there,
  // so changing one byte makes the whole word 2.
  other[0] = 2;
  Put("cps", "version2.cps", other);
  Put("cps", "truncated.cps", other.substr(0, other.size() / 2));
}

// ---- bmp ----

// Every depth and row order the loader reads, and the damage it must refuse.
void BmpSeeds() {
  // Builds one picture from its depth, size, row order, compression and header length. Palette,
  // masks and pixel values follow from these, so equal arguments always give equal bytes.
  auto picture = [](uint16_t bits, int32_t w, int32_t h, bool topDown, uint32_t compression,
                    uint32_t header) {
    fixtures::BmpLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bitsPerPixel = bits;
    layout.topDown = topDown;
    layout.compression = compression;
    layout.headerSize = header;
    // Depths up to 8 bits store indexes, so they need a palette. It has four colours, which is why
    // the pixel values below are reduced modulo 4 for these depths.
    if (bits <= 8)
      layout.palette = {0x000000, 0xFF00FF, 0x123456, 0xFFFFFF};
    // Compression 3 is the bit-fields form, in which the file states the masks of its channels.
    // The 16-bit masks are 5, 6 and 5 bits wide without alpha, the 32-bit ones 8 bits each with
    // alpha on top.
    if (compression == 3) {
      const uint32_t masks16[4] = {0xF800, 0x07E0, 0x001F, 0};
      const uint32_t masks32[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
      for (int i = 0; i < 4; ++i)
        layout.masks[i] = bits == 16 ? masks16[i] : masks32[i];
    }
    // The product wraps in 32 bits, which scatters deep pixel values yet gives the same ones on
    // each run. The factor leaves 1 when divided by 4, so for palette pictures the indexes simply
    // run 0, 1, 2, 3, 0 and so on.
    for (int32_t i = 0; i < w * h; ++i)
      layout.pixels.push_back(static_cast<uint32_t>(i * 2654435761u) % (bits <= 8 ? 4u : 0xFFFFFFFFu));
    return fixtures::WriteBmp(layout);
  };
  // Rows in a bitmap fill up to a multiple of 4 bytes. Here 13 pixels of 1 bit need 2 bytes and
  // are padded to 4; below, 5 pixels of 8 bits go from 5 to 8 bytes and 5 of 24 bits from 15 to
  // 16.
  Put("bmp", "1bit.bmp", picture(1, 13, 3, false, 0, 40));
  Put("bmp", "4bit-topdown.bmp", picture(4, 7, 4, true, 0, 40));
  Put("bmp", "8bit.bmp", picture(8, 5, 5, false, 0, 40));
  Put("bmp", "16bit.bmp", picture(16, 6, 3, false, 0, 40));
  Put("bmp", "16bit-fields.bmp", picture(16, 3, 3, true, 3, 40));
  Put("bmp", "24bit.bmp", picture(24, 5, 2, false, 0, 40));
  // 124 is the length of the version 5 header, against 40 for the plain one in the other pictures,
  // so the pixel data starts later in this file.
  Put("bmp", "32bit-v5.bmp", picture(32, 4, 4, false, 3, 124));
  std::string cut = picture(24, 8, 8, false, 0, 40);
  // A row of 8 pixels at 24 bits is 24 bytes without padding, so 7 bytes less leaves the last
  // stored row incomplete. The picture is stored bottom-up, which makes that the top row.
  Put("bmp", "truncated.bmp", cut.substr(0, cut.size() - 7));
  std::string offset = picture(24, 2, 2, false, 0, 40);
  // The value lies far beyond the file as an unsigned number and is -256 as a signed one, so it
  // tests a bounds check in either reading.
  fixtures::PatchU32(offset, fixtures::kBmpPixelOffsetField, 0xFFFFFF00u);
  Put("bmp", "offset-past-end.bmp", offset);
  std::string rle = picture(8, 4, 4, false, 0, 40);
  // Compression 1 announces run-length data, while the pixel bytes behind the header remain plain
  // ones. Only the header field is changed.
  fixtures::PatchU32(rle, fixtures::kBmpCompressionField, 1);
  Put("bmp", "rle.bmp", rle);
}

} // namespace

// ---- wav ----

void WavSeeds() {
  using fixtures::FmtPayload;
  using fixtures::RiffFile;
  // One stereo tone, used for the plain file and, as bytes, for the hand-laid chunk files below,
  // so that those differ in layout and not in sound.
  const std::vector<int16_t> tone = fixtures::TestTone(600, 2);
  Put("wav", "pcm_stereo.wav", fixtures::PcmWav(2, 44100, tone));
  Put("wav", "pcm_mono22.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(500, 1)));
  // Kept in a variable because two seeds use it: the encoded file as it is and the same data
  // turned into the wavx form. The conversion is given 3000, the length of the tone that was
  // encoded.
  const std::string ima = fixtures::EncodeWav("adpcm_ima_wav", 1, 22050, fixtures::TestTone(3000, 1));
  Put("wav", "ima_adpcm.wav", ima);
  Put("wav", "ima_adpcm_wavx.wav", fixtures::ToWavx(ima, 3000));
  Put("wav", "ms_adpcm.wav", fixtures::EncodeWav("adpcm_ms", 2, 44100, fixtures::TestTone(2000, 2)));
  // Layouts of the chunk walk: data first, an odd chunk, a fmt with extra bytes, a cut data chunk.
  const std::string data = fixtures::PcmBytes(tone);
  // The data chunk comes before the format that explains it, so a reader that handles chunks
  // strictly in file order meets samples of unknown form.
  Put("wav", "data_first.wav", RiffFile("WAVE", {{"data", data}, {"fmt ", FmtPayload(1, 2, 44100, 16)}}));
  // The LIST chunk holds 3 bytes. RIFF pads a chunk to an even length, so the data chunk starts
  // one byte later than the stated length suggests. The fmt chunk also carries two extra bytes
  // behind its fixed part.
  Put("wav", "odd_chunk.wav",
      RiffFile("WAVE", {{"fmt ", FmtPayload(1, 2, 44100, 16, true, "xy")}, {"LIST", "abc"}, {"data", data}}));
  // With the usual 16-byte fmt payload, the headers take 12 + 24 + 8 = 44 bytes, which leaves 57
  // bytes of samples. At 4 bytes per stereo frame that is 14 frames and one byte more, while the
  // chunk header still states the full length.
  Put("wav", "cut_data.wav",
      RiffFile("WAVE", {{"fmt ", FmtPayload(1, 2, 44100, 16)}, {"data", data}}).substr(0, 101));
}

// ---- profile ----

// The file of a profile made with the list, as "config.pro" holds it.
template <typename Fill> std::string ProfileFile(const std::string& name, Fill fill) {
  // Makes a profile in a list of its own, lets the caller fill it, saves it by name and reads the
  // file back. The folder PROFILES has to exist first; the rest of the path follows from the
  // profile's name.
  gScratch->MakeDirectory("PROFILES");
  Profiles list;
  cRefPtr<cUserProfile> profile = list.CreateProfile(name, true, false);
  // Runs between creation and saving. The list saves by name, so the changes must be made to the
  // object the list holds and not to a copy.
  fill(*profile);
  if (!list.SaveProfile(name))
    std::fprintf(stderr, "cannot save the profile %s\n", name.c_str());
  return Scratch("PROFILES/" + name + "/config.pro");
}

// ---- savedgame ----

// A small running game saved as a profile's SaveGame writes it: two players, one town, a map of
// 6 x 5 cells with its navigation data, a timer, a spell choice and a playlist.
// A unit in its slot at a cell of the seed's map, alive and in use.
cUnit& SeedUnit(int32_t slot, int32_t x, int32_t y) {
  // A reference into the world's fixed unit table, so nothing is allocated here and the slot stays
  // occupied afterwards. slotIndex must equal the array index. The caller has to free the slot
  // again, or the unit turns up in every later save.
  cUnit& unit = gWorld.objekty.units[slot];
  unit.flags = kUnitAlive;
  unit.inUse = 1;
  unit.slotIndex = static_cast<uint32_t>(slot);
  unit.cellX = x;
  unit.cellY = y;
  return unit;
}

// Builds one world step by step and saves it after each step. What a step adds is taken out again
// before the next, except the base world and, at the end, the changes to player 2. The order of
// the steps therefore decides what each file holds.
void SavedGameSeeds() {
  // The type tables come first: the buildings, people and restores made below point at rows of
  // these tables.
  fuzz::SetUpSavedGameTables();
  RegisterGameTimerCallbacks(gGame.Timers);
  // Three entries, although the game has two playing sides: index 0 is filled too, and each
  // player's ID equals its index. The console player is entry 1 and the computer player of the
  // later saves entry 2.
  gGame.PlayerCount = 3;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(3);
  for (int32_t i = 0; i < 3; ++i) {
    gGame.Players[i] = AdoptRef(new cPlayer);
    gGame.Players[i]->ID = i;
  }
  // A plain pointer into the array above, so it can be set only once the players exist and must
  // not outlive them.
  gGame.ConsolePlayer = gGame.Players[1].Get();
  gGame.TownCount = 2;
  gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(2);
  for (int32_t i = 0; i < 2; ++i) {
    gGame.Towns[i] = AdoptRef(new cTown);
    gGame.Towns[i]->ID = i;
  }
  // Two towns are made, but only entry 1 is marked present and given a name and an owner. Entry 0
  // keeps its defaults.
  gGame.Towns[1]->Present = 1;
  gGame.Towns[1]->Name = "Brod";
  gGame.Towns[1]->OwnerPlayer = gGame.Players[1].Get();
  cMapa& map = gWorld.mapa;
  map.W = 6;
  map.H = 5;
  // The grids are sized for the largest map and not for the 6 x 5 cells set above, and one left by
  // an earlier step is kept.
  if (!map.SightGrid)
    map.SightGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  if (!map.SenseGrid)
    map.SenseGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  map.regionData.Allocate();
  gGame.Timers.CreateTimer(30, &AffectorsPass, 0);
  gGame.MusicPlaylist = {"theme.ogg"};
  // Set in one direction only: the entry for [2][1] keeps its value, so the two halves of the
  // table differ.
  gGame.Relations[1][2] = 2;
  gScratch->MakeDirectory("saves");
  if (!WriteSavedGame("saves/small.sav"))
    std::fprintf(stderr, "cannot save the game\n");
  // Kept as a string because the truncated seed below is cut from the same bytes, a third of their
  // length.
  const std::string small = Scratch("saves/small.sav");
  Put("savedgame", "small.sav", small);
  Put("savedgame", "truncated.sav", small.substr(0, small.size() / 3));

  // A building whose periodic person is cooling on its timer, and a soldier with a ready spell.
  cUnit& building = SeedUnit(20, 3, 2);
  // The house and its unit point at each other, and both links are needed: the unit leads to the
  // house, the house back to its slot. The Clear call at the end of this step takes the unit's
  // parts away again.
  building.building = new cHouse;
  building.building->unit = &building;
  building.building->buildingType = gGame.BuildingTypes[fuzz::kSeedBuildingType].Get();
  building.building->info[0].town = gGame.Towns[1].Get();
  // The list consists of this one unit. Its slot alone would not put it in the list, so the head
  // is set by hand, and likewise for the soldier below.
  gWorld.buildingListHead = &building;
  building.restores.push_back(AdoptRef(new cRestore(&building, gGame.RestoreTypes[2].Get())));
  cUnit& soldier = SeedUnit(4, 1, 1);
  soldier.soldier = new cSoldier;
  soldier.soldier->PersonRow = gGame.PersonTypes[fuzz::kSeedPersonType].Get();
  soldier.soldier->OwnerPlayer = gGame.Players[1].Get();
  soldier.soldier->UnitPtr = &soldier;
  gWorld.soldierListHead = &soldier;
  soldier.restores.push_back(AdoptRef(new cRestore(&soldier, gGame.RestoreTypes[4].Get())));
  // Started only when both units are complete, with their type rows, owners and restores in place,
  // because starting a restore works on the unit it belongs to.
  building.StartRestores();
  soldier.StartRestores();
  if (!WriteSavedGame("saves/restores.sav"))
    std::fprintf(stderr, "cannot save the game with restores\n");
  Put("savedgame", "restores.sav", Scratch("saves/restores.sav"));
  // The heads are reset before the units are cleared, so no list leads to a slot that is being
  // emptied.
  gWorld.buildingListHead = gWorld.soldierListHead = nullptr;
  // Restores are cleared first, since each one was made with a pointer to its unit. Zeroing flags
  // and inUse then marks the slot free, and the saves that follow hold neither unit.
  for (cUnit* unit : {&building, &soldier}) {
    unit->ClearRestores();
    unit->Clear();
    unit->flags = 0;
    unit->inUse = 0;
  }

  // Two tactical groups of player 2 forming up, one under a typed join rule with its quotas and
  // one under the rule that admits every unit.
  for (int32_t typed = 0; typed < 2; ++typed) {
    // The first pass makes the group whose rule admits every unit, the second the one with quotas.
    // Both belong to player 2 and share the objective (3, 2), so the two records differ in the
    // join rule.
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = gGame.Players[2].Get();
    group->homeTown = gGame.Towns[1].Get();
    group->objective = {3, 2};
    group->objectiveRadius = 4.0f;
    cRefPtr<cTacCmdForm> form = AdoptRef(new cTacCmdForm);
    form->SetGroup(group.Get());
    if (typed != 0) {
      cRefPtr<cTypedJoinControl> rule = AdoptRef(new cTypedJoinControl);
      // The quotas run 1, 2, 3 and so on, so no two classes have the same number and a reader that
      // mixes up entries gives a different table.
      for (int32_t k = 0; k < kUnitClasses; ++k)
        rule->quotas[k] = k + 1;
      form->joinRule = rule;
    } else {
      form->joinRule = AdoptRef(new cGroupJoinControl);
    }
    // The command is complete, with its group and join rule, before it enters the group's list,
    // and the group enters the game's list last.
    group->commands.push_back(form);
    gGame.TacticalGroups.push_back(group);
  }
  if (!WriteSavedGame("saves/groups.sav"))
    std::fprintf(stderr, "cannot save the game with tactical groups\n");
  Put("savedgame", "groups.sav", Scratch("saves/groups.sav"));
  // Takes the groups out so that the next save shows only its own additions.
  gGame.TacticalGroups.clear();


  // The light-source list holds any counted record: a building's two person records (one with a
  // script callback), a unit-design request with its arrays and two visual controllers.
  cRefPtr<NHL> walk = AdoptRef(new NHL);
  walk->exitCell[0] = 2;
  walk->exitCell[1] = 3;
  walk->personType = fuzz::kSeedPersonType;
  walk->playerId = 2;
  // The only record here with a script callback; the others leave the text empty, so both forms of
  // the field are in the file.
  walk->scriptCallback = "lide:vyjdi:1";
  cRefPtr<NHV> large = AdoptRef(new NHV);
  large->rallyPoint[0] = 4;
  large->rallyPoint[1] = 2;
  large->town = gGame.Towns[1].Get();
  cRefPtr<NS> design = AdoptRef(new NS);
  // The arrays have to be allocated before an element is set, as two lines below does.
  design->design.AllocateArrays();
  design->design.points = 2;
  design->design.perkUses.values[1] = 1;
  // Five objects of five different classes in one list, so a reader must take the class of each
  // entry from the file. The assignment replaces the whole list, and the list is emptied again
  // after the save.
  gWorld.lightSources = {walk, large, design, AdoptRef(new cDefaultVC), AdoptRef(new cArrowVC)};
  if (!WriteSavedGame("saves/records.sav"))
    std::fprintf(stderr, "cannot save the game with person records\n");
  Put("savedgame", "records.sav", Scratch("saves/records.sav"));
  gWorld.lightSources.clear();

  // Player 2 as a computer player in mid-plan: its building request waiting for the creation,
  // its accounts, first day, threat and mines, defence records (one with a validity window),
  // and groups idle, attacking, defending and in reserve beside one forming up.
  cPlayer& planner = *gGame.Players[2];
  // planner is a reference, so these settings stay on player 2 after the function ends. That does
  // no harm to the other seeds of this function, because this is its last save.
  planner.Control.flag = 1;
  planner.PlannerPass = 1;
  planner.BuildRequestPending = kBuildRequestWaiting;
  // The money accounts become 100 to 500 and the raw ones 50 to 250. All entries of an array
  // differ, so a shifted index shows in the loaded values.
  for (int32_t i = 0; i < 5; ++i) {
    planner.Ai.MoneyAccounts[i] = 100 * (i + 1);
    planner.Ai.RawAccounts[i] = 50 * (i + 1);
  }
  // The period is 86,400 long, and it starts at 100 and not at 0, so both bounds are nonzero in
  // the file.
  planner.EarlyPeriodStart = 100;
  planner.EarlyPeriodEnd = 86500;
  planner.ThreatCountdown = 2;
  planner.BuildingDamageTaken = 5;
  planner.MoneySplitDone = true;
  planner.HasMine[0] = planner.HasFinishedMine[0] = true;
  // Gives two records that differ in cell and value, with 1 and 3 used for both. Each receives its
  // serial number before it is stored, because the list keeps the record as it is at that moment.
  for (int32_t weight : {1, 3}) {
    cTacInfo record;
    record.kind = 3;
    record.cell.x = weight;
    record.cell.y = 2;
    record.value = weight;
    AssignNextSerial(record);
    planner.TacticalInfo.push_back(record);
  }
  // State 1 is left out: a forming group needs its form command, and is built separately below.
  for (int32_t state : {0, 2, 3, 4, 5}) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = &planner;
    group->homeTown = gGame.Towns[1].Get();
    group->state = state;
    group->objective = {state, 2};
    group->objectiveRadius = 40.0f;
    // The countdown runs only for the group in state 4; the others hold -1.
    group->replanCountdown = state == 4 ? 1 : -1;
    // Only this group gets a command. Its centre (3, 2) equals the objective set above, which is
    // {state, 2} with state 3.
    if (state == 3) {
      cRefPtr<cTacCmdDefendArea> defend = AdoptRef(new cTacCmdDefendArea);
      defend->SetGroup(group.Get());
      defend->centre = {3, 2};
      group->commands.push_back(defend);
    }
    gGame.TacticalGroups.push_back(group);
  }
  cRefPtr<cTacticalGroup> forming = AdoptRef(new cTacticalGroup);
  forming->player = &planner;
  forming->homeTown = gGame.Towns[1].Get();
  forming->state = 1;
  // Player, home town and state are set before this call, which adds the forming command for an
  // attack group of this player.
  AppendAttackGroupForm(*forming, planner);
  gGame.TacticalGroups.push_back(forming);
  if (!WriteSavedGame("saves/planner.sav"))
    std::fprintf(stderr, "cannot save the game with a computer player in mid-plan\n");
  Put("savedgame", "planner.sav", Scratch("saves/planner.sav"));
  // The groups point at the planner and the town, so they are dropped here together with the
  // player's records and do not reach seeds made later in the run.
  gGame.TacticalGroups.clear();
  planner.TacticalInfo.clear();
}

void ProfileSeeds() {
  Put("profile", "empty.pro", ProfileFile("Empty", [](cUserProfile&) {}));
  const std::string full = ProfileFile("Full", [](cUserProfile& profile) {
    // A new profile has no levels and no heroes, yet the results are used at once: GetLevel and
    // GetHero here make the entry they do not find.
    cRefPtr<SingleLevelData> first = profile.GetLevel(1, false);
    cRefPtr<HeroInfo> hero = first->GetHero("Ragnar", false);
    hero->Uroven = 4;
    hero->PerkIds = {1, 5};
    hero->SpellIds = {2};
    hero->Face = "ragnar.dds";
    hero->xicht_len = 40;
    hero->CProperties.properties[2] = 120;
    hero->SetPropertyValue("scar", ScriptConstant(3, false));
    first->SetPropertyValue("choice", ScriptConstant(1, false));
    profile.GetLevel(4, false)->GetHero("Sven", false);
    ScriptConstant text;
    text.SetString("north");
    SetScriptVariable(profile.propertyMap, "campaign", text);
    ScriptConstant number;
    number.SetFloat(1.5f);
    // The variable's name is itself the text of a number, the one std::to_string gives for 1.5, so
    // a key that looks numeric is in the map beside ordinary words.
    SetScriptVariable(profile.propertyMap, "1.500000", number);
    // The same hero object already hangs under level 1. The archive therefore meets one object by
    // two paths and has to keep it one.
    SetScriptVariable(profile.propertyMap, "hero", ScriptConstant(cRefPtr<ScriptObject>(hero), false));
    profile.GetHero("Olaf", false)->Body = 7;
  });
  Put("profile", "full.pro", full);
  Put("profile", "truncated.pro", full.substr(0, full.size() / 2));
  // The first four bytes are the version word. Only they are replaced, and everything after them
  // remains a valid profile.
  Put("profile", "version2.pro", fixtures::U32(2) + full.substr(4));
  // The map has a key without an object behind it, so the reader must accept a null reference
  // where it expects a hero.
  Put("profile", "null-hero.pro",
      ProfileFile("Ghost", [](cUserProfile& profile) { profile.Heroes["ghost"] = nullptr; }));
  // A profile-wide hero in the record's first version: the last record of the file, whose
  // version-3 tail (no perks, no spells, no face, no clip) is dropped.
  std::string old = ProfileFile("Old", [](cUserProfile& profile) { profile.GetHero("Olaf", false); });
  // The class name is 8 letters and a closing zero byte, so the record's version starts 9 bytes
  // after the match. rfind takes the last such name in the file, which belongs to the profile-wide
  // hero.
  const size_t version = old.rfind(std::string("HeroInfo") + '\0') + 9;
  old.replace(version, 4, fixtures::U32(1));
  // 25 is the length of the dropped tail for a hero left at its defaults. Giving this hero a perk,
  // a spell or a face would make the tail longer, and the cut would then end in the wrong place.
  Put("profile", "hero-v1.pro", old.substr(0, old.size() - 25));
}

// ---- soldier ----

// The saved soldier parts, against the target's fixed tables.
void SoldierSeeds() {
  // Called first because the soldier below points at rows of the hero, person, player and town
  // tables. It is called again for the towns, so either target can be written alone.
  fuzz::SetUpSoldierTables();
  cSoldier full;
  full.Name = "Jan";
  full.Uroven = 3;
  full.MaxUroven = 5;
  full.Zkusenost = 250;
  full.CurrentProps.properties[2] = 30;
  full.CurrentProps.invisible = 1;
  full.BaseProps.properties[2] = 40;
  full.BaseProps.visibilityOverride = 255;
  full.ScriptName = "Guard";
  full.HeroRow = gGame.HeroTypes[2].Get();
  full.PersonRow = gGame.PersonTypes[7].Get();
  full.OwnerPlayer = gGame.Players[1].Get();
  // The unit slot and the owner of the work order below are the same unit, 12, so the file names
  // one slot in two places.
  full.UnitPtr = &gWorld.objekty.units[12];
  full.HomeTown = gGame.Towns[2].Get();
  full.TalkText = std::make_unique<std::string>("Hej!");
  full.TalkLine = std::make_unique<std::string>("<c 255 0 0>Hej!");
  full.TalkOffset[1] = -40;
  full.ReservedFlags[1] = true;
  full.Work.kind = 2;
  full.Work.x = 40;
  full.Work.y = 41;
  full.Work.owner = &gWorld.objekty.units[12];
  // The count must equal the length of the array made in the next line, because the array itself
  // does not know its length. make_unique sets all elements to 0, so only the perk at index 4 is
  // nonzero.
  full.PerkCount = fuzz::kSoldierPerks;
  full.Perks = std::make_unique<int32_t[]>(fuzz::kSoldierPerks);
  full.Perks[4] = 2;
  full.SpellCount = fuzz::kSoldierSpells;
  // The three spell arrays share one SpellCount, so they get the same length. The indexes used
  // below reach 11, which requires kSoldierSpells to be at least 12.
  for (auto* array : {&full.SpellActive, &full.SpellAvailable, &full.SpellSaved})
    *array = std::make_unique<int32_t[]>(fuzz::kSoldierSpells);
  full.SpellActive[3] = 1;
  full.SpellAvailable[0] = 1;
  full.SpellAvailable[11] = 2;
  full.Face = "face.bmp";
  full.PendingExperience = 20;
  const std::string saved = SaveArchive([&](SerialArchive& a) { full.Serialize(a); });
  Put("soldier", "full.bin", saved);
  Put("soldier", "truncated.bin", saved.substr(0, saved.size() / 2));
  // The version of a soldier is a four-byte word, so four bytes are replaced. The saved towns and
  // shots below have a single version byte.
  Put("soldier", "version2.bin", fixtures::U32(2) + saved.substr(4));
  // A soldier with all defaults: no type rows, owner, unit, talk text or arrays, so the pointers
  // that the full soldier fills are null in this record.
  cSoldier fresh;
  Put("soldier", "empty.bin", SaveArchive([&](SerialArchive& a) { fresh.Serialize(a); }));
}

// ---- town ----

// The saved towns, against the tables of the soldier target.
void TownSeeds() {
  fuzz::SetUpSoldierTables();
  cRefPtr<cTown> full = AdoptRef(new cTown);
  full->ID = 2;
  full->Present = 1;
  full->Name = "Brod";
  // A plain pointer to a row of the race table, so the table must be set up first and stay in
  // place until the town is saved.
  full->RaceRow = &gGame.Races[2];
  full->OwnerPlayer = gGame.Players[3].Get();
  // The whole number and the fractional one differ by a half on purpose of the record: a reader
  // that derives one from the other would lose it.
  full->PocetLidi = 40;
  full->PocetLidiF = 40.5f;
  full->DuveraLidu = 60;
  full->Dane = 20;
  full->ixUsedlost = 2;
  full->tag = 0x11;
  // One offer has a hero type and an age, another only an age without a type, and the offer
  // between them is untouched, so filled, partial and empty places all occur.
  full->HeroOffers[0] = {gGame.HeroTypes[2].Get(), 19};
  full->HeroOffers[2].age = 21;
  full->Houses = {4, 9, 998};
  full->TagHouseCounts[0] = 3;
  full->ReservedCounts[31] = 1;
  full->UpgradeHouseCounts = {{1, 2}, {7, 1}};
  const std::string saved = SaveArchive([&](SerialArchive& a) { full->Serialize(a); });
  Put("town", "full.bin", saved);
  // Only the version byte changes here and in the next two lines; the body stays in the layout
  // that Serialize writes now. A loader that reads an older layout for an older version will
  // therefore find the fields shifted.
  Put("town", "version1.bin", std::string(1, '\1') + saved.substr(1));
  Put("town", "version3.bin", std::string(1, '\3') + saved.substr(1));
  Put("town", "version0.bin", std::string(1, '\0') + saved.substr(1));
  Put("town", "truncated.bin", saved.substr(0, saved.size() / 2));
  cRefPtr<cTown> fresh = AdoptRef(new cTown);
  Put("town", "empty.bin", SaveArchive([&](SerialArchive& a) { fresh->Serialize(a); }));
}

// ---- shots ----

// The saved shot table, against the target's effect definitions: standing shots with and
// without timers, one with an action, one tinted.
void ShotSeeds() {
  fuzz::SetUpShotTables();
  cShots& table = gWorld.shots;
  // The shot table belongs to the global world, so shots of an earlier step are removed before
  // these are added and these are removed again at the end.
  table.RemoveAll();
  cShot* first = table.AddShot(5, 6, 3, 5, 6, 2, -1, 0, 0, 1, -1, 1);
  cShot* second = table.AddShot(7.0f, 8.0f, 4, 7.0f, 8.0f, 0.0f, 0.0f, 0, 0);
  cShot* third = table.AddShot(9, 10, 15, 9, 10, 0, 0, 0, 0, 0, 3, 0);
  first->tag = 12;
  first->damage = 30;
  first->action = AdoptRef(new cActionControler);
  // Stopped while the other shots' timers are left alone, so the file holds both a halted and an
  // untouched timer. The third one below also has its count changed.
  second->timer->Stop();
  third->drawMode = 1;
  third->tintR = 255.0f;
  third->tintA = 70.0f;
  third->timer->Count = 2;
  const std::string saved = SaveArchive([&](SerialArchive& a) { table.Serialize(a); });
  // A flight position no number of the map can hold (the loader refuses it).
  const float flightX = first->flight.x;
  // 2.4e21 is above the range of a 64-bit integer, about 9.2e18, so turning it into a cell number
  // would be undefined in C++. The bytes of the sound table were taken before this line and are
  // not affected.
  first->flight.x = 2.4e21f;
  Put("shots", "farflight.bin", SaveArchive([&](SerialArchive& a) { table.Serialize(a); }));
  first->flight.x = flightX;
  table.RemoveAll();
  Put("shots", "table.bin", saved);
  Put("shots", "version2.bin", std::string(1, '\2') + saved.substr(1));
  // substr stops at the end of the string, so a table shorter than 3000 bytes would make this seed
  // equal to the whole file.
  Put("shots", "truncated.bin", saved.substr(0, 3000));
  // The version byte, then 2047 in the place of the next four bytes, and nothing behind it: the
  // loader is promised content that the file does not have.
  Put("shots", "count.bin", saved.substr(0, 1) + fixtures::U32(2047));
}

// ---- texture files ----

// Tile bytes with zero areas, repeats and gradients, so that every code kind occurs.
std::vector<uint8_t> SeedTile(uint32_t size, uint32_t b, uint32_t seed) {
  // size is the edge of the square tile in pixels and b the bytes per pixel, so a 16-pixel tile
  // has 512 bytes at 2 bytes and 1024 at 4.
  std::vector<uint8_t> p(size * size * b);
  // Whole groups of 16 bytes are zero when their number plus the seed divides by 3; elsewhere each
  // seventh byte is 0x5A and the rest is the low byte of i * seed. With seed 1, bytes 0 to 7 are
  // 0x5A, 1, 2, 3, 4, 5, 6, 0x5A, and bytes 32 to 47 are zero.
  for (uint32_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<uint8_t>((i / 16 + seed) % 3 == 0 ? 0 : (i % 7 == 0 ? 0x5A : i * seed));
  return p;
}

fixtures::PackedTextureLayout SeedLayout(const char* magic, uint8_t alphaBits, uint32_t size, bool chain) {
  // Only 8 bits of alpha lead to 4 bytes per pixel; 4 bits or none means 16-bit pixels.
  const uint32_t b = alphaBits == 8 ? 4 : 2;
  fixtures::PackedTextureLayout layout;
  layout.magic = magic;
  // Twice the tile size each way, which matches the two bands of two tiles built below. A size of
  // 16 gives a picture of 32 x 32.
  layout.width = size * 2;
  layout.height = size * 2;
  layout.fullWidth = layout.width;
  layout.fullHeight = layout.height;
  layout.bits[3] = alphaBits;
  // With 8 bits of alpha the colours also get 8 each, and without alpha they get 5, 6 and 5. For 4
  // bits of alpha neither branch applies and the layout's own colour bits stay.
  if (alphaBits == 8)
    layout.bits[0] = layout.bits[1] = layout.bits[2] = 8;
  if (alphaBits == 0)
    layout.bits[0] = 5, layout.bits[1] = 6, layout.bits[2] = 5;
  layout.chainBands = chain;
  fixtures::LzwTileEncoder lzw;
  // The magic decides how tiles are packed: LZW for "DDSL", run-length coding for the others
  // passed here, "DDSR" and "DDS2".
  const bool isLzw = std::string(magic) == "DDSL";
  for (uint32_t r = 0; r < 2; ++r) {
    // The band starts with one empty row of tiles, the row that the loop below fills through
    // tileRows[0].
    fixtures::PackedBand band{size, {{}}};
    for (uint32_t c = 0; c < 2; ++c) {
      // The seeds are 1, 2, 3 and 4 for the four tiles, so no two tiles share their content.
      const std::vector<uint8_t> tile = SeedTile(size, b, r * 2 + c + 1);
      // The last of the four tiles gets no data at all, so the loader also meets a tile of length
      // 0. The LZW encoder is told the bytes of one pixel row, the run-length encoder the bytes of
      // one pixel.
      band.tileRows[0].push_back({size, c == 1 && r == 1 ? std::string()
                                        : isLzw          ? lzw.EncodeTile(tile, size * b)
                                                         : fixtures::EncodeRleTile(tile, b)});
    }
    layout.bands.push_back(band);
  }
  return layout;
}

void TextureSeeds() {
  std::vector<uint16_t> pixels;
  for (int i = 0; i < 65 * 10; ++i)
    pixels.push_back(static_cast<uint16_t>(i * 97));
  // A width of 65 is one pixel more than a 64-pixel tile, so the second tile is almost empty. The
  // next line stores the same pixel values in the other 16-bit format.
  Put("dds", "565-65x10.dds", fixtures::WriteDds16(65, 10, false, pixels));
  Put("dds", "4444-65x10.dds", fixtures::WriteDds16(65, 10, true, pixels));
  std::vector<uint32_t> argb;
  for (int i = 0; i < 70 * 20; ++i)
    argb.push_back(static_cast<uint32_t>(i) * 2654435761u);
  // Neither side limit of 70 is a multiple of the 4-pixel blocks of DXT3: a row needs 18 blocks,
  // the last of them only half used.
  Put("dds", "dxt3-70x20.dds", fixtures::WriteDdsDxt3(70, 20, argb));
  Put("ddsl", "4444.ddsl", fixtures::WritePackedTexture(SeedLayout("DDSL", 4, 16, true)));
  Put("ddsl", "8888.ddsl", fixtures::WritePackedTexture(SeedLayout("DDSL", 8, 16, true)));
  Put("ddsl", "565-32.ddsl", fixtures::WritePackedTexture(SeedLayout("DDSL", 0, 32, true)));
  Put("ddsr", "4444.ddsr", fixtures::WritePackedTexture(SeedLayout("DDSR", 4, 16, true)));
  Put("ddsr", "8888.ddsr", fixtures::WritePackedTexture(SeedLayout("DDSR", 8, 16, true)));
  Put("dds2", "pictures.dds2", fixtures::WritePackedTexture(SeedLayout("DDS2", 4, 16, false)));
  // The target picks the picture from the input's last byte as value % 4 - 1, so the added byte 2
  // selects index 1, the second of the two bands.
  Put("dds2", "565.dds2",
      fixtures::WritePackedTexture(SeedLayout("DDS2", 0, 16, false)) + std::string(1, '\x02'));
  // Data that ends early: a DXT3 file cut inside its second tile, and packed tiles whose data
  // stops inside a row.
  std::vector<uint32_t> wide;
  for (int i = 0; i < 128 * 64; ++i)
    wide.push_back(static_cast<uint32_t>(i) * 2246822519u);
  // The header takes 128 bytes. A row of 32 blocks at 16 bytes is 512 bytes, so 5000 bytes are 9
  // full rows, then 24 blocks and a half: the data ends inside a block at pixel column 96, in the
  // right-hand tile.
  Put("dds", "dxt3-short-128x64.dds", fixtures::WriteDdsDxt3(128, 64, wide).substr(0, 128 + 5000));
  // 80 bytes are forty pixels of 2 bytes. A row of the 16-pixel tile takes 32 bytes, so the data
  // gives two rows and half of the third.
  std::vector<uint8_t> forty(80);
  // The values run from 0x30 to 0x7F without a zero or a repeat, so the encoders find no zero area
  // or run to shorten.
  for (size_t i = 0; i < forty.size(); ++i)
    forty[i] = static_cast<uint8_t>(0x30 + i);
  for (const char* magic : {"DDSL", "DDSR"}) {
    fixtures::PackedTextureLayout layout;
    layout.magic = magic;
    layout.width = layout.height = 16;
    fixtures::LzwTileEncoder lzw;
    // The tile states its full size of 16 but holds the short data, so the loader learns of the
    // shortage only while unpacking.
    layout.bands.push_back(
        {16, {{{16, std::string(magic) == "DDSL" ? lzw.EncodeTile(forty, 32) : fixtures::EncodeRleTile(forty, 2)}}}});
    Put(std::string(magic) == "DDSL" ? "ddsl" : "ddsr", std::string("4444-short.") + (magic[3] == 'L' ? "ddsl" : "ddsr"),
        fixtures::WritePackedTexture(layout));
  }
}

// ---- avi ----

void AviSeeds() {
  fixtures::AviLayout layout = fixtures::RawAvi(8, 6, 24, 3);
  // twoStreams and damaged below are copies of this layout, so they carry the odd junk as well.
  layout.oddJunk = true;
  Put("avi", "raw24.avi", fixtures::WriteAvi(layout));
  // A zero-size frame, an entry marked as a "rec " list, and a sound stream beside the video.
  fixtures::AviLayout damaged = layout;
  // Clears the middle one of three frames, so valid frames stand before and after the gap.
  damaged.frames[1].data.clear();
  damaged.listEntries = {2};
  Put("avi", "nullframe.avi", fixtures::WriteAvi(damaged));
  fixtures::AviLayout twoStreams = layout;
  fixtures::AviStreamLayout sound;
  sound.fccType = "auds";
  // The length 16 has to be given: the bytes contain zeros, and without it the string would end at
  // the first of them.
  sound.format = std::string("\1\0\1\0\x22\x56\0\0\x44\xac\0\0\2\0\x10\0", 16);
  twoStreams.streams.push_back(sound);
  Put("avi", "twostreams.avi", fixtures::WriteAvi(twoStreams));
  // A row of 5 pixels at 16 bits is 10 bytes and is padded to 12 in a bitmap frame. 33,333
  // microseconds per frame, set next, is very nearly 30 frames a second.
  fixtures::AviLayout layout16 = fixtures::RawAvi(5, 3, 16, 2);
  layout16.microSecPerFrame = 33333;
  Put("avi", "raw16.avi", fixtures::WriteAvi(layout16));
  Put("avi", "cinepak.avi", fixtures::EncodedAvi("cinepak", 32, 24, 6, 3));
  Put("avi", "msvideo1.avi", fixtures::EncodedAvi("msvideo1", 32, 24, 6, 3));
  // The seed is written only when the library made the file. When it reports failure the run goes
  // on without this seed and prints nothing about it.
  if (fixtures::WriteAviWithLibavformat(gScratch->File("other.avi"), "cinepak", 16, 16, 3, 2, true))
    Put("avi", "libavformat.avi", Scratch("other.avi"));
}

// ---- mapfile ----

void MapSeeds() {
  using fixtures::MapFileWriter;
  using fixtures::RecordBytes;
  using mapfile::MakeContentWord;
  using mapfile::MakeGroundWord;
  // The map target takes two files in one input, so each map seed is the object file, this
  // separator and the terrain file, in that order.
  const std::string separator(fuzz::kFileSeparator);
  // Anchor words without an offset, for the many cells that differ only in the class of what
  // stands there.
  auto anchor = [](int cls) {
    return MakeContentWord(mapfile::kAnchor, 0, 0, static_cast<mapfile::AnchorClass>(cls));
  };

  // Two players with relation blocks, two towns, things, deposits, effects, a wall and a cell of
  // terrain code 15.
  MapFileWriter tiny;
  tiny.SetRecordSize(MapFileWriter::kPlayers, 158);
  std::string relations(101, '\0');
  relations[2] = 3;
  tiny.AddRecord(
      MapFileWriter::kPlayers,
      RecordBytes().U8(1).Name("Stroj").U32(0).U8(1).U32(2).U32(100).U32(0xFF).U32(5).U32(0).Raw(relations));
  tiny.AddRecord(MapFileWriter::kPlayers,
                 RecordBytes().U8(1).Name("Karel").U32(0).U8(0).U32(3).U32(900).U32(0xFF00).U32(5).U32(0).Raw(
                     relations));
  tiny.AddRecord(MapFileWriter::kTowns,
                 RecordBytes().U8(1).Name("Mesto").U32(0).U32(2).U32(0).U32(40).U32(50));
  tiny.SetSize(12, 14);
  // The terrain code follows the diagonals, (x + y) % 15, so codes 0 to 14 all occur: cell (7, 9)
  // has 16 % 15 = 1. Code 15 is set by hand below, and the later SetCell calls replace cells of
  // this pattern.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 12; ++x)
      tiny.SetCell(x, y, MakeGroundWord((x + y) % 15, x % 4, y % 8, 3));
  // The one thing placed with an offset, negative in one direction and positive in the other, so
  // the sign has to survive the packing into the content word.
  tiny.SetCell(6, 9, MakeGroundWord(1, 0, 2, 0), MakeContentWord(mapfile::kAnchor, -16, 24, mapfile::kThing),
               300);
  tiny.SetCell(3, 3, MakeGroundWord(5, 0, 0, 0), anchor(mapfile::kThing), 301);
  // A number without an anchor word: the content is 0 here, while the neighbouring cells mark
  // theirs as an anchor.
  tiny.SetCell(2, 6, MakeGroundWord(1, 0, 0, 0), 0, 500);
  tiny.SetCell(3, 6, MakeGroundWord(1, 0, 0, 0), anchor(mapfile::kThing), 232);
  tiny.SetCell(0, 11, MakeGroundWord(1, 0, 0, 0), anchor(mapfile::kThing), 233);
  tiny.SetCell(8, 2, MakeGroundWord(1, 0, 0, 0), anchor(mapfile::kThing), 1271);
  tiny.SetCell(10, 12, MakeGroundWord(1, 0, 0, 0), anchor(mapfile::kThing), 231);
  tiny.SetCell(1, 1, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing), 5);
  tiny.SetCell(4, 4, MakeGroundWord(15, 0, 0, 0));
  tiny.SetCell(5, 12, MakeGroundWord(1, 0, 0, 0), anchor(mapfile::kBuilding), 1);
  tiny.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(0).U32(1));
  Put("mapfile", "tiny.bin", tiny.ObjectFile() + separator + tiny.TerrainFile());

  // No players, one cell, the optional name tables.
  MapFileWriter lone;
  // The smallest map, where every neighbour of the only cell lies outside. The two name tables
  // have 15 entries each, names and flags, and must stay equally long.
  lone.SetSize(1, 1);
  std::vector<std::string> names(15, "Trava");
  lone.SetTerrainNames(names, std::vector<uint8_t>(15, 1));
  Put("mapfile", "lone.bin", lone.ObjectFile() + separator + lone.TerrainFile());

  // A full-length player record and a lake of open water.
  MapFileWriter lake;
  lake.SetRecordSize(MapFileWriter::kPlayers, 2681);
  lake.AddRecord(MapFileWriter::kPlayers, RecordBytes().U8(1).Name("Dlouhy").U32(1).U8(0).Fill(2681 - 36, 3));
  lake.SetSize(40, 40);
  // The lake covers 25 x 25 cells, from 5 to 29 each way, and leaves a border of other ground. Odd
  // rows have code 12 and even rows 13, so both water codes touch throughout.
  for (int y = 5; y < 30; ++y)
    for (int x = 5; x < 30; ++x)
      lake.SetCell(x, y, MakeGroundWord(y % 2 ? 12 : 13, 0, 0, 0));
  Put("mapfile", "lake.bin", lake.ObjectFile() + separator + lake.TerrainFile());
}

// ---- navfile ----

// Navigation files for the target's 40 x 36 map with its lake at (20..31, 20..29).
void NavSeeds() {
  using fixtures::NavFileWriter;
  Put("navfile", "empty.nav", NavFileWriter().Bytes());
  NavFileWriter two;
  // Despite its name the writer gets four entries. The first two, at (6, 12) and (14, 28), lie
  // outside the lake and the last two, at (25, 24) and (30, 26), inside it. The first entry has a
  // route to entry 2 over two points, the third a route to entry 4 without points.
  two.Add({1, 2, 1, 6, 12, 0, {{2, {{10, 16}, {12, 22}}}}});
  two.Add({2, 2, 2, 14, 28, 0, {}});
  two.Add({3, 2, 3, 25, 24, 1, {{4, {}, 0}}});
  two.Add({4, 2, 4, 30, 26, 1, {}});
  Put("navfile", "routes.nav", two.Bytes());
  // Cut inside the last entry: the loader generates the data and writes the file again.
  const std::string routes = two.Bytes();
  // Two bytes less are enough to break the last entry while the three before it remain readable,
  // so the loader must not keep a half-read file.
  Put("navfile", "truncated.nav", routes.substr(0, routes.size() - 2));
  NavFileWriter old;
  // The second number of these entries is 1, where the entries above have 2. Both points lie on
  // land: (30, 12) is north of the lake, which begins at row 20.
  old.Add({1, 1, 1, 6, 12, 0, {{2, {}}}});
  old.Add({2, 2, 2, 30, 12, 0, {}});
  Put("navfile", "version1.nav", old.Bytes());
}

// ---- netframe ----

void NetFrameSeeds() {
  using namespace platform::net;
  auto put = [](const std::string& name, const std::vector<uint8_t>& bytes) {
    Put("netframe", name, std::string(bytes.begin(), bytes.end()));
  };
  const GUID application = {0x1234ABCD, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
  ConnectRequest request;
  request.application = application;
  ConnectChallenge challenge;
  // The low bytes of i * 37 + 11, so the challenge starts 11, 48, 85 and is the same on each run.
  for (size_t i = 0; i < challenge.challenge.size(); ++i)
    challenge.challenge[i] = static_cast<uint8_t>(i * 37 + 11);
  put("challenge.bin", WriteConnectChallenge(challenge));
  // Computed from the challenge filled above, so request.bin answers challenge.bin. It must stay
  // behind the loop, or the proof would belong to an empty challenge.
  request.proof = ProvePassword(u"secret", challenge.challenge);
  // 21 zero bytes, of which the name takes the first 6. The copy below leaves out the text's
  // closing zero, which this fill supplies.
  request.connectData.assign(21, 0);
  std::copy_n("Player", 6, request.connectData.begin());
  put("request.bin", WriteConnectRequest(request));
  ConnectAnswer accepted;
  accepted.player = kFirstPlayerId + 1;
  accepted.host = kFirstPlayerId;
  accepted.reply = {1, 1};
  put("accepted.bin", WriteConnectAnswer(accepted));
  ConnectAnswer refused;
  // A refusal has an error code and no player number, while the accepted answer sets the player
  // and leaves the result at its default.
  refused.result = DPNERR_SESSIONFULL;
  refused.host = kFirstPlayerId;
  refused.reply = {2, 0};
  put("refused.bin", WriteConnectAnswer(refused));
  // The 12-byte header of a tick message from computer 1 for tick 7. The frame treats it as plain
  // payload, so its content matters only to what reads the frame later.
  const uint8_t tick[] = {3, 1, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
  put("payload.bin", WritePayloadFrame(tick, sizeof tick));
  put("query.bin", WriteEnumQuery(EnumQuery{application, 0xC0FFEE, 1234}));
  EnumResponse response;
  response.application = application;
  // Nonce and time repeat those of query.bin, as the answer to that query does.
  response.nonce = 0xC0FFEE;
  response.echoedMs = 1234;
  response.instance = {9, 8, 7, {6, 5, 4, 3, 2, 1}};
  response.maxPlayers = 8;
  response.currentPlayers = 2;
  response.flags = DPNSESSION_CLIENT_SERVER | DPNSESSION_REQUIREPASSWORD;
  // A character outside ASCII, so the UTF-16 name cannot be handled as single bytes.
  response.sessionName = u"S\u00e1l";
  put("response.bin", WriteEnumResponse(response));
}

// ---- netpacket, syncrecords ----

void NetPacketSeeds() {
  auto put = [](const std::string& name, const std::vector<uint8_t>& bytes) {
    Put("netpacket", name, std::string(bytes.begin(), bytes.end()));
  };
  // The builder's result is copied into a vector because put takes only vectors; the player list
  // below already is one.
  const auto joined = net::BuildPlayerJoined({0x00010004u, 3, 0, "Joiner"});
  put("joined.bin", std::vector<uint8_t>(joined.begin(), joined.end()));
  const auto left = net::BuildPlayerLeft({0x00010002u, 1, 1});
  put("left.bin", std::vector<uint8_t>(left.begin(), left.end()));
  put("list.bin", net::BuildPlayerList({{0x00010001u, 0, 0, "Host"}, {0x00010002u, 1, 0, "Client"}}));
  // The first byte tells the kinds apart: 3 for a tick, 4 for a session message, 7 for sync
  // records. This tick is the 12-byte header and two more zero bytes.
  put("tick.bin", {3, 1, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  put("session.bin", {4, 17, 0, 0});
  put("request.bin", {5});
  // The kind 7, then a length byte of 13, 13 bytes of record and the end mark 255.
  put("sync.bin", {7, 13, 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 255});
  const auto answer = net::BuildConnectAnswer({net::kConnectAccepted, 2});
  put("answer.bin", std::vector<uint8_t>(answer.begin(), answer.end()));
  const auto connect = net::BuildConnectData("Player");
  put("connect.bin", std::vector<uint8_t>(connect.begin(), connect.end()));
}

void SyncRecordSeeds() {
  // 101 bytes in all: a 1, then the text, then zeros. The replacement puts 8 letters over 8 bytes,
  // so the length stays 101, the number that stands before it in the entry.
  std::string name(101, '\0');
  name[0] = 1;
  name.replace(1, 8, "unit.cpp");
  const std::string record = {0, 5, 0, 0, 0, 3, 0, 40, 0, 7, 0, 0, 0};
  Put("syncrecords", "empty.bin", std::string{7, static_cast<char>(255)});
  // After the kind byte, each entry is a length byte and that many bytes: 101 and the name, 13 and
  // the record, then 2 and the two bytes 1, 2. 255 takes the place of a length and ends the list.
  Put("syncrecords", "entries.bin",
      std::string{7, 101} + name + std::string{13} + record + std::string{2, 1, 2} + std::string{static_cast<char>(255)});
  // Ends right after a whole record, where the reader expects another length or the end mark.
  Put("syncrecords", "unterminated.bin", std::string{7, 13} + record);
}

// ---- upgraderequest ----

// The upgrade request as an archive object: its class name, then the body.
void UpgradeRequestSeeds() {
  // The stated length counts the letters of the name without its closing zero. "NU" gives 2 as a
  // 32-bit number, the two letters and a zero, 7 bytes before the body.
  const auto object = [](const std::string& name, const std::string& body) {
    return fixtures::U32(static_cast<uint32_t>(name.size())) + name + std::string(1, '\0') + body;
  };
  // Three numbers shared by all bodies. With the version byte before them and three more numbers
  // behind them, a whole body has 25 bytes.
  const std::string fields = fixtures::U32(20) + fixtures::U32(1) + fixtures::U32(2);
  const std::string unit = fixtures::U32(1) + fixtures::U32(701) + fixtures::U32(5);
  const std::string noUnit = fixtures::U32(0) + fixtures::U32(0) + fixtures::U32(0);
  Put("upgraderequest", "unit.bin", object("NU", std::string(1, '\1') + fields + unit));
  Put("upgraderequest", "nounit.bin", object("NU", std::string(1, '\1') + fields + noUnit));
  Put("upgraderequest", "version2.bin", object("NU", std::string(1, '\2') + fields + unit));
  // The body ends after the shared fields, so the 12 bytes of the unit part are cut off exactly at
  // a field boundary.
  Put("upgraderequest", "truncated.bin", object("NU", std::string(1, '\1') + fields));
  // The body is a valid one, so only the class name can make the reader refuse it.
  Put("upgraderequest", "otherclass.bin", object("NX", std::string(1, '\1') + fields + unit));
  // A name of length 0 and no body: five bytes that stand for no object.
  Put("upgraderequest", "null.bin", object("", ""));
}

// ---- netcreation ----

// Creation blocks of computer 2 for the small world of the target (a walker, person type 5, of
// player 1 on open ground): every class in its place, requests the reader refuses, and one
// request in the compact form. The design and house records come from the program's writer.
void NetCreationSeeds() {
  using B = fixtures::CreationBlockBuilder;
  // The walker and the scripted person stand on different cells, (10, 20) and (12, 22), and both
  // use the person type and the player that the target's small world has.
  B::Soldier walker;
  walker.x = 10, walker.y = 20, walker.personType = 5, walker.owner = 1, walker.callback = "m.scr:Made:1";
  B::ScriptPerson person;
  person.x = 12, person.y = 22, person.player = 1, person.personType = 5;
  Put("netcreation", "empty.bin", B().Build());
  Put("netcreation", "soldier.bin", B().Add(B::Request(2, 7, B::NSld(walker), B::NHV(person))).Build());
  // Two requests for the same cell: the second finds the place taken by the first.
  Put("netcreation", "crowded.bin",
      B().Add(B::Request(2, 7, B::NSld(walker), B::None())).Add(B::Request(2, 7, B::NSld(walker), B::None())).Build());
  Put("netcreation", "building.bin",
      B().Add(B::Request(2, 7, B::NCH(20, 20, 3, 1, 0, false, true), B::NHF(1, true, false, 0, false, false))).Build());
  Put("netcreation", "upgrade.bin", B().Add(B::Request(2, 7, B::NU(1, 1, 0, false, 0), B::None())).Build());
  Put("netcreation", "wall.bin", B().Add(B::Request(2, 7, B::NW(true, 1, 4, 4, 12, 4, 1, 300, 40), B::None())).Build());
  // A request stands where the object to create belongs, so the reader meets its own class one
  // level down.
  Put("netcreation", "nested.bin",
      B().Add(B::Request(2, 7, B::Request(2, 7, B::NSld(walker), B::None()), B::None())).Build());
  // The two records have changed places: the house record comes first and the walker second, each
  // valid by itself.
  Put("netcreation", "misplaced.bin", B().Add(B::Request(2, 7, B::NHF(1, true, false, 0, false, false), B::NSld(walker))).Build());
  Put("netcreation", "version.bin", B().Add(B::Request(2, 7, B::NSld(walker, 2), B::None())).Build());
  // The request names computer 0, where the others in this group name 2.
  Put("netcreation", "othercomputer.bin", B().Add(B::Request(0, 7, B::NSld(walker), B::None())).Build());
  const std::string two = B().Add(B::Request(2, 7, B::NSld(walker), B::NHV(person))).Build();
  Put("netcreation", "truncated.bin", two.substr(0, two.size() - 5));
  // The same kind of walker, cell (10, 20) and type 5, written number by number without class
  // names in front. Any change to the compact layout has to be repeated here by hand.
  Put("netcreation", "compact.bin",
      B::U32(2) + B::U32(7) + B::U8(1) + B::U8(3) + B::U32(10) + B::U32(20) + B::U32(5) + B::U8(1) + B::U8(255) +
          B::U8(0) + B::Bool(false) + B::Bool(false) + B::Bool(true) + B::Str("") + B::U32(1) + B::Bool(true) +
          B::U32(0) + B::Bool(false));

  // The design and house records through the program's own writer.
  cRefPtr<NS> design = AdoptRef(new NS);
  design->design.points = 2;
  cRefPtr<NHL> house = AdoptRef(new NHL);
  house->playerId = 1;
  house->personType = 5;
  house->exitCell[0] = 14;
  house->exitCell[1] = 20;
  // The requests below are to be those of computer 2, so the local number is changed for the time
  // of queueing and writing and set back to 0 afterwards.
  gLocalComputerId = 2;
  // The first pass gives a creator and no house record, the second a house record and no creator.
  // The casts are needed because all elements of the braced list must have one type.
  for (NetObjectSpec* creator : {static_cast<NetObjectSpec*>(design.Get()), static_cast<NetObjectSpec*>(nullptr)}) {
    cRefPtr<NOC> request = NetObjectCreateRequest(creator, creator == nullptr ? house.Get() : nullptr);
    QueueNetObjectCreation(request.Get());
  }
  // Order matters: the outgoing message is reset, room is reserved, and only then are the requests
  // of computer 2 written behind the header.
  gWorld.ResetOutgoing();
  gWorld.ReserveMessage(0);
  WriteNetCreationRequests(2);
  // The queue is global and the requests stay in it after writing, so it is emptied here for
  // whatever runs next.
  gNetCreationsByComputer.clear();
  gLocalComputerId = 0;
  // outPosition counts from the start of the buffer, header included. The target expects the
  // creation block alone, so the header is left out of both the start and the length.
  Put("netcreation", "records.bin",
      std::string(reinterpret_cast<const char*>(gWorld.outBuffer.get()) + SGO::kTickHeaderBytes,
                  static_cast<size_t>(gWorld.outPosition - SGO::kTickHeaderBytes)));
}

// ---- triggers ----

// The trigger manager's records: one of each of the fourteen kinds, every kind in one table, and
// the empty one.
void TriggerSeeds() {
  // Fills the fields common to all kinds just before saving, so the code below sets only what is
  // special to each kind.
  auto base = [](Trigger& t, uint32_t id) {
    t.id = id;
    t.flags = kTriggerFlagOnChange | kTriggerFlagKeep;
    t.count = 2;
    t.scriptFile = "maps/m.scr";
    t.function = "F";
    t.value.SetString("v");
  };
  std::vector<cRefPtr<Trigger>> kinds;
  // Takes over the object made by new, so the vector holds its only reference until a manager is
  // given one.
  auto add = [&](Trigger* t) { kinds.push_back(AdoptRef(t)); };
  auto* gone = new UnitDestroyedTrigger;
  gone->unit = &gWorld.objekty.units[1000];
  add(gone);
  add(new ConsolePlayerFailed);
  auto* houses = new DestroyAllEnemyHouse;
  houses->buildings = true;
  add(houses);
  auto* enemy = new DestroyPlayerEnemyUnit;
  enemy->player = 3;
  enemy->soldiers = true;
  add(enemy);
  auto* seePlayer = new UnitsPlayerSeePoint;
  seePlayer->player = 1;
  seePlayer->x = 4;
  seePlayer->y = 5;
  add(seePlayer);
  auto* seeTag = new UnitTagSeePoint;
  seeTag->tag = 6;
  add(seeTag);
  auto* tag = new DestroyEachUnitOnTAG;
  tag->tag = 8;
  add(tag);
  auto* hero = new KilledHero;
  hero->hero = 11;
  hero->owner = 2;
  add(hero);
  auto* created = new CreateNewSoldier;
  created->player = 4;
  add(created);
  auto* idle = new IsSoldiersTagStop;
  idle->tag = 13;
  add(idle);
  auto* money = new IsPlayerChangeMany;
  money->player = 1;
  money->moneySeen = 500;
  add(money);
  auto* death = new DestroyUnit;
  death->tag = 14;
  death->each = true;
  add(death);
  // The search kinds with found lists of a test, which their records leave out.
  auto* near = new PersonUnitInRange;
  near->mode = kSearchList;
  near->pointX = 3;
  near->radius = 8;
  // Centre, specific unit and slot number all name unit 1000, so pointer and number agree in the
  // record.
  near->centre = &gWorld.objekty.units[1000];
  near->specificSlot = 1000;
  near->specific = &gWorld.objekty.units[1000];
  near->personType = 2;
  near->player = 1;
  // The count is set to match a test that has found something, though the list made in the next
  // line is empty.
  near->foundCount = 1;
  near->foundList = AdoptRef(new ScriptNormalArray);
  add(near);
  auto* buildings = new BuildingInMap;
  buildings->mode = kSearchCount;
  buildings->buildingType = 5;
  buildings->player = 2;
  buildings->foundCount = 2;
  add(buildings);
  auto save = [](TriggerManager& manager) {
    return SaveArchive([&](SerialArchive& a) { a.SerializeObject(manager); });
  };
  TriggerManager all;
  // Numbers run from 1 in the order the kinds were added, so the fourteen triggers have the ids 1
  // to 14 in the common table too.
  uint32_t id = 1;
  for (const cRefPtr<Trigger>& trigger : kinds) {
    base(*trigger, id++);
    // A fresh manager per kind gives a file with that record alone. The same trigger object then
    // joins the common manager as well; it is shared and not copied.
    TriggerManager one;
    one.Add(trigger);
    // The file is named after the type name the trigger itself reports, so a renamed class gives a
    // new seed file beside the old one.
    Put("triggers", trigger->GetTypeName() + ".bin", save(one));
    all.Add(trigger);
  }
  const std::string every = save(all);
  Put("triggers", "every.bin", every);
  Put("triggers", "truncated.bin", every.substr(0, every.size() / 2));
  TriggerManager empty;
  Put("triggers", "empty.bin", save(empty));
}

// ---- reports ----

void ReportSeeds() {
  fixtures::DbfBuilder table;
  // The field names keep within the 10 characters a dBASE field name can have, which is why
  // several are shortened. The rows below list their values in exactly this order.
  table.AddField("ID", 'N', 5)
      .AddField("LEVELS", 'N', 5)
      .AddField("TEXT", 'C', 40)
      .AddField("SOUND", 'N', 5)
      .AddField("MARKPOS", 'L', 1)
      .AddField("PRIORITY", 'N', 3)
      .AddField("REPEATTI", 'N', 6)
      .AddField("REPEATSO", 'N', 6)
      .AddField("NOIFVIS", 'N', 3)
      .AddField("LITTLCOL", 'N', 10)
      .AddField("LITTLTIM", 'N', 6)
      .AddField("LITTLSIZ", 'N', 4);
  // Id 7 comes twice, so one row has to win or both be kept. Further rows have id 0, an empty
  // text, and negative numbers in each numeric field beside a text with markup.
  table.AddRecord({"1", "15", "lHit", "1", "T", "2", "2000", "0", "9", "255", "600", "10"})
      .AddRecord({"7", "15", "made", "2", "T", "1", "0", "0", "0", "65280", "600", "10"})
      .AddRecord({"7", "15", "again", "0", "F", "0", "0", "0", "0", "0", "0", "0"})
      .AddRecord({"0", "15", "never", "0", "F", "0", "0", "0", "0", "0", "0", "0"})
      .AddRecord({"15", "8", "", "0", "F", "0", "0", "0", "0", "16777215", "600", "10"})
      .AddRecord({"-3", "-1", "<B>odd</B>", "-2", "T", "-9", "-1", "-1", "-1", "-1", "-1", "-1"});
  const std::string bytes = table.Bytes();
  Put("reports", "reports.dbf", bytes);
  Put("reports", "truncated.dbf", bytes.substr(0, bytes.size() * 2 / 3));
  // Only two of the twelve columns, so the loader asks for fields that this table does not have.
  fixtures::DbfBuilder narrow;
  narrow.AddField("ID", 'N', 3).AddField("TEXT", 'C', 8);
  narrow.AddRecord({"4", "columns"});
  Put("reports", "fewcolumns.dbf", narrow.Bytes());
}

// ---- sessionstring ----

// The address kind (1 a UTF-16 name), the length of the name, the name; then the session name.
void SessionStringSeeds() {
  // The address length is one byte, so an address may have at most 255 bytes. The session text
  // needs no length: it is the rest of the input.
  const auto seed = [](uint8_t kind, const std::string& address, const std::string& session) {
    return std::string{static_cast<char>(kind), static_cast<char>(address.size())} + address + session;
  };
  // Nine characters of two bytes and a two-byte end make 20, and the length is given because of
  // the zeros inside. Each zero is written with three octal digits, since a shorter escape would
  // swallow the digit that follows it.
  const std::string wide = std::string("1\0002\0007\000.\0000\000.\0000\000.\0001\000\0\0", 20);
  Put("sessionstring", "session.bin", seed(1, wide, net::BuildSessionString("Open game", -1, 255)));
  // Three numbers of 8 hexadecimal digits, then the name: 1, -1 and 255. The last two are those
  // passed to the builder in the line above, here with small letters.
  Put("sessionstring", "lower.bin", seed(1, wide, "00000001ffffffff000000ffGame"));
  // An empty name leaves just the three numbers, 24 digits, the shortest text that is complete.
  // The seed below has 23.
  Put("sessionstring", "exact.bin", seed(2, std::string("10.0.0.2\0", 9), net::BuildSessionString("", 0, 0)));
  Put("sessionstring", "short.bin", seed(1, wide, "00000001000000000000000"));
  Put("sessionstring", "foreign.bin", seed(1, wide, "Somebody else's game"));
  Put("sessionstring", "noname.bin", seed(0, "", net::BuildSessionString("Game", 2, 3)));
}


// ---- tickmsg ----

// Whole tick messages of tick 4 for the target's world (workers in slots 1 and 2 of computer 0,
// 3 and 4 of computer 1, a storehouse of computer 0 in slot 5), from the server and from
// computer 1: records of the sender's units and of another computer's, a creation request, the
// departed and freed lists, and the faults (a record cut short, a list past the last slot, a list
// of 1,001 entries, a list without its end, no header).
void TickMessageSeeds() {
  using T = fixtures::TickMessageBuilder;
  using C = fixtures::CreationBlockBuilder;
  // Low byte first: 1000 becomes E8 03.
  const auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  // A list is a row of 16-bit slot numbers closed by 0, so 0 cannot be an entry. With end set to
  // false the closing 0 is left out.
  const auto list = [&](const std::vector<uint32_t>& entries, bool end = true) {
    std::string bytes;
    for (const uint32_t entry : entries)
      bytes += u16(entry);
    return end ? bytes + u16(0) : bytes;
  };
  // The header is 12 bytes: the kind 3, the computer, two zeros, the tick 4 and another zero
  // number. Records, creation block and lists follow in this order, and passing "" leaves a part
  // out altogether.
  const auto message = [&](uint8_t computer, const std::string& records, const std::string& block,
                           const std::string& lists) {
    return std::string{3, static_cast<char>(computer), 0, 0} + C::U32(4) + C::U32(0) + records + block + lists;
  };
  // Both lists empty, which still takes four bytes: each needs its closing 0.
  const std::string none = list({}) + list({});
  const std::string noRecords = T().End().bytes;
  // Three records for two units: the first unit gets an order and later a cancel, so the order of
  // records within one message matters.
  const auto moves = [](uint32_t first, uint32_t second) {
    return T()
        .Record(first, {T::Set(3, 20, 22, 0)})
        .Record(second, {T::Set(1, 4, 0, 0), T::Experience(30)})
        .Record(first, {T::Cancel()})
        .End()
        .bytes;
  };
  C::Soldier walker;
  walker.x = 12, walker.y = 16, walker.personType = 11, walker.owner = 2;
  // The request names computer 1, and the loop below sends it from both computers, so it comes
  // once from its own computer and once from the other.
  const std::string creation = C().Add(C::Request(1, 9, C::NSld(walker), C::None())).Build();
  for (const uint8_t computer : {0, 1}) {
    const std::string from = computer == 0 ? "server-" : "client-";
    Put("tickmsg", from + "empty.bin", message(computer, noRecords, C().Build(), none));
    // Slots 1 and 2 belong to computer 0 and 3 and 4 to computer 1. This line has each sender move
    // its own units, the next one those of the other side.
    Put("tickmsg", from + "own.bin", message(computer, computer == 0 ? moves(1, 2) : moves(3, 4), C().Build(), none));
    Put("tickmsg", from + "other.bin", message(computer, computer == 0 ? moves(3, 4) : moves(1, 2), C().Build(), none));
    Put("tickmsg", from + "creation.bin", message(computer, noRecords, creation, none));
  }
  // The second list holds 999, the highest slot a list may name; past-last.bin below uses 1000.
  Put("tickmsg", "lists.bin", message(0, moves(1, 2), C().Build(), list({3, 4}) + list({2, 999})));
  // Nothing follows the broken record, neither block nor lists, so the reader cannot take later
  // bytes for the rest of it.
  Put("tickmsg", "cut.bin", message(0, T().Record(1, {T::Set(3, 20, 22, 0)}).Cut(3).bytes, "", ""));
  Put("tickmsg", "unended.bin", message(0, T().Record(1, {T::Set(3, 20, 22, 0)}, false).bytes, "", ""));
  Put("tickmsg", "creation-cut.bin", message(1, noRecords, creation.substr(0, creation.size() - 6), ""));
  Put("tickmsg", "past-last.bin", message(0, noRecords, C().Build(), list({3, 1000}) + list({})));
  std::vector<uint32_t> many(1001);
  // Entries run from 1 to 999 and then 1 and 2 again. The + 1 keeps 0 out, which would close the
  // list early, and every entry is a valid slot, so only the length of the list is at fault.
  for (size_t i = 0; i < many.size(); ++i)
    many[i] = static_cast<uint32_t>(i % 999 + 1);
  Put("tickmsg", "long-lists.bin", message(0, noRecords, C().Build(), list(many) + list(many)));
  Put("tickmsg", "list-unended.bin", message(0, noRecords, C().Build(), list({3}, false)));
  Put("tickmsg", "header-only.bin", message(1, "", "", "").substr(0, 12));
  // Five bytes: the message stops after the first byte of the tick number, inside the header.
  Put("tickmsg", "short.bin", std::string{3, 1, 0, 0, 4});
}

// ---- sessionmsg ----

// One message of each subtype as a peer writes it, a short one and a lying count.
void SessionMessageSeeds() {
  using B = fixtures::SessionMessageBuilder;
  const auto put = [](const std::string& name, const std::vector<uint8_t>& bytes) {
    Put("sessionmsg", name, std::string(bytes.begin(), bytes.end()));
  };
  // 16 entries with 255 as the filling and three others set to 0, 1 and 128, so low, high and
  // middle values of the byte occur.
  std::vector<uint8_t> slots(16, 255);
  slots[1] = 0;
  slots[2] = 1;
  slots[3] = 128;
  put("start.bin", B::Long(1).Bytes(4, slots));
  put("state.bin", B::Short(2).U32(4, 0x10001).U8(8, 3));
  put("take.bin", B::Long(3).U32(4, 5));
  put("table.bin", B::Long(4).Bytes(4, {255, 0, 254, 1}));
  put("chat.bin", B::Long(5).U8(8, 1).U8(10, 1).Text(26, "hello"));
  put("pause.bin", B::Short(6));
  // The last number, 1000, is one past the highest slot, so one message has valid slots and an
  // invalid one.
  put("freed.bin", B::FreeSlots({1, 999, 1000}));
  put("period.bin", B::Short(8).U32(4, 40));
  put("defeated.bin", B::Long(9).U32(4, 2));
  put("finished.bin", B::Long(10).U32(8, 1).U32(68 + 8, 50));
  put("relation.bin", B::Long(11).U32(4, 2).U32(8, 5).U8(12, 6).U8(13, 1));
  put("relations.bin", B::Long(12).U32(4, 10));
  put("alliance.bin", B::Short(13).U32(4, 4).U32(8, 1).U32(12, 2));
  put("drop.bin", B::Long(14).U32(4, 2));
  put("totals.bin", B::Short(15).U32(4, 3).U32(8, 9).U32(12, 8));
  put("ping.bin", B::Short(16).U32(4, 77));
  put("reply.bin", B::Short(17));
  put("short.bin", B::Long(1).Cut(100));
  // The message holds one slot, but the 16-bit number at offset 2 is overwritten with 300, so a
  // reader that trusts it would run past the end.
  put("lying.bin", B::FreeSlots({4}).U16(2, 300));
  // Chat in every mode, with and without the to-all flag, and a text filling the message; the
  // alliance codes (each input is dispatched from the server's own player and from a client).
  for (const uint8_t mode : {0, 1, 7})
    for (const uint8_t toAll : {0, 1})
      put("chat-" + std::to_string(mode) + "-" + std::to_string(toAll) + ".bin",
          B::Long(5).U32(4, 0x10002).U8(8, mode).U8(9, 1).U8(11, 1).U8(25, toAll).Text(26, "to you"));
  put("chat-long.bin", B::Long(5).Text(26, std::string(250, 'x')));
  // Nine files, one for each code from 0 to 8, with the same two players, so the handling differs
  // by the code alone.
  for (uint32_t code = 0; code <= 8; ++code)
    put("alliance-" + std::to_string(code) + ".bin", B::Short(13).U32(4, code).U32(8, 1).U32(12, 2));
}


// Takes the corpus folder and perhaps one target name. It returns 0 when the seeds were written
// and 2 for a wrong number of arguments or an unknown name.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus folder> [mapfile|savedgame|navfile|netframe|netpacket|syncrecords|soldier|town|shots|upgraderequest|netcreation|triggers|reports|sessionstring|sessionmsg|tickmsg]\n",
                 argv[0]);
    return 2;
  }
  // Resolved before the scratch directory is made, so a relative folder is taken from where the
  // program was started.
  gCorpus = std::filesystem::absolute(argv[1]);
  fixtures::TempDirectory scratch;
  // The scratch directory lives as long as main does, which covers all seed functions; it is
  // removed when main returns.
  gScratch = &scratch;
  if (argc == 3) {
    // One target's seeds alone.
    const std::string target = argv[2];
    // Only the names in the usage text are accepted. Others, such as archive or dbf, belong to the
    // full run and give 2 here without writing anything.
    if (target == "mapfile")
      MapSeeds();
    else if (target == "savedgame")
      SavedGameSeeds();
    else if (target == "navfile")
      NavSeeds();
    else if (target == "netframe")
      NetFrameSeeds();
    else if (target == "netpacket")
      NetPacketSeeds();
    else if (target == "syncrecords")
      SyncRecordSeeds();
    else if (target == "soldier")
      SoldierSeeds();
    else if (target == "town")
      TownSeeds();
    else if (target == "shots")
      ShotSeeds();
    else if (target == "upgraderequest")
      UpgradeRequestSeeds();
    else if (target == "netcreation")
      NetCreationSeeds();
    else if (target == "triggers")
      TriggerSeeds();
    else if (target == "reports")
      ReportSeeds();
    else if (target == "sessionstring")
      SessionStringSeeds();
    else if (target == "sessionmsg")
      SessionMessageSeeds();
    else if (target == "tickmsg")
      TickMessageSeeds();
    else
      return 2;
    return 0;
  }
  // All seed functions run in one process and share the global game, world and script scope. Each
  // sets up the tables it needs and most clear what they add, so a new function must do the same
  // to keep its seeds equal whether it runs alone or here.
  ArchiveSeeds();
  DbfSeeds();
  LanguageSeeds();
  ConfigSeeds();
  SerialSeeds();
  MotionSeeds();
  ScriptSeeds();
  BmpSeeds();
  AviSeeds();
  WavSeeds();
  TextureSeeds();
  ProfileSeeds();
  SavedGameSeeds();
  MapSeeds();
  NavSeeds();
  NetFrameSeeds();
  NetPacketSeeds();
  SyncRecordSeeds();
  SoldierSeeds();
  TownSeeds();
  ShotSeeds();
  UpgradeRequestSeeds();
  NetCreationSeeds();
  TriggerSeeds();
  ReportSeeds();
  SessionStringSeeds();
  SessionMessageSeeds();
  TickMessageSeeds();
  return 0;
}
