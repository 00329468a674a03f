// The player-interface state: its lists, its saved form, the control groups' saved form, and
// the per-pass step of the cinematic zoom.
#include "Kelmarod/gameovl.h"

#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/zoom.h"
#include "platform/cpu.h"
#include "utils/inputstate.h"
#include "utils/serialarchive.h"
#include "utils/timer.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// This only says that the compiler can build the AVX2 form; IsSelected still asks the processor at
// run time before calling it.
#define MOK_SELECTION_AVX2 1
#endif

OverlayServices gOverlayServices;

namespace {

// A unit list: i32 count and the slots; a load replaces the list by one of the read count.
void SerializeUnitList(SerialArchive& archive, std::vector<int32_t>& list) {
  // When saving, the count comes from the list; when loading, SerializeDword replaces it with the
  // stream's value, so the element loop below serves both directions.
  int32_t count = static_cast<int32_t>(list.size());
  archive.SerializeDword(count);
  if (archive.IsLoading()) {
    list.clear();
    // Checked before the resize, so a damaged count cannot ask for a huge buffer: 1002 passes,
    // 1003 or -1 throws. The list has already been emptied by then.
    if (count < 0 || count > cGameOvl::kMaxListCount)
      throw -5;
    list.resize(static_cast<size_t>(count));
  }
  for (int32_t& slot : list)
    archive.SerializeDword(slot);
}

// Whether an id names a unit slot at all; 0 and the ids past the table are none.
bool IsUnitId(int32_t id) {
  return id > 0 && id < cGame::kUnitRecords;
}

// Null for an id outside the table as well as for a slot without a soldier, such as a building's,
// so callers need only the one test.
const cSoldier* SoldierOf(int32_t slot) {
  return IsUnitId(slot) ? gWorld.objekty.units[slot].soldier : nullptr;
}

} // namespace

// The interface is not told here: at the end of the program it may be gone already.
cGameOvl::~cGameOvl() = default;

// An object of another type is left alone. The selection is cleared while the object still exists,
// because that can notify the interface, which the destructor does not do.
void cGameOvl::DestroyInstance(cSerializable* p) {
  if (auto* ovl = dynamic_cast<cGameOvl*>(p)) {
    ovl->ClearSelection();
    delete ovl;
  }
}

// Unlike ClearSelection, this calls no interface hook and leaves the wall plan as it is.
void cGameOvl::Clear() {
  Selection.clear();
  SecondList.clear();
  CommandMode = 0;
  // The gathering point is the selected building's: it goes with the selection.
  HasGatheringPoint = 0;
}

void cGameOvl::ClearSelection() {
  Selection.clear();
  WallCells.clear();
  WallStart = WallEnd = MapCoord();
  // The lists are emptied first, so the hook already finds them empty. It takes no argument and is
  // also called when a control group's own list is cleared.
  if (gMouseButtons == 0 && gOverlayServices.selectionCleared != nullptr)
    gOverlayServices.selectionCleared();
}

void cGameOvl::BeginWallPlacement(int32_t wallType) {
  WallBuildingType = wallType;
  CommandMode = 11;
  WallWord = 0;
  ForgetWallPlan();
}

void cGameOvl::ForgetWallPlan() {
  WallStart = WallEnd = MapCoord();
  // A plain clear() would keep the capacity; the swap hands the buffer to a temporary, which frees
  // it at the end of the statement.
  std::vector<WallPlanCell>().swap(WallCells);
}

void cGameOvl::BeginBuildingPlacement(int32_t type, int32_t rows, int32_t cells, int32_t town, int32_t builder) {
  CommandMode = 3;
  PlacementBuildingType = type;
  PlacementValues[0] = rows;
  PlacementValues[1] = cells;
  PlacementFlag = true;
  PlacementBytes[0] = 2;
  PlacementBytes[1] = 1;
  PlacementTown = town;
  PlacementBuilder = builder;
}

#if defined(MOK_SELECTION_AVX2)
namespace {

// Whether the first count ids hold slot, 32 ids at a time; only where the processor has AVX2.
__attribute__((target("avx2"))) bool HoldsSlotAvx2(const int32_t* ids, size_t count, int32_t slot) {
  const __m256i key = _mm256_set1_epi32(slot);
  size_t i = 0;
  // Each pass makes four unaligned loads of eight ids, so the list needs no special alignment. The
  // four results are merged, and one test answers for all 32.
  for (; i + 32 <= count; i += 32) {
    const auto* at = reinterpret_cast<const __m256i*>(ids + i);
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(at), key),
                        _mm256_cmpeq_epi32(_mm256_loadu_si256(at + 1), key)),
        _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(at + 2), key),
                        _mm256_cmpeq_epi32(_mm256_loadu_si256(at + 3), key)));
    if (!_mm256_testz_si256(any, any))
      return true;
  }
  // The rest that fills no block of 32: with 70 ids the blocks cover 64 and this loop compares the
  // last 6. Loading a full block here would read past the list.
  for (; i < count; ++i)
    if (ids[i] == slot)
      return true;
  return false;
}

} // namespace
#endif

bool cGameOvl::IsSelected(int32_t slot) const {
  // A rectangle drag asks this for every one of hundreds of units every frame: 32 or sixteen ids
  // are compared at a time where the processor can.
  const int32_t* ids = Selection.data();
  const size_t count = Selection.size();
  // Shared by the block loop and the single-id loop below; in a build without SSE2 it stays 0 and
  // the single-id loop covers the whole list.
  size_t i = 0;
#if defined(MOK_SELECTION_AVX2)
  if (platform::HaveAvx2())
    return HoldsSlotAvx2(ids, count, slot);
#endif
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi32(slot);
  const auto equal = [&](size_t at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + at)), key);
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(equal(i), equal(i + 4)), _mm_or_si128(equal(i + 8), equal(i + 12)));
    if (_mm_movemask_epi8(any) != 0)
      return true;
  }
#endif
  // Goes on where the blocks ended: with 37 ids, two blocks cover indexes 0 to 31 and this loop 32
  // to 36.
  for (; i < count; ++i)
    if (ids[i] == slot)
      return true;
  return false;
}

void cGameOvl::AddUnit(int32_t slot) {
  if (IsSelected(slot))
    return;
  // One insertion into the ordered list, after the units it does not sort before: a rectangle
  // drag rebuilds a selection of hundreds one unit at a time every frame. The new unit's rank is
  // taken once; it sorts before a listed unit exactly where CompareSelectedUnits says so.
  const int64_t rank = SelectedUnitRank(static_cast<uint32_t>(slot));
  // Higher ranks stand first and equal ones keep their order of arrival: a new rank 5 in 9, 5, 5,
  // 2 goes just before the 2. The binary search relies on the list already being in this order.
  const auto before = [](int64_t r, int32_t listed) { return r > SelectedUnitRank(static_cast<uint32_t>(listed)); };
  Selection.insert(std::upper_bound(Selection.begin(), Selection.end(), rank, before), slot);
}

void cGame::SelectUnit(int32_t slot, bool clearFirst) {
  LastRecalledGroup = -1;
  if (slot == 0) {
    Overlay.ClearSelection();
  } else if (slot > 0 && slot < kUnitRecords) {
    const cUnit& unit = gWorld.objekty.units[slot];
    // Tested before clearFirst is obeyed, so an empty slot or a building leaves the present
    // selection untouched.
    if (unit.inUse != 0 && unit.soldier != nullptr) {
      if (clearFirst)
        Overlay.ClearSelection();
      Overlay.AddUnit(slot);
      Overlay.CommandMode = 0;
      Overlay.PlacementValues[0] = Overlay.PlacementValues[1] = 0;
      BuildingSelected = 0;
    }
  }
  // Reached on every path, also after a slot that was refused or out of range.
  if (gOverlayServices.selectionChanged != nullptr)
    gOverlayServices.selectionChanged();
}

bool cGameOvl::RemoveUnit(int32_t slot) {
  auto found = std::find(Selection.begin(), Selection.end(), slot);
  if (found == Selection.end())
    return false;
  // Erasing closes the gap without reordering the other units, which keeps the order that AddUnit
  // searches by.
  Selection.erase(found);
  return true;
}

int32_t cGameOvl::LeadingUnit() const {
  int32_t leader = 0;
  int32_t best = 0;
  for (int32_t slot : Selection) {
    const cSoldier* soldier = SoldierOf(slot);
    if (soldier == nullptr)
      continue;
    // The first soldier is taken whatever its value, even 0; after that only a strictly greater
    // one replaces it. Values 0, 40, 40 give the second unit.
    if (leader == 0 || soldier->Zkusenost > best) {
      leader = slot;
      best = soldier->Zkusenost;
    }
  }
  return leader;
}

void cGame::StoreGroup(int32_t group, bool exclusive) {
  if (group < 0 || group >= kControlGroups)
    return;
  // One building refuses the whole request, and this is decided before ClearGroup, so the group's
  // earlier content survives a refusal.
  for (int32_t slot : Overlay.Selection)
    if (IsUnitId(slot) && gWorld.objekty.units[slot].building != nullptr)
      return;
  // Must come before the new list is stored: it resets the membership bytes of the old members,
  // which it finds through the old list. It empties the group's own list, not the live selection.
  ClearGroup(group);
  Skupina& target = Groups[group];
  target.Defined = true;
  target.Ovl.Selection = Overlay.Selection;
  // The other groups stay defined even if this takes their last unit. For groups 9 to 11 the
  // exclusive request has no effect.
  if (group < 9 && exclusive) {
    for (int32_t other = 0; other < 10; ++other) {
      if (other == group || !Groups[other].Defined)
        continue;
      for (int32_t slot : target.Ovl.Selection) {
        Groups[other].Ovl.RemoveUnit(slot);
        if (IsUnitId(slot))
          gWorld.objekty.units[slot].flags10[other] = 0;
      }
    }
    LastRecalledGroup = -1;
  }
  if (group < 10)
    for (int32_t slot : target.Ovl.Selection)
      if (IsUnitId(slot))
        gWorld.objekty.units[slot].flags10[group] = 1;
}

void cGame::RecallGroup(int32_t group) {
  if (group < 0 || group >= kControlGroups || !Groups[group].Defined)
    return;
  Overlay.ClearSelection();
  Overlay.Selection = Groups[group].Ovl.Selection;
  // The leader is already in the list, so AddUnit changes nothing; the call serves to end the
  // command mode and notify the interface. A list without soldiers gives 0, and SelectUnit then
  // clears the selection again.
  if (group != 11)
    SelectUnit(Overlay.LeadingUnit(), false);
  // Has to follow SelectUnit, which resets this field to -1.
  LastRecalledGroup = group;
}

void cGame::ClearGroup(int32_t group) {
  if (group < 0 || group >= kControlGroups)
    return;
  Skupina& target = Groups[group];
  // The bytes are reset while the list still names the members; once it is emptied below, they
  // could no longer be found.
  if (target.Defined && group < 10)
    for (int32_t slot : target.Ovl.Selection)
      if (IsUnitId(slot))
        gWorld.objekty.units[slot].flags10[group] = 0;
  target.Defined = false;
  target.Ovl.ClearSelection();
  LastRecalledGroup = -1;
}

void cGame::AddUnitToGroup(int32_t group, cUnit* unit) {
  if (group < 0 || group >= kControlGroups || unit == nullptr || unit->soldier == nullptr)
    return;
  Skupina& target = Groups[group];
  target.Ovl.AddUnit(static_cast<int32_t>(unit->slotIndex));
  // Groups 10 and 11 have no membership byte written; for them the list alone records who belongs.
  if (group < 10)
    unit->flags10[group] = 1;
  target.Defined = !target.Ovl.Selection.empty();
  LastRecalledGroup = -1;
}

void cGame::RemoveUnitFromGroup(int32_t group, cUnit* unit) {
  if (group < 0 || group >= kControlGroups || unit == nullptr || !Groups[group].Defined)
    return;
  if (group < 10)
    unit->flags10[group] = 0;
  Groups[group].Ovl.RemoveUnit(static_cast<int32_t>(unit->slotIndex));
  LastRecalledGroup = -1;
}

void cGameOvl::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (archive.IsLoading() && version < 1)
    throw -10;
  // The order of these calls is the layout of the stream, for reading and writing alike; moving or
  // adding one makes existing saves unreadable under the same version number.
  archive.SerializeDword(CommandMode);
  archive.SerializeDword(Cinematic);
  archive.SerializeDword(ReturnZoomLevel);
  archive.SerializeDword(SavedSpeed);
  archive.SerializePair(ViewCentre[0], ViewCentre[1]);
  archive.SerializeBool(MainBar);
  archive.SerializeBool(ArrowBar);
  archive.SerializeBool(Speaking);
  archive.SerializeDword(HoveredUnit);
  SerializeUnitList(archive, Selection);
  SerializeUnitList(archive, SecondList);
  archive.SerializeDword(SpellCaster);
  archive.SerializeDword(SpellIndex);
  archive.SerializePair(Pairs[0][0], Pairs[0][1]);
  archive.SerializePair(Pairs[1][0], Pairs[1][1]);
  archive.SerializeDword(PlacementAnchor[0]);
  archive.SerializeDword(PlacementAnchor[1]);
  archive.SerializeBool(PlacementFlag);
  for (uint8_t& byte : PlacementBytes)
    archive.SerializeByte(byte);
  archive.SerializeDword(PlacementBuildingType);
  archive.SerializeDword(PlacementValues[0]);
  archive.SerializeDword(PlacementValues[1]);
  if (version != 1)
    throw -10;
  if (archive.IsLoading()) {
    // Later code indexes the unit table with these ids, so a stream holding 0, 5 and 1000 leaves
    // only 5.
    std::erase_if(Selection, [](int32_t slot) { return !IsUnitId(slot); });
    if (!IsUnitId(HoveredUnit))
      HoveredUnit = 0;
    if (!IsUnitId(SpellCaster))
      SpellCaster = 0;
  }
}

void Skupina::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  // Thrown before the flag or the list is read, so a refused version leaves both unchanged.
  if (version != 1)
    throw -10;
  archive.SerializeBool(Defined);
  archive.SerializeObject(Ovl);
}

void cGame::UpdateZoomTransition() {
  cGameOvl& ovl = Overlay;
  cZoom& zoom = gWorld.zoom;
  const uint32_t now = gGameClock.now;
  // Compares hundreds, not elapsed time: after a step at 1205, 1290 is not yet due but 1300 is,
  // and steps at 1299 and 1300 would both count.
  const bool due = now / 100 != LastZoomStepTime / 100;
  switch (ovl.Cinematic) {
  case kCinematicZoomingIn: {
    if (!due)
      break;
    const int32_t target = TileSizeForResolution();
    // The last step is shortened to land exactly on the target: from 62 towards 64 it moves 2, not
    // 4. A width already above the target drops to it in one step.
    const int32_t level = std::min(zoom.tileWidth + 4, target);
    if (level != zoom.tileWidth) {
      zoom.SetZoomLevel(level, level / 2);
      gWorld.CenterMap(ovl.ViewCentre[0], ovl.ViewCentre[1]);
    }
    LastZoomStepTime = now;
    // Also true when the zoom began at the target, so the state moves on even though no level was
    // set.
    if (level == target)
      SetStopState(kCinematicHeld);
    break;
  }
  case kCinematicZoomingOut: {
    if (!due)
      break;
    // The mirror of zooming in, with the level to return to as the floor: from 34 towards 32 it
    // goes to 32, not 30.
    const int32_t level = std::max(zoom.tileWidth - 4, ovl.ReturnZoomLevel);
    if (level != zoom.tileWidth) {
      zoom.SetZoomLevel(level, level / 2);
      gWorld.CenterMap(ovl.ViewCentre[0], ovl.ViewCentre[1]);
    }
    // The mode ends, and the saved game-step period is requested, only in the pass that reaches
    // the return level.
    if (level == ovl.ReturnZoomLevel) {
      SetStopState(kCinematicOff);
      SetSpeed(ovl.SavedSpeed);
    }
    LastZoomStepTime = now;
    break;
  }
  // Not tied to the 100 ms boundary: texts are dropped in every pass, so one set since the last
  // pass goes too.
  case kCinematicSkipping:
    // No speech bubble stays while the cinematic runs to its end.
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->soldier != nullptr)
        unit->soldier->TalkText.reset();
    break;
  default:
    break;
  }
}
