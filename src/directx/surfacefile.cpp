// Surface file output: 32-bit TGA pictures, "DDS " files, and the asynchronous "DDS " save, in
// which a worker thread of the surface writes the file from the locked pixels with one write of
// whole 512-byte sectors while the main thread goes on.
#include "directx/display.h"
#include "directx/surface.h"

#include "platform/files.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::DdRect;
using platform::SurfaceLock;

namespace {

std::atomic<AsyncSaveHook> gAsyncSaveHook{nullptr};

} // namespace

// The save event is a field of SurfaceSaveWorker, which the surface's header names: a class of
// external linkage holds no type of the anonymous namespace.
namespace surfacefile {

// An auto-reset event: Signal wakes one Wait; Wait answers false once the event is closed.
class SaveEvent {
public:
  void Signal() {
    std::lock_guard<std::mutex> hold(mMutex);
    mSignalled = true;
    mChanged.notify_one();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(mMutex);
    mChanged.wait(hold, [this] { return mSignalled || mClosed; });
    if (mClosed)
      return false;
    mSignalled = false;
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> hold(mMutex);
    mClosed = true;
    mChanged.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mSignalled = false;
  bool mClosed = false;
};

} // namespace surfacefile

namespace {

// The area of a save: the rectangle cut to the surface, or the whole surface.
bool SaveArea(const cSurface& s, const DdRect* rect, DdRect& area) {
  area = DdRect{0, 0, s.width, s.height};
  if (rect != nullptr)
    area = DdRect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, s.width),
                  std::min(rect->bottom, s.height)};
  return area.left < area.right && area.top < area.bottom;
}

void Put16(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

// "DDS " and the description with the capabilities of an off-screen plain surface.
void PutDdsHeader(uint8_t* out, platform::SurfaceDesc desc) {
  std::memcpy(out, "DDS ", 4);
  desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN;
  platform::StoreSurfaceDesc(desc, out + 4);
}

constexpr size_t kDdsHeaderBytes = 4 + platform::kSurfaceDescBytes;
constexpr size_t kSector = 512;

} // namespace

// The worker of a surface's asynchronous saves and the record of a file it could not create,
// which the main thread raises as the fatal error (never the worker itself, which would run
// the emergency save beside the main thread).
struct SurfaceSaveWorker {
  surfacefile::SaveEvent doneEvent;
  surfacefile::SaveEvent startEvent;
  std::thread thread;
  std::string failedFile;
};

void SetAsyncSaveHook(AsyncSaveHook hook) { gAsyncSaveHook.store(hook); }

// The worker's loop: one job per start signal, then the done signal, until the surface closes
// its events.
static void AsyncSaveThread(cSurface* s) {
  SurfaceSaveWorker& worker = *s->saveWorker;
  while (worker.startEvent.Wait()) {
    if (s->savePending && !s->fileName.empty()) {
      const SurfaceLock desc = s->lockDesc;
      const std::string name = s->fileName;
      if (AsyncSaveHook hook = gAsyncSaveHook.load())
        hook(name.c_str());
      FILE* file = platform::OpenFile(StartDirectory, name, "wb");
      s->fileName.clear();
      if (file == nullptr) {
        worker.failedFile = name;
      } else {
        const uint64_t rowSize =
            static_cast<uint64_t>(desc.desc.pixelFormat.rgbBitCount) * desc.desc.width / 8;
        const uint64_t rows = desc.bits != nullptr ? desc.desc.height : 0;
        const uint64_t total = kSector * ((rowSize * rows + kDdsHeaderBytes) / kSector + 3);
        auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(kSector, static_cast<size_t>(total)));
        if (buffer != nullptr) {
          std::memset(buffer, 0, static_cast<size_t>(total));
          PutDdsHeader(buffer, desc.desc);
          for (uint64_t y = 0; y < rows; ++y)
            std::memcpy(buffer + kDdsHeaderBytes + y * rowSize,
                        desc.bits + static_cast<ptrdiff_t>(y) * desc.desc.pitch,
                        static_cast<size_t>(rowSize));
          std::setvbuf(file, nullptr, _IONBF, 0);
          std::fwrite(buffer, 1, static_cast<size_t>(total), file);
          std::free(buffer);
        }
        std::fclose(file);
      }
    }
    worker.doneEvent.Signal();
  }
}

// Construction and destruction live here, beside the worker they own.
cSurface::cSurface() : toColor(InvalidFormatColor) {}

cSurface::~cSurface() {
  WaitAsyncSave();
  if (saveWorker) {
    saveWorker->startEvent.Close();
    saveWorker->doneEvent.Close();
    if (saveWorker->thread.joinable())
      saveWorker->thread.join();
  }
  Unlink();
}

void cSurface::RaiseAsyncSaveFailure() {
  if (!saveWorker || saveWorker->failedFile.empty())
    return;
  const std::string text = "Nepodarilo se zalozit file SaveToDDS " + saveWorker->failedFile;
  saveWorker->failedFile.clear();
  FatalError(text.c_str());
}

void cSurface::SaveAsync(const char* name) {
  if (!saveWorker) {
    lockDesc = SurfaceLock{};
    savePending = false;
    saveWorker = std::make_unique<SurfaceSaveWorker>();
    saveWorker->thread = std::thread(AsyncSaveThread, this);
  } else if (savePending) {
    saveWorker->doneEvent.Wait();
    Unlock();
    savePending = false;
    RaiseAsyncSaveFailure();
  }
  fileName = name ? name : "";
  if (!surface)
    return;
  // The lock's result is not checked: after a failed lock the job writes the header alone.
  Lock(&lockDesc, nullptr);
  savePending = true;
  saveWorker->startEvent.Signal();
}

void cSurface::WaitAsyncSave() {
  if (!savePending)
    return;
  if (saveWorker)
    saveWorker->doneEvent.Wait();
  Unlock();
  savePending = false;
  RaiseAsyncSaveFailure();
}

FILE* cSurface::OpenForSave(const char* name, const DdRect* rect, DdRect& area,
                            SurfaceLock& desc) {
  if (!surface || !SaveArea(*this, rect, area))
    return nullptr;
  if (Lock(&desc, nullptr) != platform::DD_OK)
    return nullptr;
  FILE* file = OpenFileLogged(name, "wb");
  if (file == nullptr)
    Unlock();
  return file;
}

bool cSurface::SaveToTGA(const char* name, const DdRect* rect) {
  DdRect area;
  SurfaceLock desc;
  FILE* file = OpenForSave(name, rect, area, desc);
  if (file == nullptr)
    return false;
  bool written = true;
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  uint8_t header[18] = {0, 0, 2};
  Put16(header + 12, static_cast<uint32_t>(w));
  Put16(header + 14, static_cast<uint32_t>(h));
  header[16] = 32;
  header[17] = 8;
  written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int32_t y = area.bottom - 1; y >= area.top; --y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      uint32_t pixel = GetPixel(desc, x, y);
      // An A8R8G8B8 pixel keeps its alpha, which the raw read would drop.
      if (pixelFormat == kPixelFormatA8R8G8B8)
        std::memcpy(&pixel,
                    desc.bits + static_cast<ptrdiff_t>(y) * desc.desc.pitch + 4 * static_cast<ptrdiff_t>(x),
                    4);
      uint8_t* out = row.data() + 4 * static_cast<size_t>(x - area.left);
      colorToRGB(pixelFormat, pixel, &out[2], &out[1], &out[0], &out[3]);
    }
    written = std::fwrite(row.data(), 1, row.size(), file) == row.size() && written;
  }
  written = std::fclose(file) == 0 && written;
  Unlock();
  return written;
}

bool cSurface::SaveToDDS(const char* name, const DdRect* rect) {
  DdRect area;
  SurfaceLock desc;
  FILE* file = OpenForSave(name, rect, area, desc);
  if (file == nullptr)
    return false;
  const uint32_t bits = desc.desc.pixelFormat.rgbBitCount;
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  platform::SurfaceDesc header = desc.desc;
  if (rect != nullptr) {
    header.height = static_cast<uint32_t>(h);
    header.width = static_cast<uint32_t>(w);
    header.pitch = static_cast<int32_t>(static_cast<uint32_t>(w) * bits / 8);
  }
  uint8_t head[kDdsHeaderBytes];
  PutDdsHeader(head, header);
  bool written = std::fwrite(head, 1, sizeof head, file) == sizeof head;
  const size_t rowSize = static_cast<size_t>(bits) * static_cast<size_t>(w) / 8;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    written = std::fwrite(desc.bits + static_cast<ptrdiff_t>(y) * desc.desc.pitch +
                              static_cast<ptrdiff_t>(area.left) * bits / 8,
                          1, rowSize, file) == rowSize &&
              written;
    // Long saves keep the mouse cursor moving.
    if (y % 50 == 0)
      gDisplay.UpdateCursor();
  }
  written = std::fclose(file) == 0 && written;
  Unlock();
  return written;
}
