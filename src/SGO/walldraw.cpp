// The wall pieces: each wall cell draws one or two pieces of 4 to 18 vertices, textured with its
// wall texture and shaded by the cell's four light bytes, either through the projection or as
// pre-transformed screen vertices. The records of a frame sort by descending depth key.
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "directx/dxerror.h"

#include <iterator>

using namespace platform;

// Turns the wall bytes of a map cell into textured triangle strips and draws them. A record names
// a cell and its screen place; BuildWallPieces looks up the cell's shape code in constant tables,
// scales the matching vertex formulas by the tile size and shades them from the cell's light
// bytes. DrawRecord sets the render states, loads the texture, asks for the pieces and sends them
// to the device; its two public wrappers differ just in the vertex format. CompareWallRecords
// supplies the order for the global records, and since nothing here sorts them, sorting has to
// come before drawing.
WallRecord gWallRecords[kWallRecordCapacity];
int32_t gWallRecordCount = 0;

namespace {

constexpr const char* kWallSource = "Sgo\\sgo";
// These two numbers go to LogDxError with the result of a draw call, so that a logged failure
// shows whether the world path or the screen path made it.
constexpr int kWorldLine = 2576;
constexpr int kScreenLine = 4019;

// A coordinate of a vertex: (w * W + h * H) / den + constant.
struct Coef {
  // den divides and so must not be 0; a coordinate that is plainly zero is written {0, 0, 1, 0}.
  // The constant is in pixels and does not grow with the tile size, unlike the rest of the
  // formula. Numerators and denominators have to fit in a signed byte, so -71/20 can be stored but
  // -142/40 cannot.
  int8_t w, h, den, constant;
  // The sum is made in integers but divided as a float, so fractions of a pixel survive at small
  // zooms. With W = 64 and H = 32, {-2, 3, 4, 0} gives (-128 + 96) / 4 = -8; with H = 20, {0, -17,
  // 16, 0} gives -21.25.
  float At(int32_t W, int32_t H) const {
    return static_cast<float>(w * W + h * H) / static_cast<float>(den) + static_cast<float>(constant);
  }
};

// Which light a vertex takes: one of the four bytes, the mean of two (rounded down), or black.
enum Light : uint8_t { kL0, kL1, kL2, kL3, kBlack, kMean12, kMean13, kMean23 };

// One corner of a piece. x and y are offsets from the record's anchor, with negative y going up
// the screen: for W = 64 and H = 32, x {-1, 1, 2, 0} and y {0, -61, 16, 0} lie 16 pixels left of
// the anchor and 122 above it. u and v are in texels, on a scale of 64 across and 128 down, and
// become 0..1 coordinates in BuildWallPieces.
struct VertexDef {
  Coef x, y;
  Light light;
  uint8_t alpha;
  float u, v;
};

// The values index kLists, so both must keep the same order. The number in a name is the length of
// its index list, not the number of vertices.
enum WallList : uint8_t { kS4, kS12, kS14, kS27, kS30 };

// One strip of a wall shape. Several entries may share a code, and they are then emitted in table
// order. drawnWhen 0x5, for example, draws the piece if L0 or L2 is not 0, whatever L1 and L3
// hold. The mask is a separate setting and is not worked out from the lights the vertices use.
// Entries after vertexCount are zero filled and not read.
struct PieceDef {
  uint8_t code;
  WallList list;
  uint8_t drawnWhen; // bit n: light byte Ln; drawn when one of them is not 0
  uint8_t vertexCount;
  // The largest pieces use all 18 entries. DrawRecord's local vertex arrays have the same size, so
  // a bigger piece needs those raised too, along with the room in WallPiece.
  VertexDef vertices[18];
};

// Triangle strips, where n indices make n - 2 triangles. A repeated index makes triangles of no
// area, which lets one draw call jump between separate parts of a piece. In kIndicesS12 the run 4,
// 5, 5, 3, 3, 6 gives four such triangles, so its 12 indices show 6 triangles out of 10.
const uint16_t kIndicesS4[] = {0, 1, 2, 3};
const uint16_t kIndicesS12[] = {0, 1, 2, 3, 4, 5, 5, 3, 3, 6, 1, 0};
const uint16_t kIndicesS14[] = {0, 1, 2, 3, 4, 4, 0, 2, 2, 6, 6, 5, 7, 8};
const uint16_t kIndicesS27[] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 12, 13, 13, 0, 1, 1, 3, 13, 13, 12, 12, 10, 8};
const uint16_t kIndicesS30[] = {0, 1, 2, 3, 4, 4, 2, 0, 0, 5, 5, 6, 7, 8, 9,
                                9, 6, 5, 5, 10, 10, 11, 12, 13, 13, 14, 14, 15, 16, 17};

// A strip with its length. The highest index in a list sets the number of vertices a piece using
// it must define: 4 for S4, 7 for S12, 9 for S14, 14 for S27 and 18 for S30. A piece with fewer
// would make the device read vertices that were not filled in.
struct IndexList {
  const uint16_t* indices;
  int32_t count;
};
// Indexed by WallList. The lengths come from the arrays themselves, so an edited strip needs no
// count changed here.
const IndexList kLists[] = {{kIndicesS4, static_cast<int32_t>(std::size(kIndicesS4))},
                            {kIndicesS12, static_cast<int32_t>(std::size(kIndicesS12))},
                            {kIndicesS14, static_cast<int32_t>(std::size(kIndicesS14))},
                            {kIndicesS27, static_cast<int32_t>(std::size(kIndicesS27))},
                            {kIndicesS30, static_cast<int32_t>(std::size(kIndicesS30))}};

// clang-format off
const PieceDef kWallDrawPieces[] = {
  {1, kS30, 0x7, 18, {
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{0, 0, 1, 0}, {0, -4, 1, 0}, kBlack, 128, 0.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -1, 1, 0}, kBlack, 128, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -4, 1, 0}, kBlack, 128, 31.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 24.0f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -1, 1, 0}, kBlack, 128, 31.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 16.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -13, 4, 0}, kL1, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -4, 1, 0}, kL0, 128, 31.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kL0, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kL0, 128, 0.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -4, 1, 0}, kL0, 128, 0.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -13, 4, 0}, kL2, 128, 16.5f, 1.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 128, 16.5f, 33.0f},
  }},
  {2, kS14, 0x5, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 31.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 31.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 0, 31.5f, 33.0f},
    {{-2, 3, 4, 0}, {0, -7, 2, 0}, kL2, 128, 31.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kL0, 128, 16.5f, 33.0f},
  }},
  {2, kS12, 0xD, 7, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 0.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 8.5f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 0.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{-2, 3, 4, 0}, {0, -57, 16, 0}, kL2, 255, 0.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
  }},
  {3, kS14, 0x3, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 31.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 31.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 24.0f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 16.5f, 33.0f},
    {{2, -3, 4, 0}, {0, -57, 16, 0}, kL1, 128, 16.5f, 1.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 31.5f, 33.0f},
  }},
  {3, kS12, 0xA, 7, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -29, 16, 0}, kMean13, 255, 24.0f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 31.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{2, -3, 4, 0}, {0, -57, 16, 0}, kL1, 255, 31.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 31.5f, 127.0f},
  }},
  {4, kS27, 0xE, 14, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 16.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 16.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -71, 20, 0}, kL3, 255, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -71, 20, 0}, kL3, 255, 0.5f, 1.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -7, 4, 0}, kMean13, 255, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 31.5f, 127.0f},
  }},
  {5, kS12, 0xD, 7, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 0.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 8.5f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 0.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 0.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
  }},
  {6, kS12, 0xD, 7, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 16.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 16.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 16.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 31.5f, 127.0f},
  }},
  {7, kS12, 0xA, 7, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 0.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -29, 16, 0}, kMean13, 255, 8.5f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 16.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 0.5f, 1.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 16.5f, 127.0f},
  }},
  {8, kS12, 0xA, 7, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -29, 16, 0}, kMean13, 255, 24.0f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 31.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 31.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 31.5f, 127.0f},
  }},
  {9, kS14, 0x5, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kBlack, 128, 0.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 0, 16.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -13, 4, 0}, kL2, 128, 16.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 0.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kL0, 128, 0.5f, 33.0f},
  }},
  {10, kS14, 0x5, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 31.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 31.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 0, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -13, 4, 0}, kL2, 128, 31.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kL0, 128, 16.5f, 33.0f},
  }},
  {11, kS14, 0x3, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 0.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 0.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -13, 4, 0}, kL1, 128, 0.5f, 1.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 33.0f},
  }},
  {12, kS14, 0x3, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 31.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 31.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 24.0f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 16.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -13, 4, 0}, kL1, 128, 16.5f, 1.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 31.5f, 33.0f},
  }},
  {13, kS14, 0x5, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kBlack, 128, 0.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 0, 16.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -13, 4, 0}, kL2, 128, 16.5f, 1.0f},
    {{0, 1, 1, 0}, {0, -33, 8, 0}, kL0, 128, 0.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kL0, 128, 0.5f, 33.0f},
  }},
  {14, kS12, 0xD, 7, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 16.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 16.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 16.5f, 1.0f},
    {{0, 1, 1, 0}, {0, -3, 1, 1}, kL3, 255, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 31.5f, 127.0f},
  }},
  {15, kS12, 0xA, 7, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 0.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -29, 16, 0}, kMean13, 255, 8.5f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 16.5f, 33.0f},
    {{0, -1, 1, 0}, {0, -23, 8, 0}, kL3, 255, 0.5f, 1.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 16.5f, 127.0f},
  }},
  {16, kS14, 0x3, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 0.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 0.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -13, 4, 0}, kL1, 128, 0.5f, 1.0f},
    {{0, -1, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 33.0f},
  }},
  {17, kS4, 0x4, 4, {
    {{-1, 0, 2, 0}, {0, -19, 8, 0}, kL2, 0, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -17, 8, 0}, kL2, 0, 31.5f, 1.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 0.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 0.5f, 1.0f},
  }},
  {19, kS4, 0x2, 4, {
    {{1, 0, 2, 0}, {0, -19, 8, 0}, kL1, 0, 31.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -17, 8, 0}, kL1, 0, 31.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 0.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 0.5f, 1.0f},
  }},
  {21, kS30, 0x1, 18, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -41, 16, 0}, kBlack, 128, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -65, 16, 0}, kBlack, 128, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -17, 16, 0}, kBlack, 128, 0.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -65, 16, 0}, kBlack, 128, 31.5f, 33.0f},
    {{3, 0, 4, 0}, {0, -41, 16, 0}, kBlack, 128, 24.0f, 80.0f},
    {{1, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -17, 16, 0}, kBlack, 128, 31.5f, 127.0f},
    {{1, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 33.0f},
    {{2, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -65, 16, 0}, kL0, 128, 31.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -61, 16, 0}, kL0, 128, 31.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -61, 16, 0}, kL0, 128, 0.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -65, 16, 0}, kL0, 128, 0.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 33.0f},
  }},
  {23, kS27, 0x8, 14, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -3, 2, 0}, kL3, 255, 24.0f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -3, 1, 0}, kL3, 255, 31.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -13, 4, 0}, kL3, 255, 31.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -13, 4, 0}, kL3, 255, 0.5f, 1.0f},
    {{2, 1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -3, 1, 0}, kL3, 255, 0.5f, 33.0f},
    {{1, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 16.5f, 33.0f},
    {{3, 0, 4, 0}, {0, -3, 2, 0}, kL3, 255, 8.5f, 80.0f},
    {{1, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 16.5f, 127.0f},
    {{1, 0, 2, 0}, {0, 0, 1, 0}, kL3, 255, 0.5f, 127.0f},
    {{1, 0, 2, 0}, {0, 0, 1, 0}, kL3, 255, 31.5f, 127.0f},
  }},
  {25, kS14, 0x5, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kBlack, 128, 0.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 0, 16.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -3, 1, 0}, kL2, 128, 16.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 0.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -33, 8, 0}, kL0, 128, 0.5f, 33.0f},
  }},
  {26, kS12, 0xD, 7, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 16.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -7, 4, 0}, kMean23, 255, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 16.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 31.5f, 33.0f},
    {{-1, 0, 2, 0}, {0, -4, 1, 0}, kL2, 255, 16.5f, 1.0f},
    {{0, 1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 31.5f, 127.0f},
  }},
  {27, kS12, 0xA, 7, {
    {{0, 0, 1, 0}, {0, 0, 1, 0}, kL3, 255, 0.5f, 127.0f},
    {{1, 0, 4, 0}, {0, -29, 16, 0}, kMean13, 255, 8.5f, 80.0f},
    {{0, 0, 1, 0}, {0, -3, 1, 0}, kL3, 255, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 16.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -13, 4, 0}, kL3, 255, 0.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -4, 1, 0}, kL1, 255, 16.5f, 1.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 16.5f, 127.0f},
  }},
  {28, kS14, 0x3, 9, {
    {{0, 0, 1, 0}, {0, -17, 16, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -9, 4, 0}, kBlack, 128, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 0.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -3, 1, 0}, kL1, 128, 0.5f, 1.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 16.5f, 33.0f},
  }},
};
// The shapes used when the cell's variant bit is set. They exist for codes 1 to 4, one piece each,
// so codes 2 and 3 shrink from two pieces to a single strip of four vertices. Code 4 shades its
// middle with the mean of L1 and L2 where the plain table uses L3, and accordingly L3 alone does
// not make it appear.
const PieceDef kVariantWallPieces[] = {
  {1, kS30, 0x7, 18, {
    {{-1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{-1, 0, 4, 0}, {0, -2, 1, 0}, kBlack, 128, 8.5f, 80.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kBlack, 128, 0.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -1, 2, 0}, kBlack, 128, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kBlack, 128, 31.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -2, 1, 0}, kBlack, 128, 24.0f, 80.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kBlack, 128, 16.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -1, 2, 0}, kBlack, 128, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -1, 2, 0}, kBlack, 128, 31.5f, 127.0f},
    {{1, 0, 2, 0}, {0, -7, 2, 0}, kL1, 128, 16.5f, 33.0f},
    {{1, -1, 2, 0}, {0, -13, 4, 0}, kL1, 128, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kL0, 128, 31.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -13, 4, 0}, kL0, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -13, 4, 0}, kL0, 128, 0.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -7, 2, 0}, kL0, 128, 0.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -13, 4, 0}, kL2, 128, 16.5f, 1.0f},
    {{-1, 0, 2, 0}, {0, -7, 2, 0}, kL2, 128, 16.5f, 33.0f},
  }},
  {2, kS4, 0x9, 4, {
    {{0, 0, 1, 0}, {0, -47, 16, 0}, kL3, 128, 31.5f, 33.0f},
    {{0, 1, 2, 0}, {0, -51, 16, 0}, kL3, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 0.5f, 33.0f},
    {{0, 1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 0.5f, 1.0f},
  }},
  {3, kS4, 0x9, 4, {
    {{0, 0, 1, 0}, {0, -47, 16, 0}, kL3, 128, 31.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -51, 16, 0}, kL3, 128, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -65, 16, 0}, kL0, 128, 0.5f, 33.0f},
    {{0, -1, 2, 0}, {0, -61, 16, 0}, kL0, 128, 0.5f, 1.0f},
  }},
  {4, kS27, 0x6, 14, {
    {{-1, 0, 2, 0}, {0, -9, 16, 0}, kL2, 255, 16.5f, 127.0f},
    {{-1, 0, 4, 0}, {0, -33, 16, 0}, kMean12, 255, 24.0f, 80.0f},
    {{-1, 0, 2, 0}, {0, -57, 16, 0}, kL2, 255, 16.5f, 33.0f},
    {{0, 0, 1, 0}, {0, -57, 16, 0}, kMean12, 255, 31.5f, 33.0f},
    {{-1, 1, 2, 0}, {0, -61, 16, 0}, kL2, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -61, 16, 0}, kMean12, 255, 31.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -61, 16, 0}, kMean12, 255, 0.5f, 1.0f},
    {{1, -1, 2, 0}, {0, -61, 16, 0}, kL1, 255, 16.5f, 1.0f},
    {{0, 0, 1, 0}, {0, -57, 16, 0}, kMean12, 255, 0.5f, 33.0f},
    {{1, 0, 2, 0}, {0, -57, 16, 0}, kL1, 255, 16.5f, 33.0f},
    {{1, 0, 4, 0}, {0, -33, 16, 0}, kMean12, 255, 8.5f, 80.0f},
    {{1, 0, 2, 0}, {0, -9, 16, 0}, kL1, 255, 16.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -9, 16, 0}, kMean12, 255, 0.5f, 127.0f},
    {{0, 0, 1, 0}, {0, -9, 16, 0}, kMean12, 255, 31.5f, 127.0f},
  }},
};
// clang-format on

uint8_t LightLevel(const MapCell& cell, Light light) {
  const uint8_t* l = cell.wallLight;
  // kL0 to kL3 have the values 0 to 3 and serve directly as the index into the light bytes, so
  // they must stay first in the enum and in this order.
  switch (light) {
  case kL0:
  case kL1:
  case kL2:
  case kL3:
    return l[light];
  // The two bytes are added as int, so the sum cannot wrap: 255 and 254 make 509, and half of
  // that, rounded down, is 254.
  case kMean12:
    return static_cast<uint8_t>((l[1] + l[2]) / 2);
  case kMean13:
    return static_cast<uint8_t>((l[1] + l[3]) / 2);
  case kMean23:
    return static_cast<uint8_t>((l[2] + l[3]) / 2);
  case kBlack:
    break;
  }
  // Black is level 0 whatever the cell's lights are. Such vertices still appear when another light
  // named in the piece's mask is on.
  return 0;
}

// wallTexture counts from 1, with 0 meaning no wall. After subtracting 1, the low three bits are
// the texture slot and the next bit is this flag: 3 gives slot 2 without the variant, 11 gives
// slot 2 with it. A value of 0 must be turned away first, since 0 - 1 would select slot 7 with the
// flag set.
bool VariantBit(const MapCell& cell) { return ((cell.wallTexture - 1) & 8) != 0; }

// The slot of the cell's wall texture.
cTexture* WallTexture(const MapCell& cell) { return gWorld.walls.textures[(cell.wallTexture - 1) & 7]; }

// The tile the piece samples: the texture's first, or with bit 6 its second.
const cTextureTile* WallTile(const MapCell& cell, cTexture* texture) {
  const cTextureTile* tile = texture->firstTile.get();
  // The second tile is the right neighbour of the first, or the one below it when the texture is a
  // single column. A texture of just one tile yields null here, and DrawRecord then skips the
  // wall.
  if ((cell.wallShape & 0x40) != 0 && tile != nullptr)
    tile = tile->right ? tile->right.get() : tile->down.get();
  return tile;
}

// The field order is the one Direct3D expects for XYZ, DIFFUSE and TEX1: position, colour, then
// one pair of texture coordinates. The device takes the 24 byte stride from those flags, so a
// field added or moved here would garble the vertices.
struct WorldWallVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
// The same rule for the XYZRHW format: rhw follows z, which makes the stride 28 bytes. Direct3D
// takes such positions as final pixels and applies no transform to them.
struct ScreenWallVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// Draws the one or two pieces of a record, as finished screen vertices or as points for the
// projection. The cell is read through the record's pointer at this moment, so it must still
// exist, and its current shape, texture and lights count, not those it had when the record was
// made.
void DrawRecord(const WallRecord& record, bool screen) {
  const MapCell& cell = *record.cell;
  // BuildWallPieces makes the same test. Doing it here first keeps an empty cell from changing
  // render states or loading a texture, and keeps wallTexture 0 out of WallTexture.
  if ((cell.wallShape & 31) == 0 || cell.wallTexture == 0)
    return;
  RenderTarget& t = gDisplay.BackBuffer;
  if (!t.device)
    return;
  // The strips do not share one winding. Codes 17 and 19, for example, are mirror images with the
  // same vertex order, so culling either side would make one of them vanish.
  t.SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  // With blending off, a wall replaces what is behind it, and the alpha of 0, 128 or 255 in the
  // tables does not make it translucent.
  t.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  // Texture times vertex colour is what applies the cell's light: grey 255 leaves the texture as
  // it is, 128 about halves it and 0 gives black. The alpha is multiplied in the same way below.
  t.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  t.SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  t.SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  t.SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTFILTER_LINEAR);
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, D3DTFILTER_LINEAR);
  cTexture* texture = WallTexture(cell);
  if (texture == nullptr)
    return;
  // Loading comes before the tile list and the surface are looked at. If there is still no tile or
  // no surface afterwards, the record is left out without an error.
  LoadTexture(texture);
  const cTextureTile* tile = WallTile(cell, texture);
  if (tile == nullptr || !tile->surface)
    return;
  t.SetTextureCached(0, tile->surface);
  // The render states, the stage states and the texture must all be set by this point, because the
  // draws below go straight to the device.
  t.FlushState(false);

  // Two is the most BuildWallPieces returns for one cell. Skipped pieces take no place, so the
  // first count entries are the filled ones.
  WallPiece pieces[2];
  // The anchor is set one pixel below the record's screen position, for both vertex formats alike.
  const int32_t count = BuildWallPieces(cell, record.screenX, record.screenY + 1.0f, gWorld.zoom.tileWidth,
                                        gWorld.zoom.tileHeight, pieces);
  const auto width = static_cast<float>(t.width), height = static_cast<float>(t.height);
  for (int32_t p = 0; p < count; ++p) {
    const WallPiece& piece = pieces[p];
    HRESULT hr;
    if (screen) {
      ScreenWallVertex v[18];
      for (int32_t i = 0; i < piece.vertexCount; ++i) {
        const WallVertex& w = piece.vertices[i];
        // All vertices share one depth and one rhw, so the piece lies flat to the screen and its
        // texture is stretched without perspective.
        v[i] = {w.x, w.y, t.spriteZ, t.spriteRhw, w.color, w.u, w.v};
      }
      hr = t.device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v,
                                          static_cast<uint32_t>(piece.vertexCount), piece.indices,
                                          static_cast<uint32_t>(piece.indexCount), 0);
    } else {
      // The pixel position is turned back into a point on a plane at depth d. On a target 800
      // wide, x = 600 gives (0.75 - 0.5) * d = 0.25 * d; dividing by the depth in the projection
      // returns 0.25, so the place on screen does not depend on d. The centre of the target maps
      // to 0, 0.
      const float d = t.spriteDistance;
      WorldWallVertex v[18];
      for (int32_t i = 0; i < piece.vertexCount; ++i) {
        const WallVertex& w = piece.vertices[i];
        v[i] = {(w.x / width - 0.5f) * d, (w.y / height - 0.5f) * d, d, w.color, w.u, w.v};
      }
      hr = t.device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, v,
                                          static_cast<uint32_t>(piece.vertexCount), piece.indices,
                                          static_cast<uint32_t>(piece.indexCount), 0);
    }
    // A failed draw is not treated as fatal: the result is passed on for logging and the loop goes
    // on with the next piece.
    LogDxError(hr, kWallSource, screen ? kScreenLine : kWorldLine);
  }
}

} // namespace

// Fills out with the pieces of a cell in drawing order and returns how many there are, 0 to 2.
// Entries from the returned count on are left untouched. W and H are the tile size at the current
// zoom, so the shape scales with it while the anchor is already in pixels.
int32_t BuildWallPieces(const MapCell& cell, float anchorX, float anchorY, int32_t W, int32_t H,
                        WallPiece out[2]) {
  // wallShape holds three things: bits 0 to 4 are the shape code, bit 5 picks the half of the
  // tile, and bit 6 picks the tile and is handled in WallTile. For example, 0x45 is code 5 on the
  // second tile, left half. Codes found in neither table, such as 18 or 29, simply give no pieces.
  const int32_t code = cell.wallShape & 31;
  if (code == 0 || cell.wallTexture == 0)
    return 0;
  // The variant table ends at code 4. Without this limit a higher code with the variant bit set
  // would match nothing and its wall would disappear; as it is, the bit is ignored there and the
  // plain shape is used.
  const bool variant = VariantBit(cell) && code <= 4;
  const float uShift = (cell.wallShape & 0x20) != 0 ? 32.0f : 0.0f;
  int32_t n = 0;
  // Adds one table entry to out if its lights allow it, and otherwise leaves n alone. When the
  // first piece of code 2 is dark and the second is lit, the second therefore lands in out[0]. The
  // lambda does not check for room itself; its callers must.
  auto emit = [&](const PieceDef& def) {
    bool lit = false;
    for (int32_t l = 0; l < 4; ++l)
      if ((def.drawnWhen & (1 << l)) != 0 && cell.wallLight[l] != 0)
        lit = true;
    if (!lit)
      return;
    WallPiece& piece = out[n++];
    piece.vertexCount = def.vertexCount;
    // The piece points at the constant index arrays and does not own them. They last for the whole
    // run, so a piece may be kept and must not free them.
    piece.indices = kLists[def.list].indices;
    piece.indexCount = kLists[def.list].count;
    for (int32_t i = 0; i < def.vertexCount; ++i) {
      const VertexDef& v = def.vertices[i];
      const uint32_t grey = LightLevel(cell, v.light);
      WallVertex& w = piece.vertices[i];
      w.x = anchorX + v.x.At(W, H);
      w.y = anchorY + v.y.At(W, H);
      // The colour is packed as ARGB with equal red, green and blue, so light changes brightness
      // and not hue. Alpha 255 with level 128 gives 0xFF808080.
      w.color = static_cast<uint32_t>(v.alpha) << 24 | grey << 16 | grey << 8 | grey;
      // The tables keep u between 0.5 and 31.5, so a shift of 32 moves the piece to the right half
      // of the tile: 16.5 becomes 48.5 / 64, about 0.758, instead of about 0.258. The half texel
      // left at either edge keeps linear filtering from mixing in the other half.
      w.u = (v.u + uShift) / 64.0f;
      w.v = v.v / 128.0f;
    }
  };
  if (variant) {
    // There is no count check here because this table has one entry per code. Adding more than two
    // for the same code would write past the end of out.
    for (const PieceDef& def : kVariantWallPieces)
      if (def.code == code)
        emit(def);
    return n;
  }
  // Codes 2 and 3 have two entries and the others at most one. The test on n comes before emit, so
  // a third lit entry added to the table would be dropped and not written beyond out.
  for (const PieceDef& def : kWallDrawPieces)
    if (def.code == code && n < 2)
      emit(def);
  return n;
}

// A comparison for sorting that puts the larger key first: keys 5 and 9 give 1, which moves the
// record with 9 ahead. Comparing instead of subtracting avoids overflow and lost fractions. Equal
// keys give 0, so their order is up to the sort.
int CompareWallRecords(const WallRecord* a, const WallRecord* b) {
  if (b->key > a->key)
    return 1;
  if (b->key < a->key)
    return -1;
  return 0;
}

// Draws through the projection, with the vertices placed at the target's sprite distance.
void DrawWallRecord(const WallRecord& record) { DrawRecord(record, false); }

// Draws with pixel coordinates that bypass the transforms, using the target's sprite depth and
// rhw. Shape, shading and texture are the same as in DrawWallRecord.
void DrawWallRecordScreen(const WallRecord& record) { DrawRecord(record, true); }
