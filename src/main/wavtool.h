// The sound-file tool behind the -A switch: decodes a WAV file whole as the game's sound streams
// would and writes the decoded length in sample frames and the form "WAVX" into its header, so
// that the game knows a compressed sound's length without decoding it first.
#pragma once

#include <string>

// Marks the file (relative to the start directory) as WAVX: bytes 4 to 7 the number of 16-bit
// sample frames its decoding gives, bytes 8 to 11 "WAVX"; everything else stays. A file that
// does not open or that the WAV reader or the conversion refuses is left as it was.
void ConvertWavToWavx(const std::string& fileName);
