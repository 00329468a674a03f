// texconv's font command: glyph pages of the game's fonts drawn from a pixel font kept as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as 8-bit red, green, blue, alpha rows, top row first.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Writes the picture by the output name's extension (".png", ".tga", ".dds" in the given pixel
// format code, ".bmp" as 24 bits); false with the reason when it cannot be written.
bool WriteImage(const std::string& path, const std::string& shown, const Image& image, int32_t formatCode,
                std::string& reason);

// The extension of a file name in lower case, with its dot ("" when the name has none).
std::string Extension(const std::string& name);

// texconv's failure: "texconv: FILE: REASON" on the error stream, and the exit code.
int Fail(const std::string& file, const std::string& reason);

// texconv font FONT.txt PAGE LAYOUT.txt --cell WxH [--scale N[xM]] [--color RRGGBB]
int RunFontCommand(const std::vector<std::string>& args, int (*usage)());
