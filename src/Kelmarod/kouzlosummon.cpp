// The spells that create, copy, change or take over units and buildings. Most summons make no
// unit themselves: their effect shot carries the owner and the person type in its tag, and the
// shot's end creates the unit. The copy, the shape changes, the tower and the conversions act at
// once.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlocast.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/sproperties.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/damageinfo.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "SGO/unitorders.h"
#include "ai/tacticalgroup.h"
#include "utils/utils.h"

#include <cstdlib>

using namespace kouzlo;

namespace {

// The person types the summons name.
constexpr int32_t kRaisedBody = 28;
constexpr int32_t kTreeCreature = 15;
constexpr int32_t kStandingSummons = 8;
constexpr int32_t kReplacement = 14;
constexpr int32_t kBeastForm = 25;
constexpr int32_t kTrueForm = 418;
// The spell that changes the beast form back.
constexpr int32_t kChangeBackSpell = 30;
// The dust that rises over a magic building's footprint.
constexpr int32_t kDustEffect = 121;
// The tower that the tower spell turns into another.
constexpr int32_t kTowerType = 161;
constexpr int32_t kChangedTowerType = 172;
// Soldier property slots: defence and the life regeneration period.
constexpr int kDefenceSlot = 1;
constexpr int kLifePeriodSlot = 24;
// The research state of a spell the player has.
constexpr int8_t kResearched = 3;

uint32_t SummonTag(const cUnit& caster, int32_t person) {
  return static_cast<uint32_t>(OwnerNumber(caster)) << 16 | static_cast<uint32_t>(person);
}

// An effect shot of the row's target effect standing on the cell with the offsets the spells
// use: dy0 and dy1 are the two vertical offsets.
cShot* CellEffect(const sEffectDefinition* effect, MapCoord p, int32_t dx0, int32_t dy0, int32_t dy1,
                  uint8_t drawFlag) {
  if (effect == nullptr)
    return nullptr;
  return gWorld.shots.AddShot(p.x, p.y, effect->Id, p.x, p.y, dx0, dy0, 0, dy1, drawFlag, -1, 1);
}
// The effect that rises over a cell of its level: offsets (-4, -2 - L) to (0, -L).
cShot* RisingEffect(const sEffectDefinition* effect, MapCoord p) {
  const int32_t lift = CellLift(p.x, p.y);
  return CellEffect(effect, p, -4, -2 - lift, -lift, 0);
}

// The soldier takes the person row: its members are bound anew at the next look-up.
void ChangePersonRow(cSoldier& soldier, cPersonType* person) {
  soldier.PersonRow = person;
  soldier.ResetMembers();
  NoteSoldierChange();
}

// A converted or transformed soldier shows its sight anew when it counts for the console player,
// and carries the conversion mark.
void FinishConversion(cUnit& unit) {
  if (unit.RelationToConsole())
    unit.UpdateSight(true, -1, -1, -1, -1);
  unit.conversionWord = 1;
}

} // namespace

void cSpellType3::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {429, 430, 436, 442, 445, false}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  // The body is used up; its shot goes on as an effect without one.
  cShot* body = FindBodyShotAt(p);
  RecordValue(471, ShotValue(body));
  if (body != nullptr)
    body->bodyObject = nullptr;
  SetNextCastTime(caster);
  cShot* shot = CellEffect(row->TargetEffect, p, 0, 0, 0, 1);
  RecordValue(474, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->tag = static_cast<int32_t>(SummonTag(*caster, kRaisedBody));
  shot->source = caster;
}

void cSpellType5::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1293, 1294, 1300, 1306, 1309, false}))
    return;
  ChargePrice(caster);
  SetNextCastTime(caster);
  RecordValue(1329, DefinitionValue(row->TargetEffect));
  if (row->TargetEffect == nullptr)
    return;
  cShot* shot = CellEffect(row->TargetEffect, GetTargetCell(caster, target, argument), 0, 0, 0, 1);
  RecordValue(1332, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->tag = static_cast<int32_t>(SummonTag(*caster, summonPerson));
  shot->source = caster;
}

void cSpellType17::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {547, 548, 554, 560, 563, false}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  cMapa& map = gWorld.mapa;
  const int32_t thing = map.IsInsideMap(p.x, p.y) ? std::abs(static_cast<int32_t>(map.Cell(p.x, p.y).contents.thing)) : 0;
  if (!RecordBool(577, thing != 0 && thing < cObjekty::kDefinitions && gWorld.objekty.definitions[thing].kind == 1))
    return;
  map.DeleteVec(p.x, p.y, false);
  SetNextCastTime(caster);
  const int32_t lift = CellLift(p.x, p.y);
  cShot* shot = row->TargetEffect != nullptr ? gWorld.shots.AddShot(p.x, p.y, row->TargetEffect->Id, p.x, p.y, 0,
                                                                    10 - lift, 0, -lift, 0, -1, 1)
                                             : nullptr;
  RecordValue(587, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->tag = static_cast<int32_t>(SummonTag(*caster, kTreeCreature));
  shot->source = caster;
}

void cSpellType18::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {650, 651, 657, 663, 666, false}))
    return;
  ChargePrice(caster);
  SetNextCastTime(caster);
  // The cell the check chose: the same search gives the same cell.
  MapCoord p;
  if (!FindStandingCell(GetTargetCell(caster, target, argument), p))
    return;
  cShot* shot = RisingEffect(row->TargetEffect, p);
  RecordValue(688, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->tag = static_cast<int32_t>(SummonTag(*caster, kStandingSummons));
  shot->source = caster;
}

void cSpellType34::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2686, 2687, 2693, 2698, 0, true}))
    return;
  const MapCoord p = GetTargetCell(caster, target, argument);
  cShot* shot = RisingEffect(row->TargetEffect, p);
  const int32_t buildingType = row->TargetEffect != nullptr ? row->TargetEffect->add_Build : 0;
  const sObjectDefinition* picture = BuildingTypeAnimation(buildingType);
  RecordValue(2723, ShotValue(shot));
  if (shot == nullptr)
    return;
  if (picture != nullptr) {
    // Dust over the footprint: rows along direction 0, the cells of a row along direction 6.
    const cMapa& map = gWorld.mapa;
    MapCoord rowStart = p;
    for (int32_t k = 0; k < picture->Size_RT; ++k) {
      MapCoord q = rowStart;
      for (int32_t m = 0; m < picture->Size_LT; ++m) {
        const auto x = static_cast<float>(q.x), y = static_cast<float>(q.y);
        RecordValue(2734, ShotValue(gWorld.shots.AddShot(x, y, kDustEffect, x, y, 0.0f, 0.0f, 0, 0)));
        map.Step(q, q.x, q.y, kDirNW, 1);
      }
      map.Step(rowStart, rowStart.x, rowStart.y, kDirNE, 1);
    }
  }
  RecordValue(2742, picture != nullptr ? static_cast<uint32_t>(picture->id) + 1u : 0u);
  if (picture != nullptr) {
    // The effect is drawn where the building will stand.
    const sAnimDefinition* look = row->TargetEffect->animation;
    shot->flight.offsetX = static_cast<float>(picture->Anim_X);
    shot->flight.offsetY = static_cast<float>((look != nullptr ? look->height : 0) - picture->Height + picture->Anim_Y);
  }
  // Its end raises the building for the owner; no person comes of it.
  shot->tag = static_cast<int32_t>(static_cast<uint32_t>(OwnerNumber(*caster)) << 16);
  shot->source = caster;
}

void cSpellType28::OnCastChecked(cUnit*, uint32_t target) {
  if (cUnit* t = TargetWordUnit(target))
    PushUnitOrder(t, 12, 2, 0, 0);
}

void cSpellType28::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2374, 2375, 0, 2381, 2384, false}))
    return;
  cUnit* t = GetTargetUnit(caster, target, argument);
  if (t == nullptr)
    return;
  RecordMark(2396);
  const MapCoord p = CellOf(*t);
  const float height = t->flight.height;
  // The creature dies whatever its lives and defence.
  if (t->soldier != nullptr) {
    t->soldier->CurrentProps.properties[sProperties::kHitPoints] = 0;
    t->soldier->CurrentProps.properties[kDefenceSlot] = 0;
  }
  cDamageInfo hit;
  hit.amount = 10000;
  t->TakeDamage(&hit);
  cShot* shot = CellEffect(row->TargetEffect, p, 0, 0, 0, 1);
  RecordValue(2407, ShotValue(shot));
  if (shot == nullptr)
    return;
  shot->flight.height = height;
  shot->tag = static_cast<int32_t>(SummonTag(*caster, kReplacement));
  shot->source = caster;
}

void cSpellType11::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {1454, 1455, 1457, 1462, 1465, false}))
    return;
  SetNextCastTime(caster);
  cUnit* t = GetTargetUnit(caster, target, argument);
  MapCoord cell;
  if (t == nullptr || t->soldier == nullptr || !FindCopyCell(*t, cell, true))
    return;
  const cPersonType* person = t->soldier->PersonRow;
  const int32_t slot = gWorld.objekty.CreateUnit(cell.x, cell.y, person != nullptr ? person->Id : 0, OwnerNumber(*t),
                                                 kDirNone, 0, 0, caster->tacticalGroup, 0);
  RecordInt(1504, slot);
  if (RecordBool(1505, slot == 0))
    return;
  cUnit& copy = gWorld.objekty.units[slot];
  if (copy.soldier == nullptr)
    return;
  cSoldier& n = *copy.soldier;
  const cSoldier& original = *t->soldier;
  copy.behaviour.mode = t->behaviour.mode;
  copy.behaviour.row = t->behaviour.row;
  n.CurrentProps = original.CurrentProps;
  n.BaseProps = original.BaseProps;
  // The copy has no mana, no perks and casts nothing; it starts unhurt.
  n.CurrentProps.properties[sProperties::kMana] = 0;
  n.Name = row->Name;
  for (int32_t i = 1; i < n.PerkCount; ++i)
    n.Perks[i] = 0;
  for (int32_t i = 1; i < n.SpellCount; ++i)
    n.SpellAvailable[i] = 0;
  n.CurrentProps.properties[sProperties::kHitPoints] = n.BaseProps.properties[sProperties::kHitPoints];
  n.RecalculateProperties();
  copy.summoner = caster;
  // The copy goes when the spell's duration has run.
  cGameTimer* timer = gGame.Timers.CreateTimer(row->Doba, KillUnit, 1);
  timer->Unit = &copy;
  timer->tag = row->Id;
  if (row->TargetEffect == nullptr)
    return;
  const auto lift = static_cast<float>(CellLift(copy.cellX, copy.cellY));
  const auto x = static_cast<float>(copy.cellX), y = static_cast<float>(copy.cellY);
  gWorld.shots.AddShot(x, y, row->TargetEffect->Id, x, y, 0.0f, -lift, 0, -CellLift(copy.cellX, copy.cellY));
  // It fades in over its first 200 units and out over its last 1000.
  copy.fadeIn[0] = static_cast<uint32_t>(timer->StartTime);
  copy.fadeIn[1] = static_cast<uint32_t>(WrapAdd(timer->StartTime, 200));
  copy.fadeOut[0] = static_cast<uint32_t>(WrapSub(timer->DueTime, 1000));
  copy.fadeOut[1] = static_cast<uint32_t>(timer->DueTime);
}

void cSpellType29::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2467, 2468, 0, 2474, 2477, false}))
    return;
  cPersonType* form = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, kBeastForm);
  if (cSoldier* soldier = caster->soldier; soldier != nullptr && form != nullptr) {
    // The spells it had wait for the change back; in this form only that one can be cast.
    for (int32_t i = 0; i < soldier->SpellCount; ++i)
      soldier->SpellSaved[i] = soldier->SpellAvailable[i];
    ChangePersonRow(*soldier, form);
    soldier->RecalculateProperties();
    for (int32_t i = 1; i < soldier->SpellCount; ++i)
      soldier->SpellAvailable[i] = 0;
    if (kChangeBackSpell < soldier->SpellCount)
      soldier->SpellAvailable[kChangeBackSpell] = 1;
  }
  RecordValue(2501, DefinitionValue(row->ShotEffect));
}

void cSpellType30::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {2561, 2562, 0, 2568, 2571, false}))
    return;
  cSoldier* soldier = caster->soldier;
  cPersonType* form = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, kTrueForm);
  if (soldier != nullptr && form != nullptr) {
    ChangePersonRow(*soldier, form);
    // The spells of the form that the owner has researched, not those saved at the change.
    const cPlayer* owner = soldier->OwnerPlayer;
    for (int32_t i = 1; i < soldier->SpellCount; ++i) {
      const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, i);
      const bool listed = spell != nullptr && (spell->Id_Person1 == kTrueForm || spell->Id_Person2 == kTrueForm ||
                                               spell->Id_Person3 == kTrueForm);
      const bool has = RecordBool(2589, listed && owner != nullptr && owner->SpellStates.Get(i) == kResearched);
      soldier->SpellAvailable[i] = has ? 1 : 0;
    }
    soldier->RecalculateProperties();
  }
  RecordValue(2596, DefinitionValue(row->ShotEffect));
}

void cSpellType38::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  CastLines lines{3148, 3149};
  lines.pays = false;
  if (!BeginCast(caster, target, argument, lines))
    return;
  cHouse* tower = caster->building;
  if (RecordBool(3156, tower != nullptr && tower->buildingType != nullptr && tower->buildingType->Id == kTowerType)) {
    tower->ChangeType(kChangedTowerType);
    // The restores of the old tower wait, not ready, for the new one to start them.
    for (cRefPtr<cRestore>& restore : caster->restores) {
      if (restore->timer) {
        restore->timer->Stop();
        restore->timer = nullptr;
      }
      restore->ready = 0;
    }
  }
  cShot* shot = RisingEffect(row->ShotEffect, CellOf(*caster));
  if (shot == nullptr)
    return;
  // The cell of the meteor and its player, which the shot's end reads.
  const MapCoord p = GetTargetCell(caster, target, argument);
  const auto cell = static_cast<uint32_t>(p.x) << 10 | static_cast<uint32_t>(p.y);
  const auto owner = static_cast<uint32_t>(OwnerNumber(*caster));
  shot->tag = static_cast<int32_t>(owner != 0 ? (owner << 10 | static_cast<uint32_t>(p.x)) << 10 | static_cast<uint32_t>(p.y)
                                              : cell);
}

void cSpellType39::OnCastChecked(cUnit*, uint32_t target) {
  if (cUnit* t = TargetWordUnit(target))
    PushUnitOrder(t, 12, 2, 0, 0);
}

void cSpellType39::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {3243, 3244, 0, 3248, 3250, false}))
    return;
  cUnit* t = GetTargetUnit(caster, target, argument);
  if (t == nullptr || t->soldier == nullptr)
    return;
  RecordMark(3261);
  RisingEffect(row->TargetEffect, CellOf(*t));
  cSoldier& soldier = *t->soldier;
  if (caster->soldier != nullptr)
    soldier.OwnerPlayer = caster->soldier->OwnerPlayer;
  t->behaviour.SetMode(1);
  t->behaviour.RestoreUsePolicy = 2;
  FinishConversion(*t);
  // The converted soldier no longer regenerates.
  soldier.BaseProps.properties[kLifePeriodSlot] = 999999999;
  soldier.RecalculateProperties();
  OrderStop(t, 2);
}

void cSpellType40::OnCastChecked(cUnit*, uint32_t target) {
  if (cUnit* t = TargetWordUnit(target))
    PushUnitOrder(t, 12, 2, 0, 0);
}

void cSpellType40::Cast(cUnit* caster, uint32_t target, uint32_t argument) {
  if (!BeginCast(caster, target, argument, {3351, 3352, 0, 3356, 3358, true}))
    return;
  cUnit* t = GetTargetUnit(caster, target, argument);
  cPersonType* form = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, static_cast<int32_t>(row->TAG));
  if (t == nullptr || t->soldier == nullptr || form == nullptr)
    return;
  RecordMark(3374);
  RisingEffect(row->TargetEffect, CellOf(*t));
  cSoldier& soldier = *t->soldier;
  ChangePersonRow(soldier, form);
  soldier.Face = form->IkonFile;
  soldier.BaseProps = form->base;
  soldier.FacePos = form->Xicht_Pos;
  soldier.FaceFps = form->Xicht_FPS;
  soldier.FaceLen = form->Xicht_Len;
  FinishConversion(*t);
  soldier.UnitKind = form->Type;
  int32_t& lives = soldier.CurrentProps.properties[sProperties::kHitPoints];
  if (soldier.BaseProps.properties[sProperties::kHitPoints] < lives)
    lives = soldier.BaseProps.properties[sProperties::kHitPoints];
  soldier.RecalculateProperties();
  OrderStop(t, 2);
}
