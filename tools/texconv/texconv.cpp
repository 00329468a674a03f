// texconv: converts a picture through the engine's own loaders and writers.
//   texconv IN OUT [--format 565|555|4444|8888]
// IN is loaded into a surface of the given pixel format (default 8888) and written to OUT by
// its extension: ".tga" and ".dds" through the surface writers, ".png" through libpng. Names
// are relative to the current directory, which is the engine's start directory; names that
// leave it are refused. A failure prints "texconv: ..." and exits with 1.
#include "directx/display.h"
#include "directx/surface.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: texconv IN OUT [--format 565|555|4444|8888]\n"
                       "       OUT ends in .png, .tga or .dds\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "texconv: %s\n", message.c_str());
  return 1;
}

// A fatal error of the engine ends the tool with its text instead of a message box.
int FatalAsFailure(const char* text, const char* caption, uint32_t style) {
  if ((style & 0xF0u) == platform::kMbIconStop) {
    std::fprintf(stderr, "texconv: %s\n", text ? text : caption);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return platform::DefaultMessageBoxAnswer(style);
}

std::string Extension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A name inside the current directory, as the engine's file layer takes it.
bool InsideStart(std::string& name) {
  const std::string prefix = StartDirectory + "/";
  if (name.compare(0, prefix.size(), prefix) == 0)
    name = name.substr(prefix.size());
  return !name.empty() && platform::StaysInsideRoot(name);
}

int FormatCode(const std::string& text) {
  if (text == "565")
    return kPixelFormatR5G6B5;
  if (text == "555")
    return kPixelFormatX1R5G5B5;
  if (text == "4444")
    return kPixelFormatA4R4G4B4;
  if (text == "8888")
    return kPixelFormatA8R8G8B8;
  return kPixelFormatNone;
}

// The surface as 8-bit red, green, blue, alpha rows, top row first.
std::vector<uint8_t> RgbaRows(cSurface& surface) {
  std::vector<uint8_t> rgba(static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height) * 4);
  platform::SurfaceLock lock;
  if (surface.Lock(&lock, nullptr) != platform::DD_OK)
    return {};
  const uint32_t bytes = lock.desc.pixelFormat.rgbBitCount / 8;
  uint8_t* out = rgba.data();
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x, out += 4) {
      uint32_t pixel = 0;
      std::memcpy(&pixel,
                  lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch + x * static_cast<int32_t>(bytes),
                  bytes);
      surface.ColorToRGB(pixel, &out[0], &out[1], &out[2], &out[3]);
    }
  surface.Unlock();
  return rgba;
}

// libpng's part of the write; its errors come back through longjmp, hence nothing else here.
bool EncodePng(FILE* file, int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& name, cSurface& surface) {
  const std::vector<uint8_t> rgba = RgbaRows(surface);
  if (rgba.empty())
    return false;
  FILE* file = platform::OpenFile(StartDirectory, name, "wb");
  if (file == nullptr)
    return false;
  if (!EncodePng(file, surface.width, surface.height, rgba)) {
    platform::AbandonFile(file);
    std::fclose(file);
    return false;
  }
  return std::fclose(file) == 0;
}

int Run(int argc, char** argv) {
  std::vector<std::string> names;
  std::string format = "8888";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc)
      format = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1] == '-')
      return Usage();
    else
      names.push_back(argv[i]);
  }
  if (names.size() != 2)
    return Usage();
  std::string in = names[0], out = names[1];
  const int code = FormatCode(format);
  if (code == kPixelFormatNone)
    return Fail("unknown format " + format + " (use 565, 555, 4444 or 8888)");
  const std::string type = Extension(out);
  if (type != ".png" && type != ".tga" && type != ".dds")
    return Fail(out + ": unknown output type (use .png, .tga or .dds)");
  if (!InsideStart(in) || !InsideStart(out))
    return Fail("names must lie inside the current directory");
  if (!FileExists(in))
    return Fail(in + ": no such file");

  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  gDisplay.UseDevice(std::move(device), code);
  cSurface surface;
  if (surface.LoadBMP(in.c_str(), platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY, true) !=
      platform::DD_OK)
    return Fail(in + ": not a BMP picture that can be loaded (the reason is in mok.log)");

  int result = 0;
  if (type == ".png") {
    if (!WritePng(out, surface))
      result = Fail(out + ": cannot be written");
  } else if (type == ".tga") {
    surface.SaveToTGA(out.c_str(), nullptr);
  } else {
    surface.SaveToDDS(out.c_str(), nullptr);
  }
  surface.Release();
  return result;
}

} // namespace

int main(int argc, char** argv) {
  InitStartDirectory();
  platform::SetMessageBoxSink(&FatalAsFailure);
  return Run(argc, argv);
}
