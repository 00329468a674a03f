// mokmedia: checks the game's media with the engine's own readers.
//   mokmedia sound IN OUT.wav       decodes a WAV (any format the converter reads, WAVX too) or an
//                                   Ogg Vorbis file through the game's sound streams to 16-bit PCM
//   mokmedia frames IN.avi OUTDIR   every frame through the game's AVI reader as
//                                   OUTDIR/frame-NNNN.png, its sound track as OUTDIR/sound.wav
#include "commands.h"

#include "toolsupport/toolfiles.h"
#include "utils/log.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& arguments);
};

constexpr Command kCommands[] = {
    {"sound", RunSound},
    {"frames", RunFrames},
};

} // namespace

const char* const kMokmediaUsage =
    "usage: mokmedia sound IN OUT.wav       a WAV (any format the game reads) or Ogg Vorbis file as\n"
    "                                       16-bit PCM, through the game's sound streams\n"
    "       mokmedia frames IN.avi OUTDIR   every frame as OUTDIR/frame-NNNN.png and the sound\n"
    "                                       track as OUTDIR/sound.wav, through the game's AVI reader\n"
    "examples:\n"
    "  mokmedia sound ../game/SOUND/click.wav click.wav\n"
    "  mokmedia frames \"/games/mok/VIDEO/intro.avi\" \"intro frames\"\n";

int main(int argc, char** argv) {
  // Names are the user's (any folder).
  UseUserPaths();
  QuietFileOpen = 1;
  static std::string current;
  EndFatalErrorsAsFailures("mokmedia", &current);
  if (AsksForHelp(argc, argv))
    return ShowUsage(kMokmediaUsage, true);
  if (argc < 2)
    return ShowUsage(kMokmediaUsage, false);
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) {
      if (argc > 2)
        current = argv[2];
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  return ShowUsage(kMokmediaUsage, false);
}
