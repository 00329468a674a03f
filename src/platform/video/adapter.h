// What the software display adapter says about itself and which of its steps refuse: the
// identity that the device table matches, the DirectDraw and Direct3D capabilities, the display
// modes, the z-buffer depths, the device kinds and the gamma control. A new DdDevice (and the
// Direct3D object queried from it) takes the settings in force when it is made, so tests can
// give the code that chooses by these reports every answer a real adapter could give.
#pragma once

#include "platform/video/d3dtypes.h"
#include "platform/video/ddtypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

struct DdDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
};

// How the primary surface's gamma control behaves.
enum class GammaBehaviour {
  Exact,   // reads back exactly the ramp that was set
  Shifted, // reads back each level shifted down by 8 bits, as drivers that mishandle ramps do
  Missing, // the primary has no gamma control
};

struct AdapterSettings {
  // The result of making the DirectDraw object.
  HRESULT createResult = DD_OK;
  DdDeviceIdentifier identifier;
  // DirectDraw's hardware caps2 (DDCAPS2_PRIMARYGAMMA).
  uint32_t caps2 = 0;
  GammaBehaviour gamma = GammaBehaviour::Exact;
  std::vector<DdDisplayMode> modes;
  // The result of asking the DirectDraw object for Direct3D.
  HRESULT direct3DResult = DD_OK;
  // Depths offered by the z-buffer enumeration, in order.
  std::vector<uint32_t> zBufferDepths;
  // Whether the transform-and-lighting device can be made, and the result of making the
  // plain hardware device.
  bool tnlDevice = true;
  HRESULT halDeviceResult = DD_OK;
  // What a device's GetCaps reports.
  D3dDeviceDesc7 deviceCaps;
  // Source and destination blend pairs that ValidateDevice refuses while alpha blending is on
  // (read at each validation, not when the device is made).
  std::vector<std::pair<uint32_t, uint32_t>> refusedBlends;
};

// The adapter's own answers: the invented identity (driver "swrast", version 1.1.0.1, a fixed
// GUID, no PCI ids), gamma on the primary, the three screen sizes at 16 and 32 bits, z-buffers
// of 16, 24 and 32 bits, both device kinds and every capability the game asks for.
AdapterSettings DefaultAdapterSettings();
// The settings the next device takes; tests change them and put the defaults back after.
AdapterSettings& CurrentAdapterSettings();

} // namespace platform
