// Putting the finished screen picture in front of the player. The software device draws into
// memory surfaces; a presenter shows the visible area of the primary surface, passed through
// the primary's gamma ramp, on a real screen (SdlPresenter in video/sdl) or keeps it in memory
// when there is none (NullPresenter).
#pragma once

#include "platform/video/ddsurface.h"
#include "platform/video/framerows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Converts pixels of one RGB surface format into one packed 16- or 32-bit RGB format through a
// gamma ramp. Each source channel indexes its own table, built once per ramp, which holds the
// channel already expanded to 8 bits (as the surfaces unpack it), mapped by the ramp and packed at its
// place in the output format.
class FrameConverter {
public:
  // The output format by its channel masks and pixel size (2 or 4 bytes); the alpha mask is
  // filled in every pixel.
  void SetOutputFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask,
                       int32_t bytesPerPixel);
  // Converts the area of the surface into rows of area-size pixels, pitch bytes apart; the part
  // of the area outside the surface is black. Null ramp: the identity.
  void Convert(const DdSurface& surface, const DdRect& area, const DdGammaRamp* ramp, uint8_t* out,
               int32_t pitch);
  // The same of pixels kept elsewhere: rows of width pixels of the format, pitch bytes apart.
  void Convert(const uint8_t* bits, int32_t width, int32_t height, int32_t sourcePitch, const PixelFormatDesc& format,
               const DdRect& area, const DdGammaRamp* ramp, uint8_t* out, int32_t pitch);

private:
  struct Channel {
    uint32_t shift = 0; // of the source channel
    uint32_t mask = 0;  // of the source channel, shifted down
    uint32_t table[256] = {};
  };
  void Prepare(const PixelFormatDesc& source, const DdGammaRamp* ramp);
  // Whether the channels' tables fit the 256-bit rows (framerows.h), which then hold them.
  bool PrepareByteTables();
  // One row of pixels of the surface, all on it, into output words.
  template <uint32_t SourceBytes> void ConvertRow(const uint8_t* in, int32_t count, uint32_t* out) const;

  uint32_t mOutMask[4] = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};
  int32_t mOutBytes = 4;
  // What the tables were built for.
  bool mPrepared = false;
  PixelFormatDesc mSource;
  DdGammaRamp mRamp;
  Channel mChannels[3];
  // The tables as the 256-bit rows read them, when the formats allow and the processor has them.
  bool mWide = false;
  framerows::ByteTables mBytes;
};

class Presenter {
public:
  virtual ~Presenter() = default;
  // Shows the area of the surface as the whole screen (full screen) or as the window's client
  // area, through the surface's gamma ramp when it has a gamma control.
  virtual void Show(DdSurface& surface, const DdRect& area, bool fullScreen) = 0;
};

// Shows nothing: keeps the last frame as it would have reached the screen (X8R8G8B8 with
// alpha 255, gamma applied) and counts the frames. The frame is converted only when it is read:
// a show keeps a copy of the surface's pixels and of its ramp.
class NullPresenter : public Presenter {
public:
  NullPresenter();
  void Show(DdSurface& surface, const DdRect& area, bool fullScreen) override;
  // Rows of width pixels, 0xAARRGGBB.
  const std::vector<uint32_t>& Frame();

  int32_t presents = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool fullScreen = false;

private:
  FrameConverter mConverter;
  std::vector<uint32_t> mFrame;
  bool mConverted = true;
  std::vector<uint8_t> mPixels;
  int32_t mSourceWidth = 0;
  int32_t mSourceHeight = 0;
  int32_t mSourcePitch = 0;
  PixelFormatDesc mFormat;
  DdRect mArea;
  bool mHasRamp = false;
  DdGammaRamp mRamp;
};

} // namespace platform
