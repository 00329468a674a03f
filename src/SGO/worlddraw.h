// The world draw pass and its services: the coverage grid of the screen, the batch of soldier
// spots, the filled ellipse, the tinted unit sprite, the shots of one cell, the anchor under the
// cursor, the wall pieces and their records, and the per-frame state that SGO::DrawWorld keeps
// between the object entries of one frame.
#pragma once

#include "SGO/mapcoord.h"
#include "directx/texture.h"

#include <cstdint>
#include <vector>

class cShot;
class cUnit;
struct MapCell;

// The screen in squares of 10 x 10 pixels: which areas a soldier's spot band claimed in this
// frame, so that a building drawn later over it can be drawn translucent.
inline constexpr int32_t kCoverageSide = 140;
extern uint8_t gCoverageGrid[kCoverageSide * kCoverageSide];
void ClearCoverageGrid();
void MarkScreenRect(float left, float top, float right, float bottom);
bool IsScreenRectMarked(float left, float top, float right, float bottom);

// Soldier spots queued during a frame and drawn in one go: the upper half of the spot texture
// into rectangle a, its lower half into rectangle b.
struct SpotEntry {
  FloatRect a;
  FloatRect b;
};
struct SpotBatch {
  static constexpr int32_t kCapacity = 1000;
  SpotEntry entries[kCapacity];
  int32_t count = 0;
};
extern SpotBatch gSpotBatch;
// Nothing while the game's spot switch is clear; a full batch is drawn first.
void QueueSpot(const FloatRect& a, const FloatRect& b);
// Draws the batch (depth only) and empties it; nothing while the batch is empty or the switch
// is clear.
void FlushSpots();

// One vertex of the untextured shapes: untransformed position and colour.
struct ColorVertex {
  float x = 0, y = 0, z = 0;
  uint32_t color = 0;
};
// The fan of an ellipse with at most `segments` ring vertices around the centre, closed by the
// first ring vertex repeated; the count of vertices written (at most segments + 2).
int32_t BuildEllipseFan(float x, float y, float depth, float radiusX, float radiusUp, float radiusDown,
                        int32_t segments, ColorVertex* out);
// The ellipse drawn black and fully transparent, so that it only writes depth.
void DrawFilledEllipse(float x, float y, float depth, float radiusX, float radiusUp, float radiusDown,
                       int32_t segments);

// A sprite of a unit: plain, or in the world's unit tint when the unit has a soldier part.
void DrawUnitSprite(FloatRect& destination, cTexture* texture, const FloatRect* source, uint8_t alpha,
                    float brightness, const cUnit* unit);

// The shots lying on a cell that an object is drawn over: those drawn under objects at once,
// the others kept for after the object.
struct DeferredShots {
  static constexpr int32_t kCapacity = 10000;
  cShot* shots[kCapacity] = {};
  int32_t count = 0;
};
extern DeferredShots gDeferredShots;
void CollectCellShots(int32_t x, int32_t y);
// Whether the world pass draws a shot of a cell list itself: shots of the other layers are
// drawn by the layer passes of the frame.
bool IsLyingShot(const cShot& shot);

// The frame of an attached animation for a phase value, placed at the sprite's top left plus
// its offset in base pixels; false when the animation has no such frame.
struct AttachedFrame {
  cTexture* texture = nullptr;
  FloatRect dst;
  FloatRect src;
};
bool PlaceAttachedAnimation(int32_t id, int16_t offsetX, int16_t offsetY, int32_t value, const FloatRect& sprite,
                            AttachedFrame& out);

// The shots attached to a unit that are drawn under it, or those drawn over it.
void DrawAttachedShots(const cUnit& unit, bool underUnit);

// The depth order of the flyers and high shots of a frame: a min-heap on the key (children of
// entry i at 2i + 1 and 2i + 2), moving an entry only past a strictly larger key, so equal keys
// come out in no fixed order. Its storage is kept from frame to frame.
struct DepthNode {
  int32_t key = 0;
  int32_t index = 0;
  cShot* shot = nullptr;
  cUnit* unit = nullptr;
};
class DepthHeap {
public:
  static constexpr size_t kFirstCapacity = 200;
  void Push(int32_t key, cShot* shot, cUnit* unit);
  // The node of the smallest key; the heap must not be empty.
  DepthNode Pop();
  bool Empty() const { return nodes.empty(); }
  size_t Size() const { return nodes.size(); }

private:
  std::vector<DepthNode> nodes;
};
extern DepthHeap gDepthHeap;

// The pulse of highlights: 0 at each whole second of the clock, 1 half-way through it.
float HighlightPulse(uint32_t ms);
// Whether a map position lies in the window of drawn units and shots: ten cells around the
// view, fifty below it.
bool InsideDrawWindow(float x, float y);
struct sObjectDefinition;
// The destination of a definition's picture for the object's screen point, and its source.
void ObjectSpriteRects(const sObjectDefinition& definition, float px, float py, FloatRect& dst, FloatRect& src);
// The screen point of a unit standing on a cell, with its own sub-cell offset.
void UnitScreenPoint(const cUnit& unit, int32_t column, int32_t row, float& x, float& y);
// A rectangle of a bar filled in a colour at an alpha (edges as given); with a gap of gapWidth
// pixels from gapAt (0 or more), each side drawn only when it is not empty.
void FillBarRect(uint8_t r, uint8_t g, uint8_t b, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint8_t alpha, int32_t gapAt = -1, int32_t gapWidth = 0);

// The screen point of a point of a cell: the cell's place in the view lifted by its relief, the
// sub-cell offset (a, b) on the cell's diamond and the view's screen offset.
void CellToScreen(int32_t x, int32_t y, int8_t subX, int8_t subY, float& screenX, float& screenY);

// The fill colour of a hit-point bar at a percentage: red rising to yellow below 70, then
// yellow falling to green.
void BarFillColour(int32_t percent, uint8_t& r, uint8_t& g, uint8_t& b);

struct UnitMicroOp;
// One segment of a unit's order path: the target of the order, when it has one that can be
// shown, becomes the point (x, y); a line from the previous point is drawn in the order's
// colour unless the unit hides its lines or the point did not move.
void DrawOrderLine(const UnitMicroOp& order, float& x, float& y, cUnit& unit);

// The anchor cell of the map thing under the cursor (the view's cursor cell), or (0, 0).
MapCoord AnchorUnderCursor();

// One wall cell of the frame, in the depth order of the draw list.
struct WallRecord {
  MapCell* cell = nullptr;
  uint16_t column = 0;
  uint16_t row = 0;
  uint32_t key = 0;
  float screenX = 0;
  float screenY = 0;
};
inline constexpr int32_t kWallRecordCapacity = 40000;
extern WallRecord gWallRecords[kWallRecordCapacity];
// Records in use; 0 when there are none.
extern int32_t gWallRecordCount;
// 1 when the second key is greater, -1 when it is smaller: a sort by it gives descending keys.
int CompareWallRecords(const WallRecord* a, const WallRecord* b);

// One vertex of a wall piece in screen pixels, with its grey level colour and texel.
struct WallVertex {
  float x = 0, y = 0;
  uint32_t color = 0;
  float u = 0, v = 0;
};
struct WallPiece {
  int32_t vertexCount = 0;
  WallVertex vertices[18];
  const uint16_t* indices = nullptr;
  int32_t indexCount = 0;
};
// The pieces that a wall cell draws at the anchor (the record's screen point, one pixel lower)
// for the tile width W and height H: at most two, skipped when their light bytes are all 0.
int32_t BuildWallPieces(const MapCell& cell, float anchorX, float anchorY, int32_t W, int32_t H,
                        WallPiece out[2]);
// One record through the projection (no guard band) or as screen vertices.
void DrawWallRecord(const WallRecord& record);
void DrawWallRecordScreen(const WallRecord& record);
