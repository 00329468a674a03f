#include "papers2/interface/selection.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"

#include <cstdlib>
#include <utility>

namespace {

// The player type that keeps a player's soldiers out of the selection by click.
constexpr int32_t kUnselectablePlayerType = 1;

cUnit* SoldierOfId(int32_t id) {
  if (id <= 0 || id >= cGame::kUnitRecords)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[id];
  return unit.IsAlive() && unit.soldier != nullptr ? &unit : nullptr;
}

void AddOrRemove(cGameOvl& list, int32_t id, uint32_t flags) {
  if (flags & kSelectRemove)
    list.RemoveUnit(id);
  if (flags & kSelectAdd)
    list.AddUnit(id);
}

// The cells of one axis from a toward b: b itself only when it is a.
template <typename Visit> void WalkAxis(int32_t a, int32_t b, Visit visit) {
  if (a == b) {
    visit(a);
    return;
  }
  const int32_t step = b > a ? 1 : -1;
  for (int32_t v = a; v != b; v += step)
    visit(v);
}

struct ClickRun {
  int32_t unit = 0;
  int32_t count = 0;
};
ClickRun gClickRun;

} // namespace

namespace {

// The given unit: any player's soldier unless its owner's player type keeps it out.
void TakeGivenUnit(cGameOvl& list, int32_t unitId, uint32_t flags) {
  const cUnit* given = SoldierOfId(unitId);
  if (given == nullptr)
    return;
  const cPlayer* owner = given->soldier->OwnerPlayer;
  if (owner == nullptr || owner->Povaha != kUnselectablePlayerType)
    AddOrRemove(list, unitId, flags);
}

// Whether a soldier found on the map or the screen is the local player's and, with
// kSelectSamePersonType, of the given unit's person type.
bool Takes(const cGame& game, const cUnit& unit, uint32_t flags, const cUnit* given) {
  if (game.ConsolePlayer == nullptr || unit.soldier->OwnerPlayer != game.ConsolePlayer)
    return false;
  return !(flags & kSelectSamePersonType) || given == nullptr || unit.soldier->PersonRow == given->soldier->PersonRow;
}

void ConsumeClick(const cGameOvl& list, uint32_t flags) {
  // The click is the release edge the pass saw: taking it leaves nothing for the next handler.
  if ((flags & kSelectConsumeClick) && !list.Selection.empty())
    gMousePrevButtons = 0;
}

} // namespace

void SelectInCells(cGame& game, cGameOvl& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags,
                   int32_t unitId) {
  const cUnit* given = SoldierOfId(unitId);
  if (x0 != -999) {
    const cMapa& map = gWorld.mapa;
    WalkAxis(x0, x1, [&](int32_t x) {
      WalkAxis(y0, y1, [&](int32_t y) {
        if (!map.IsInsideMap(x, y))
          return;
        const int32_t id = map.Cell(x, y).contents.occupant;
        if (const cUnit* unit = SoldierOfId(id); unit != nullptr && Takes(game, *unit, flags, given))
          AddOrRemove(list, id, flags);
      });
    });
  }
  TakeGivenUnit(list, unitId, flags);
  if (flags & kSelectLeading) {
    if (!list.Selection.empty()) {
      const int32_t leading = list.LeadingUnit();
      game.SelectUnit(leading, false);
      if (list.Selection.size() == 1)
        PlayRepeatedClickVoice(true, leading);
      else
        PlayRepeatedClickVoice(false, 0);
    } else {
      game.SelectUnit(0, false);
    }
  }
  ConsumeClick(list, flags);
}

void SelectInRect(cGame& game, cGameOvl& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags,
                  int32_t unitId) {
  if (x0 > x1)
    std::swap(x0, x1);
  if (y0 > y1)
    std::swap(y0, y1);
  const cUnit* given = SoldierOfId(unitId);
  for (const DrawnUnit& drawn : gWorld.drawnUnits) {
    const int32_t* r = drawn.destination; // left, top, right, bottom
    if (r[0] > x1 || r[2] < x0 || r[1] > y1 || r[3] < y0 || drawn.unit == nullptr)
      continue;
    const cUnit& unit = *drawn.unit;
    const auto id = static_cast<int32_t>(unit.slotIndex);
    if (SoldierOfId(id) == &unit && Takes(game, unit, flags, given))
      AddOrRemove(list, id, flags);
  }
  TakeGivenUnit(list, unitId, flags);
  if ((flags & kSelectLeading) && !list.Selection.empty())
    game.SelectUnit(list.LeadingUnit(), false);
  ConsumeClick(list, flags);
}

void PlayRepeatedClickVoice(bool ask, int32_t unitId) {
  const cUnit* unit = SoldierOfId(unitId);
  if (ask && unitId != 0 && unitId == gClickRun.unit && unit != nullptr) {
    if (++gClickRun.count > 3) {
      gClickRun.count = 0;
      const cPersonType* row = unit->soldier->PersonRow;
      if (row != nullptr && row->Sid_Angry != 0)
        PlaySoundById(gWorld.soundTable.PickSoundFile(row->Sid_Angry, 0), 1.0f, 0.0f, 0.0f);
    }
    return;
  }
  // A click on a soldier starts a run and is its first click, so that the fourth, eighth and
  // twelfth in a row are the annoyed ones.
  gClickRun.unit = unitId;
  gClickRun.count = ask && unit != nullptr ? 1 : 0;
}
