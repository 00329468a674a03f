// mokmedia: checks the game's media with the engine's own readers.
//   mokmedia sound IN OUT.wav       decodes a WAV (any format the converter reads, WAVX too) or an
//                                   Ogg Vorbis file through the game's sound streams to 16-bit PCM
//   mokmedia frames IN.avi OUTDIR   every frame through the game's AVI reader as
//                                   OUTDIR/frame-NNNN.png, its sound track as OUTDIR/sound.wav
#include "commands.h"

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

int Usage() {
  std::fprintf(stderr, "usage: mokmedia sound IN OUT.wav\n"
                       "       mokmedia frames IN.avi OUTDIR\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0)
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  return Usage();
}
