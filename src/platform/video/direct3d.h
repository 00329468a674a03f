// The Direct3D 7 object over the software DirectDraw layer: z-buffer and texture format
// enumeration, devices bound to surfaces, vertex buffers, and the sampling copies of texture
// surfaces (ARGB8888, DXT3 decoded), made again only when a surface's pixels have changed.
#pragma once

#include "platform/video/adapter.h"
#include "platform/video/d3ddevice.h"
#include "platform/video/d3dvertexbuffer.h"
#include "platform/video/ddsurface.h"
#include "platform/video/ddtypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// Enumeration callbacks answer kEnumContinue or kEnumCancel.
inline constexpr HRESULT kEnumCancel = 0;
inline constexpr HRESULT kEnumContinue = 1;
using D3dEnumFormatCallback = HRESULT (*)(PixelFormatDesc* format, void* context);

class DdDevice;

// The two kinds of hardware device a program asks for.
enum class D3dDeviceKind {
  TnLHal, // with hardware transformation and lighting
  Hal,
};

class Direct3D {
public:
  // With the adapter settings in force now.
  Direct3D();
  explicit Direct3D(const AdapterSettings& settings);

  // The z-buffer formats of the settings' depths (16, 24 and 32 bits deep by default), in order.
  HRESULT EnumZBufferFormats(D3dEnumFormatCallback callback, void* context) const;
  // R5G6B5, X1R5G5B5, A4R4G4B4, X8R8G8B8, A8R8G8B8 and DXT3.
  HRESULT EnumTextureFormats(D3dEnumFormatCallback callback, void* context) const;

  // A device drawing into `target`, which needs the 3D-device capability and a 16- or 32-bit
  // RGB format; its attached z-buffer, if any, becomes the device's depth buffer.
  // The settings decide whether the transform-and-lighting kind exists and what making the
  // plain kind gives; both report the settings' caps.
  HRESULT CreateDevice(D3dDeviceKind kind, const DdSurfacePtr& target, std::unique_ptr<D3dDevice>& out);
  HRESULT CreateDevice(const DdSurfacePtr& target, std::unique_ptr<D3dDevice>& out) {
    return CreateDevice(D3dDeviceKind::Hal, target, out);
  }
  HRESULT CreateVertexBuffer(const D3dVertexBufferDesc& desc, std::unique_ptr<D3dVertexBuffer>& out,
                             uint32_t flags);

  // The sampling copy of a texture surface, decoded again when its pixels changed; null for a
  // format that cannot be sampled. Valid until the next call for the same surface.
  const RasterTexture* SamplingCopy(const DdSurfacePtr& surface);
  // How many times a sampling copy was decoded, for tests.
  uint64_t Decodes() const { return mDecodes; }

private:
  std::vector<uint32_t> mZBufferDepths;
  bool mTnLDevice;
  HRESULT mHalDeviceResult;
  D3dDeviceDesc7 mCaps;

  struct Entry {
    std::weak_ptr<DdSurface> surface;
    uint32_t version = 0;
    std::vector<uint32_t> texels;
    RasterTexture view;
  };
  std::unordered_map<const DdSurface*, Entry> mCopies;
  uint64_t mDecodes = 0;
  // The ARGB colour of every value of each 16-bit format sampled so far, by the format's alpha,
  // red, green and blue masks (alpha 0 for a format without it); its values stay in place.
  const uint32_t* WideColours(const PixelFormatDesc& format);
  std::vector<std::pair<std::array<uint32_t, 4>, std::vector<uint32_t>>> mWideColours;
};

// The Direct3D object of a DirectDraw device, with that device's adapter settings; fails with
// their Direct3D result.
HRESULT QueryDirect3D(const DdDevice& directDraw, std::unique_ptr<Direct3D>& out);

// The raster format of a surface format, or false when the device cannot draw into it.
bool RasterFormatOf(const PixelFormatDesc& format, RasterFormat& out);

} // namespace platform
