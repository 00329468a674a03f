// The software DirectDraw object: levels and modes, the memory budget, flip chains, loss,
// gamma, identity, and the byte layout of the surface description.
#include "platform/video/dddevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// The pixel format is left unflagged, so the device picks it; the sizes worked out in the tests
// below rely on it picking two bytes per pixel.
SurfaceDesc PlainDesc(int32_t w, int32_t h, uint32_t caps) {
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.caps.caps = caps;
  return desc;
}

TEST(DdDeviceTest, FullScreenNeedsTheExclusiveLevelAndAnOfferedMode) {
  DdDevice device;
  DdSurfacePtr s;
  // A new device has no cooperative level, and surface creation is refused until one is set, which
  // is why the other tests that make surfaces call SetCooperativeLevel first.
  EXPECT_EQ(device.CreateSurface(PlainDesc(4, 4, DDSCAPS_OFFSCREENPLAIN), s), DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(device.SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_FPUPRESERVE), DD_OK);
  // The normal level allows surfaces but no mode change, so this fails for want of exclusivity
  // even though 1024 x 768 is an offered mode.
  EXPECT_EQ(device.SetDisplayMode(1024, 768, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(device.SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_FPUPRESERVE),
            DD_OK);
  EXPECT_EQ(device.SetDisplayMode(1000, 700, 16, 0, 0), DDERR_INVALIDMODE);
  for (auto [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1280, 1024}}) {
    ASSERT_EQ(device.SetDisplayMode(w, h, 16, 0, 0), DD_OK);
    SurfaceDesc mode;
    device.GetDisplayMode(mode);
    EXPECT_EQ(mode.width, static_cast<uint32_t>(w));
    EXPECT_EQ(mode.pixelFormat.rBitMask, 0xF800u);
  }
}

TEST(DdDeviceTest, FlipChainSwapsItsBuffersAndOnlyThePrimaryHasGamma) {
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  device.SetDisplayMode(800, 600, 16, 0, 0);
  // No width or height is given: the chain takes its size from the display mode, which is why the
  // back buffer is 800 wide below. SetDisplayMode has to come first for that.
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.backBufferCount = 1;
  desc.caps.caps = 0x6218;
  DdSurfacePtr primary, again, back;
  ASSERT_EQ(device.CreateSurface(desc, primary), DD_OK);
  EXPECT_EQ(device.CreateSurface(desc, again), DDERR_PRIMARYSURFACEALREADYEXISTS);
  DdSurfaceCaps backCaps;
  backCaps.caps = DDSCAPS_BACKBUFFER;
  ASSERT_EQ(primary->GetAttachedSurface(backCaps, back), DD_OK);
  EXPECT_EQ(back->Width(), 800);
  EXPECT_TRUE(back->Caps().caps & DDSCAPS_BACKBUFFER);
  // Distinct marks in the two buffers show a swap and not a copy: a copy would leave 0x5A in both.
  // Bits is asked for again after the flip, because a pointer taken earlier need not belong to the
  // same surface any more.
  back->Bits()[0] = 0x5A;
  primary->Bits()[0] = 0x11;
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(primary->Bits()[0], 0x5A);
  EXPECT_EQ(back->Bits()[0], 0x11);

  DdGammaControl* gamma = nullptr;
  ASSERT_EQ(primary->GetGammaControl(gamma), DD_OK);
  DdGammaRamp ramp;
  // The ramp falls from 65535 to 63750 (65535 - 255 * 7), so the 16-bit cast loses nothing and no
  // two entries are alike; an untouched rising ramp read back would not match it.
  for (int i = 0; i < 256; ++i)
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(65535 - i * 7);
  gamma->SetGammaRamp(0, ramp);
  DdGammaRamp read;
  gamma->GetGammaRamp(0, read);
  EXPECT_EQ(std::memcmp(&read, &ramp, sizeof ramp), 0);
  EXPECT_EQ(back->GetGammaControl(gamma), E_NOINTERFACE);
  DdCaps caps;
  device.GetCaps(&caps, nullptr);
  EXPECT_TRUE(caps.caps2 & DDCAPS2_PRIMARYGAMMA);
}

TEST(DdDeviceTest, VideoMemoryRunsOutAndComesBack) {
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  device.SetVideoMemory(64 * 1024, 16 * 1024);
  DdSurfaceCaps local;
  local.caps = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  uint32_t total = 0, free = 0;
  device.GetAvailableVidMem(local, &total, &free);
  EXPECT_EQ(total, 64u * 1024);
  EXPECT_EQ(free, 64u * 1024);
  // 128 x 128 x 2 bytes = 32 KiB each: two fit, the third does not.
  DdSurfacePtr a, b, c, textureAgp, fallback;
  ASSERT_EQ(device.CreateSurface(PlainDesc(128, 128, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), a),
            DD_OK);
  ASSERT_EQ(device.CreateSurface(PlainDesc(128, 128, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), b),
            DD_OK);
  device.GetAvailableVidMem(local, nullptr, &free);
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(device.CreateSurface(PlainDesc(128, 128, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), c),
            DDERR_OUTOFVIDEOMEMORY);
  // A texture may go to non-local memory; a surface without memory caps to system memory.
  ASSERT_EQ(device.CreateSurface(PlainDesc(64, 64, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY), textureAgp),
            DD_OK);
  EXPECT_TRUE(textureAgp->Caps().caps & DDSCAPS_NONLOCALVIDMEM);
  ASSERT_EQ(device.CreateSurface(PlainDesc(128, 128, DDSCAPS_OFFSCREENPLAIN), fallback), DD_OK);
  EXPECT_TRUE(fallback->Caps().caps & DDSCAPS_SYSTEMMEMORY);
  DdSurfaceCaps texture;
  texture.caps = DDSCAPS_TEXTURE;
  // For textures both pools count: 64 + 16 = 80 KiB in total. Local memory is full and the 64 x 64
  // texture took 64 * 64 * 2 = 8 KiB of the non-local 16, so 8 KiB stay free. The system-memory
  // surface costs nothing here.
  device.GetAvailableVidMem(texture, &total, &free);
  EXPECT_EQ(total, 80u * 1024);
  EXPECT_EQ(free, 8u * 1024);
  // Dropping the last reference gives the 32 KiB back at once, so the creation refused earlier now
  // succeeds.
  a.reset();
  device.GetAvailableVidMem(local, nullptr, &free);
  EXPECT_EQ(free, 32u * 1024);
  EXPECT_EQ(device.CreateSurface(PlainDesc(128, 128, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), c),
            DD_OK);
}

TEST(DdDeviceTest, ForcedLossRefusesDrawingUntilRestored) {
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  DdSurfacePtr s;
  ASSERT_EQ(device.CreateSurface(PlainDesc(8, 8, DDSCAPS_OFFSCREENPLAIN), s), DD_OK);
  device.ForceSurfaceLoss();
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  SurfaceLock lock;
  // The refused lock adds nothing to the lock count: after the restore one lock and one unlock
  // balance, and the second unlock reports DDERR_NOTLOCKED.
  EXPECT_EQ(s->Lock(nullptr, lock, DDLOCK_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(s->Restore(), DD_OK);
  EXPECT_EQ(s->Lock(nullptr, lock, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
}

// The widths of the surfaces the device lists, in its order.
std::vector<int32_t> ListedWidths(const DdDevice& device) {
  // Widths serve as names here: the list test gives each surface its own width, so the sequence
  // shows which surfaces are listed and in what order.
  std::vector<int32_t> widths;
  device.EnumSurfaces([&](const DdSurfacePtr& s) { widths.push_back(s->Width()); });
  return widths;
}

TEST(DdDeviceTest, SurfaceListKeepsCreationOrderWhateverIsReleased) {
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  // Slot i holds width i + 1, so resetting slots 0, 3 and 5 removes widths 1, 4 and 6 and leaves
  // 2, 3, 5.
  std::vector<DdSurfacePtr> s(6);
  for (int32_t i = 0; i < 6; ++i)
    ASSERT_EQ(device.CreateSurface(PlainDesc(i + 1, 1, DDSCAPS_OFFSCREENPLAIN), s[i]), DD_OK);
  // The first, one in the middle and the last leave; a new one joins the end.
  s[0].reset();
  s[3].reset();
  s[5].reset();
  EXPECT_EQ(ListedWidths(device), (std::vector<int32_t>{2, 3, 5}));
  // Slot 0 is reused, yet width 7 is listed last: the order follows creation and not the place in
  // the caller's vector.
  ASSERT_EQ(device.CreateSurface(PlainDesc(7, 1, DDSCAPS_OFFSCREENPLAIN), s[0]), DD_OK);
  EXPECT_EQ(ListedWidths(device), (std::vector<int32_t>{2, 3, 5, 7}));

  // A visit that frees a surface still to come and makes one: the freed one is passed by, the
  // new one is not visited but listed afterwards.
  std::vector<int32_t> visited;
  DdSurfacePtr madeDuringWalk;
  // Width 3 is freed while the visit stands on width 2, directly before it. A walk that had
  // fetched its successor before the callback would step onto a freed surface, and one without a
  // fixed end would go on to width 8.
  device.EnumSurfaces([&](const DdSurfacePtr& surface) {
    visited.push_back(surface->Width());
    if (surface->Width() == 2) {
      s[2].reset();
      ASSERT_EQ(device.CreateSurface(PlainDesc(8, 1, DDSCAPS_OFFSCREENPLAIN), madeDuringWalk), DD_OK);
    }
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{2, 5, 7}));
  EXPECT_EQ(ListedWidths(device), (std::vector<int32_t>{2, 5, 7, 8}));

  // Loss reaches every listed surface; releasing them all empties the list.
  device.ForceSurfaceLoss();
  for (const DdSurfacePtr* p : {&s[1], &s[4], &s[0], &madeDuringWalk})
    EXPECT_EQ((*p)->IsLost(), DDERR_SURFACELOST) << (*p)->Width();
  s.clear();
  madeDuringWalk.reset();
  EXPECT_TRUE(ListedWidths(device).empty());
}

TEST(DdDeviceTest, SurfacesOutliveTheirDeviceOnTheListTheyShare) {
  auto device = std::make_unique<DdDevice>();
  device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  DdSurfacePtr a, b, c;
  ASSERT_EQ(device->CreateSurface(PlainDesc(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), a), DD_OK);
  ASSERT_EQ(device->CreateSurface(PlainDesc(8, 8, DDSCAPS_OFFSCREENPLAIN), b), DD_OK);
  ASSERT_EQ(device->CreateSurface(PlainDesc(8, 8, DDSCAPS_OFFSCREENPLAIN), c), DD_OK);
  device.reset();
  EXPECT_EQ(a->NextOnDevice(), b.get());
  // Released out of creation order with the device gone, each still leaves the list.
  b.reset();
  // Taking b from the middle has to join its neighbours, so a now leads straight to c; once c, the
  // tail, goes, a leads nowhere.
  EXPECT_EQ(a->NextOnDevice(), c.get());
  SurfaceLock lock;
  ASSERT_EQ(a->Lock(nullptr, lock, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(a->Unlock(nullptr), DD_OK);
  c.reset();
  EXPECT_EQ(a->NextOnDevice(), nullptr);
  a.reset();
}

TEST(DdDeviceTest, LockOfARectangleAddressesItsFirstPixel) {
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  DdSurfacePtr s;
  ASSERT_EQ(device.CreateSurface(PlainDesc(10, 6, DDSCAPS_OFFSCREENPLAIN), s), DD_OK);
  EXPECT_EQ(s->Pitch(), 32) << "rows of 20 bytes are aligned to 16";
  SurfaceLock lock;
  const DdRect r{3, 2, 5, 4};
  ASSERT_EQ(s->Lock(&r, lock, DDLOCK_WAIT), DD_OK);
  // Row 2, column 3 with a pitch of 32 and two bytes per pixel is byte 2 * 32 + 3 * 2 = 70. The
  // description that comes with the lock still gives the whole surface, width 10 and not the
  // rectangle's 2.
  EXPECT_EQ(lock.bits, s->Bits() + 2 * 32 + 3 * 2);
  EXPECT_EQ(lock.desc.width, 10u);
  EXPECT_EQ(lock.desc.pitch, 32);
  EXPECT_EQ(lock.desc.pixelFormat.rgbBitCount, 16u);
  EXPECT_EQ(s->LockCount(), 1);
  s->Unlock(nullptr);
  // The right edge 11 passes the width of 10. A refused rectangle must not leave the surface
  // counted as locked.
  const DdRect outside{8, 0, 11, 2};
  EXPECT_EQ(s->Lock(&outside, lock, DDLOCK_WAIT), DDERR_INVALIDRECT);
  EXPECT_EQ(s->LockCount(), 0);
}

TEST(DdDeviceTest, IdentityIsFixed) {
  DdDevice device;
  DdDeviceIdentifier id;
  ASSERT_EQ(device.GetDeviceIdentifier(id, 0), DD_OK);
  EXPECT_STREQ(id.driver, "swrast");
  EXPECT_EQ(id.driverVersion >> 48, 1u);
  DdDeviceIdentifier again;
  device.GetDeviceIdentifier(again, 0);
  EXPECT_EQ(std::memcmp(id.deviceGuid, again.deviceGuid, 16), 0);
}

TEST(SurfaceDescTest, StoresFieldsAtTheirFileOffsets) {
  SurfaceDesc desc;
  desc.flags = 0x100F;
  desc.height = 480;
  desc.width = 640;
  desc.pitch = 1280;
  desc.pixelFormat = FormatA4R4G4B4();
  desc.caps.caps = 0x40;
  desc.caps.caps3 = 0x00020003;
  uint8_t bytes[kSurfaceDescBytes];
  StoreSurfaceDesc(desc, bytes);
  // Reads a little-endian 32-bit value. The top byte is widened to unsigned before its shift,
  // since 0x80 or more shifted by 24 would not fit a signed int.
  auto at = [&](size_t offset) {
    return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                 static_cast<uint32_t>(bytes[offset + 3]) << 24);
  };
  // "DDS " files place this at offset 4, so file offsets are these plus four.
  EXPECT_EQ(at(0), 124u);
  EXPECT_EQ(at(8), 480u);
  EXPECT_EQ(at(12), 640u);
  EXPECT_EQ(at(16), 1280u);
  EXPECT_EQ(at(76), DDPF_RGB | DDPF_ALPHAPIXELS);
  EXPECT_EQ(at(84), 16u);
  EXPECT_EQ(at(100), 0xF000u);
  EXPECT_EQ(at(104), 0x40u);
  EXPECT_EQ(at(112), 0x00020003u);
  const SurfaceDesc back = LoadSurfaceDesc(bytes);
  EXPECT_EQ(std::memcmp(&back, &desc, sizeof desc), 0);
}

TEST(DxResultNameTest, NamesTheCodesTheGameTests) {
  EXPECT_STREQ(DxResultName(DDERR_SURFACELOST), "DDERR_SURFACELOST");
  EXPECT_STREQ(DxResultName(DDERR_INVALIDRECT), "DDERR_INVALIDRECT");
  EXPECT_STREQ(DxResultName(E_FAIL), "DDERR_GENERIC");
  EXPECT_EQ(DDERR_SURFACELOST, static_cast<HRESULT>(0x887601C2u));
  // An unknown code gives null and not a placeholder text, so a caller that prints the name has to
  // check first.
  EXPECT_EQ(DxResultName(0x12345), nullptr);
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// Settings given to the adapter reach the devices made afterwards, and only those.
class AdapterSettingsTest : public testing::Test {
protected:
  // The settings are one object shared by the tests. Putting the defaults back here also covers a
  // test that left early through a failed ASSERT; otherwise its settings would reach devices made
  // by later tests.
  void TearDown() override { CurrentAdapterSettings() = DefaultAdapterSettings(); }
};

TEST_F(AdapterSettingsTest, NewDevicesReportTheSettingsInForce) {
  DdDevice before;
  CurrentAdapterSettings().identifier.vendorId = 0x10DE;
  CurrentAdapterSettings().caps2 = 0;
  CurrentAdapterSettings().modes = {DdDisplayMode{800, 600, 16}};
  DdDevice after;
  DdDeviceIdentifier id;
  after.GetDeviceIdentifier(id, 0);
  EXPECT_EQ(id.vendorId, 0x10DEu);
  EXPECT_STREQ(id.driver, "swrast");
  before.GetDeviceIdentifier(id, 0);
  EXPECT_EQ(id.vendorId, 0u);
  DdCaps caps;
  after.GetCaps(&caps, nullptr);
  EXPECT_EQ(caps.caps2, 0u);
  after.SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  EXPECT_EQ(after.SetDisplayMode(1024, 768, 16, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(after.SetDisplayMode(800, 600, 16, 0, 0), DD_OK);

  // Create hands the configured error through and leaves the pointer empty. The devices above are
  // built directly, and a constructor has no result to return.
  CurrentAdapterSettings().createResult = E_FAIL;
  std::unique_ptr<DdDevice> none;
  EXPECT_EQ(DdDevice::Create(none), E_FAIL);
  EXPECT_FALSE(none);
}

TEST_F(AdapterSettingsTest, ThePrimaryGammaControlCanBeShiftedOrMissing) {
  for (GammaBehaviour behaviour : {GammaBehaviour::Shifted, GammaBehaviour::Missing}) {
    CurrentAdapterSettings().gamma = behaviour;
    // The device is made inside the loop, after the setting changes, because a device keeps the
    // settings it was made under.
    DdDevice device;
    device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps.caps = DDSCAPS_PRIMARYSURFACE;
    DdSurfacePtr primary;
    ASSERT_EQ(device.CreateSurface(desc, primary), DD_OK);
    DdGammaControl* gamma = nullptr;
    if (behaviour == GammaBehaviour::Missing) {
      EXPECT_EQ(primary->GetGammaControl(gamma), E_NOINTERFACE);
      continue;
    }
    ASSERT_EQ(primary->GetGammaControl(gamma), DD_OK);
    DdGammaRamp ramp;
    // The shifted control returns an entry eight bits lower: 0x0300 written reads back as 0x0300
    // >> 8 = 3.
    ramp.red[3] = ramp.green[3] = ramp.blue[3] = 0x0300;
    gamma->SetGammaRamp(0, ramp);
    DdGammaRamp read;
    gamma->GetGammaRamp(0, read);
    EXPECT_EQ(read.red[3], 3);
    EXPECT_EQ(read.blue[3], 3);
  }
}

} // namespace
} // namespace platform
