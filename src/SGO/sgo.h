// The world object: one global instance that owns, by value, everything that describes the
// world (map, view, definitions and unit slots, effects and shots, light sources, network
// buffers, draw state) for the whole run of the program. Between maps it is cleared, not
// rebuilt.
#pragma once

#include "SGO/cornertables.h"
#include "SGO/efects.h"
#include "SGO/littlemap2.h"
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/terrainlayerkeep.h"
#include "SGO/terraintextures.h"
#include "SGO/units.h"
#include "SGO/walls.h"
#include "SGO/zoom.h"
#include "directx/quadbatch.h"
#include "directx/rendertarget.h"
#include "directx/vertexbuffer.h"
#include "sound/soundeffects.h"
#include "utils/refcounted.h"
#include "utils/zeropagearray.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {
class NetSession;
}
class cChangeSoldiersProperty;
struct CellContents;
struct DrawEntry;
struct cRaceType;
struct TerrainBlock;
struct sTerrainLargeSet;
struct TransitionAlphaMask;

// A unit drawn in the current frame with its screen rectangles.
struct DrawnUnit {
  int32_t destination[4] = {};
  int32_t source[4] = {};
  cUnit* unit = nullptr;
  void* texture = nullptr;
};

// One entry of the overlay-object cache of the ground-overlay pass: a passable thing of a
// visible cell, with the contents block (live or remembered) it was drawn from. A null
// definition ends the list.
struct OverlayCacheRecord {
  uint16_t column = 0;
  uint16_t row = 0;
  const CellContents* contents = nullptr;
  const sObjectDefinition* definition = nullptr;
};

class SGO {
public:
  static constexpr int kOverlayCacheRecords = 30000;
  static constexpr int kAckUnits = 1000;
  static constexpr int kAckComputers = 16;
  static constexpr int kTerrainDataBytes = 65536;
  // The terrain drawing's vertex buffer: the slot of pre-transformed vertices (used while the
  // display's render target has a usable guard band) and the slot of untransformed ones.
  static constexpr int kTerrainScreenVertices = 0;
  static constexpr int kTerrainWorldVertices = 1;
  static constexpr int32_t kTerrainVertexCount = 40000;
  // The tick message: its header and the size of the outgoing buffer at its first use.
  static constexpr int32_t kTickHeaderBytes = 12;
  static constexpr int32_t kOutgoingStartBytes = 10012;
  static constexpr uint8_t kTickMessageKind = 3;

  SGO();
  ~SGO();
  SGO(const SGO&) = delete;
  SGO& operator=(const SGO&) = delete;

  // Puts the map cell at the centre of the view and clamps the view to the map.
  void CenterMap(int32_t x, int32_t y);
  // Sets the view rectangle to the whole screen and clears viewChanged; the view numbers
  // derived from it stay as they are.
  void ResetViewFace();

  // The view's mapping (view.cpp). The screen position of a point of a cell (sub-cell offsets in
  // 128ths of a cell, -64..64), at terrain height level 0.
  void MapToScreen(int32_t x, int32_t y, int8_t subA, int8_t subB, float& outX, float& outY) const;
  // The map cell under a pixel given relative to (originX, originY): the cell whose drawn
  // diamond is nearest, first as if the ground had level 3, then at the level of the cell found
  // so; (0, 0) off the map.
  void ScreenToMap(int32_t px, int32_t py, int32_t& outX, int32_t& outY) const;
  // Where a unit standing at the cell is drawn, lifted by the caller's offsets a and b and by
  // the unit's own drawing offset and height; at a fixed scale in a network game.
  void UnitScreenPosition(const cUnit& unit, int32_t x, int32_t y, int8_t subA, int8_t subB, float a, float b,
                          float& outX, float& outY) const;
  // The cell over which the point (a, b) of the unit in the slot is drawn, and the point's offset
  // from that cell's centre at the fixed scale; nothing is written for a slot without a soldier.
  void NearestScreenCell(int32_t slot, float a, float b, int32_t& cellX, int32_t& cellY, int32_t& offsetX,
                         int32_t& offsetY) const;
  // The height level 0..7 by which the drawing lifts a cell (0 off the map).
  int32_t CellHeightLevel(int32_t x, int32_t y) const;

  // The terrain layer (terrainlayer.cpp): the off-screen picture of the ground under the view,
  // shifted after a move and redrawn only where the move uncovered it; asked again at the same
  // position, redrawn only where a block's picture changed (terrainKeep), with the pixels of a
  // redraw of the whole window. Then drawnCol and drawnRow are the view's first cell (which
  // FinishTerrainLayer sets, ending the scene). A lost surface at the scene's start ends it at once.
  void RedrawTerrainLayer();
  void FinishTerrainLayer(int32_t& drawnCol, int32_t& drawnRow);
  // One block of 2 x 2 cells at its anchor, given also relative to the view's first cell;
  // direct draws it at once as without vertex buffers (a plain block whose bucket is full).
  void DrawTerrainBlock(int32_t x, int32_t y, int32_t relCol, int32_t relRow, bool direct = false);
  // The block's cells, heights and colours (and, on a map with walls, its cells' wall light), and
  // its drawing.
  void PrepareTerrainBlock(int32_t x, int32_t y, int32_t relCol, int32_t relRow, TerrainBlock& block);
  void EmitTerrainBlock(const TerrainBlock& block, bool direct);
  // The blocks of the anchors in the order of a whole redraw: transitions at once, plain blocks
  // bucketed by texture.
  void DrawTerrainAnchors(const std::vector<MapCoord>& anchors);
  // The block's pieces: its four cell quads into the batch, a black block (one quad when
  // single), the base layer drawn at once from a large set, one overlay layer, and a block of
  // the patterned types 11 and 12.
  void AddTerrainBlockToBatch(const TerrainBlock& block, const uint32_t (*colors)[5]);
  void AddDarkBlockToBatch(const TerrainBlock& block, bool single);
  void DrawTerrainBlockDirect(const TerrainBlock& block, const uint32_t (*colors)[5], const sTerrainLargeSet& set);
  void DrawTerrainOverlayBlock(const TerrainBlock& block, const uint32_t (*colors)[5], const sTerrainLargeSet& set,
                               const TransitionAlphaMask& shape, int32_t rotation);
  void DrawPatternedBlock(const TerrainBlock& block, const uint32_t (*colors)[5], cTexture* texture,
                          int32_t selector, int32_t orientation);
  // The terrain batch: locked (with restart from vertex 0, else appending), drawn, restarted.
  void LockTerrainBatch(bool restart);
  void DrawTerrainBatch();
  void RestartTerrainBatch();

  // The world draw pass (worlddraw.cpp). DrawWorld draws the wall pieces, map things, ground
  // units and lying shots of the view back to front, inside the frame's scene; one entry of
  // the draw list at a time through DrawWorldEntry. A shot is drawn at most once a frame and
  // only inside the view and seen (unless fog does not hide it).
  void DrawWorld();
  void DrawWorldEntry(const DrawEntry& entry, int32_t index);
  void DrawShotIfVisible(cShot& shot);
  // The selection ring and ground picture of a flying soldier; a negative depth draws without
  // the depth test.
  void DrawFlyerGroundSprite(cUnit& unit, float depth);

  // The ground overlay (groundoverlay.cpp), drawn after the terrain and before the world pass:
  // the passable things of the visible cells (from the overlay cache while it is valid), the
  // placement preview on deposits, and the order lines of the console player's units.
  void DrawGroundOverlay();
  // The interface signs of units (unitmarkers.cpp): the selection markers of the frame's
  // selected units, drawn before any sprite; and, after an entry's sprite at its screen point,
  // the bar of a destructible thing, the hit-point and mana bars and the group numbers.
  void DrawSelectionMarkers();
  void DrawEntrySigns(const DrawEntry& entry, float sx, float sy);
  // The owner-colour silhouettes of the visible ground soldiers over the finished world
  // (colouroverlay.cpp); nothing unless one of the colour views is on.
  void DrawUnitColourOverlay();
  // The shots and units the draw list does not place (unitdraw.cpp): the free shots of a layer
  // in list order, the flying units interleaved by depth with the shots of layer 3, and one
  // flying unit with its decorations.
  void DrawShotLayer(int32_t layer);
  void DrawShotsAndUnits();
  void DrawUnit(cUnit& unit);

  // One frame of the world into the back buffer (worldframe.cpp), and the night tint: the red
  // channel of the whole back buffer scaled toward the light level by the night-tint mode.
  void Frame();
  void DrawDaylightTint(int32_t light, float strength);
  // The overlays of the frame (worldoverlays.cpp): the areas of the property auras of the
  // selected units or of every own object, one area, the range picture in four quarters, the
  // cursor of the spell being aimed, the building and wall placement previews with one cell's
  // verdict marker, and the speech texts of talking soldiers.
  void DrawAuraRanges(bool all);
  void DrawAuraArea(const cUnit* unit, const cChangeSoldiersProperty& affector, int32_t x, int32_t y);
  void DrawRangeSprite(float x, float y, const float (&extents)[4], uint8_t red, uint8_t green, uint8_t blue,
                       uint8_t alpha);
  void DrawSpellCursor();
  void DrawPlacementPreview();
  void DrawPlacementCell(int32_t x, int32_t y, int32_t type, bool test, bool& placeable);
  void DrawSpeechTexts();

  // Prepares the world once at start-up, before any map exists: sounds, fog brightness, walls,
  // map work buffers, view rectangle, unit slots, the terrain surface with its render target,
  // "DATA/teren.dat", the view textures, the corner tables and the terrain vertex buffer. A
  // terrain surface that cannot be made and a missing "DATA/teren.dat" are fatal.
  void Init();
  // The world's share of the program's start-up: Init, the start zoom for the screen width and
  // the terrain texture set from the terrain folder.
  void Start();
  // Makes the order, range and spell textures resident (again).
  void ReloadViewTextures();
  // After a lost display device (recovery.cpp): frees what lived in video memory and makes it
  // again; true when all of it succeeded, which clears the display's regeneration request.
  bool Regenerate();
  // The world's resources given back at shutdown.
  void ReleaseResources();
  // Placed sounds take their view centre and grid steps from this world's view (Init does it).
  void ConnectSoundView();
  // The console player's race (none: no race) gives its sense flag to the fog.
  void TakeConsoleRaceSense(const cRaceType* race);

  // The network step's message buffers. A writer reserves the most its record can take, writes
  // it and commits what it wrote; a reservation may move the buffer. A reader reads what is
  // left of the incoming message (null when nothing is) and skips what it took.
  bool IsNetworkGame() const { return session != nullptr; }
  void ResetOutgoing() { outPosition = kTickHeaderBytes; }
  uint8_t* ReserveMessage(int32_t n);
  void CommitMessage(int32_t n) { outPosition += n; }
  void SetIncoming(const uint8_t* buffer, int32_t size);
  const uint8_t* ReadMessage(int32_t n, int32_t* granted) const;
  void SkipRead(int32_t n) { inPosition += n; }
  // Frees the outgoing buffer and forgets both messages.
  void ReleaseMessageBuffers();

  // 1-2: sounds.
  SoundTable soundTable;
  cRefPtr<SoundStream> speechSound;
  // 3-6: map, view, terrain textures, the terrain drawing's free buffers.
  cMapa mapa;
  cZoom zoom;
  cTerrainTextures terrainTextures;
  void* freeBuffers[80] = {};
  int32_t freeBufferCount = 0;
  // 7-10: definitions and unit slots, the unit lists, animations, the free-slot cursor.
  cObjekty objekty;
  cUnit* soldierListHead = nullptr;
  cUnit* buildingListHead = nullptr;
  cAnims anims;
  int32_t freeSlotCursor = 0;
  // 11-12: effects and shots.
  cEfects efects;
  cShots shots;
  // 13-14: the minimap and the wall textures.
  cLittleMap littleMap;
  cWalls walls;
  // 15-18: light sources and the network.
  std::list<cRefPtr<cRefCounted>> lightSources;
  ::net::NetSession* session = nullptr;
  uint8_t stopNetworkOnUnload = 1;
  // The outgoing tick message (owned; null until first used), and the incoming one being
  // replayed (the lock-step's). Positions count the 12-byte header.
  std::unique_ptr<uint8_t[]> outBuffer;
  int32_t outPosition = 0;
  int32_t outCapacity = 0;
  const uint8_t* inBuffer = nullptr;
  int32_t inPosition = 0;
  int32_t inSize = 0;
  // 19: the render target of the world view, over an off-screen surface of its own.
  RenderTarget renderTarget;
  // 20-25: draw state and look.
  // The view state beside cZoom: drawnCol and drawnRow, the first cell for which the terrain
  // layer holds pixels (-999 asks for a redraw of the blocks whose picture changed, less than
  // -999 for one of the whole window, whatever the layer holds)...
  int32_t cachedViewPosition[2] = {};
  int32_t animationPhase = 0;
  // ... firstCol and firstRow (firstRow a multiple of the row step), visibleCols and visibleRows,
  // the face (left, top, right, bottom) ...
  int32_t viewOrigin[2] = {};
  int32_t visibleCells[2] = {}; // columns and rows of the view
  int32_t viewRects[2][4] = {}; // the first is the view on the screen (left, top, right, bottom)
  // ... the screen place of the first cell's reference point and its rest position, and the
  // cell under the mouse (kept by the game view).
  float originX = 0;
  float originY = 0;
  int32_t baseX = 0;
  int32_t baseY = 0;
  int32_t mouseCellX = 0;
  int32_t mouseCellY = 0;
  // The markers of orders, the range circles and the aimed spell's mark; the display owns them.
  cTexture* orderTexture = nullptr;
  cTexture* rangeTexture = nullptr;
  cTexture* spellTexture = nullptr;
  uint8_t consolePlayerByte = 0;
  // The sense flag of the console player's race: sensed creatures show dimmed under the fog.
  uint8_t consoleRaceSense = 0;
  uint8_t mapHasWalls = 1;
  uint8_t unitTint[3] = {255, 0, 0};
  uint8_t animatedTileDrawn = 1;
  float fadeFactor = 1.0f;
  std::string pendingName;
  std::string runningLevelName;
  // 26-30: drawn units, terrain data, vertex buffers, the overlay cache.
  std::vector<DrawnUnit> drawnUnits;
  std::vector<DrawnUnit> drawnBuildings;
  ZeroPageArray<uint8_t, kTerrainDataBytes> terrainData; // zero until Init reads it
  cRefPtr<VertexBuffer> vertexBuffers[4];
  ZeroPageArray<OverlayCacheRecord, kOverlayCacheRecords> overlayCache;
  // viewChanged: cleared by every change of the view; the ground-layer pass rebuilds what it
  // caches about the visible cells while it is clear, and then sets it.
  uint8_t overlayCacheFlag = 0;
  // Set once a cache build found more passable things than the cache holds (logged once).
  uint8_t overlayCacheOverflowReported = 0;
  // Set when a building's marks on the map change, for the code that keeps facts about them.
  uint8_t buildingsChanged = 0;
  // 31-34: fog brightness, the game step, slot acknowledgements, the lock step.
  float fogLit = 1.0f;
  float fogDim = 0.7f;
  float fogShade = 0.3f;
  uint32_t gameStep = 0;
  // World updates since the world was constructed (not saved); hits and engagements are timed
  // by it.
  uint32_t worldTickCount = 0;
  uint8_t slotAcknowledged[kAckUnits][kAckComputers] = {};
  // The anchor cell of the thing under the cursor, found at the start of the world pass.
  int32_t cursorAnchor[2] = {};
  // Sprites drawn in the weak world sprite modes are an inconsistency of the display setup: the
  // first makes an emergency save, the later ones are only logged (not saved).
  uint8_t weakSpriteModeReported = 0;
  uint8_t gameRunning = 0;

  // What the last terrain redraw did: blocks drawn with visible terrain, those of them with
  // overlay layers, and every block drawn.
  struct TerrainLayerStats {
    int32_t litBlocks = 0;
    int32_t overlayBlocks = 0;
    int32_t blocks = 0;
  };
  TerrainLayerStats terrainStats;
  // The terrain batch over the world's two terrain vertex buffers, drawing into the layer.
  QuadBatches terrainBatch;
  // Set while the redraw collects the plain blocks (its batch then draws untextured).
  bool terrainCollecting = false;
  // What the layer's pixels were drawn from, for the next redraw.
  TerrainLayerKeep terrainKeep;
};

extern SGO gWorld;

// The valid flag of the draw list: set after a view was drawn, cleared by map edits.
extern uint8_t ViewUnchangedFlag;
// The draw list's clip rectangle {first column, first row, last column, last row}.
extern int32_t gVisibleCellRect[4];
