// Surfaces with software pixel access: cSurface wraps one DirectDraw surface with its size,
// pixel-format code and pack function, colour key and clip rectangle, and offers fills, clipped
// and stretching blits, locks, pixel reads and writes, BMP loading and file output. Beside it
// stand what the whole program shares about pixels: the pixel-format codes, the conversions
// between pixels and colour components, raw pixel access in a locked surface and the built-in
// 16-colour table.
#pragma once

#include "platform/video/dddevice.h"
#include "platform/video/ddtypes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using platform::HRESULT;

// Pixel-format codes; texture tiles add 7 for DXT3.
enum : int32_t {
  kPixelFormatNone = 0,
  kPixelFormatR5G6B5 = 1,
  kPixelFormatX1R5G5B5 = 2,
  kPixelFormatR8G8B8 = 3,
  kPixelFormatX8R8G8B8 = 4,
  kPixelFormatA4R4G4B4 = 5,
  kPixelFormatA8R8G8B8 = 6,
};

class cSurface;
class cFont;
struct SurfaceSaveWorker;

// Packs 8-bit components (the low 8 bits of each argument count) into a pixel of one format.
using ToColorFunction = uint32_t (*)(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// A restore callback: the surface, its owned first argument (a file name or none) and the second.
using RestoreFunction = bool (*)(cSurface* surface, const char* firstArgument, uint32_t secondArgument);
// A pixel function of ApplyPixelFunction: may change the pixel's 8-bit red, green and blue.
using PixelFunction = void (*)(uint8_t* red, uint8_t* green, uint8_t* blue);

// The 16-colour table, each entry blue, green, red.
extern const uint8_t Palette16[16][3];

int32_t PixelFormatFromMasks(platform::PixelFormatDesc format);
// The DirectDraw pixel format of a code 1 to 6 (an empty format for any other).
platform::PixelFormatDesc PixelFormatOfCode(int32_t code);
void SetupCallbacks(cSurface* surface);
uint32_t InvalidFormatColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
uint32_t rGBToColor(int32_t code, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
void colorToRGB(int32_t code, uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
// Raw pixel access by the bit count, pitch and address of a lock.
uint32_t GetPixel(const platform::SurfaceLock& desc, int32_t x, int32_t y);
void PutPixel(const platform::SurfaceLock& desc, int32_t x, int32_t y, uint32_t value);
// Unpacks a pixel, adds the signed deltas limited to 0..255 and packs it back with alpha 255.
void AddToPixel(const platform::SurfaceLock& desc, int32_t x, int32_t y, int32_t code, int32_t dr, int32_t dg,
                int32_t db);
// A colour fill and a source colour key on a DirectDraw surface that has no cSurface.
HRESULT FillSurfaceColor(platform::DdSurface* surface, uint32_t color, const platform::DdRect* rect);
HRESULT SetSurfaceColorKey(platform::DdSurface* surface, uint32_t key);

// Makes a DirectDraw surface of a BMP picture's size with the caps and draws the picture into
// it; the picture's size goes to the outputs given.
HRESULT LoadFromBMP(platform::DdSurfacePtr& out, const char* fileName, int32_t* width, int32_t* height,
                    uint32_t caps);
// Draws a BMP picture at its own size into a surface that exists, centred.
HRESULT loadInto(cSurface* surface, const char* fileName);

// Restore callbacks: reload the remembered BMP file, or make a fresh surface filled with the
// second argument.
bool RestoreFromBMP(cSurface* surface, const char* firstArgument, uint32_t secondArgument);
bool RestoreAndFill(cSurface* surface, const char* firstArgument, uint32_t secondArgument);
// Makes the surface's DirectDraw surface again with its size and caps (in system memory when
// video memory is exhausted), for restore callbacks.
HRESULT RecreateSurface(cSurface* surface);

// Called by a save worker just before it writes its file; lets tests hold the worker.
using AsyncSaveHook = void (*)(const char* fileName);
void SetAsyncSaveHook(AsyncSaveHook hook);

class cSurface {
public:
  cSurface();
  // Waits for a pending asynchronous save; it neither releases nor unlinks the DirectDraw
  // surface, so owners release before they destroy.
  virtual ~cSurface();
  cSurface(const cSurface&) = delete;
  cSurface& operator=(const cSurface&) = delete;

  HRESULT Create(int32_t width, int32_t height);
  HRESULT CreateWithCaps(int32_t width, int32_t height, uint32_t caps, bool noLink);
  HRESULT CreateWithFormat(int32_t width, int32_t height, int32_t code, bool noLink);
  HRESULT LoadBMP(const char* fileName, uint32_t caps, bool noLink);
  HRESULT ReloadBMP(const char* fileName);
  virtual void Release();

  HRESULT SetColorKey(int32_t key);
  HRESULT Lock(platform::SurfaceLock* desc, const platform::DdRect* rect);
  void Unlock();
  HRESULT FillRect(uint32_t color, const platform::DdRect* rect);
  HRESULT Blit(int32_t x, int32_t y, cSurface* source, const platform::DdRect* sourceRect);
  // Both rectangles are the caller's and come back clipped.
  HRESULT StretchBlit(platform::DdRect* destRect, cSurface* source, platform::DdRect* sourceRect);
  void PutPixelLocked(int32_t x, int32_t y, uint32_t color);
  uint32_t GetPixelLocked(int32_t x, int32_t y);
  void ColorToRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const;
  uint32_t PaletteColor(int8_t index) const;

  void BlitAdd(int32_t x, int32_t y, cSurface* source, const platform::DdRect* sourceRect);
  void BlitSubtract(int32_t x, int32_t y, cSurface* source, const platform::DdRect* sourceRect);
  void AddColor(uint32_t color, const platform::DdRect* rect);
  void SubtractColor(uint32_t color, const platform::DdRect* rect);
  void ApplyPixelFunction(PixelFunction function, const platform::DdRect* rect);
  void FrameRect(uint32_t color, int32_t thickness, const platform::DdRect& rect);
  // Blits a string with a surface font (cFont::DrawText).
  void DrawText(cFont* font, int32_t x, int32_t y, const char* text, bool shadow);

  // The owned first argument (a file name) or none, and the second.
  void SetRestoreCallback(RestoreFunction function, std::unique_ptr<char[]> firstArgument,
                          uint32_t secondArgument);
  bool Restore();

  // File output: a 32-bit TGA picture or a "DDS " file of a rectangle (the whole surface when
  // none), and the whole surface as a "DDS " file written by the surface's worker thread. The
  // two direct writers answer whether the whole file was written: false when there was nothing
  // to write, or the file could not be created or written (the caller reports it).
  bool SaveToTGA(const char* fileName, const platform::DdRect* rect);
  bool SaveToDDS(const char* fileName, const platform::DdRect* rect);
  void SaveAsync(const char* fileName);
  void WaitAsyncSave();

  // Links of the display's live-surface list.
  void Link();
  void Unlink();

  // State of the asynchronous save (its worker reads these while a job is pending).
  bool savePending = false;
  std::unique_ptr<SurfaceSaveWorker> saveWorker; // the start and done events and the thread
  platform::SurfaceLock lockDesc;
  std::string fileName;

  ToColorFunction toColor;
  platform::DdSurfacePtr surface;
  int32_t width = 0;
  int32_t height = 0;
  int32_t colorKey = -1;
  platform::DdRect clip;
  int32_t pixelFormat = kPixelFormatNone;
  uint32_t caps = 0;
  cSurface* prevLive = nullptr;
  cSurface* nextLive = nullptr;
  bool clipperBlits = false;
  RestoreFunction restore = nullptr;
  std::unique_ptr<char[]> restoreArg1;
  uint32_t restoreArg2 = 0;
  int32_t poolIndex = 0;

private:
  // The locked surface and the open file of a synchronous save of the area of rect cut to the
  // surface; null when there is nothing to write or the file cannot be made.
  FILE* OpenForSave(const char* name, const platform::DdRect* rect, platform::DdRect& area, platform::SurfaceLock& desc);
  void RaiseAsyncSaveFailure();
  void DrawTransfer(int32_t x, int32_t y, cSurface* source, const platform::DdRect* sourceRect, bool add);
  void ChangeColor(uint32_t color, const platform::DdRect* rect, bool add);
};
