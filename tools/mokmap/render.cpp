// mokmap render: the map loaded into the world on the software display with the null presenter,
// its content found as the game finds it (in the game folder, the current directory), its
// buildings and soldiers made units when the content holds the game rules, every cell uncovered,
// and each view the clamped view can take drawn by the world's frame at noon (no desktop, no
// texts), pasted at its place into one PNG of the whole map.
#include "commands.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapfile.h"
#include "SGO/sgo.h"
#include "SGO/zoom.h"
#include "directx/display.h"
#include "directx/surface.h"
#include "platform/files.h"
#include "platform/video/dddevice.h"
#include "sound/soundeffects.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDefaultZoom = 16;

struct Picture {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Where the face of a view lies on the picture of the whole map, in map pixels.
struct ViewPlace {
  int32_t col = 0, row = 0; // the first cell asked for (the clamp may move it)
  int64_t x = 0, y = 0;
};

// Asks for a first cell with the origin at rest, as scrolling does, and lets the view clamp it.
void PlaceView(SGO& world, int32_t col, int32_t row) {
  world.viewOrigin[0] = col;
  world.viewOrigin[1] = row;
  world.originX = static_cast<float>(world.baseX);
  world.originY = static_cast<float>(world.baseY);
  world.zoom.Recompute();
}

// The map pixel of the face's top-left corner. The frame copies the terrain layer to (originX - 32,
// originY - 64), and the layer's pixel (32, 64) is the first cell's reference point, which lies at
// (firstCol x W, firstRow x P) on the map (firstRow a multiple of 8, so the product is whole).
ViewPlace FaceOnMap(const SGO& world, int32_t col, int32_t row) {
  const int32_t* face = world.viewRects[0];
  const auto layerX = static_cast<int64_t>(world.originX - 32.0f);
  const auto layerY = static_cast<int64_t>(world.originY - 64.0f);
  const auto eightRows = static_cast<int64_t>(std::lround(world.zoom.RowPitch() * 8.0f));
  ViewPlace place;
  place.col = col;
  place.row = row;
  place.x = face[0] - layerX - 32 + static_cast<int64_t>(world.viewOrigin[0]) * world.zoom.tileWidth;
  place.y = face[1] - layerY - 64 + static_cast<int64_t>(world.viewOrigin[1] / 8) * eightRows;
  return place;
}

// Every view that scrolling can reach, left to right and top to bottom, a face apart.
std::vector<ViewPlace> ViewsOverTheMap(SGO& world) {
  const int32_t* face = world.viewRects[0];
  const int32_t w = world.zoom.tileWidth;
  const int32_t colStep = std::max(1, (face[2] - face[0]) / w);
  const int32_t rowStep = std::max(8, static_cast<int32_t>((face[3] - face[1]) / (world.zoom.RowPitch() * 8)) * 8);
  std::vector<ViewPlace> views;
  for (int32_t row = 0; row <= world.mapa.H + rowStep; row += rowStep) {
    int32_t reachedRow = row;
    for (int32_t col = 0; col <= world.mapa.W + colStep; col += colStep) {
      PlaceView(world, col, row);
      const int32_t firstCol = world.viewOrigin[0];
      reachedRow = world.viewOrigin[1];
      const bool again = !views.empty() && FaceOnMap(world, col, row).x == views.back().x &&
                         FaceOnMap(world, col, row).y == views.back().y;
      if (!again)
        views.push_back(FaceOnMap(world, col, row));
      if (firstCol < col)
        break; // the clamp held the view at the right edge
    }
    if (reachedRow < row)
      break; // and at the bottom
  }
  return views;
}

// The view as the game's frame draws it (the terrain layer copied to (originX - 32, originY - 64),
// the overlays, the world pass, the flyers and the silhouettes), over black. The face is the
// whole screen.
void DrawView(SGO& world, cSurface& screen) {
  screen.FillRect(0, nullptr);
  world.Frame();
}

void Paste(Picture& picture, cSurface& screen, int64_t left, int64_t top) {
  platform::SurfaceLock lock;
  if (screen.Lock(&lock, nullptr) != platform::DD_OK)
    return;
  const uint32_t bytes = lock.desc.pixelFormat.rgbBitCount / 8;
  for (int32_t y = 0; y < screen.height; ++y) {
    if (top + y < 0 || top + y >= picture.height)
      continue;
    for (int32_t x = 0; x < screen.width; ++x) {
      if (left + x < 0 || left + x >= picture.width)
        continue;
      uint32_t pixel = 0;
      std::memcpy(&pixel, lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch + x * static_cast<int32_t>(bytes),
                  bytes);
      uint8_t* out = &picture.rgb[static_cast<size_t>(((top + y) * picture.width + left + x) * 3)];
      uint8_t alpha;
      screen.ColorToRGB(pixel, &out[0], &out[1], &out[2], &alpha);
    }
  }
  screen.Unlock();
}

// The PNG is made in memory and written through the file layer, which puts it in place only when
// the whole file was written.
bool WritePicture(const std::string& path, const Picture& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(picture.width);
  png.height = static_cast<png_uint_32>(picture.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, picture.rgb.data(), 0, nullptr))
    return false;
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr))
    return false;
  bytes.resize(size);
  return WriteWholeFile("/", path, bytes);
}

} // namespace

bool InsideFolder(const std::string& folder, const std::string& path, std::string& relative) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
    return false;
  relative = path.substr(prefix.size());
  return true;
}

int RunRender(const std::vector<std::string>& arguments) {
  std::vector<std::string> names;
  int32_t zoom = kDefaultZoom;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--zoom") {
      if (i + 1 >= arguments.size())
        return ToolFailure("mokmap", "--zoom", "needs a tile height");
      const std::string& value = arguments[++i];
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > 24 || !cZoom::IsValidZoom(2 * static_cast<int32_t>(n),
                                                                                 static_cast<int32_t>(n)))
        return ToolFailure("mokmap", "--zoom " + value, "not a tile height of the game (10 to 24, even)");
      zoom = static_cast<int32_t>(n);
    } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
      return ToolFailure("mokmap", arguments[i], "unknown option");
    } else {
      names.push_back(arguments[i]);
    }
  }
  if (names.size() != 2)
    return ShowUsage(kMokmapUsage, false);

  // The game folder is the current directory: the content is found there as the game finds it.
  InitStartDirectory();
  gCurrentMap = names[0];
  std::string map;
  if (!InsideFolder(StartDirectory, UserPath(names[0]), map))
    return ToolFailure("mokmap", names[0], "lies outside the game folder " + StartDirectory +
                                               " (the current directory, which holds the content)");
  const std::string base = MapBaseName(map);
  const std::string out = UserPath(names[1]);
  PrivateLog log;

  if (!StartWorldOnContent(kScreenWidth, kScreenHeight))
    return ToolFailure("mokmap", names[0], "the back buffer cannot be made");
  SGO& world = gWorld;
  RenderTarget& screen = gDisplay.BackBuffer;
  world.zoom.ApplyZoom(2 * zoom, zoom);
  const std::string objects = base + ".sav";
  world.mapa.LoadMapFiles(base + ".map", objects, mapfile::NavigationFileName(objects), -1);
  world.mapa.SetAllExplored(1);
  world.mapa.UncoverWholeMap();
  // Noon: the frame draws no night tint.
  gGame.Timers.Calendar = 12 * 3600;

  const std::vector<ViewPlace> views = ViewsOverTheMap(world);
  Picture picture;
  int64_t left = views.front().x, top = views.front().y, right = left, bottom = top;
  const int32_t faceWidth = world.viewRects[0][2] - world.viewRects[0][0];
  const int32_t faceHeight = world.viewRects[0][3] - world.viewRects[0][1];
  for (const ViewPlace& view : views) {
    left = std::min(left, view.x);
    top = std::min(top, view.y);
    right = std::max(right, view.x + faceWidth);
    bottom = std::max(bottom, view.y + faceHeight);
  }
  picture.width = right - left;
  picture.height = bottom - top;
  picture.rgb.assign(static_cast<size_t>(picture.width * picture.height * 3), 0);

  for (const ViewPlace& view : views) {
    PlaceView(world, view.col, view.row);
    DrawView(world, screen);
    Paste(picture, screen, view.x - left, view.y - top);
  }
  world.terrainTextures.Release();
  gDisplay.ReleaseTextures();

  gCurrentMap = names[1];
  if (!WritePicture(out, picture))
    return ToolFailure("mokmap", names[1], "cannot be written");
  std::printf("mokmap: %s: %lld x %lld pixels in %zu views\n", names[1].c_str(), static_cast<long long>(picture.width),
              static_cast<long long>(picture.height), views.size());
  return 0;
}
