// The start-up up to the main window, run in process through WinMain on a start-up folder: the
// patch version from the registry and the banner, the log head, the early ends and their exit
// codes, the archives, the settings from mok.cfg and the switches, the settings dialog's part
// in them, cheat mode, and the -A sound-file tool.
#include "main/startup.h"
#include "Kelmarod/game.h"

#include "directx/display.h"
#include "directx/rendertarget.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/startupfolder.h"
#include "main/globals.h"
#include "main/mainwndproc.h"
#include "main/settingsdialog.h"
#include "platform/userlanguage.h"
#include "platform/messagebox.h"
#include "platform/osversion.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"
#include "utils/config.h"
#include "utils/dataarchive.h"
#include "utils/dbgsync.h"
#include "utils/inputstate.h"
#include "utils/stream.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixtures::ArchiveFileSpec;

// What the settings dialog showed when it opened, recorded by the driver.
struct DialogSeen {
  // Stays false if a start opens no dialog, so tests that expect none check this field.
  bool shown = false;
  bool soundBoxChecked = false;
  // The language of the template's version and the sound box's caption.
  uint16_t language = 0;
  std::string soundBox;
};
// Written by the driver below and read by the tests after WinMain has returned. It keeps its
// values between runs, so a test that starts the program repeatedly must reset it before a run
// whose dialog it wants to judge.
DialogSeen gSeen;

// SetUp installs this as the dialog driver. It reads the controls and the template and presses
// nothing, so it leaves the dialog's outcome alone.
void RecordDialog(platform::Dialog& dialog, int32_t) {
  gSeen.shown = true;
  gSeen.soundBoxChecked = platform::IsDlgButtonChecked(&dialog, kDisableSoundBox);
  gSeen.language = dialog.Template().language;
  gSeen.soundBox = dialog.Control(kDisableSoundBox)->layout.caption;
}

class StartupTest : public testing::Test {
protected:
  // WinMain works on process-wide globals, so whatever one start changed would still be there for
  // the next test. The settings, the configuration object and the archive are therefore put back
  // to known values here.
  void SetUp() override {
    // A function-local static is initialised once, at the first SetUp in the process. That is
    // before this fixture has run WinMain, which writes the patch version into gVersionBanner, so
    // later tests get back the unpatched text.
    static const std::string originalBanner = gVersionBanner;
    std::snprintf(gVersionBanner, sizeof gVersionBanner, "%s", originalBanner.c_str());
    banner = originalBanner;
    gSoundOn = true;
    gSoftwareMixing = 1;
    UseHardwareTnL = true;
    gCheatSwitch = 0;
    gDisplay.UseAgpMemory = true;
    gLanguage = 0;
    gLanguageFile[0] = '\0';
    gScreenW = gScreenH = 0;
    PreferDiskFiles = 0;
    TheConfig = ConfigFile("mok.cfg");
    gDataArchive.Close();
    gSeen = DialogSeen();
    previousDriver = platform::SetDialogDriver(&RecordDialog);
    platform::SetDialogRunner(nullptr);
    // The program's one window exists already, so the start ends where the main window cannot
    // be made (with 0), right after the settings these tests look at.
    platform::ResetWindowSystem();
    // The class must be registered before a window of it can be created.
    ASSERT_TRUE(platform::RegisterWindowClass(platform::WindowClass{"Occupied", &MainWndProc, 0}));
    ASSERT_NE(platform::CreateWindow("Occupied", "", 0, 0, 0, 64, 64), nullptr);
  }
  // Runs before the folder member is destroyed, so the archive is closed while its folder still
  // exists. The dialog driver goes back to the one that SetUp replaced.
  void TearDown() override {
    platform::ResetWindowSystem();
    platform::SetDialogDriver(previousDriver);
    gDataArchive.Close();
    TheConfig = ConfigFile("mok.cfg");
    PreferDiskFiles = 0;
    gSoundOn = true;
    UseHardwareTnL = true;
    gDisplay.UseAgpMemory = true;
    gCheatSwitch = 0;
    std::snprintf(gVersionBanner, sizeof gVersionBanner, "%s", banner.c_str());
  }

  // Returns the exit code of WinMain. WinMain takes a writable char pointer, so the text is copied
  // into a buffer of its own and closed with a zero byte. Globals are not reset here: a second
  // call in one test starts from what the first one left.
  int Run(const std::string& commandLine) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    return WinMain(nullptr, nullptr, line.data(), 1);
  }

  // The content of a file as the program's file layer opens it (archives included).
  static std::string ReadThroughArchives(const std::string& name) {
    // The marker text for a file that does not open keeps it apart from an empty file, which gives
    // an empty string.
    cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
    if (!stream)
      return "(missing)";
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    stream->Read(text.data(), static_cast<int32_t>(text.size()));
    return text;
  }

  // Built anew for each test, before SetUp; the tests read the log and mok.cfg through it.
  fixtures::StartupFolder folder;
  // The unpatched banner, for comparison in the tests and for putting gVersionBanner back.
  std::string banner;
  platform::DialogDriver previousDriver = nullptr;
};

// Finds the first place where head occurs, not necessarily at the start of a line, and returns the
// text from there up to the newline, without it. In "a\nPatch version:1.05\nb" the head "Patch
// version:" gives "Patch version:1.05". If no newline follows, the rest of the log is returned; if
// head is absent, an empty string.
std::string LineStartingWith(const std::string& log, const std::string& head) {
  const size_t at = log.find(head);
  if (at == std::string::npos)
    return std::string();
  return log.substr(at, log.find('\n', at) - at);
}

TEST_F(StartupTest, PatchVersionFromTheRegistryInTheBannerAndTheLog) {
  const std::string base = "MOK base version 1.01C patched version ";
  struct Case {
    const char* name;
    const char* registry; // null: no registry file
    const char* banner;   // null: unchanged
    const char* logLine;
  };
  // The upper 16 bits of the dword are the major number and the lower 16 the minor, printed with
  // two digits: 0x00010005 gives 1.05 and 0x000a0005 gives 10.05. A key without the value counts
  // as 1.00. A value of another type or size counts as 0.00 and leaves the banner as it was, like
  // a missing registry file.
  const Case cases[] = {
      {"no file", nullptr, nullptr, "Patch version:0.00"},
      {"key without the value", "", "1.00", "Patch version:1.00"},
      {"dword", "\"Version\"=dword:00010005\n", "1.05", "Patch version:1.05"},
      {"two-digit major", "\"Version\"=dword:000a0005\n", "10.05", "Patch version:10.05"},
      {"string", "\"Version\"=\"1.05\"\n", nullptr, "Patch version:0.00"},
      {"two-byte dword", "\"Version\"=hex(4):05,00\n", nullptr, "Patch version:0.00"},
      {"damaged line before", "\"Broken\"=dword:zz\nnot a line at all\n\"Version\"=dword:00020003\n", "2.03",
       "Patch version:2.03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::StartupFolder one;
    // The previous case may have patched the banner; without this, a case that expects it
    // unchanged would see the earlier version.
    std::snprintf(gVersionBanner, sizeof gVersionBanner, "%s", banner.c_str());
    if (c.registry)
      one.WriteProgramKey(c.registry);
    // -I keeps the archives out, so no mok.dat is needed, and -R ends the start with 0 once the
    // settings are written.
    EXPECT_EQ(Run("-I -R"), 0);
    if (c.banner)
      EXPECT_EQ(std::string(gVersionBanner), base + c.banner);
    else
      EXPECT_EQ(std::string(gVersionBanner), banner);
    EXPECT_EQ(LineStartingWith(one.Log(), "Patch version:"), c.logLine);
    // The newlines on both sides demand that the banner fills a whole line of the log, patched or
    // not.
    EXPECT_NE(one.Log().find(std::string("\n") + gVersionBanner + "\n"), std::string::npos);
  }
}

TEST_F(StartupTest, LogHeadLineByLine) {
  // The lower-case -i is deliberate: the Params line below must repeat the command line as typed.
  ASSERT_EQ(Run("-i -R"), 0);
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  char servicePack[128];
  // The system is asked through the same function again, so the expected line fits whatever
  // machine runs the test.
  const uint32_t code = GetOSVersion(major, minor, build, servicePack);
  char os[512];
  std::snprintf(os, sizeof os, "Operating system:%s Version:%u.%u Build:%u Info:%s\n", StartupSystemName(code), major,
                minor, build, servicePack);
  const std::string head = "\n\n*** Morvanthal ***\n" + banner + "\n--------------------------\n\n" +
                           "Patch version:0.00\n" + "Current directory:" + StartDirectory + "\n" +
                           "Params:-i -R\n" + os + "Number of Processors:" +
                           std::to_string(platform::ProcessorCount()) + "\n";
  // Compares just the beginning, since the log goes on after the head.
  EXPECT_EQ(folder.Log().substr(0, head.size()), head);
  // A code without a name of its own, such as 77, gets the same general text as 0.
  EXPECT_STREQ(StartupSystemName(0), "Unknown Windows");
  EXPECT_STREQ(StartupSystemName(1), "Unknown Windows 9x");
  EXPECT_STREQ(StartupSystemName(129), "Unknown Windows NT Class");
  EXPECT_STREQ(StartupSystemName(132), "Windows XP");
  EXPECT_STREQ(StartupSystemName(77), "Unknown Windows");
}

TEST_F(StartupTest, EarlyEndsAndTheirExitCodes) {
  // Cancelled: -1 and no mok.cfg.
  ::setenv("MOK_DIALOG", "cancel", 1);
  // The folder has no mok.cfg yet, so the dialog opens, and cancelling it ends the start.
  EXPECT_EQ(Run("-I"), -1);
  EXPECT_TRUE(gSeen.shown);
  EXPECT_FALSE(folder.Dir().Exists("mok.cfg"));
  // Cancelling wins over -R: the code is -1 rather than 0, and the settings are not written.
  EXPECT_EQ(Run("-I -R"), -1);
  EXPECT_FALSE(folder.Dir().Exists("mok.cfg"));
  ::unsetenv("MOK_DIALOG");

  // -R: 0 after writing the four keys.
  EXPECT_EQ(Run("-I -R"), 0);
  // The dialog was accepted with the values from SetUp, so sound and software mixing are both
  // written as yes.
  const std::string config = folder.Dir().ReadFile("mok.cfg");
  for (const char* line : {"UseSound=yes\n", "SWMixing=yes\n", "Resolution=1\n", "Language=0\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line;

  // A later start with mok.cfg and no switch: no dialog, mok.cfg written again.
  gSeen = DialogSeen();
  // Holds one key on purpose. SWMixing=yes can be found afterwards only if the start wrote the
  // file again and filled in the missing keys.
  folder.Dir().WriteFile("mok.cfg", "UseSound=no\n");
  EXPECT_EQ(Run("-I"), 0);
  EXPECT_FALSE(gSeen.shown);
  EXPECT_NE(folder.Dir().ReadFile("mok.cfg").find("SWMixing=yes\n"), std::string::npos);
  EXPECT_STREQ(gLanguageFile, "DATA/!cesky.txt");
  EXPECT_TRUE(folder.Boxes().empty());
}

TEST_F(StartupTest, MissingArchiveIsAFatalEnd) {
  // With a mok.cfg present and no -D or -R, the settings dialog stays closed and the missing
  // archive is what ends the start.
  folder.WriteConfig("Resolution=1\n");
  // The statement runs in a child process, so neither the exit nor the replaced message box sink
  // reaches the other tests. The pattern is matched against the child's stderr, which is why the
  // sink prints the box there.
  EXPECT_EXIT(
      {
        platform::SetMessageBoxSink([](const char* text, const char* caption, uint32_t) {
          std::fprintf(stderr, "box [%s] %s\n", caption, text);
          return 1;
        });
        Run("");
      },
      testing::ExitedWithCode(3), "box \\[Error\\] mok.dat load failed");
}

TEST_F(StartupTest, ArchivesMountInNameOrderOnce) {
  // The patches are written with b before a, so the order checked below comes from the names and
  // not from the order of creation. The file both.txt is in all three archives, to show which one
  // wins.
  fixtures::WriteArchive("mok.dat", {{"base.txt", std::string("base")}, {"both.txt", std::string("base")}});
  fixtures::WriteArchive("mok_b.dat", {{"both.txt", std::string("from b")}, {"b.txt", std::string("b")}});
  fixtures::WriteArchive("mok_a.dat", {{"both.txt", std::string("from a")}, {"a.txt", std::string("a")}});
  folder.Dir().WriteFile("mok_c.dat", "this is no archive");
  folder.Dir().WriteFile("mokother.txt", "not a patch name");
  folder.WriteConfig("Resolution=1\n");
  // mok_c.dat is no archive, yet its mounting line is logged and the start goes on to the usual 0.
  ASSERT_EQ(Run(""), 0);
  const std::string log = folder.Log();
  const size_t a = log.find("Mounting archive mok_a.dat\n");
  const size_t b = log.find("Mounting archive mok_b.dat\n");
  const size_t c = log.find("Mounting archive mok_c.dat\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(log.find("Mounting archive mok.dat"), std::string::npos);
  // The archive mounted last wins: base, then a, then b leaves "from b". Files found in a single
  // archive stay reachable.
  EXPECT_EQ(ReadThroughArchives("both.txt"), "from b");
  EXPECT_EQ(ReadThroughArchives("a.txt"), "a");
  EXPECT_EQ(ReadThroughArchives("base.txt"), "base");

  // Lower-case switches count: -i mounts nothing.
  gDataArchive.Close();
  // The archive was closed just before, so an empty view shows that this run mounted nothing.
  ASSERT_EQ(Run("-i -w"), 0);
  EXPECT_TRUE(gDataArchive.View().empty());
  EXPECT_EQ(PreferDiskFiles, 0);
  // Without -i the archives are mounted again, which works because mok.dat is still in the folder.
  ASSERT_EQ(Run("-p"), 0);
  EXPECT_EQ(PreferDiskFiles, 1);
}

TEST_F(StartupTest, SettingsFromTheConfigurationAndTheSwitches) {
  struct Case {
    const char* config; // null: no mok.cfg
    const char* line;
    int32_t width;
    int32_t height;
    bool sound;
    uint8_t mixing;
    bool dialog;
  };
  // Without a Resolution key, or with 5, the size is 1024 x 768. -V wins over -H when both are
  // given. The values limited and default count as sound on. A switch is found anywhere in the
  // line, even inside a word: MY-SAVE.SAV contains "-S" and so turns the sound off. The dialog
  // opens for -D or when there is no mok.cfg.
  const Case cases[] = {
      {"Resolution=5\n", "-I", 1024, 768, true, 1, false},
      {"Resolution=0\n", "-I", 800, 600, true, 1, false},
      {"Resolution=0\n", "-I -V", 1280, 1024, true, 1, false},
      {"Resolution=2\n", "-I -H", 800, 600, true, 1, false},
      {"Resolution=0\n", "-I -H -V", 1280, 1024, true, 1, false},
      {"UseSound=limited\n", "-I", 1024, 768, true, 1, false},
      {"UseSound=default\n", "-I", 1024, 768, true, 1, false},
      {"UseSound=no\n", "-I", 1024, 768, false, 1, false},
      {"UseSound=yes\n", "-I -S", 1024, 768, false, 1, false},
      {"UseSound=yes\n", "-I MY-SAVE.SAV", 1024, 768, false, 1, false},
      {"SWMixing=no\n", "-I", 1024, 768, true, 0, false},
      {"SWMixing=yes\n", "-I -K", 1024, 768, true, 0, false},
      {"Resolution=1\n", "-I -D", 1024, 768, true, 1, true},
      {nullptr, "-I", 1024, 768, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config ? c.config : "(no mok.cfg)") + " " + c.line);
    fixtures::StartupFolder one;
    if (c.config)
      one.WriteConfig(c.config);
    // An earlier case may have left the sound or the mixing off, and the configuration object may
    // still hold its keys, so all of these start afresh.
    gSoundOn = true;
    gSoftwareMixing = 1;
    gSeen = DialogSeen();
    TheConfig = ConfigFile("mok.cfg");
    ASSERT_EQ(Run(c.line), 0);
    EXPECT_EQ(gScreenW, c.width);
    EXPECT_EQ(gScreenH, c.height);
    EXPECT_EQ(gSoundOn, c.sound);
    EXPECT_EQ(gSoftwareMixing, c.mixing);
    EXPECT_EQ(gSeen.shown, c.dialog);
  }

  // The display and cheat switches.
  folder.WriteConfig("Resolution=1\n");
  // A run without the switches comes first and leaves the three globals as SetUp set them, so the
  // changes after the next run are due to the switches.
  ASSERT_EQ(Run("-I"), 0);
  EXPECT_TRUE(UseHardwareTnL);
  EXPECT_EQ(gCheatSwitch, 0);
  EXPECT_TRUE(gDisplay.UseAgpMemory);
  ASSERT_EQ(Run("-I -L -T -G"), 0);
  EXPECT_FALSE(UseHardwareTnL);
  EXPECT_EQ(gCheatSwitch, 1);
  EXPECT_FALSE(gDisplay.UseAgpMemory);
  EXPECT_EQ(gLanguage, 0);
}

TEST_F(StartupTest, DialogWithoutConfigurationOpensWithTheSoundSwitchedOff) {
  // The box means the opposite of gSoundOn: -S clears the flag, the box opens checked, and
  // accepting it writes UseSound=no.
  ASSERT_EQ(Run("-I -S"), 0);
  EXPECT_TRUE(gSeen.shown);
  EXPECT_TRUE(gSeen.soundBoxChecked);
  // The dialog's choice went into mok.cfg.
  EXPECT_NE(folder.Dir().ReadFile("mok.cfg").find("UseSound=no\n"), std::string::npos);
}

TEST_F(StartupTest, TheDialogComesInTheVersionOfTheUsersLanguage) {
  // The locale environment as it was, given back at the end.
  struct Kept {
    const char* name;
    // Empty optional means the variable was not set. This must differ from an empty string,
    // because the program treats the two as separate inputs and the restore has to bring back the
    // right one.
    std::optional<std::string> value;
  };
  std::vector<Kept> kept;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The text is copied, since the pointer from getenv may no longer hold once the variable is
    // changed.
    kept.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
  }
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint16_t language;
    const char* soundBox;
  };
  // The language part decides, not the country: de_DE, de_AT and de_CH all give the German
  // version. Other languages, "C" and no locale at all get the Czech version, whose caption reads
  // "Disable sounds".
  const Case cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", platform::kLangGerman, "Sound ausschalten"},
      {nullptr, nullptr, "de_AT@euro", platform::kLangGerman, "Sound ausschalten"},
      {nullptr, nullptr, "cs_CZ.UTF-8", platform::kLangCzech, "Disable sounds"},
      {nullptr, nullptr, "en_GB.UTF-8", platform::kLangCzech, "Disable sounds"},
      {nullptr, nullptr, nullptr, platform::kLangCzech, "Disable sounds"},
      {nullptr, nullptr, "C", platform::kLangCzech, "Disable sounds"},
      // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides.
      {"en_US.UTF-8", "de_DE", "de_DE", platform::kLangCzech, "Disable sounds"},
      {"", "de_CH.UTF-8", "cs_CZ", platform::kLangGerman, "Sound ausschalten"},
      {nullptr, "", "de_DE", platform::kLangGerman, "Sound ausschalten"},
  };
  // Null removes the variable instead of setting it empty, so both situations can be produced.
  const auto put = [](const char* name, const char* value) {
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    // All three are put in each case, so none keeps the value of the case before or of the
    // machine.
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    gSeen = DialogSeen();
    // -R opens the dialog even though the first case has already left a mok.cfg in this folder, so
    // later cases see it too.
    EXPECT_EQ(Run("-I -R"), 0);
    EXPECT_TRUE(gSeen.shown);
    EXPECT_EQ(gSeen.language, c.language);
    EXPECT_EQ(gSeen.soundBox, c.soundBox);
  }
  // The checks in the loop are EXPECT, which carry on after a failure, so the environment is given
  // back even then.
  for (const Kept& k : kept)
    put(k.name, k.value ? k.value->c_str() : nullptr);
}

TEST_F(StartupTest, TheStartInstallsTheEmergencySaveAndTheDisplaysView) {
  // Both are cleared first, so whatever is found after the run was installed by it.
  SetEmergencySaver({});
  SetDisplayServices(DisplayServices{});
  EXPECT_EQ(Run("-I"), 0);
  // A running game without a profile: the save counts as made, and nothing is written.
  gGame.GameRunning = true;
  EXPECT_EQ(CrashSave(), 1);
  gGame.GameRunning = false;
  EXPECT_EQ(CrashSave(), 0);
  const DisplayServices& services = GetDisplayServices();
  ASSERT_NE(services.cinematicState, nullptr);
  // Set after the start, so the expected 4 shows that the callback reads the game's present state
  // and not a value taken at installation.
  gGame.StopState = 4;
  EXPECT_EQ(services.cinematicState(), 4);
  gGame.StopState = 0;
  ASSERT_NE(services.soundOn, nullptr);
  EXPECT_NE(services.updateSound, nullptr);
  // The installed callbacks would otherwise outlast this test, as they are process-wide.
  SetEmergencySaver({});
  SetDisplayServices(DisplayServices{});
}

TEST_F(StartupTest, MokSyncFilesStartsTheCheckPointFiles) {
  // A relative folder is taken as of the start, so a later change of folder does not move it.
  folder.Dir().WriteFile("sync/.keep", "");
  ::setenv("MOK_SYNC_FILES", "sync", 1);
  EXPECT_EQ(Run("-I"), 0);
  ::unsetenv("MOK_SYNC_FILES");
  // Still enabled although the variable is gone: it was read during the start.
  EXPECT_TRUE(SyncFilesEnabled());
  gSyncLog.RecordMark("startup/test", 1);
  // An empty folder name ends the writing, after which the file can be measured. One mark was
  // recorded, yet the file has the size of a whole block.
  StartSyncFiles("");
  EXPECT_FALSE(SyncFilesEnabled());
  EXPECT_EQ(folder.Dir().ReadFile("sync/syncpoints000").size(), SyncPointLog::kBlockSize);
  // Without the variable no files are written.
  EXPECT_EQ(Run("-I"), 0);
  EXPECT_FALSE(SyncFilesEnabled());
}

TEST(CheatMode, ScrollLockOrTheSwitch) {
  struct Case {
    const char* script;
    uint8_t cheatSwitch;
    bool cheat;
  };
  // Scroll lock acts as a toggle that changes on the key going down: one press turns cheat mode
  // on, even while the key is held, and a second press turns it off. With the switch set, the key
  // makes no difference.
  const Case cases[] = {
      {"", 0, false},
      {"key down scrolllock\nkey up scrolllock\n", 0, true},
      {"key down scrolllock\n", 0, true},
      {"key down scrolllock\nkey up scrolllock\nkey down scrolllock\nkey up scrolllock\n", 0, false},
      {"", 1, true},
      {"key down scrolllock\nkey up scrolllock\n", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Gives each case a fresh window system, so it depends on its own script and not on keys from
    // the case before.
    platform::ResetWindowSystem();
    platform::InputScript script;
    std::string error;
    ASSERT_TRUE(platform::ParseInputScript(c.script, &script, &error)) << error;
    platform::SetWindowBackend(std::make_unique<platform::NullBackend>(std::move(script)));
    ASSERT_TRUE(platform::RegisterWindowClass(platform::WindowClass{"Cheat", &MainWndProc, 0}));
    platform::Window* window = platform::CreateWindow("Cheat", "Cheat", 0, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    platform::ShowWindow(window, platform::SW_SHOW);
    platform::Msg m;
    // Empties the message queue before IsCheatMode is asked, so the scripted keys have been
    // handled by then.
    while (platform::PeekMessage(&m, platform::PM_REMOVE))
      platform::DispatchMessage(&m);
    gCheatSwitch = c.cheatSwitch;
    EXPECT_EQ(IsCheatMode(), c.cheat);
  }
  gCheatSwitch = 0;
  platform::ResetWindowSystem();
}

class WavToolTest : public StartupTest {
protected:
  // The file after the tool ran on it through the command line.
  std::string Convert(const std::string& name, const std::string& bytes) {
    // The tool rewrites the file in place, so the result is read back under the same name.
    folder.Dir().WriteFile(name, bytes);
    EXPECT_EQ(Run("-A" + name), 0);
    return folder.Dir().ReadFile(name);
  }
  // Reads the four bytes at offset 4, where a RIFF file has its size and the tool puts the frame
  // count. The file must be at least 8 bytes long.
  static uint32_t FramesField(const std::string& file) {
    uint32_t v = 0;
    std::memcpy(&v, file.data() + 4, 4);
    return v;
  }
};

TEST_F(WavToolTest, FramesAndFormOfPcmAndCompressedFiles) {
  // 16-bit PCM: stereo of 400 data bytes and mono of 200 give 100 frames, the data unchanged.
  const std::string stereo = fixtures::PcmWav(2, 22050, fixtures::TestTone(100, 2));
  const std::string stereoOut = Convert("stereo.wav", stereo);
  EXPECT_EQ(FramesField(stereoOut), 100u);
  EXPECT_EQ(stereoOut.substr(8, 4), "WAVX");
  EXPECT_EQ(stereoOut.substr(0, 4), "RIFF");
  // From byte 12 on nothing may differ: the tool changes the size field and the form name, and
  // leaves the chunks alone.
  EXPECT_EQ(stereoOut.substr(12), stereo.substr(12));
  EXPECT_EQ(FramesField(Convert("mono.wav", fixtures::PcmWav(1, 11025, fixtures::TestTone(100, 1)))), 100u);

  // IMA ADPCM whose decoding is far more than one piece of 200000 bytes.
  const std::string adpcm = fixtures::EncodeWav("adpcm_ima_wav", 2, 22050, fixtures::TestTone(80000, 2));
  // The decoder returns single samples, so dividing by the two channels gives frames. A stereo
  // frame of 16-bit samples takes 4 bytes, hence the factor in the check that follows, which makes
  // sure the data really exceeds one piece.
  const size_t decodedFrames = fixtures::DecodeWavWithLibavcodec(adpcm).size() / 2;
  ASSERT_GT(decodedFrames * 4, 200000u);
  const std::string adpcmOut = Convert("adpcm.wav", adpcm);
  EXPECT_EQ(FramesField(adpcmOut), decodedFrames);
  EXPECT_EQ(adpcmOut.substr(12), adpcm.substr(12));

  // 8-bit PCM counts its frames as the stream that plays it converts them, to 16 bits.
  const std::string eightBit = fixtures::RiffFile(
      "WAVE", {{"fmt ", fixtures::FmtPayload(1, 1, 22050, 8)}, {"data", std::string(300, '\x80')}});
  // 300 one-byte samples become 600 bytes at 16 bits, and 600 / 2 is 300 frames. Dividing the
  // stored size by 2 would give 150.
  EXPECT_EQ(FramesField(Convert("eight.wav", eightBit)), 300u);

  // A second run reads the WAVX file and writes the same bytes.
  EXPECT_EQ(Run("-Astereo.wav"), 0);
  EXPECT_EQ(folder.Dir().ReadFile("stereo.wav"), stereoOut);
}

TEST_F(WavToolTest, FilesItCannotReadStayAsTheyWere) {
  // An unreadable file is not reported through the exit code, which is 0 here as well, and no file
  // is created under the missing name.
  EXPECT_EQ(Run("-Amissing.wav"), 0);
  EXPECT_FALSE(folder.Dir().Exists("missing.wav"));
  // The length is given because the text contains zero bytes, at which a plain literal would be
  // cut off: 8 bytes of header, 4 of "WAVE" and 18 of junk make 30.
  const std::string junk("RIFF\x10\0\0\0WAVEnot a chunk at all", 30);
  EXPECT_EQ(Convert("junk.wav", junk), junk);
  // The name follows the switch without a blank: a blank becomes part of the name.
  const std::string good = fixtures::PcmWav(1, 22050, fixtures::TestTone(10, 1));
  folder.Dir().WriteFile("spaced.wav", good);
  // The tool looks for " spaced.wav", which does not exist, so the good file next to it must stay
  // untouched.
  EXPECT_EQ(Run("-A spaced.wav"), 0);
  EXPECT_EQ(folder.Dir().ReadFile("spaced.wav"), good);
  // The tool reads no archive and writes no mok.cfg.
  EXPECT_FALSE(folder.Dir().Exists("mok.cfg"));
}

} // namespace
