// Flights and their controllers: the per-step update of a flight with the explosive hit, its
// saved form, the cell crossing, the hold, normal, fall-down, orbiting and random-air track
// controllers, and the saved forms of all controllers. All float-to-integer conversions
// truncate toward zero.
#include "SGO/efectsctrl.h"

#include "SGO/cellposition.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/flighttrace.h"
#include "SGO/mapfile.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/serialarchive.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// A coordinate in cells that is a number within a whole map of the largest map's edges.
bool IsPlausibleFlightCoordinate(float value, int32_t mapSize) {
  // With a map size of 100 the accepted range is -100 to 200. The finite test turns away
  // infinities and values that are no number.
  return std::isfinite(value) && value >= -static_cast<float>(mapSize) &&
         value <= 2.0f * static_cast<float>(mapSize);
}

// Every controller class writes one version byte 1 for its own part and one for each base part;
// another value read is refused.
void SerializeControllerVersion(SerialArchive& archive) {
  // The same call serves both directions: saving writes the 1 and passes the test, loading
  // overwrites it with the byte read. A derived controller calls this and then its base, so its
  // record opens with two such bytes.
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
}

// The unit occupying a cell of the world's map for shots: the unit of the signed 14-bit number
// (its magnitude the slot) unless the cell's top flag is set; null for none.
cUnit* ShotOccupantAt(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return nullptr;
  // The cell is read after the bounds test, because Cell is given the coordinates as they are.
  const CellContents& contents = map.Cell(x, y).contents;
  // The sign plays no part here: occupants 37 and -37 both lead to slot 37. Slot 0 stands for an
  // empty cell, and the upper bound below keeps a bad number from indexing past the units.
  const int32_t number = std::abs(static_cast<int32_t>(contents.occupant));
  if (number == 0 || contents.occupantMarked != 0 || number >= cObjekty::kUnitSlots)
    return nullptr;
  return &gWorld.objekty.units[number];
}

// The view position of a flight: the integer origin of its cell's diamond plus the x offset of
// its sub-cell point, and its height in view pixels.
struct ViewPoint {
  float x;
  float height;
};
// The flight's point in pixels of a tile of w x h.
ViewPoint FlightViewPoint(const cPrimyLet& flight, int32_t w, int32_t h) {
  // The fraction of x and y is cut off, so the 10.5 that a falling shot stores still means cell
  // 10. The place inside the cell comes from subX and subY.
  const auto column = static_cast<int32_t>(flight.x), row = static_cast<int32_t>(flight.y);
  float px = 0, py = 0;
  CellToViewPosition(w, h, static_cast<int8_t>(flight.subX), static_cast<int8_t>(flight.subY), px, py);
  ViewPoint point;
  // Odd rows are shifted right by h. In a tile of 40 x 20, column 2 of row 3 starts at 20 + 80 =
  // 100, and px is added to that. The py result is dropped, as the callers compare x and height
  // alone.
  point.x = static_cast<float>(WrapAdd(WrapMul(row & 1, h), WrapMul(column, w))) + px;
  // Sixteen height units make one tile height: 24 units in a tile 20 pixels high give 30 pixels.
  // The result is cut to whole pixels, so a very small climb may not show.
  point.height = static_cast<float>(static_cast<int32_t>(static_cast<double>(h) * flight.height / 16.0));
  return point;
}

// A counted object made by a prototype of the registry for an object-pointer record, which
// must name a class of the family T; -2 for any other name.
template <typename T> T* CreateFromRecord(SerialArchive& archive, std::string& name) {
  archive.SerializeString(name);
  // An empty name is how a null pointer is stored, so null here is a valid answer and not an
  // error.
  if (name.empty())
    return nullptr;
  // The cast checks the family, so a record naming an action controller where a track controller
  // belongs is refused instead of being misused.
  auto* prototype = dynamic_cast<T*>(archive.FindPrototype(name));
  if (prototype == nullptr)
    throw -2;
  auto* made = dynamic_cast<T*>(prototype->CreateInstance());
  if (made == nullptr)
    throw -2;
  // The caller takes over the new object's first reference and must adopt it.
  return made;
}

// The eight movement vectors of a wanderer, for a step count s.
// The diagonal share is taken of the float 0.7 (0.69999999) without rounding the product back to
// a float, so that 10 steps give 6, not 7.
void RandomAirVector(int32_t direction, int32_t s, int32_t& vx, int32_t& vy) {
  const auto diagonal = static_cast<int32_t>(static_cast<double>(s) * static_cast<double>(0.7f));
  // Truncation goes toward zero, so 10 steps give -6 here and 6 above, and opposite diagonals are
  // equally long. With a single step both are 0, and a diagonal direction does not move at all.
  const auto negativeDiagonal = static_cast<int32_t>(static_cast<double>(-s) * static_cast<double>(0.7f));
  // The caller passes 0 to 7, so the default branch stands for direction 7.
  switch (direction) {
  case 0:
    vx = 0, vy = s;
    break;
  case 1:
    vx = negativeDiagonal, vy = diagonal;
    break;
  case 2:
    vx = -s, vy = 0;
    break;
  case 3:
    vx = negativeDiagonal, vy = negativeDiagonal;
    break;
  case 4:
    vx = 0, vy = -s;
    break;
  case 5:
    vx = diagonal, vy = negativeDiagonal;
    break;
  case 6:
    vx = s, vy = 0;
    break;
  default:
    vx = diagonal, vy = diagonal;
    break;
  }
}

int32_t SquaredDelta(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  // The result stays squared, to be compared with a squared radius: a delta of 3 and 4 gives 25,
  // which is inside a radius of 5.
  return WrapAdd(WrapMul(a, a), WrapMul(b, b));
}

} // namespace

// ---- the bases --------------------------------------------------------------------------------

cTrackControler::cTrackControler(cPrimyLet* flight) : object(flight) {
  // A null flight leaves nothing to reset. For a real one, constructing a controller through here
  // wipes the position and movement, so derived constructors fill in their values afterwards.
  // Controllers that must go on from the flight's present place use the default constructor
  // instead.
  if (flight == nullptr)
    return;
  flight->x = flight->y = flight->targetX = flight->targetY = 0;
  flight->holdData = flight->subX = flight->subY = 0;
  flight->heading = flight->height = 0;
  flight->impact = 0;
  flight->direction = 0;
  flight->groundHit = 0;
  flight->offsetX = flight->offsetY = flight->offsetStepX = flight->offsetStepY = 0;
  flight->climb = flight->stopHeight = flight->climbStep = 0;
  flight->heightBias = flight->heightBiasStep = 0;
  flight->flightTime = 0;
  flight->hitUnit.Reset();
  flight->scaleX = flight->scaleY = 1.0f;
}

int32_t cTrackControler::NextRandom() {
  // The arithmetic is unsigned so that it wraps at 32 bits without undefined behaviour. Bits 16 to
  // 30 of the new seed form the answer, 0 to 32767.
  const uint32_t next = static_cast<uint32_t>(randomSeed) * 214013u + 2531011u;
  randomSeed = static_cast<int32_t>(next);
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

void cTrackControler::Serialize(SerialArchive& archive) { SerializeControllerVersion(archive); }

void cActionControler::Serialize(SerialArchive& archive) { SerializeControllerVersion(archive); }

cSerializable* cActionControler::CreateInstance() { return new cActionControler; }

void cActionControler::DestroyInstance(cSerializable* p) { delete p; }

// ---- the flight record ------------------------------------------------------------------------

void cPrimyLet::Attach(cTrackControler* fresh) { controller = AdoptRef(fresh); }

void cPrimyLet::SetNormalTrack(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t speed,
                               int32_t offsetX0, int32_t offsetY0, int32_t offsetX1, int32_t offsetY1) {
  // The true has no meaning as a value; it selects the constructor that keeps the flight's present
  // sub-cell point, so the new track continues from where the flight is instead of from the cell's
  // centre. That constructor writes into this flight before the old controller is released.
  Attach(
      new cNormalTrackControler(this, true, x0, y0, x1, y1, speed, offsetX0, offsetY0, offsetX1, offsetY1));
}

void cPrimyLet::SetOrbitTrack(int32_t radius, cUnit* unit) {
  // The false asks for the height offset, which lifts the orbit according to the unit's sprite.
  Attach(new cOrbitingTrackControler(this, radius, unit, false));
}

void cPrimyLet::Update(int32_t steps) {
  // The old position is copied before the controller runs; afterwards it could no longer be
  // recovered.
  prevX = x;
  prevY = y;
  prevSubY = subY;
  prevSubX = subX;
  prevHeight = height;
  // Two measurements are taken. The one at the current zoom serves the drawn stretch below, the
  // one in the base tile serves the saved heading.
  const ViewPoint before = FlightViewPoint(*this, gWorld.zoom.tileWidth, gWorld.zoom.tileHeight);
  const ViewPoint baseBefore = FlightViewPoint(*this, cZoom::kBaseTileWidth, cZoom::kBaseTileHeight);

  // Cleared before the controller runs, so a controller that wants it to last, as the orbiting one
  // does, sets it again in each step.
  impact = 0;
  // The controller may be replaced or dropped by its own step; it lives until the step ends.
  if (cRefPtr<cTrackControler> running = controller)
    running->Update(steps);

  const ViewPoint after = FlightViewPoint(*this, gWorld.zoom.tileWidth, gWorld.zoom.tileHeight);
  const float dx = after.x - before.x;
  // The definition is non-null only when the shot is, so the later blocks that test the definition
  // may use the shot freely.
  const sEffectDefinition* definition = shot != nullptr ? shot->definition : nullptr;
  if (definition != nullptr && definition->turnsToHeading != 0) {
    // The heading is saved with the shot: it is taken in the base tile, alike at every zoom.
    const ViewPoint baseAfter = FlightViewPoint(*this, cZoom::kBaseTileWidth, cZoom::kBaseTileHeight);
    const float dx = baseAfter.x - baseBefore.x;
    const float dh = baseAfter.height - baseBefore.height;
    // Without sideways movement the angle is set by hand. A drop gives 90, as the formula would; a
    // rise gives 270 where the formula gives -90; and no movement at all gives 90 instead of 0.
    // Otherwise the formula applies: dx 10 and dh 10 give -45.
    if (dx == 0.0f)
      heading = dh <= 0.0f ? 90.0f : 270.0f;
    else
      heading = static_cast<float>(std::atan2(static_cast<double>(dh), static_cast<double>(dx)) * -180.0 /
                                   3.1415926535);
  }
  // Animation 24 is stretched to the length of the step: 20 pixels sideways give a scale of 4,
  // none gives 0. This uses the current zoom, because it concerns the drawing.
  if (definition != nullptr && definition->animation != nullptr && definition->animation->id == 24) {
    scaleY = 1.0f;
    scaleX = std::fabs(dx) / 5.0f;
  }

  // The cell is searched for a unit only once the track has ended and no unit is recorded. A
  // controller that has set hitUnit itself therefore gets no second hit here.
  if (stepper.active != 0 || hitUnit.IsValid())
    return;
  const auto cellX = static_cast<int32_t>(x), cellY = static_cast<int32_t>(y);
  cUnit* below = ShotOccupantAt(cellX, cellY);
  if (below == nullptr)
    return;
  if (definition != nullptr && definition->Exploziv != 0) {
    gSyncLog.RecordMark(kEfectsSyncSource, 1973);
    // The damage description is a local, passed by address for the length of the call. The
    // attacker comes from the source handle and the amount from the shot, not from the definition.
    cDamageInfo damage;
    damage.rule = DamageRule::ShotHit;
    const int32_t id = definition->Id;
    damage.damageKind = id == 20 || id == 36 || id == 50 ? 3 : 2;
    damage.attacker = shot->source.Get();
    damage.shot = shot;
    damage.amount = shot->damage;
    below->TakeDamage(&damage);
  }
  // The unit below is recorded, so that it is damaged once while it lives.
  if (!hitUnit.IsValid())
    hitUnit = below;
}

void cPrimyLet::Clear() {
  // The position, the heights and the stepper keep their last values; a later controller's
  // constructor decides which of them to reset.
  controller = nullptr;
  shot = nullptr;
  hitUnit.Reset();
  groundHit = 0;
}

void cPrimyLet::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  // The order of the calls from here on is the file format, for saving and loading alike. A field
  // moved, added or left out makes existing saves unreadable.
  archive.SerializePair(x, y);
  // The position becomes a cell by conversion to an integer all over the world's code: a saved
  // one that is no number, or lies more than a whole map away from the largest map, is damage.
  if (archive.IsLoading() && !(IsPlausibleFlightCoordinate(x, mapfile::kMaxWidth) &&
                               IsPlausibleFlightCoordinate(y, mapfile::kMaxHeight)))
    throw -2;
  archive.SerializeDwords(targetX, targetY, holdData, subX, subY, fineSubX, fineSubY);

  // The line stepper without its start point.
  SerializeControllerVersion(archive);
  // The stepper has a version byte of its own, written just before this flag.
  SerializeFlag(archive, stepper.active);
  archive.SerializeDwords(stepper.currentX, stepper.currentY, stepper.endX, stepper.endY, stepper.error,
                          stepper.straightIncrement, stepper.diagonalIncrement, stepper.distanceX,
                          stepper.distanceY);

  archive.SerializeDwords(heading, scaleX, scaleY, prevX, prevY, prevSubY, prevSubX, prevHeight, offsetX, offsetY,
                          offsetStepX, offsetStepY, height, climb, arcStartHeight, stopHeight, climbStep, trackKind,
                          heightBias, heightBiasStep);

  // The hit unit as its slot + 1 without a serial; the shot as its record's index + 1.
  int32_t unitIndex = 0;
  // A handle that gives no unit any more is written as 0, the same as no hit.
  if (cUnit* unit = hitUnit.Get())
    unitIndex = static_cast<int32_t>(unit->slotIndex) + 1;
  archive.SerializeDword(unitIndex);
  if (archive.IsLoading()) {
    hitUnit.Reset();
    if (unitIndex != 0) {
      // Only the slots that hold units can be named; anything else is a damaged file.
      if (unitIndex < 2 || unitIndex > cObjekty::kFirstProbeSlot)
        throw -1;
      hitUnit = &gWorld.objekty.units[unitIndex - 1];
    }
  }
  SerializeFlag(archive, groundHit);
  SerializeFlag(archive, impact);
  archive.SerializeDword(direction);
  archive.SerializeObject(trajectory);
  archive.SerializeDword(flightTime);

  int32_t shotIndex = 0;
  const cShot* table = gWorld.shots.shots;
  // The range test comes before the subtraction, which has a meaning only inside the table. A shot
  // that lies elsewhere is written as 0.
  if (shot != nullptr && shot >= table && shot < table + cShots::kCapacity)
    shotIndex = static_cast<int32_t>(shot - table) + 1;
  archive.SerializeDword(shotIndex);
  if (archive.IsLoading()) {
    shot = nullptr;
    if (shotIndex != 0) {
      // A 1 would name record 0, the head of the active list and never a shot. The highest value,
      // 2048, leads to record 2047.
      if (shotIndex < 2 || shotIndex > cShots::kCapacity)
        throw -1;
      shot = &gWorld.shots.shots[shotIndex - 1];
    }
  }

  // Saving goes through the archive's pointer record. Loading reads the same record by hand, name
  // first and then the object, so that CreateFromRecord can check the family.
  if (!archive.IsLoading()) {
    cSerializable* saved = controller.Get();
    archive.SerializeObjectPtr(saved);
    return;
  }
  // The old controller goes first, so a record with an empty name leaves the flight with none.
  controller = nullptr;
  std::string name;
  cTrackControler* loaded = CreateFromRecord<cTrackControler>(archive, name);
  if (loaded == nullptr)
    return;
  // The reference is held before the object reads its fields, so a throw from Serialize releases
  // it.
  cRefPtr<cTrackControler> held = AdoptRef(loaded);
  held->Serialize(archive);
  // The link to the flight is not part of the saved form and is restored here. Without it the
  // controller's next Update would have no flight to move.
  held->object = this;
  controller = held;
}

void SetShotOrigin(cPrimyLet* flight, float x, float y, float height) {
  // A flight without a shot has nowhere to keep an origin, and the call does nothing.
  if (flight == nullptr || flight->shot == nullptr)
    return;
  flight->shot->originX = x;
  flight->shot->originY = y;
  flight->shot->originHeight = height;
}

// ---- the grid operations ----------------------------------------------------------------------

bool FootprintMaskCovers(const uint8_t* mask, int32_t cellX, int32_t cellY, int32_t centreX,
                         int32_t centreY) {
  const int32_t dx = WrapSub(cellX, centreX), dy = WrapSub(cellY, centreY);
  // The mask is 32 x 32 with its centre at row 16, column 16. Offsets of -15 to 15 reach indexes 1
  // to 31, so row 0 and column 0 are not read. An offset of dx -2, dy 3 reads 19 * 32 + 14 = 622.
  if (dx < -15 || dx > 15 || dy < -15 || dy > 15)
    return false;
  return mask[(16 + dy) * 32 + (16 + dx)] != 0;
}

void cMapa::StepDirectionF(int32_t x, int32_t y, int dir, int n, float& outX, float& outY) const {
  dir &= 7;
  // A negative count walks the opposite way: direction 1 with n -2 becomes direction 5 with two
  // steps.
  if (n < 0) {
    dir = (dir - 4) & 7;
    n = -n;
  }
  for (int i = 0; i < n; ++i) {
    // The offsets depend on whether the row is odd or even, so the table is looked up again for
    // each step with the row just reached.
    const int8_t* step = GridDirTable[RowParity(y)][dir];
    x += step[0];
    y += step[1];
  }
  // The end point alone is clamped, so the walk may leave the map and come back. The inner max
  // keeps the upper bound from falling below 0 on an empty map, as std::clamp requires.
  outX = static_cast<float>(std::clamp(x, 0, std::max(W - 1, 0)));
  outY = static_cast<float>(std::clamp(y, 0, std::max(H - 1, 0)));
}

void CrossCellBoundaries(cPrimyLet& flight, int32_t& sx, int32_t& sy, cLineStepper* stepper,
                         const uint16_t (*checkLines)[4]) {
  // Each move starts from the cell the flight has at that moment, so a crossing on y is taken from
  // the cell that a crossing on x has already reached.
  const auto move = [&flight](int dir) {
    MapCoord at;
    gWorld.mapa.StepDirection(at, static_cast<int32_t>(flight.x), static_cast<int32_t>(flight.y), dir, 1);
    flight.x = static_cast<float>(at.x);
    flight.y = static_cast<float>(at.y);
  };
  const auto test = [checkLines](int k, bool crossed) {
    // Each of the four tests is recorded whether or not it crossed, under its own number from
    // checkLines; without that table nothing is recorded.
    if (checkLines != nullptr)
      gSyncLog.RecordBool(kEfectsCtrlSyncSource, (*checkLines)[k], crossed ? 1 : 0);
    return crossed;
  };
  // A cell reaches from -64 to 64 on each axis, both ends included. At sx -70 the flight moves one
  // cell and sx becomes 58, the same point seen from the new cell. One call moves at most one cell
  // on each axis.
  if (test(0, sx < -64)) {
    move(kDirSE);
    // Current point and end shift together, so the rest of the line stays as long as it was, now
    // measured from the new cell. Shifting one alone would bend the flight.
    if (stepper != nullptr)
      stepper->currentX += 128.0f, stepper->endX += 128.0f;
    sx += 128;
  }
  if (test(1, sx > 64)) {
    move(kDirNW);
    if (stepper != nullptr)
      stepper->currentX -= 128.0f, stepper->endX -= 128.0f;
    sx -= 128;
  }
  if (test(2, sy < -64)) {
    move(kDirSW);
    if (stepper != nullptr)
      stepper->currentY += 128.0f, stepper->endY += 128.0f;
    sy += 128;
  }
  if (test(3, sy > 64)) {
    move(kDirNE);
    if (stepper != nullptr)
      stepper->currentY -= 128.0f, stepper->endY -= 128.0f;
    sy -= 128;
  }
}

// ---- hold ---------------------------------------------------------------------------------------

cHoldPositionTrackControler::cHoldPositionTrackControler(cPrimyLet* flight, float x, float y, int32_t subX,
                                                         int32_t subY, int32_t holdData, float height)
    : cTrackControler(flight) {
  SetShotOrigin(flight, x, y, height);
  // The base constructor has just zeroed these fields, so they can be set only now. The stepper is
  // left as it was.
  flight->x = x;
  flight->y = y;
  flight->subX = subX;
  flight->subY = subY;
  flight->holdData = holdData;
  flight->height = height;
}

// As nothing moves, cPrimyLet::Update gives a held flight the heading 90 if its definition turns
// to its heading.
bool cHoldPositionTrackControler::Update(int32_t) { return true; }

void cHoldPositionTrackControler::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
}

// ---- normal ---------------------------------------------------------------------------------------

cNormalTrackControler::cNormalTrackControler(cPrimyLet* flight, int32_t x0, int32_t y0, int32_t x1,
                                             int32_t y1, int32_t speed, int32_t offsetX0, int32_t offsetY0,
                                             int32_t offsetX1, int32_t offsetY1)
    : cTrackControler(flight) {
  // The track starts at the cell's centre, 64 in stepper units, with a hop, and faces SE when no
  // direction can be derived.
  SetUpFlight(x0, y0, x1, y1, speed, 64, 64, offsetX0, offsetY0, offsetX1, offsetY1, true, kDirSE);
  flight->subX = flight->subY = 0;
}

cNormalTrackControler::cNormalTrackControler(cPrimyLet* flight, bool, int32_t x0, int32_t y0, int32_t x1,
                                             int32_t y1, int32_t speed, int32_t offsetX0, int32_t offsetY0,
                                             int32_t offsetX1, int32_t offsetY1) {
  // The base constructor that clears the flight is not used, because subX and subY are read on the
  // next line: a subX of -20 starts the line at 44. There is no hop, and an underivable direction
  // becomes -1.
  object = flight;
  SetUpFlight(x0, y0, x1, y1, speed, flight->subX + 64, flight->subY + 64, offsetX0, offsetY0, offsetX1,
              offsetY1, false, -1);
}

void cNormalTrackControler::SetUpFlight(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t speed,
                                        int32_t startX, int32_t startY, int32_t offsetX0, int32_t offsetY0,
                                        int32_t offsetX1, int32_t offsetY1, bool hop,
                                        int32_t otherDirection) {
  cPrimyLet& f = *object;
  // A speed below 1 would never finish counting the flight's steps.
  speed = std::max(speed, 1);
  SetShotOrigin(&f, static_cast<float>(x0), static_cast<float>(y0), 0.0f);
  f.trackKind = 0;
  f.hitUnit.Reset();
  f.groundHit = 0;

  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  float unit[2];
  cMapa::DirectionVector(unit, MapCoord{x0, y0}, MapCoord{x1, y1});
  int32_t flags = 0;
  // Each component sets a bit when it passes 0.4 either way: 1 and 2 for the first, 4 and 8 for
  // the second. A vector of (-0.7, 0.7) gives 1 + 8 = 9, which the switch below turns into E. With
  // no bit set, otherDirection is taken.
  if (unit[0] < -0.4)
    flags |= 1;
  if (unit[0] > 0.4)
    flags |= 2;
  if (unit[1] < -0.4)
    flags |= 4;
  if (unit[1] > 0.4)
    flags |= 8;
  f.height = cMapa::FlightAltitudeAt(x0, y0);

  // A cell is 128 units wide and the line ends in the centre of the target cell: two cells away is
  // 2 * 128 + 64 = 320.
  const int32_t endX = WrapAdd(WrapMul(a, 128), 64), endY = WrapAdd(WrapMul(b, 128), 64);
  f.stepper.Init(startX, startY, endX, endY);
  // A second stepper runs the same line in advance to find how many updates the flight will take.
  // The flight's own stepper must stay at its start.
  cLineStepper counter;
  counter.Init(startX, startY, endX, endY);
  // Starting from -1 makes n one less than the number of passes: a line that ends in the 13th pass
  // gives 12. A pass takes as many steps as the speed, so the count fits when Update is called
  // with that same number.
  float n = -1.0f;
  do {
    for (int32_t i = 0; i < speed; ++i)
      counter.Step(1);
    n += 1.0f;
  } while (counter.active != 0);

  if (hop) {
    f.climb = static_cast<float>(speed);
    // The climb falls evenly from +speed to -speed. With speed 20 and n 10 it changes by -4 each
    // time, and the 11 updates add up to 0, so the shot lands at its starting height. A flight of
    // one pass has n 0 and skips the division.
    f.climbStep = n != 0.0f ? static_cast<float>(speed) * -2.0f / n : 0.0f;
  } else {
    f.climb = f.climbStep = 0.0f;
  }
  f.x = static_cast<float>(x0);
  f.y = static_cast<float>(y0);
  f.targetX = static_cast<float>(x1);
  f.targetY = static_cast<float>(y1);
  f.offsetX = static_cast<float>(offsetX0);
  f.offsetY = static_cast<float>(offsetY0);
  // After n updates the drawing offset has reached its end value: from 0 to 30 with n 10 it grows
  // by 3 each time.
  f.offsetStepX = n != 0.0f ? static_cast<float>(WrapSub(offsetX1, offsetX0)) / n : 0.0f;
  f.offsetStepY = n != 0.0f ? static_cast<float>(WrapSub(offsetY1, offsetY0)) / n : 0.0f;
  f.impact = 0;
  switch (flags) {
  case 1:
    f.direction = kDirSE;
    break;
  case 2:
    f.direction = kDirNW;
    break;
  case 4:
    f.direction = kDirSW;
    break;
  case 5:
    f.direction = kDirS;
    break;
  case 6:
    f.direction = kDirW;
    break;
  case 8:
    f.direction = kDirNE;
    break;
  case 9:
    f.direction = kDirE;
    break;
  case 10:
    f.direction = kDirN;
    break;
  default:
    f.direction = otherDirection;
    break;
  }
}

bool cNormalTrackControler::Update(int32_t steps) {
  cPrimyLet& f = *object;
  for (int32_t i = 0; i < steps; ++i)
    f.stepper.Step(1);
  // The height takes the climb before the climb changes, and the sum worked out in SetUpFlight
  // depends on this order.
  f.height += f.climb;
  f.climb += f.climbStep;
  f.offsetX += f.offsetStepX;
  f.offsetY += f.offsetStepY;
  // The stepper puts the cell's centre at 64, the sub-cell point puts it at 0.
  auto sx = static_cast<int32_t>(f.stepper.currentX - 64.0f);
  auto sy = static_cast<int32_t>(f.stepper.currentY - 64.0f);
  // The stepper is handed over so that it is shifted with the cell; otherwise the next step would
  // report the same crossing again.
  CrossCellBoundaries(f, sx, sy, &f.stepper);
  f.subX = sx;
  f.subY = sy;
  return true;
}

void cNormalTrackControler::Serialize(SerialArchive& archive) {
  // The controller has no fields of its own to save: the line, the climb and the offsets live in
  // the flight, which cPrimyLet::Serialize writes.
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
}

// ---- fall-down --------------------------------------------------------------------------------

cFallDownTrackControler::cFallDownTrackControler(cPrimyLet* flight, float x, float y, float startHeight,
                                                 float targetHeight, float speed, int32_t offsetX)
    : cTrackControler(flight) {
  SetShotOrigin(flight, x, y, startHeight);
  flight->trackKind = 2;
  // Adding half a cell and measuring back gives a sub-cell point of 64: for x 10 the flight stores
  // 10.5, and (10 - 10.5) * -128 = 64. That is the last value that still counts as inside the
  // cell.
  flight->x = x + 0.5f;
  flight->y = y + 0.5f;
  flight->subX = static_cast<int32_t>((x - flight->x) * -128.0f);
  flight->subY = static_cast<int32_t>((y - flight->y) * -128.0f);
  flight->offsetX = static_cast<float>(offsetX);
  flight->offsetY = flight->offsetStepX = flight->offsetStepY = flight->climbStep = 0.0f;
  flight->height = startHeight;
  flight->climb = targetHeight < startHeight ? -speed : speed;
  // No line is stepped here; the flag just says that the fall is going on. Update clears it at the
  // end, which lets cPrimyLet::Update look for a unit in the cell.
  flight->stepper.active = 1;
}

bool cFallDownTrackControler::Update(int32_t) {
  cPrimyLet& f = *object;
  f.height += f.climb;
  cUnit* unit = nullptr;
  float top = 0;
  bool nearHalf = false;
  const float obstacle =
      CellObstacleHeight(static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), unit, top, nearHalf);
  // The shot is set on top of what it fell into, not left inside it. A height equal to the
  // obstacle's is not a hit yet.
  if (f.height < obstacle) {
    f.height = obstacle;
    f.impact = obstacle + 5.0f < top ? 1 : 0;
    // With a unit recorded, cPrimyLet::Update skips its own search and the damage that goes with
    // it. Without one the hit counts as ground.
    f.hitUnit = unit;
    if (unit == nullptr)
      f.groundHit = 1;
    f.stepper.active = 0;
  } else if ((f.climb > 0.0f && f.height >= f.stopHeight) || (f.climb < 0.0f && f.height <= f.stopHeight)) {
    // The height is pinned to stopHeight, so a large step does not overshoot it.
    f.height = f.stopHeight;
    f.stepper.active = 0;
  }
  // The step is subtracted here, while the normal track adds it. The constructor sets it to 0,
  // which makes the fall even.
  f.climb -= f.climbStep;
  return true;
}

void cFallDownTrackControler::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
}

// ---- ballistic (saved form; the flight is in flightcontrollers.cpp) ---------------------------

void cBalisticTrackControler::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
}

// ---- orbiting ---------------------------------------------------------------------------------

cOrbitingTrackControler::cOrbitingTrackControler(cPrimyLet* flight, int32_t radius, cUnit* unit,
                                                 bool noHeightOffset)
    : cTrackControler(flight), radius(radius) {
  // The flight is used without a test, so unlike the base constructor this one needs a real
  // flight.
  cShot* shot = flight->shot;
  if (unit != nullptr)
    SetShotOrigin(flight, static_cast<float>(unit->cellX), static_cast<float>(unit->cellY), 0.0f);
  flight->trackKind = 3;
  flight->hitUnit.Reset();
  flight->groundHit = 0;
  angle = 0.0f;
  orbitedUnit = unit;
  if (shot != nullptr && unit != nullptr) {
    shot->attachList = &unit->attachedShots;
    // The shot must already have its slot number, because this entry is what Update looks for to
    // keep the orbit going.
    unit->attachedShots.push_back(static_cast<uint32_t>(shot->slot));
  }
  if (!noHeightOffset) {
    const sObjectDefinition* sprite = unit != nullptr ? unit->CurrentAnimation() : nullptr;
    const int32_t spriteHeight = sprite != nullptr ? sprite->Height : 0;
    const sAnimDefinition* animation =
        shot != nullptr && shot->definition != nullptr ? shot->definition->animation : nullptr;
    // A sprite 60 high and an animation 20 high give 40. A missing unit, sprite or animation
    // counts as 0.
    heightOffset = static_cast<float>(spriteHeight - (animation != nullptr ? animation->height : 0));
  }
  flight->height = 0.0f;
  // While this is set, cPrimyLet::Update does not search the cell, so the orbited unit is not
  // taken for a hit.
  flight->stepper.active = 1;
  flight->impact = 0;
}

bool cOrbitingTrackControler::Update(int32_t steps) {
  cPrimyLet& f = *object;
  cUnit* unit = orbitedUnit.Get();
  bool attached = false;
  // The orbit lasts while the unit lives and still lists this slot. Erasing the slot from the
  // unit's list is enough to end it at the next step.
  if (unit != nullptr && unit->IsAlive() && f.shot != nullptr)
    for (uint32_t slot : unit->attachedShots)
      if (slot == static_cast<uint32_t>(f.shot->slot)) {
        attached = true;
        break;
      }
  if (!attached) {
    f.stepper.active = 0;
    return false;
  }
  // Sixteen steps turn the shot by 0.1 radian, so a full circle takes about 63 such updates.
  angle = static_cast<float>(static_cast<double>(angle) + steps / 16.0 * static_cast<double>(0.1f));
  while (angle < 0.0f)
    angle += 6.28f;
  // Keeping the angle below 6.28 also keeps the frame number worked out further down below the
  // frame count.
  while (angle >= 6.28f)
    angle -= 6.28f;

  // Cell and sub-cell point are copied from the unit each time, so the orbit follows it as it
  // walks.
  f.subX = unit->offsetInUse->x;
  f.subY = unit->offsetInUse->y;
  f.x = static_cast<float>(unit->cellX);
  f.y = static_cast<float>(unit->cellY);
  f.offsetStepX = f.offsetStepY = 0.0f;
  f.offsetX = static_cast<float>(std::sin(static_cast<double>(angle)) * radius);
  // The vertical share is halved, which flattens the circle to an ellipse. With radius 30 and
  // heightOffset 40, angle 0 gives -40 - 15 = -55, and half a turn later about -25.
  f.offsetY = static_cast<float>(-static_cast<double>(heightOffset) -
                                 std::cos(static_cast<double>(angle)) * radius * 0.5);
  f.height = 0.0f;
  if (radius > 0) {
    // The flag is set for the half of the circle where the cosine is positive, that is, where
    // offsetY is smallest. A radius of 0 leaves both the flag and the frame alone.
    f.impact = angle < 1.57 || angle > 4.71 ? 1 : 0;
    const sAnimDefinition* animation =
        f.shot->definition != nullptr ? f.shot->definition->animation : nullptr;
    const int32_t frames = animation != nullptr ? animation->frameCount : 0;
    // The frame follows the angle instead of time: with 8 frames, an angle of 3.2 shows frame 4.
    f.shot->frame = static_cast<int32_t>(angle / 6.28f * static_cast<float>(frames));
  }
  return true;
}

void cOrbitingTrackControler::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
  archive.SerializeDword(angle);
  archive.SerializeDword(radius);
  archive.SerializeDword(heightOffset);
  orbitedUnit.Serialize(archive);
}

void cOrbitingTrackControler::Clear() {
  object = nullptr;
  // The unit's list of attached shots is not changed here.
  orbitedUnit.Reset();
}

// ---- random air -------------------------------------------------------------------------------

cRandomAirControl::cRandomAirControl(cPrimyLet* flight, int32_t centreX, int32_t centreY, int32_t radius)
    : radius(radius), centreX(centreX), centreY(centreY) {
  // The clearing base constructor is not used, so the flight wanders on from its present position.
  object = flight;
  flight->trackKind = 4;
  flight->hitUnit.Reset();
  flight->groundHit = 0;
  flight->stepper.active = 1;
  // This track has no line, so it keeps its movement vector in the stepper's distance fields. Zero
  // in both means standing still and makes the first Update choose a direction.
  flight->stepper.distanceX = flight->stepper.distanceY = 0;
}

bool cRandomAirControl::Update(int32_t steps) {
  cPrimyLet& f = *object;
  const auto cellX = static_cast<int32_t>(f.x), cellY = static_cast<int32_t>(f.y);
  const auto d = static_cast<float>(SquaredDelta(centreX, centreY, cellX, cellY));
  const auto r = static_cast<float>(WrapMul(radius, radius));
  int32_t& vx = f.stepper.distanceX;
  int32_t& vy = f.stepper.distanceY;
  const bool still = vx == 0 && vy == 0;
  // The direction is kept while the shot is inside the radius, is moving and gets the same step
  // count as last time. A random number is drawn only when one of these fails.
  if (!(d <= r && !still && lastSteps == steps)) {
    const int32_t start = NextRandom() % 255;
    for (int32_t k = 0; k < 8; ++k) {
      // All eight directions are tried from a random start: 13 begins with 5, then 6, 7, 0 and so
      // on.
      const int32_t dir = (start + k) % 8;
      MapCoord next;
      gWorld.mapa.StepDirection(next, cellX, cellY, dir, 1);
      const auto nearer = static_cast<float>(SquaredDelta(centreX, centreY, next.x, next.y));
      // Outside the radius, the first direction that leads nearer to the centre wins, and if none
      // does the old vector stays. When standing still or after a changed step count, the first
      // one tried is taken wherever it leads.
      if (nearer < d || still || lastSteps != steps) {
        RandomAirVector(dir, steps, vx, vy);
        break;
      }
    }
  }
  lastSteps = steps;
  int32_t sx = WrapAdd(f.subX, vx), sy = WrapAdd(f.subY, vy);
  // There is no line to shift, and the stepper's distances hold the movement vector, so no stepper
  // is passed.
  CrossCellBoundaries(f, sx, sy, nullptr);
  f.subX = sx;
  f.subY = sy;
  return true;
}

void cRandomAirControl::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
  archive.SerializePair(centreX, centreY);
  archive.SerializeDword(radius);
  // With 0 here, the first Update with another step count sees a change and chooses a new
  // direction.
  if (archive.IsLoading())
    lastSteps = 0;
}

// ---- straight flight and unit damage (saved forms; the straight flight is in flightcontrollers.cpp)

void cDirectFly::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cTrackControler::Serialize(archive);
  // The version bytes of this class and its base come first, then the fields in this fixed order.
  archive.SerializeDword(scaleStep);
  SerializeFlag(archive, hitGroundUnits);
  SerializeFlag(archive, stopOnLand);
  SerializeFlag(archive, stopAtTarget);
}

void cDamageUnit::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cActionControler::Serialize(archive);
  archive.SerializeDword(damage);
  archive.SerializeDword(countdown);
  // The handle writes its own form; the unit is not saved through a pointer here.
  target.Serialize(archive);
}

void cDamageArea::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cActionControler::Serialize(archive);
  // Both extents precede the damage and countdown that the other two damage actions also save.
  archive.SerializeDword(extentX);
  archive.SerializeDword(extentY);
  archive.SerializeDword(damage);
  archive.SerializeDword(countdown);
}

void cDamageAtPosition::Serialize(SerialArchive& archive) {
  SerializeControllerVersion(archive);
  cActionControler::Serialize(archive);
  archive.SerializeDword(damage);
  archive.SerializeDword(countdown);
}

// ---- prototypes -------------------------------------------------------------------------------

void RegisterFlightPrototypes(SerialArchive& archive) {
  // One prototype of each class for the whole program; the registry keeps only pointers.
  static cPrimyLet flight;
  static ShotTrajectory trajectory;
  // CreateFromRecord looks a saved controller up by name among the registered prototypes, so a new
  // track class has to be added here before its saves can be loaded.
  static cRefPtr<cTrackControler> tracks[] = {
      AdoptRef<cTrackControler>(new cHoldPositionTrackControler),
      AdoptRef<cTrackControler>(new cNormalTrackControler),
      AdoptRef<cTrackControler>(new cFallDownTrackControler),
      AdoptRef<cTrackControler>(new cBalisticTrackControler),
      AdoptRef<cTrackControler>(new cOrbitingTrackControler),
      AdoptRef<cTrackControler>(new cRandomAirControl),
      AdoptRef<cTrackControler>(new cDirectFly),
  };
  // The base class is listed too, because it can be created and saved as an action in its own
  // right.
  static cRefPtr<cActionControler> actions[] = {
      AdoptRef(new cActionControler),
      AdoptRef<cActionControler>(new cDamageUnit),
      AdoptRef<cActionControler>(new cDamageArea),
      AdoptRef<cActionControler>(new cDamageAtPosition),
  };
  // Being static, the prototypes outlive any archive that holds their plain pointers, and a second
  // call registers the same objects again.
  archive.RegisterPrototype(&flight);
  archive.RegisterPrototype(&trajectory);
  for (const cRefPtr<cTrackControler>& track : tracks)
    archive.RegisterPrototype(track.Get());
  for (const cRefPtr<cActionControler>& action : actions)
    archive.RegisterPrototype(action.Get());
}
