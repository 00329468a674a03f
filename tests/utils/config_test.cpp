// The settings file: line parsing with its quirks, the option words, typed access, and the
// commented file the writer produces.
#include "utils/config.h"

#include "fixtures/tempdir.h"
#include "utils/log.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using Values = ConfigFile::ValueMap;

// Gives each test its own directory and a fresh ConfigFile. The file name is relative, so config
// reads and writes the same mok.cfg that dir creates and inspects.
struct ConfigTest : testing::Test {
  fixtures::TempDirectory dir;
  ConfigFile config{"mok.cfg"};

  // The nesting level is a global that some tests raise to 1. Left raised, it would put tabs into
  // the log text that later tests compare exactly.
  void TearDown() override { LogNestingLevel = 0; }

  // Replaces mok.cfg with the given bytes before loading, so the line ends and a missing final
  // line end reach the parser as the test wrote them.
  void LoadText(const std::string& text) {
    dir.WriteFile("mok.cfg", text);
    config.Load();
  }
  std::string Log() const { return dir.ReadFile("mok.log"); }
};

// The fixed head of a saved file, compared byte for byte. Its two empty lines belong to it: a save
// with no stored keys consists of exactly this text.
const std::string kHeader = ";Konfiguracni soubor pro MOK\n"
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

// After a first start without mok.cfg, once the display was set up: every key of the table in
// table order, each under its comment and followed by an empty line.
const std::string kFullFile =
    kHeader +
    ";Volba jazyka, pokud je podporovano.. 0..Anglictina/default 1.. cestina.\n"
    "Language=1\n"
    "\n"
    ";Udava graficke rozliseni hry. 0..800x600, 1..1024x768, 2..1280x1024.\n"
    "Resolution=2\n"
    "\n"
    ";Urcuje jestli jsou zapnute zvuky.\n"
    "UseSound=no\n"
    "\n"
    ";Urcuje jestli se bude pouzivat SW mixovani zvuku.\n"
    ";Na nekterych integrovanych kartach nefunguji spravne upozorneni na pozici v prehravanem bufferu.\n"
    ";Program se snazi takoveto ovladace detekovat a pripadnou zapnutou HW akceleraci vypne.\n"
    "SWMixing=yes\n"
    "\n"
    ";Nasledujici nastaveni umoznujici vynutit/zakazat pouziti nekterych vlastnosti D3D HW v pripade, ze "
    "program detekuje chybne jejich dostupnost.\n"
    ";Tato polozka urcuje jestli se tento configurak pouziva pro konfiguraci zarizeni, pokud je no tak se "
    "prislusne polozky prepisuji aktualnim stavem podle databaze zarizeni.\n"
    "DeviceCfgFileEnabled=no\n"
    "\n"
    ";Urcuje jestli bude pouzita HW transformace souradnic. Vetsi vyznam ma pokud neni podporovan "
    "GuardBand.\n"
    "HWTL=yes\n"
    "\n"
    ";Urcuje jestli budou neaktivni tlacitka prechazet do odstinu sedi.\n"
    ";Vyzaduje HW podporu pro operace MODULATEALPHA_ADDCOLOR a DOT3. (GeForce,..)\n"
    "BWButtons=no\n"
    "\n"
    ";Urcuje jestli se pouzije o neco rychlejsi vykreslovani, ktere ale vyzaduje podporu pro guardband.\n"
    "GuardBandSupported=yes\n"
    "\n"
    ";Urcuje jesli je mozno provadet zmeny gamma korekce v celoobrazovkovych rezimech.\n"
    ";Muze byt nastaven na hodnotu limited. V takovem pripade se pouzije alternativni\n"
    ";zpusob nastavovani snazici se reagovat na chybne drivery.\n"
    "GammaSupport=limited\n"
    "\n"
    ";Urcuje jakym zpusobem se budou obarvovat jednotky v rezimu zvyraznovani.\n"
    ";V pripade ze je nastaven na \"no\", pouzije se rezim vyuzivajici pro obarvovani mlhu.\n"
    ";Zkuste toto nastaveni zmenit, pokud zapnuti zvyraznovani nema zadny efekt (napr. na notebooku s "
    "grafickou kartou ATI).\n"
    "AlternativeColorizeMode=default\n"
    "\n"
    ";Urcuje jestli se pri vykreslovani desktopu vyvola po vykresleni tlacitek operace Lock na cilovou "
    "surfacu.\n"
    "; Defaultne zapnuto. \n"
    "BufferLockOnDesktops=yes\n"
    "\n"
    ";Urcuje jestli se prechody terenu budou delat pomoci multitexturingu.\n"
    ";Nastavte na no, pokud karta nezvlada multitexturing nebo pouzite blending mody (napr. graficka karta "
    "ATI v notebooku).\n"
    ";V takove situaci se misto prechodu objevuji ctverce jednoho terenu.\n"
    "MultitexturedTerrain=yes\n"
    "\n"
    ";Urcuje jestli se pri nacitani textur zavola operace Lock na cilovou surfacu. Pokud je zapnuto tak se "
    "muze zmensit rychlost nacitani textur.\n"
    ";Pokusne nastaveni pro zjisteni jestli neodstrani problem s vypadky textur.\n"
    "LockOnTextureLoad=no\n"
    "\n"
    ";Urcuje jestli se pro alokaci textur bude pouzivat AGP pamet.\n"
    "UseAGP=yes\n"
    "\n"
    ";Pokud je mene jak 10MB volne pameti, tak se nealokuji nove textury. Pridano kuli problemum na ATI 9600 "
    "PRO pri vycerpani video pameti.\n"
    "ReserveVideoMemory=no\n"
    "\n"
    ";Pri scrollingu se prekresluje cely teren a ne pouze nova cast. Pridano kuli problemum na ATI 9600 PRO "
    "pri vycerpani video pameti, pouzit pokud nefunguje ReserveVideoMemory.\n"
    "FullRedraw=no\n"
    "\n"
    ";Kursor nezavysly na FPS.\n"
    "FlipIndependentCursor=yes\n"
    "\n";

TEST_F(ConfigTest, FirstStartWithoutAFileEndsWithAllKeysUnderTheirComments) {
  config.Load();
  // A missing file is no fatal case: loaded stays 0, the store stays empty and the log names
  // system error 2, file not found.
  EXPECT_EQ(config.loaded, 0);
  EXPECT_TRUE(config.values.empty());
  EXPECT_NE(Log().find("mok.cfg\" failed. Error:2"), std::string::npos) << Log();

  // The framework's defaults and its save on every start.
  config.SetDefaultInt("resolution", 1);
  // Options are passed as indices and stored as words: 0 is default, 1 yes, 2 no and 3 limited.
  // Index 1 here therefore comes out as "UseSound=yes" below.
  config.SetDefaultOption("usesound", 1);
  config.SetDefaultOption("swmixing", 1);
  config.Save();
  // Only the three stored keys appear. A table key without a value, such as Language, is left out
  // together with its comment.
  EXPECT_EQ(dir.ReadFile("mok.cfg"),
            kHeader +
                ";Udava graficke rozliseni hry. 0..800x600, 1..1024x768, 2..1280x1024.\n"
                "Resolution=1\n\n"
                ";Urcuje jestli jsou zapnute zvuky.\n"
                "UseSound=yes\n\n"
                ";Urcuje jestli se bude pouzivat SW mixovani zvuku.\n"
                ";Na nekterych integrovanych kartach nefunguji spravne upozorneni na pozici v prehravanem "
                "bufferu.\n"
                ";Program se snazi takoveto ovladace detekovat a pripadnou zapnutou HW akceleraci vypne.\n"
                "SWMixing=yes\n\n");

  // The settings dialog's choices.
  config.SetInt("language", 1);
  // Unlike SetDefaultInt, SetInt overwrites, so the 1 stored above becomes 2.
  config.SetInt("resolution", 2);
  config.SetOption("usesound", 2);
  config.Save();

  // The device set-up with no file loaded: the switch goes to "no" and the capability record's
  // twelve values are written, in an order other than the table's.
  config.SetOption("devicecfgfileenabled", 2);
  // The pairs run in exactly the reverse of the table's order, so a writer that followed the order
  // of setting would fail the comparison with kFullFile. GammaSupport has index 3 to cover the
  // word "limited" as well.
  const std::pair<const char*, int> device[] = {
      {"flipindependentcursor", 1},
      {"fullredraw", 2},
      {"reservevideomemory", 2},
      {"useagp", 1},
      {"lockontextureload", 2},
      {"multitexturedterrain", 1},
      {"bufferlockondesktops", 1},
      {"alternativecolorizemode", 0},
      {"gammasupport", 3},
      {"guardbandsupported", 1},
      {"bwbuttons", 2},
      {"hwtl", 1},
  };
  for (const auto& [key, index] : device)
    config.SetOption(key, index);
  config.Save();
  EXPECT_EQ(dir.ReadFile("mok.cfg"), kFullFile);

  // The next start reads back every key, lower-cased.
  ConfigFile next("mok.cfg");
  next.Load();
  EXPECT_EQ(next.loaded, 1);
  // The file spells its keys in mixed case while the store holds them in lower case, so equal maps
  // show that the round trip loses neither a key nor a value.
  EXPECT_EQ(next.values, config.values);
  // Four keys from the defaults and the dialog, the device switch and the twelve device values
  // make 17.
  EXPECT_EQ(next.values.size(), 17u);
}

TEST_F(ConfigTest, LinesFollowTheKeyEqualsValueRules) {
  // The last line has no line end on purpose: it must still be read, which gives language its "1".
  LoadText("UseSound=NO\n"
           " Resolution = 2\n"
           "   ;HWTL=no\n"
           "\t;GammaSupport=no\n"
           "\n"
           "   \n"
           "BWButtons=yes ; trailing text\n"
           "UseAGP=no\n"
           "UseAGP=limited\n"
           "Path=a=b\n"
           "\tSWMixing=a\tb\n"
           "Language=1");
  EXPECT_EQ(config.loaded, 1);
  // Blanks and tabs before the key are dropped, but a blank before "=" stays in the key and one
  // after it stays in the value. The line splits at the first "=", so "Path=a=b" gives "a=b". A
  // ";" starts a comment only at the front of a line, a repeated key takes its last value, and the
  // tab inside a value comes back as eight blanks.
  const Values expected = {
      {"usesound", "NO"},    {"resolution ", " 2"}, {"bwbuttons", "yes ; trailing text"},
      {"useagp", "limited"}, {"path", "a=b"},       {"swmixing", "a        b"},
      {"language", "1"},
  };
  EXPECT_EQ(config.values, expected);
  // Comment lines and lines that are empty or hold only blanks are skipped without a message,
  // unlike a line that has text but no "=".
  EXPECT_FALSE(dir.Exists("mok.log")) << Log();

  // The store keeps the value's capitals, and the comparison with the option words ignores case,
  // so "NO" gives index 2.
  EXPECT_EQ(config.GetOption("usesound", 1), 2);
  // The key with a blank before "=" is not the plain key: the default applies.
  EXPECT_EQ(config.GetInt("resolution", 1), 1);
  EXPECT_EQ(config.GetOption("useagp", 0), 3);
  // The HWTL line was a comment in spite of the blanks before its ";", so the key is absent and
  // the default 0 comes back.
  EXPECT_EQ(config.GetOption("hwtl", 0), 0);
}

TEST_F(ConfigTest, WindowsLineEndsReadTheSame) {
  LoadText("UseSound=no\r\nHWTL=Yes\r\n\r\n;comment\r\nLanguage=0\r\n");
  // The carriage return must not stay in the value. "no\r" would match no option word, and the
  // setting would silently fall back to its default.
  const Values expected = {{"usesound", "no"}, {"hwtl", "Yes"}, {"language", "0"}};
  EXPECT_EQ(config.values, expected);
}

TEST_F(ConfigTest, OnlyAsciiLettersOfTheKeyAreLowered) {
  // Code page 1250: 0xC8 is a capital C with caron, 0xE8 its small letter.
  LoadText("Pr\xC8KA=Hodnota \xC8\n\xA0Key=x\n");
  // Only A to Z change, so 0xC8 stays in the key where a lowering by code page would make it 0xE8.
  // The byte 0xA0, a no-break space in that code page, does not count as a leading blank and stays
  // part of its key.
  const Values expected = {{"pr\xC8ka", "Hodnota \xC8"}, {"\xA0key", "x"}};
  EXPECT_EQ(config.values, expected);
}

TEST_F(ConfigTest, InvalidLinesAreLoggedAsThreeMessagesAndSkipped) {
  LogNestingLevel = 1;
  LoadText("  novalue\n"
           "UseSound=yes\n"
           "  =yes\n");
  // A line with nothing before its "=" is as invalid as one without "=". The valid line between
  // the two is still stored, so a bad line does not end the load.
  EXPECT_EQ(config.values, (Values{{"usesound", "yes"}}));
  // The opening text, the line and the closing quote are logged one by one, which puts a tab
  // before each at level 1. The line is logged with its leading blanks, as it stood in the file.
  EXPECT_EQ(Log(), "\tInvalid line \"\t  novalue\t\"\n"
                   "\tInvalid line \"\t  =yes\t\"\n");
}

TEST_F(ConfigTest, ALongLineKeepsItsFirst9999Characters) {
  LoadText("UseAGP=" + std::string(12000, 'x') + "\nHWTL=no\n");
  // The limit counts the whole line, key included: "UseAGP=" takes 7 of the 9999 characters and
  // leaves 9992 for the value.
  EXPECT_EQ(config.values["useagp"], std::string(9999 - 7, 'x'));
  // The rest of the long line is thrown away and not read as a line of its own, so the next key is
  // found intact.
  EXPECT_EQ(config.values["hwtl"], "no");
}

TEST_F(ConfigTest, LoadReplacesTheStoreAndAMissingFileLeavesItAlone) {
  config.SetInt("resolution", 2);
  // No mok.cfg exists yet. The failed load must not clear the store, or the value set just before
  // would be lost.
  config.Load();
  EXPECT_EQ(config.loaded, 0);
  EXPECT_EQ(config.values, (Values{{"resolution", "2"}}));

  LoadText("UseSound=no\n");
  EXPECT_EQ(config.loaded, 1);
  // A load that succeeds replaces the whole store instead of merging into it, so the resolution
  // set earlier is gone.
  EXPECT_EQ(config.values, (Values{{"usesound", "no"}}));

  // An empty file still counts as loaded: loaded becomes 1 and the store is emptied, in contrast
  // to the missing file above.
  dir.WriteFile("mok.cfg", "");
  config.Load();
  EXPECT_EQ(config.loaded, 1);
  EXPECT_TRUE(config.values.empty());
}

TEST_F(ConfigTest, OptionWordsMatchInAnyCase) {
  const struct {
    const char* value;
    int index;
  } cases[] = {
      {"default", 0}, {"Yes", 1}, {"NO", 2}, {"LiMiTeD", 3}, {"yes", 1}, {"no", 2},
  };
  for (const auto& c : cases) {
    // Writes to the map directly, because SetOption could only store the words in its own
    // spelling.
    config.values["usesound"] = c.value;
    EXPECT_EQ(config.GetOption("usesound", 1), c.index) << c.value;
  }
  EXPECT_FALSE(dir.Exists("mok.log")) << Log();
  // Absent: the default, without a message.
  EXPECT_EQ(config.GetOption("swmixing", 3), 3);
  EXPECT_FALSE(dir.Exists("mok.log")) << Log();
}

TEST_F(ConfigTest, AValueThatIsNoOptionWordGivesTheDefaultAndStaysStored) {
  // The whole value must equal a word: a blank on either side, a shortened word, a trailing ";"
  // and the index written as a digit all fail. An empty value fails too and is logged, unlike an
  // absent key.
  const char* invalid[] = {"", "1", "yes ", " no", "limit", "on", "yes;"};
  std::string expectedLog;
  for (const char* value : invalid) {
    config.values["hwtl"] = value;
    EXPECT_EQ(config.GetOption("hwtl", 2), 2) << '"' << value << '"';
    expectedLog += "Invalid value in config file for key:hwtl\n";
    // Reading with a default does not repair the store, so the user's text is still there for the
    // next save.
    EXPECT_EQ(config.values["hwtl"], value);
  }
  EXPECT_EQ(Log(), expectedLog);

  // The text, the key and the line end are separate messages, each indented.
  LogNestingLevel = 1;
  EXPECT_EQ(config.GetOption("hwtl", 0), 0);
  // Skips the lines written so far, which were logged at level 0 and have no tabs.
  EXPECT_EQ(Log().substr(expectedLog.size()), "\tInvalid value in config file for key:\thwtl\t\n");

  // Saved back as it was.
  config.values["hwtl"] = "Maybe";
  config.Save();
  std::string file = dir.ReadFile("mok.cfg");
  // Save writes the stored text itself and does not turn it into an option index first, so a word
  // that GetOption refuses survives in the file.
  EXPECT_NE(file.find("\nHWTL=Maybe\n\n"), std::string::npos) << file;
}

TEST_F(ConfigTest, IntegersReadAsAtoiDoes) {
  const struct {
    const char* value;
    int32_t result;
  } cases[] = {
      {"2", 2},
      {"-5", -5},
      {"  7x", 7},
      {"+3", 3},
      {"abc", 0},
      {"", 0},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  // Reading skips leading blanks, takes a sign and stops at the first character that is no digit:
  // "  7x" gives 7 and "0x10" gives 0. Numbers beyond 32 bits end at the nearest limit. Text
  // without a number gives 0 and not the default 1.
  for (const auto& c : cases) {
    config.values["resolution"] = c.value;
    EXPECT_EQ(config.GetInt("resolution", 1), c.result) << c.value;
  }
  // Only an absent key gives the default.
  EXPECT_EQ(config.GetInt("language", 42), 42);
}

TEST_F(ConfigTest, SettersFormatTheirValues) {
  config.SetInt("a", -17);
  // The smallest value has no positive counterpart in 32 bits, so formatting by negating it first
  // would overflow.
  config.SetInt("b", INT32_MIN);
  config.SetInt("c", 0);
  for (int i = 0; i < 4; ++i)
    config.SetOption("o" + std::to_string(i), i);
  const Values expected = {{"a", "-17"},  {"b", "-2147483648"}, {"c", "0"},       {"o0", "default"},
                           {"o1", "yes"}, {"o2", "no"},         {"o3", "limited"}};
  EXPECT_EQ(config.values, expected);

  // The key is stored as given, not lowered.
  config.SetOption("UseSound", 1);
  // Load lowers its keys but the setters do not, so callers must pass lower-case keys. A key set
  // as "UseSound" is a second entry that a look-up of "usesound" does not find.
  EXPECT_EQ(config.values.count("UseSound"), 1u);
  EXPECT_EQ(config.values.count("usesound"), 0u);

  // An index that names no word changes nothing.
  config.SetOption("o1", 4);
  // Both sides of the range 0 to 3 are tried. "o1" keeps its "yes", and the default setter with
  // index 7 does not even create its key.
  config.SetOption("o1", -1);
  config.SetDefaultOption("o9", 7);
  EXPECT_EQ(config.values["o1"], "yes");
  EXPECT_EQ(config.values.count("o9"), 0u);
}

TEST_F(ConfigTest, SetDefaultsFillOnlyAbsentKeys) {
  LoadText("UseSound=garbage\nResolution=\n");
  config.SetDefaultOption("usesound", 1);
  config.SetDefaultInt("resolution", 1);
  config.SetDefaultOption("swmixing", 1);
  config.SetDefaultInt("language", 3);
  // Presence alone decides. "garbage" and the empty value are unusable, yet they count as set and
  // stay, while the two keys missing from the file receive their defaults.
  const Values expected = {
      {"usesound", "garbage"}, {"resolution", ""}, {"swmixing", "yes"}, {"language", "3"}};
  EXPECT_EQ(config.values, expected);
}

TEST_F(ConfigTest, SaveWritesOnlyTableKeysInTableOrder) {
  LoadText("flipindependentcursor=no\n"
           "MyOwnKey=1\n"
           "Language=0\n"
           "useSOUND=Yes\n"
           "Resolution =1\n");
  config.Save();
  // Each key is written in the table's spelling whatever the file used, so "useSOUND" becomes
  // "UseSound", while the value "Yes" keeps its own. "MyOwnKey" is not in the table, and neither
  // is "resolution " with its blank, so both are left out.
  EXPECT_EQ(dir.ReadFile("mok.cfg"), kHeader +
                                         ";Volba jazyka, pokud je podporovano.. 0..Anglictina/default 1.. "
                                         "cestina.\n"
                                         "Language=0\n\n"
                                         ";Urcuje jestli jsou zapnute zvuky.\n"
                                         "UseSound=Yes\n\n"
                                         ";Kursor nezavysly na FPS.\n"
                                         "FlipIndependentCursor=no\n\n");
  // The unknown key is lost at the next start.
  config.Load();
  EXPECT_EQ(config.values.count("myownkey"), 0u);
  // Language, UseSound and FlipIndependentCursor are what the save left in the file.
  EXPECT_EQ(config.values.size(), 3u);

  // An empty store still writes the header.
  config.values.clear();
  config.Save();
  EXPECT_EQ(dir.ReadFile("mok.cfg"), kHeader);
}

TEST_F(ConfigTest, AFailedWriteKeepsThePreviousFile) {
  const std::string previous = "UseSound=no\n";
  dir.WriteFile("mok.cfg", previous);
  config.values["usesound"] = "yes";

  // Writes past 64 bytes fail with EFBIG instead of raising the signal.
  struct rlimit saved;
  // The limit holds for the whole process, so the old one is kept to be put back after the save.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The signal's default action would end the test program at the first write past the limit.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowers the soft limit only. The hard one stays, since without privileges a lowered hard limit
  // could not be raised again. The header alone is longer than 64 bytes, so the save is sure to
  // hit the limit.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  config.Save();
  // Comes before the checks, so that the test's own reading and reporting run under the normal
  // limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(dir.ReadFile("mok.cfg"), previous);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  // Nothing but the old file may remain: a partly written file under another name would show up in
  // this list.
  EXPECT_EQ(names, (std::vector<std::string>{"mok.cfg"}));
}

TEST_F(ConfigTest, AFileThatCannotBeWrittenIsLeftAlone) {
  // The folders do not exist and Save must not create them. The failure shows only in the log, as
  // Save reports no result here.
  ConfigFile elsewhere("missing/dir/mok.cfg");
  elsewhere.SetInt("language", 1);
  elsewhere.Save();
  EXPECT_FALSE(dir.Exists("missing"));
  EXPECT_NE(Log().find("failed. Error:"), std::string::npos) << Log();
}

TEST_F(ConfigTest, TheConfigReadsMokCfgFromTheStartDirectory) {
  EXPECT_EQ(TheConfig.fileName, "mok.cfg");
  dir.WriteFile("mok.cfg", "Resolution=0\n");
  TheConfig.Load();
  EXPECT_EQ(TheConfig.loaded, 1);
  EXPECT_EQ(TheConfig.GetInt("resolution", 1), 0);
  // TheConfig is shared by the whole program, so its state is put back by hand. The fixture renews
  // only its own config.
  TheConfig.values.clear();
  TheConfig.loaded = 0;
}

} // namespace
