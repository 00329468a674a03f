// The program's start-up: the version banner, the head of mok.log, the timer services, the
// settings from mok.cfg and the command line (with the settings dialog when they are asked
// for), the data archives and the language file; then the main window, the intro, the start-up
// resources, the game's timers and main of the start script, the main loop and the shutdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The program's entry: the command line as Windows would hand it over (the arguments joined by
// single blanks, without the program's name). Answers the exit code: the quit message's code
// when the main loop ends; -1 when the settings dialog is cancelled; 0 for the early ends (the
// -A tool, -R, a main window that cannot be made, a quit during the intro). A missing mok.dat or
// SCRIPT/index.scr ends the process through FatalError.
int WinMain(void* instance, void* previousInstance, char* commandLine, int32_t showCommand);

// The entry's start-up, up to and with main of the start script: nothing when the main loop is
// to run next, else the early end's exit code. WinMain is this, the main loop and the shutdown.
std::optional<int> StartUp(void* instance, char* commandLine, int32_t showCommand);

// What the program's parts ask of the start-up before the window exists: the emergency save
// through the saved-game writer, the framework natives' bodies, the GUI's hooks with the
// natives library's and the session layer's installs, and the display's view of the game (the
// stop state, which hides the cursor in states 2 and 4) and of the sound.
void InstallProgramServices();

// The patch version from the registry (HKEY_CURRENT_USER\Software\Korvo team\MOK, "Version"):
// 0 without the key, 0x10000 (1.00) when the key has no readable value, the value of a 4-byte
// DWORD, and 0 for a value of any other type or size. The major number is the high word.
uint32_t GetPatchVersion();
// The intro videos: the three logos, each while the one before was not ended by a quit and no
// released key skipped it, then the intro itself, always. False when a quit ended the intro.
bool PlayIntro();

// Writes a non-zero patch version as "%d.%02d" over the banner's "_.__", and the banner ends
// right after it. 0 leaves the banner as it is.
void WritePatchVersionToBanner(uint32_t version);

// The name the start-up log gives the system of an OS code.
const char* StartupSystemName(uint32_t code);

// The screen size of a "resolution" value: 0 800 x 600, 2 1280 x 1024, anything else 1024 x 768.
void ScreenSizeOfResolution(int32_t resolution, int32_t* width, int32_t* height);
// The resolution number of mok.cfg of a screen width: 0 for 800, 1 for 1024, 2 for any other.
int32_t ResolutionOfScreenWidth(int32_t width);
