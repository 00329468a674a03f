// texconv: converts a picture through the engine's own loaders and writers.
//   texconv IN OUT [--format 565|555|4444|8888] [--image N]
//   texconv --list LIST
// IN is a BMP picture (loaded into a surface of the given format), a PNG picture, or a texture
// of the "DDS " family ("DDS ", "DDSL", "DDSR", "DDS2"; --image picks a picture of a "DDS2"
// file) read through the texture loaders; a "DDS " file that the game's reader refuses, as
// other programs write them (RGB with masks, DXT3 without tile counts), is read as such. OUT is
// written by its extension: ".png" through libpng, ".tga" and ".dds" through the surface writers
// in the given format (default 8888, and 4444 for ".dds", the game's own texture format).
// --list runs the conversions of a list file, one a line, in one process: a build that converts
// a thousand pictures starts the tool once, not a thousand times.
// Names are the user's: relative to the current directory, or absolute. A failure prints
// "texconv: FILE: reason" and exits with 1.
#include "fontcommand.h"

#include "directx/display.h"
#include "directx/surface.h"
#include "directx/texture.h"
#include "platform/files.h"
#include "platform/video/dxt3.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <png.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int Fail(const std::string& file, const std::string& reason) { return ToolFailure("texconv", file, reason); }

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

namespace {

constexpr const char* kUsage =
    "usage: texconv IN OUT [--format 565|555|4444|8888] [--image N]\n"
    "       texconv --list LIST\n"
    "       texconv font FONT.txt PAGE LAYOUT.txt --cell WxH [--scale N[xM]] [--color RRGGBB]\n"
    "  IN   a BMP or PNG picture, or a texture (\"DDS \", \"DDSL\", \"DDSR\", \"DDS2\")\n"
    "  OUT  ends in .png, .tga, .bmp (24 bits) or .dds (the game's texture, 4444 unless --format\n"
    "       says otherwise)\n"
    "  --image N  the picture of a \"DDS2\" file\n"
    "  --list  the conversions of the file LIST, one a line, its arguments (IN OUT and the\n"
    "       options) separated by tabs, in order; the first that fails ends the run\n"
    "  font: the glyph page (.bmp: black glyphs for a surface font; .dds: glyphs of the colour,\n"
    "       white unless --color says otherwise) and its layout file, from a pixel font kept as\n"
    "       text, each glyph scaled N times (M times up) and centred in a cell of W x H pixels\n"
    "examples:\n"
    "  texconv ../pictures/a.bmp a.png\n"
    "  texconv \"/games/mok/PICTURES/flek.dds\" \"flek 32.tga\" --format 8888\n"
    "  texconv font mokfont.txt f12x22.bmp f12x22-bmp.txt --cell 12x22 --scale 2\n";

int Usage() { return ShowUsage(kUsage, false); }

// The reason the engine logged for a refused file: its last log line, without the loader's
// name and the file's path in front.
std::string LoggedReason(PrivateLog& log, const std::string& path) {
  const std::string line = log.LastLine();
  const size_t at = line.find(path + ": ");
  const std::string reason = at == std::string::npos ? line : line.substr(at + path.size() + 2);
  return reason.empty() ? "" : ": " + reason;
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

Image SurfaceImage(cSurface& surface) {
  Image image{surface.width, surface.height, {}};
  image.rgba.resize(static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height) * 4);
  platform::SurfaceLock lock;
  if (surface.Lock(&lock, nullptr) != platform::DD_OK)
    return {};
  const uint32_t bytes = lock.desc.pixelFormat.rgbBitCount / 8;
  uint8_t* out = image.rgba.data();
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x, out += 4) {
      uint32_t pixel = 0;
      std::memcpy(&pixel,
                  lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch + x * static_cast<int32_t>(bytes),
                  bytes);
      surface.ColorToRGB(pixel, &out[0], &out[1], &out[2], &out[3]);
    }
  surface.Unlock();
  return image;
}

// A surface of the format holding the picture, for the surface writers.
bool FillSurface(cSurface& surface, const Image& image, int32_t code) {
  if (surface.CreateWithFormat(image.width, image.height, code, true) != platform::DD_OK)
    return false;
  platform::SurfaceLock lock;
  if (surface.Lock(&lock, nullptr) != platform::DD_OK)
    return false;
  const uint8_t* in = image.rgba.data();
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x, in += 4)
      PutPixel(lock, x, y, surface.toColor(in[0], in[1], in[2], in[3]));
  surface.Unlock();
  return true;
}

void PutArgb(uint8_t* out, uint32_t argb) {
  out[0] = static_cast<uint8_t>(argb >> 16);
  out[1] = static_cast<uint8_t>(argb >> 8);
  out[2] = static_cast<uint8_t>(argb);
  out[3] = static_cast<uint8_t>(argb >> 24);
}

// The loaded area of a texture, read back from its tiles in each tile's own format.
Image TextureImage(const cTexture& texture) {
  Image image{texture.loadedWidth, texture.loadedHeight, {}};
  image.rgba.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4, 0);
  int32_t top = 0;
  for (const cTextureTile* row = texture.firstTile.get(); row != nullptr; row = row->down.get()) {
    int32_t left = 0;
    for (const cTextureTile* tile = row; tile != nullptr; left += tile->width, tile = tile->right.get()) {
      if (!tile->surface)
        continue;
      const platform::DdSurface& s = *tile->surface;
      std::vector<uint32_t> decoded;
      if (tile->format == kPixelFormatDxt3) {
        decoded.resize(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()));
        platform::DecodeDxt3(s.Bits(), s.Width(), s.Height(), decoded.data(), s.Width());
      }
      const uint32_t bytes = platform::BytesPerPixel(s.Format());
      for (int32_t y = 0; y < tile->height && y < s.Height() && top + y < image.height; ++y)
        for (int32_t x = 0; x < tile->width && x < s.Width() && left + x < image.width; ++x) {
          uint8_t* out = &image.rgba[(static_cast<size_t>(top + y) * image.width + left + x) * 4];
          if (!decoded.empty()) {
            PutArgb(out, decoded[static_cast<size_t>(y) * s.Width() + x]);
            continue;
          }
          uint32_t pixel = 0;
          std::memcpy(&pixel, s.Bits() + static_cast<size_t>(y) * s.Pitch() + x * bytes, bytes);
          colorToRGB(tile->format, pixel, &out[0], &out[1], &out[2], &out[3]);
          if (tile->format == kPixelFormatA8R8G8B8)
            out[3] = static_cast<uint8_t>(pixel >> 24);
        }
    }
    top += row->height;
  }
  return image;
}

// One channel of a pixel under a mask, widened to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0)
    return 255;
  const uint32_t field = (pixel & mask) >> std::countr_zero(mask);
  const uint64_t top = mask >> std::countr_zero(mask);
  return static_cast<uint8_t>((field * 255ull + top / 2) / top);
}

// A "DDS " file as other programs write it: the first picture of RGB pixels with any masks
// (rows of the pitch when one is given), or of DXT3 blocks stored one after another.
bool ReadForeignDds(const std::string& name, Image& image) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
  if (!stream)
    return false;
  const int32_t size = stream->Size();
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  if (size < 128 || stream->Read(bytes.data(), size) != size || std::memcmp(bytes.data(), "DDS ", 4) != 0)
    return false;
  const platform::SurfaceDesc desc = platform::LoadSurfaceDesc(bytes.data() + 4);
  const uint32_t w = desc.width, h = desc.height;
  if (desc.size != 124 || w == 0 || h == 0 || w > 16384 || h > 16384)
    return false;
  image = Image{static_cast<int32_t>(w), static_cast<int32_t>(h), {}};
  image.rgba.resize(size_t{w} * h * 4);
  const platform::PixelFormatDesc& f = desc.pixelFormat;
  const uint8_t* data = bytes.data() + 128;
  const size_t available = bytes.size() - 128;
  if ((f.flags & platform::DDPF_FOURCC) && f.fourCC == platform::kFourCcDxt3) {
    if (platform::Dxt3Bytes(static_cast<int>(w), static_cast<int>(h)) > available)
      return false;
    std::vector<uint32_t> argb(size_t{w} * h);
    platform::DecodeDxt3(data, static_cast<int>(w), static_cast<int>(h), argb.data(), static_cast<int>(w));
    for (size_t i = 0; i < argb.size(); ++i)
      PutArgb(&image.rgba[i * 4], argb[i]);
    return true;
  }
  const uint32_t bpp = f.rgbBitCount / 8;
  if (!(f.flags & platform::DDPF_RGB) || bpp < 2 || bpp > 4)
    return false;
  const uint64_t pitch = (desc.flags & platform::DDSD_PITCH) && desc.pitch >= static_cast<int32_t>(w * bpp)
                             ? static_cast<uint64_t>(desc.pitch)
                             : uint64_t{w} * bpp;
  if (pitch * (h - 1) + uint64_t{w} * bpp > available)
    return false;
  const uint32_t alphaMask = (f.flags & platform::DDPF_ALPHAPIXELS) ? f.aBitMask : 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, data + y * pitch + x * bpp, bpp);
      uint8_t* out = &image.rgba[(size_t{y} * w + x) * 4];
      out[0] = Channel(pixel, f.rBitMask);
      out[1] = Channel(pixel, f.gBitMask);
      out[2] = Channel(pixel, f.bBitMask);
      out[3] = Channel(pixel, alphaMask);
    }
  return true;
}

bool ReadPng(const std::string& name, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, name.c_str()))
    return false;
  png.format = PNG_FORMAT_RGBA;
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return false;
  }
  image = Image{static_cast<int32_t>(png.width), static_cast<int32_t>(png.height), {}};
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

// libpng's part of the write; its errors come back through longjmp, hence nothing else here.
bool EncodePng(FILE* file, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y)
    png_write_row(png, image.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& name, const Image& image) {
  if (image.rgba.empty())
    return false;
  FILE* file = platform::OpenFile(StartDirectory, name, "wb");
  if (file == nullptr)
    return false;
  if (!EncodePng(file, image)) {
    platform::AbandonFile(file);
    std::fclose(file);
    return false;
  }
  return std::fclose(file) == 0;
}

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>(value >> (8 * i));
}

// A 24-bit BMP, rows bottom up, each padded to four bytes; alpha is dropped.
bool WriteBmp(const std::string& name, const Image& image) {
  const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(image.height);
  std::string out;
  out += "BM";
  PutLe(out, 54 + dataBytes, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(image.width), 4);
  PutLe(out, static_cast<uint32_t>(image.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, dataBytes, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int32_t y = image.height - 1; y >= 0; --y) {
    const uint8_t* in = image.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4;
    for (int32_t x = 0; x < image.width; ++x, in += 4) {
      out += static_cast<char>(in[2]);
      out += static_cast<char>(in[1]);
      out += static_cast<char>(in[0]);
    }
    out.append(rowBytes - static_cast<uint32_t>(image.width) * 3, '\0');
  }
  return WriteWholeFile(StartDirectory, name, out);
}

// The first bytes of a file, to tell its kind.
std::string Magic(const std::string& name) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
  char magic[8] = {};
  const int32_t read = stream ? stream->Read(magic, sizeof magic) : 0;
  return std::string(magic, read > 0 ? static_cast<size_t>(read) : 0);
}

// The file the tool is working on, for the text of a fatal error.
std::string gCurrentFile;

// The display the surface writers draw through, in the conversion's format: made at the first
// conversion, and made again when a later one of a list has another format, so that each
// conversion of a list sees the display a run of its own would make.
void UseToolDisplay(int32_t code) {
  if (gDisplay.DirectDraw && gDisplay.BackBuffer.pixelFormat == code)
    return;
  if (gDisplay.DirectDraw)
    gDisplay.ReleaseResources();
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  device->SetVideoMemory(1u << 30, 0);
  gDisplay.UseDevice(std::move(device), code);
  gDisplay.CreateStagingSurfaces();
}

} // namespace

bool WriteImage(const std::string& out, const std::string& shownOut, const Image& image, int32_t code,
                std::string& reason) {
  const std::string type = Extension(out);
  reason = "cannot be written";
  if (type == ".png")
    return WritePng(out, image);
  if (type == ".bmp")
    return !image.rgba.empty() && WriteBmp(out, image);
  UseToolDisplay(code);
  cSurface surface;
  if (!FillSurface(surface, image, code)) {
    reason = "cannot be made";
    return false;
  }
  const bool tga = type == ".tga";
  const bool written = tga ? surface.SaveToTGA(out.c_str(), nullptr) : surface.SaveToDDS(out.c_str(), nullptr);
  surface.Release();
  if (!written)
    reason = std::string("Nepodarilo se zalozit file ") + (tga ? "SaveToTGA " : "SaveToDDS ") + out;
  (void)shownOut;
  return written;
}

namespace {

// One conversion: IN OUT and the options.
int Convert(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string format;
  int32_t imageIndex = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--format" && i + 1 < args.size())
      format = args[++i];
    else if (args[i] == "--image" && i + 1 < args.size())
      imageIndex = std::atoi(args[++i].c_str());
    else if (args[i].compare(0, 2, "--") == 0)
      return Usage();
    else
      names.push_back(args[i]);
  }
  if (names.size() != 2 || names[0].empty() || names[1].empty())
    return Usage();
  const std::string& shownIn = names[0];
  const std::string& shownOut = names[1];
  const std::string in = UserPath(shownIn), out = UserPath(shownOut);
  const std::string type = Extension(out);
  if (format.empty())
    format = type == ".dds" ? "4444" : "8888";
  const int code = FormatCode(format);
  if (code == kPixelFormatNone) {
    std::fprintf(stderr, "texconv: unknown format %s (use 565, 555, 4444 or 8888)\n", format.c_str());
    return Usage();
  }
  if (type != ".png" && type != ".tga" && type != ".dds" && type != ".bmp") {
    std::fprintf(stderr, "texconv: %s: unknown output type (use .png, .tga, .bmp or .dds)\n", shownOut.c_str());
    return Usage();
  }
  if (!FileExists(in))
    return Fail(shownIn, "no such file");

  PrivateLog log;
  UseToolDisplay(code);

  gCurrentFile = shownIn;
  Image image;
  const std::string magic = Magic(in);
  const std::string kind = magic.substr(0, 4);
  if (kind == "DDS " || kind == "DDSL" || kind == "DDSR" || kind == "DDS2") {
    cTexture* texture = gDisplay.CreateTexture(in.c_str(), nullptr);
    texture->packing = false;
    texture->imageIndex = imageIndex;
    LoadTexture(texture);
    if (texture->firstTile)
      image = TextureImage(*texture);
    else if (kind != "DDS " || !ReadForeignDds(in, image))
      return Fail(shownIn, "not a texture that can be loaded" + LoggedReason(log, in));
    gDisplay.ReleaseTextures();
  } else if (magic.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    if (!ReadPng(in, image))
      return Fail(shownIn, "not a PNG picture that can be read");
  } else {
    cSurface surface;
    if (surface.LoadBMP(in.c_str(), platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY,
                        true) != platform::DD_OK)
      return Fail(shownIn, "not a BMP picture that can be loaded" + LoggedReason(log, in));
    image = SurfaceImage(surface);
    surface.Release();
  }

  gCurrentFile = shownOut;
  std::string reason;
  return WriteImage(out, shownOut, image, code, reason) ? 0 : Fail(shownOut, reason);
}

// The conversions of a list file in order, each line's arguments separated by tabs (names may
// hold spaces); empty lines are skipped. The first conversion that fails ends the run with its
// code; a line that is no conversion is named with the usage.
int ConvertList(const std::string& shownList) {
  std::string text;
  if (!ReadWholeDiskFile(UserPath(shownList), text))
    return Fail(shownList, "cannot be read");
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    std::vector<std::string> args;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      args.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos)
        break;
      from = tab + 1;
    }
    if (args.size() < 2) {
      std::fprintf(stderr, "texconv: %s: line %zu is not a conversion\n", shownList.c_str(), number);
      return Usage();
    }
    if (const int code = Convert(args); code != 0)
      return code;
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  if (argc > 1 && std::strcmp(argv[1], "font") == 0)
    return RunFontCommand(std::vector<std::string>(argv + 2, argv + argc), Usage);
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0)
    return argc == 3 ? ConvertList(argv[2]) : Usage();
  return Convert(std::vector<std::string>(argv + 1, argv + argc));
}

} // namespace

int main(int argc, char** argv) {
  UseUserPaths();
  EndFatalErrorsAsFailures("texconv", &gCurrentFile);
  return Run(argc, argv);
}
