// The view: the tile metrics of the zoom level, the unit that the view follows, and the
// operations that place, clamp, zoom and scroll the view of the world that owns it. The view
// position itself (first cell, pixel origin, face, counts) lives in the world object beside it.
#pragma once

#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

class SGO;

// The persistent view of the world ("cZoom", version 1: the four tile metrics).
struct cZoom : public cSerializable {
  // The base tile: the zoom that picture offsets are given for, and the one that everything every
  // computer must compute alike is computed in.
  static constexpr int32_t kBaseTileWidth = 32;
  static constexpr int32_t kBaseTileHeight = 16;

  // A zoom (w, h) is valid when 1 <= h <= 24, w = 2h and the zoom table has a row step for h
  // (h = 10, 12, ..., 24).
  static bool IsValidZoom(int32_t width, int32_t height);
  // The zoom table: the rows the view scrolls at a time (8) and the bottom margin in rows (16);
  // 0 for a height without an entry.
  static int32_t RowStepFor(int32_t height);
  static int32_t BottomMarginFor(int32_t height);
  // The texture filter of a zoom: 2 (linear) for h <= 12 or h >= 22, else 1 (point).
  static int32_t FilterFor(int32_t height);

  std::string GetTypeName() override { return "cZoom"; }
  // Version byte 1 and the four tile metrics; loading chooses the filters again from them.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cZoom; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  // The face and the view numbers derived from it, then the clamp.
  void SetFace(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Switches the zoom keeping the view's centre cell; an invalid zoom is logged and ignored.
  void ApplyZoom(int32_t width, int32_t height);
  // Switches the zoom keeping the centre cell at its place on the screen.
  void SetZoomLevel(int32_t width, int32_t height);
  // Switches the zoom keeping the point under the mouse (at the screen centre in a modal state).
  void SetZoom(int32_t width, int32_t height);
  // Puts the cell at the centre of the face.
  void CenterOn(int32_t x, int32_t y);
  // Moves whole tiles from the pixel origin into the first cell.
  void Normalize();
  // Normalises and clamps the view to the map.
  void Recompute();
  void SetTrackedUnit(cUnit* unit);
  // Moves the view with the tracked unit by whole pixels; true when the unit moved.
  bool FollowTrackedUnit();
  int32_t GetRowStep() const { return RowStepFor(tileHeight); }
  // P: the distance of two staggered rows in pixels.
  float RowPitch() const;
  // The tracked unit's world pixel position; (0, 0) without a valid tracked unit.
  void TrackedWorldPosition(float& x, float& y) const;

  // A world that never chose a zoom draws at (32, 16), so that no division meets a zero tile.
  int32_t tileWidth = 32;
  int32_t tileHeight = 16;
  int32_t tileDepth = 20;
  int32_t heightStep = 4;
  UnitHandle trackedUnit;
  float trackedLastX = 0;
  float trackedLastY = 0;
  float trackedRestX = 0;
  float trackedRestY = 0;
  int32_t magFilter = 1;
  int32_t minFilter = 1;
  // The world whose view this is (set by the world's constructor; none: the global world).
  SGO* world = nullptr;

private:
  SGO& World() const;
  bool RefuseInvalid(int32_t width, int32_t height) const;
  void SendFilters(bool withAddressing);
};

// The tile width of the start zoom: 32 for a screen 800 pixels wide, 44 for 1024, 48 otherwise.
int32_t TileSizeForResolution();
