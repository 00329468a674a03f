// The end of a shot: its follow-up effect, the record kept or removed, and the impact action of
// the ended definition: the summoned creatures, the meteor with its light, the healing growth,
// the tower arrow's debris, a building raised where its marker was, and the person a tag names.
// It runs on every computer; creations record their slots (0 for none) as check points of
// "efects".
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "platform/debugoutput.h"
#include "utils/dbgsync.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The definitions and rows the impact actions name.
constexpr int32_t kMeteor = 112;
constexpr int32_t kMeteorFall = 113;
constexpr int32_t kArrowDebris = 25;
constexpr int32_t kBuildingMarker = 121;
constexpr int32_t kMeteorSpell = 38;
constexpr int32_t kGrowthObject = 177;

// Where and what the ending record was, taken before anything changes.
struct Ending {
  int32_t x = 0, y = 0;
  float fx = 0, fy = 0;
  int32_t id = 0;
  int32_t tag = 0;
  UnitHandle creator;
  float height = 0;
};

// The air state a created flyer starts with: its height and climb, the altitude it climbs or
// sinks to, the drawing offset the world update's lift shrinks, and the two drop flags that
// stay set until the lift has brought it up to that altitude.
void SetAirState(cUnit& unit, float height, float climb, float cruise) {
  unit.flight.height = height;
  unit.flight.climb = climb;
  unit.flight.stopHeight = cruise;
  unit.flight.offsetX = 10.0f;
  unit.behaviour.SetDropFlags(1);
}

bool ShotEndIsFlyer(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Air_unit != 0;
}

// A creature of an ending effect, made at its cell for the owner, its slot (0 for none) recorded
// under the line. When the creator is a live soldier of a tactical group, the creature joins
// that group. The impact actions clear the unit-creation flag around their creations.
cUnit* CreateCreature(const Ending& e, int32_t personType, int32_t owner, uint8_t mode, uint16_t line,
                      bool clearFlag) {
  const cUnit* creator = e.creator.Get();
  cTacticalGroup* group = creator != nullptr && creator->soldier != nullptr ? creator->tacticalGroup : nullptr;
  if (clearFlag)
    gGame.UnitCreation = false;
  const int32_t slot = gSyncLog.RecordInt(kEfectsSyncSource, line,
                                          gWorld.objekty.CreateUnit(e.x, e.y, personType, owner, mode, 0, 0, group, 0));
  cUnit* unit = slot != 0 ? &gWorld.objekty.units[slot] : nullptr;
  if (unit != nullptr && group != nullptr && unit->tacticalGroup == nullptr)
    if (cTacticalGroup* joined = NamedGroupFor(*unit, group))
      joined->AddUnit(*unit, false);
  if (clearFlag)
    gGame.UnitCreation = true;
  return unit;
}

struct CreatureRow {
  int32_t definition;
  int32_t personType;
  uint8_t mode;
  uint16_t line;
  enum Air { None, Hover, Height, Above35, Above5 } air;
  bool reported;
};
// The creatures the ending definitions make; Hover is the fixed height 108 with a climb of -8.
constexpr CreatureRow kCreatures[] = {
    {21, 28, 4, 640, CreatureRow::None, true},     {63, 23, 4, 653, CreatureRow::None, true},
    {46, 15, 3, 666, CreatureRow::None, true},     {47, 8, 2, 679, CreatureRow::None, true},
    {65, 26, 2, 692, CreatureRow::None, true},     {42, 12, 4, 705, CreatureRow::Hover, true},
    {28, 6, 0, 725, CreatureRow::Height, true},    {43, 13, 2, 744, CreatureRow::Above35, true},
    {44, 14, 2, 763, CreatureRow::Above5, true},   {91, 31, 2, 782, CreatureRow::None, false},
};

void RunCreatureRow(const CreatureRow& row, const Ending& e) {
  cUnit* unit = CreateCreature(e, row.personType, e.tag >> 16, row.mode, row.line, true);
  if (unit == nullptr)
    return;
  const float cruise = cMapa::FlightAltitudeAt(e.x, e.y);
  switch (row.air) {
  case CreatureRow::Hover:
    SetAirState(*unit, 108.0f, -8.0f, cMapa::FlightAltitudeAt(unit->cellX, unit->cellY));
    break;
  case CreatureRow::Height:
    SetAirState(*unit, e.height, 0.0f, cruise);
    break;
  case CreatureRow::Above35:
    SetAirState(*unit, e.height + 35.0f, 0.0f, cruise);
    break;
  case CreatureRow::Above5:
    SetAirState(*unit, e.height + 5.0f, 0.0f, cruise);
    break;
  case CreatureRow::None:
    break;
  }
  if (!row.reported)
    return;
  unit->summoner = e.creator;
  if (row.air == CreatureRow::Hover)
    gWorld.mapa.MarkFootprintCell(unit->cellX, unit->cellY, static_cast<int32_t>(unit->slotIndex), true);
  if (gWorldServices.soldierCreated != nullptr)
    gWorldServices.soldierCreated(*unit);
}

int32_t LevelAt(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) ? map.Cell(x, y).terrain.height : 0;
}

// The meteor: a fall onto the cell the tag packs, lit for its owner when that is the local
// player.
void Meteor(const Ending& e) {
  const int32_t column = (e.tag >> 10) & 0x3FF, row = e.tag & 0x3FF, owner = e.tag >> 20;
  const int32_t level = gSyncLog.RecordInt(kEfectsSyncSource, 791, LevelAt(column, row));
  const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, kMeteorSpell);
  const sEffectDefinition& fall = gWorld.efects.definitions[kMeteorFall];
  const auto fx = static_cast<float>(column), fy = static_cast<float>(row);
  const auto top = static_cast<float>(4 * level + 340), bottom = static_cast<float>(4 * level);
  cShot* shot = spell != nullptr && fall.loaded != 0
                    ? gWorld.shots.AddShot(fx, fy, kMeteorFall, top, bottom, 0, spell->Attack)
                    : nullptr;
  gSyncLog.RecordValue(kEfectsSyncSource, 793, shot != nullptr ? static_cast<uint32_t>(shot->slot) : 0);
  if (shot == nullptr)
    return;
  cPrimyLet& f = shot->flight;
  f.Attach(new cFallDownTrackControler(&f, fx, fy, top, bottom, static_cast<float>(fall.Rychlost), 0));
  f.heading = 90.0f;
  f.climbStep = 0.3f;
  shot->damage = spell->Attack;
  // The light is the local player's own sight: it changes nothing of the simulation.
  if (owner == 0 || gGame.ConsolePlayer == nullptr || owner != gGame.ConsolePlayer->ID)
    return;
  auto* position = new cStaticParametrSource;
  position->count = 2;
  position->values[0] = fx;
  position->values[1] = fy;
  auto* radius = new cTwoFrameParametrSource;
  radius->count = 1;
  radius->startValues[0] = static_cast<float>(spell->V_S_CIRCLE);
  radius->startTime = GameTimeMs() + 120;
  radius->endTime = GameTimeMs() + 600;
  cRefPtr<cCircularReflector> light = AdoptRef(new cCircularReflector);
  light->sources[0] = AdoptRef<cParametrSource>(position);
  light->sources[1] = AdoptRef<cParametrSource>(radius);
  AddRefAndStart(*light);
  gWorld.lightSources.push_back(cRefPtr<cRefCounted>(light.Get()));
}

// The growth heals a soldier standing there or leaves a bush on a bare cell.
void Growth(const Ending& e) {
  cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(e.x, e.y))
    return;
  const int32_t slot = std::abs(static_cast<int32_t>(map.Cell(e.x, e.y).contents.occupant));
  if (slot > 0 && slot < cObjekty::kFirstProbeSlot) {
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.building != nullptr)
      return;
    if (unit.soldier != nullptr && unit.soldier->HealThird())
      return;
  }
  if (map.Cell(e.x, e.y).contents.thing == 0)
    map.InsertVec(e.x, e.y, kGrowthObject, 0);
}

// A tower arrow that lands low on open ground leaves its debris.
void ArrowLanding(const Ending& e) {
  const cMapa& map = gWorld.mapa;
  const int32_t kind = map.IsInsideMap(e.x, e.y) ? map.Cell(e.x, e.y).terrainType : 0;
  if (!(e.height < 80.0f) || kind == 9 || kind == 13 || kind == 14)
    return;
  gSyncLog.RecordFloat(kEfectsSyncSource, 842, e.height);
  if (gWorld.efects.definitions[kArrowDebris].loaded != 0)
    gWorld.shots.AddShot(e.fx, e.fy, kArrowDebris, e.height, e.height, 0, 0);
}

// A building raised where the effect ended, complete at once; the construction markers under
// its footprint go.
void RaiseBuilding(const Ending& e, int32_t buildingType) {
  const int32_t owner = e.tag >> 16;
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, buildingType);
  if (row == nullptr) {
    gSyncLog.RecordInt(kEfectsSyncSource, 892, 0);
    return;
  }
  const sObjectDefinition* picture = row->ObjectDefs[3];
  const int32_t w = picture != nullptr ? picture->Size_LT : 1, h = picture != nullptr ? picture->Size_RT : 1;
  cShots& table = gWorld.shots;
  std::vector<cShot*> markers;
  for (cShot* s = table.shots[0].next; s != &table.shots[0]; s = s->next) {
    if (s->definition == nullptr || s->definition->Id != kBuildingMarker)
      continue;
    int32_t dx = 0, dy = 0;
    GridDelta(e.x, e.y, static_cast<int32_t>(s->flight.x), static_cast<int32_t>(s->flight.y), dx, dy);
    if (dx >= 0 && dx < w && dy >= 0 && dy < h)
      markers.push_back(s);
  }
  for (cShot* marker : markers)
    marker->Remove();
  const cTown* town = FindNearestOwnTown(gGame.PlayerAt(owner), e.x, e.y, nullptr);
  const int32_t slot = gSyncLog.RecordInt(
      kEfectsSyncSource, 892,
      gWorld.objekty.CreateBuilding(e.x, e.y, buildingType, town != nullptr ? town->ID : 0, 0, 1));
  if (slot == 0)
    return;
  cUnit& unit = gWorld.objekty.units[slot];
  unit.summoner = e.creator;
  if (cHouse* house = unit.building) {
    HouseInfo& live = house->info[0];
    live.buildPercent = 100;
    live.buildCounter = row->Doba;
    live.hitPoints = live.maxHitPoints = row->Zivotu;
    house->UpdateBuilding(false);
  }
}

// The person a tag names on a definition without an impact action of its own.
void TaggedPerson(const Ending& e) {
  char text[64];
  std::snprintf(text, sizeof text, "EFFTag:%d on effect Id:%d\n", e.tag, e.id);
  platform::DebugOutput(text);
  if (e.id >= 82 && e.id <= 89)
    return;
  const int32_t type = e.tag & 0xFFFF, owner = e.tag >> 16;
  if (type == 0 || owner == 0)
    return;
  cUnit* unit = CreateCreature(e, type, owner, 2, 917, false);
  if (unit == nullptr)
    return;
  if (ShotEndIsFlyer(*unit))
    SetAirState(*unit, e.height + 5.0f, 0.0f, cMapa::FlightAltitudeAt(e.x, e.y));
  unit->summoner = e.creator;
}

} // namespace

int32_t cShots::EndShot(int32_t slot) {
  if (slot <= 0 || slot >= kCapacity)
    return 0;
  cShot& r = shots[slot];
  if (r.slot == 0 || r.definition == nullptr)
    return 0;
  const sEffectDefinition& d = *r.definition;
  Ending e;
  e.fx = r.flight.x;
  e.fy = r.flight.y;
  e.x = static_cast<int32_t>(e.fx);
  e.y = static_cast<int32_t>(e.fy);
  e.id = d.Id;
  e.tag = r.tag;
  e.creator = r.source.Get();
  e.height = r.flight.height;

  const int32_t follow = d.next_id_ef != 0 ? StartFollowUp(r) : 0;
  if (d.Zustat != 0) {
    // A staying record without a fade keeps its last state and steps no more.
    if (d.MizetRychl == 0 && r.timer) {
      r.timer->Stop();
      r.timer = nullptr;
    }
    return -follow;
  }
  r.Remove();

  for (const CreatureRow& row : kCreatures)
    if (row.definition == e.id) {
      RunCreatureRow(row, e);
      return follow;
    }
  if (e.id == kMeteor) {
    Meteor(e);
    return follow;
  }
  if (e.id == 61) {
    Growth(e);
    return follow;
  }
  if (e.id == 90) {
    ArrowLanding(e);
    return follow;
  }
  if (d.add_Person != 0 && e.tag != 0) {
    if (cUnit* made = CreateCreature(e, d.add_Person, e.tag >> 16, 2, 850, true))
      made->summoner = e.creator;
  } else if (d.add_Build != 0) {
    RaiseBuilding(e, d.add_Build);
  } else if (e.tag != 0) {
    TaggedPerson(e);
  }
  return follow;
}
