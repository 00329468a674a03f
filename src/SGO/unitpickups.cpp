// The cell things that a walker triggers when it arrives in a cell centre. Each acts on the
// soldier, its owner or the map and plays its effect at the cell; every row but the effect
// trigger makes the view rebuild. The decisions are check points of the walk.
#include "SGO/unitpickups.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace unitsteps;

constexpr int32_t kCarriedRaw = 22;

constexpr int32_t kCoinEffect = 24;
constexpr int32_t kManaEffect = 23;
constexpr int32_t kButtonEffect = 18;
constexpr int32_t kTriggerEffect = 62;

void Effect(int32_t definition, int32_t x, int32_t y) {
  gWorld.shots.AddShot(x, y, definition, x, y, 0, 0, 0, 0, 1, -1, 1);
}

// The mark of a row and whether the unit has a soldier part.
bool EnterRow(const cUnit& unit, uint16_t tag) {
  gSyncLog.RecordMark(kSyncSource, tag);
  return gSyncLog.RecordValue(kSyncSource, tag + 1, unit.soldier != nullptr ? 1 : 0) != 0;
}

void PickUpMoney(cUnit& unit, int32_t x, int32_t y, int32_t base, uint16_t tag) {
  cPlayer* owner = unit.GetOwner();
  if (!EnterRow(unit, tag) || owner == nullptr)
    return;
  owner->Penize = WrapAdd(owner->Penize, base + unit.NextRandom() % 10);
  gWorld.mapa.DeleteVec(x, y, false);
  Effect(kCoinEffect, x, y);
  ViewUnchangedFlag = 0;
}

void DrinkHealing(cUnit& unit, int32_t x, int32_t y) {
  if (!EnterRow(unit, 9508))
    return;
  cSoldier& soldier = *unit.soldier;
  const cPersonType* row = soldier.PersonRow;
  if (row == nullptr || row->Typ_human == 0 ||
      soldier.CurrentProps.properties[sProperties::kHitPoints] >= soldier.BaseProps.properties[sProperties::kHitPoints])
    return;
  if (soldier.HealThird())
    gWorld.mapa.DeleteVec(x, y, false);
  ViewUnchangedFlag = 0;
}

void DrinkMana(cUnit& unit, int32_t x, int32_t y) {
  if (!EnterRow(unit, 9517))
    return;
  cSoldier& soldier = *unit.soldier;
  const cPersonType* row = soldier.PersonRow;
  int32_t& mana = soldier.CurrentProps.properties[sProperties::kMana];
  const int32_t maximum = soldier.BaseProps.properties[sProperties::kMana];
  if (row == nullptr || row->Typ_human == 0 || mana >= maximum)
    return;
  gWorld.mapa.DeleteVec(x, y, false);
  mana = WrapAdd(mana, maximum / 3);
  if (gSyncLog.RecordBool(kSyncSource, 9523, mana > maximum ? 1 : 0))
    mana = maximum;
  Effect(kManaEffect, x, y);
  ViewUnchangedFlag = 0;
}

// The button calls "PressButton" of the map's script with the unit; a script that cannot be
// opened makes an emergency save instead. The effect plays in either case.
void PressButton(cUnit& unit, int32_t x, int32_t y) {
  if (!EnterRow(unit, 9594))
    return;
  cRefPtr<ScriptScript> script = OpenScriptFile(gScriptFileGlobals.ScriptFile + ".scr");
  if (!script) {
    CrashSave();
  } else {
    ScriptConstant result;
    const ScriptConstant values[2] = {ScriptConstant(cRefPtr<ScriptObject>(&unit), false), ScriptConstant()};
    script->CallFunction("PressButton", &result, values);
  }
  Effect(kButtonEffect, x, y);
  ViewUnchangedFlag = 0;
}

// Whose worker may take a bag. The console player in a single game; in a network game, where
// this runs on every computer alike, a player that no computer plays, which is what the console
// test stands for there.
bool MayTakeBag(const cPlayer* owner) {
  if (owner == nullptr)
    return false;
  if (gWorld.IsNetworkGame())
    return owner->Control.flag == 0;
  return owner == gGame.ConsolePlayer;
}

cPersonType* PersonTypeRow(int32_t id) {
  if (id <= 0 || id > gGame.PersonTypeCount || !gGame.PersonTypes)
    return nullptr;
  cPersonType* row = gGame.PersonTypes[id].Get();
  return row != nullptr && row->Id != 0 ? row : nullptr;
}

void TakeBag(cUnit& unit, int32_t x, int32_t y) {
  if (!EnterRow(unit, 9544))
    return;
  cSoldier& soldier = *unit.soldier;
  const cPersonType* row = soldier.PersonRow;
  if (row == nullptr || row->Race == nullptr || row->Id != row->Race->Id_Work || !MayTakeBag(unit.GetOwner()))
    return;
  // A race without a loaded-worker row in the table leaves the bag where it lies.
  cPersonType* loaded = PersonTypeRow(row->Race->Id_WorkBag);
  if (loaded == nullptr)
    return;
  gWorld.mapa.DeleteVec(x, y, false);
  soldier.PersonRow = loaded;
  NoteSoldierChange();
  soldier.CurrentProps.properties[sProperties::kCarriedMoney] = 40 + unit.NextRandom() % 10;
  soldier.CurrentProps.properties[kCarriedRaw] = 0;
  ViewUnchangedFlag = 0;
}

} // namespace

void ActOnCellThing(cUnit& unit) {
  const int32_t x = unit.cellX, y = unit.cellY;
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return;
  switch (std::abs(static_cast<int32_t>(map.Cell(x, y).contents.thing))) {
  case 109:
    PickUpMoney(unit, x, y, 20, 9531);
    break;
  case 110:
    PickUpMoney(unit, x, y, 30, 9558);
    break;
  case 111:
    PickUpMoney(unit, x, y, 10, 9570);
    break;
  case 112:
    PickUpMoney(unit, x, y, 1, 9582);
    break;
  case 177:
    DrinkHealing(unit, x, y);
    break;
  case 178:
    DrinkMana(unit, x, y);
    break;
  case 227:
    PressButton(unit, x, y);
    break;
  case 350:
  case 351:
    TakeBag(unit, x, y);
    break;
  case 388:
    if (EnterRow(unit, 9609))
      Effect(kTriggerEffect, x, y);
    break;
  default:
    break;
  }
}
