// The start-up up to the main window. The command line is upper-cased before any switch is
// looked at, and a switch is its two characters anywhere in it, so neither case nor order
// matters and a switch may stand inside a longer word (a file name holding "-S" switches the
// sound off).
#include "main/startup.h"
#include "utils/dbgsync.h"

#include "Kelmarod/game.h"
#include "Kelmarod/savedgame.h"
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "main/gamesteptimer.h"
#include "main/globals.h"
#include "main/mainloop.h"
#include "net/sessionlayer.h"
#include "main/mainwindow.h"
#include "main/startupresources.h"
#include "main/videoplayback.h"
#include "main/viewscroll.h"
#include "Kelmarod/timercallbacks.h"
#include "natives/install.h"
#include "papers2/guiinstall.h"
#include "platform/ui/window.h"
#include "scripting/scriptloader.h"
#include "main/settingsdialog.h"
#include "main/wavtool.h"
#include "platform/osversion.h"
#include "platform/registry.h"
#include "platform/steppedclock.h"
#include "platform/userlanguage.h"
#include "platform/ui/sdl/sdlbackend.h"
#include "platform/ui/sdl/sdldialog.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/appservices.h"
#include "utils/config.h"
#include "utils/dataarchive.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kProgramTitle = "Morvanthal";
constexpr const char* kRegistryKey = "Software\\Korvo team\\MOK";
constexpr const char* kBannerPlaceholder = "_.__";
constexpr const char* kStartScript = "SCRIPT/index.scr";

// The option word "no" of mok.cfg.
constexpr int32_t kOptionNo = 2;
constexpr int32_t kOptionYes = 1;

const char* const kLanguageFiles[] = {"DATA/!cesky.txt", "DATA/!english.txt", "DATA/!nemecky.txt",
                                      "DATA/!rusky.txt", "DATA/!polsky.txt"};

bool Has(const std::string& line, const char* sw) { return line.find(sw) != std::string::npos; }

std::string Format(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

void WriteLogHead(uint32_t patch, const char* commandLine) {
  LogWrite("mok.log", Format("\n\n*** %s ***\n%s\n--------------------------\n", kProgramTitle, gVersionBanner));
  LogWrite("mok.log", "\n");
  LogWrite("mok.log", Format("Patch version:%d.%02d\n", static_cast<int>(patch >> 16), static_cast<int>(patch & 0xFFFF)));
  LogWrite("mok.log", "Current directory:" + StartDirectory + "\n");
  LogWrite("mok.log", std::string("Params:") + commandLine + "\n");
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  char servicePack[128];
  const uint32_t code = GetOSVersion(major, minor, build, servicePack);
  LogWrite("mok.log", Format("Operating system:%s Version:%d.%d Build:%d Info:", StartupSystemName(code),
                             static_cast<int>(major), static_cast<int>(minor), static_cast<int>(build)) +
                          servicePack + "\n");
  LogWrite("mok.log", Format("Number of Processors:%d\n", platform::ProcessorCount()));
}

// The switches and mok.cfg's settings, in the order they are applied; the archives and -P
// come before them.
void ApplySettings(const std::string& line) {
  if (TheConfig.GetOption("usesound", kOptionYes) == kOptionNo)
    gSoundOn = false;
  if (Has(line, "-S"))
    gSoundOn = false;
  if (TheConfig.GetOption("swmixing", kOptionYes) == kOptionNo)
    gSoftwareMixing = 0;
  if (Has(line, "-K"))
    gSoftwareMixing = 0;
  if (Has(line, "-L"))
    UseHardwareTnL = false;
  if (Has(line, "-T"))
    gCheatSwitch = 1;
  gLanguage = 0;
  if (Has(line, "-G"))
    gDisplay.UseAgpMemory = false;
  ScreenSizeOfResolution(TheConfig.GetInt("resolution", 1), &gScreenW, &gScreenH);
  if (Has(line, "-H")) {
    gScreenW = 800;
    gScreenH = 600;
  }
  if (Has(line, "-V")) {
    gScreenW = 1280;
    gScreenH = 1024;
  }
}

// The settings dialog; false when it was cancelled. Its choices go into the store.
bool RunSettingsDialog() {
  platform::InstallDialogRunner();
  if (platform::DialogBoxParam(SettingsDialogTemplate(platform::UserLanguageId()), &StartupDialogProc, 0) != 1)
    return false;
  TheConfig.SetInt("resolution", ResolutionOfScreenWidth(gScreenW));
  TheConfig.SetOption("usesound", gSoundOn ? kOptionYes : kOptionNo);
  TheConfig.SetInt("language", gLanguage);
  return true;
}

// main of the start script. Without the script there is nothing to start, so the start ends
// loudly instead of showing an empty screen.
void RunStartScript() {
  cRefPtr<ScriptScript> script = OpenScriptFile(kStartScript);
  if (!script)
    FatalError("Nepovedlo se nacist skript SCRIPT/index.scr");
  ScriptConstant result;
  script->CallFunction("main", &result, nullptr);
}

} // namespace

bool PlayIntro() {
  static constexpr const char* kLogos[][2] = {{"intro/logo_qarvel.avi", "intro/logo_qarvel.ogg"},
                                              {"intro/presents.avi", "intro/presents.ogg"},
                                              {"intro/logo_vistral.avi", "intro/logo_vistral.ogg"}};
  int32_t result = 0;
  for (const auto& logo : kLogos)
    if (result != kVideoQuit && gSkipVideo == 0)
      result = PlayVideo(logo[0], logo[1]);
  return PlayVideo("intro/intro.avi", "intro/intro.ogg") != kVideoQuit;
}

uint32_t GetPatchVersion() {
  platform::HKEY key = 0;
  if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kRegistryKey, &key) != platform::ERROR_SUCCESS)
    return 0;
  // The type and size first, so that a value of another kind reads as 0 whatever its size.
  uint32_t type = 0;
  uint32_t size = 0;
  uint8_t data[4] = {};
  uint32_t version = 0x10000;
  if (platform::RegQueryValueEx(key, "Version", &type, nullptr, &size) == platform::ERROR_SUCCESS) {
    version = 0;
    if (type == platform::REG_DWORD && size == 4 &&
        platform::RegQueryValueEx(key, "Version", &type, data, &size) == platform::ERROR_SUCCESS)
      version = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  }
  platform::RegCloseKey(key);
  return version;
}

void WritePatchVersionToBanner(uint32_t version) {
  if (version == 0)
    return;
  char* place = std::strstr(gVersionBanner, kBannerPlaceholder);
  if (!place)
    return;
  // The whole number, however many digits it has, and the banner ends after it.
  const size_t room = kVersionBannerSize - static_cast<size_t>(place - gVersionBanner);
  std::snprintf(place, room, "%d.%02d", static_cast<int>(version >> 16), static_cast<int>(version & 0xFFFF));
}

const char* StartupSystemName(uint32_t code) {
  if (const char* name = GetOSVersionName(code); name[0] != '\0')
    return name;
  if (code == kOSWin9xOld)
    return "Unknown Windows 9x";
  if (code == kOSNTOld)
    return "Unknown Windows NT Class";
  return "Unknown Windows";
}

void ScreenSizeOfResolution(int32_t resolution, int32_t* width, int32_t* height) {
  if (resolution == 0) {
    *width = 800;
    *height = 600;
  } else if (resolution == 2) {
    *width = 1280;
    *height = 1024;
  } else {
    *width = 1024;
    *height = 768;
  }
}

int32_t ResolutionOfScreenWidth(int32_t width) { return width == 800 ? 0 : width == 1024 ? 1 : 2; }

void InstallProgramServices() {
  InstallEmergencySaver();
  RegisterFrameworkNatives();
  RegisterDisplayModeNative();
  InstallGui();
  InstallNatives();
  ::net::InstallSessionLayer();
  DisplayServices services = GetDisplayServices();
  services.cinematicState = [] { return gGame.StopState; };
  services.soundOn = [] { return gSoundOn; };
  services.updateSound = [] { UpdateSound(); };
  SetDisplayServices(services);
}

std::optional<int> StartUp(void* instance, char* commandLine, int32_t showCommand) {
  // Headless runs may ask for the stepped clock; it must be in place before the first reading.
  if (!platform::WantSdlVideo())
    platform::InstallClockFromEnvironment();
  // Check-point files, named by the folder as the run was started.
  StartSyncFilesFromEnvironment();
  StartSyncCompareFromEnvironment();
  if (commandLine == nullptr)
    commandLine = const_cast<char*>("");
  const uint32_t patch = GetPatchVersion();
  WritePatchVersionToBanner(patch);
  InitStartDirectory();
  WriteLogHead(patch, commandLine);

  InitTimerServices();
  gGameClock.now = GetTimeMs();
  // There is no COM to start on this system.
  InstallProgramServices();

  TheConfig.Load();
  TheConfig.SetDefaultOption("usesound", kOptionYes);
  TheConfig.SetDefaultOption("swmixing", kOptionYes);
  TheConfig.SetDefaultInt("resolution", 1);

  for (char* c = commandLine; *c; ++c)
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  const std::string line = commandLine;
  gInstance = instance;
  gShowCommand = showCommand;
  if (const size_t tool = line.find("-A"); tool != std::string::npos) {
    ConvertWavToWavx(line.substr(tool + 2));
    return 0;
  }

  // Unless -I: mok.dat (a failure is fatal) and the patch archives; then -P.
  MountStartupArchives(line);
  const bool showDialog = !TheConfig.loaded || Has(line, "-D") || Has(line, "-R");
  ApplySettings(line);
  if (showDialog && !RunSettingsDialog())
    return -1;
  TheConfig.Save();
  if (Has(line, "-R"))
    return 0;

  if (gLanguage >= 0 && gLanguage < static_cast<int32_t>(std::size(kLanguageFiles)))
    std::snprintf(gLanguageFile, sizeof gLanguageFile, "%s", kLanguageFiles[gLanguage]);

  // The window layer and the screen behind the display: SDL's, or the headless ones
  // (MOK_VIDEO=null, with the input script of MOK_INPUT).
  gDisplay.Screen = platform::InstallVideoBackends(gVersionBanner);
  if (CreateMainWindow(gScreenW, gScreenH, Has(line, "-W")) != 0)
    return 0;
  // The display draws its own cursor.
  platform::ShowCursor(false);
  gDisplay.BackBuffer.FillRect(0, nullptr);
  gDisplay.Primary.FillRect(0, nullptr);
  if (!PlayIntro()) {
    if (gSoundOn)
      ShutdownSoundSystem();
    return 0;
  }
  LoadStartupResources(false);
  RegisterGameTimerCallbacks(gGame.Timers);
  CreateGameStepTimer();
  CreateViewScrollTimers();
  CreateLightFadeTimer();
  RunStartScript();
  return std::nullopt;
}

int WinMain(void* instance, void*, char* commandLine, int32_t showCommand) {
  if (const std::optional<int> early = StartUp(instance, commandLine, showCommand))
    return *early;
  return RunShutdown(RunMainLoop());
}
