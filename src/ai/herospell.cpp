// The spell choice of the computer player's soldiers: ordered lists of candidate spells per
// situation, many behind a draw that lets them pass seven times in ten, and the searches for the
// cell a spell goes to.
#include "ai/herospell.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "platform/runtimerandom.h"

#include <cmath>
#include <cstdlib>

// Picks a spell number for a soldier, with 0 for none, and the cell it should go to.
// ChooseHeroSpell walks its candidate lists in two passes and returns at the first spell that
// passes, so list order is priority. A candidate is tested against the soldier's spell states,
// mana and the owner's means, and an area spell also against the units around the target. The
// searches write their cell only on success. This table is shared state, refilled by
// FindNearestOwnBuildingsByType just before the building spells read it.
std::vector<NearestBuilding> NearestBuildingByType;

namespace herospell {

// What CanCastAtPosition answers for a cell the spell cannot go to.
constexpr int32_t kInvalidTarget = 3;
// The building types the building spells raise, which an area spell may hit.
bool IsSpellBuildingType(int32_t type) { return type == 156 || type == 157 || type == 158 || type == 171; }
// Buildings of this type are left out of the area count on either side: they neither forbid a
// spell nor add to the enemies.
constexpr int32_t kHeroIgnoredBuildingType = 89;
constexpr uint32_t kBuildingSpellPause = 600;
constexpr uint32_t kRecentHitUpdates = 200;

const cSpellType* Spell(int32_t k) { return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, k); }

int32_t HeroSoldierValue(const cUnit& unit, int property) { return unit.soldier->CurrentProps.properties[property]; }
int32_t MaxHitPoints(const cUnit& unit) { return unit.soldier->BaseProps.properties[sProperties::kHitPoints]; }

bool IsComputerOwned(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr && owner->Control.flag != 0;
}

// A spell-state table entry; 0 outside the table.
int32_t StateIn(const std::unique_ptr<int32_t[]>& table, const cSoldier& soldier, int32_t k) {
  return table && k >= 0 && k < soldier.SpellCount ? table[k] : 0;
}

// The state rule of HeroCanCastNow on a spell-state table.
bool StateAllows(const cUnit& unit, int32_t state) { return state == 2 || (state != 0 && IsComputerOwned(unit)); }

bool OwnerPays(const cUnit& unit, const cSpellType& spell) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr && owner->Penize >= spell.Cena && owner->Surovina >= spell.Cena_Surov;
}

bool HasTypeBit(const cUnit& unit, int bit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && (unit.soldier->PersonRow->Type & bit) != 0;
}
bool Flies(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && unit.soldier->PersonRow->Air_unit != 0;
}

MapCoord CentreCellOf(const cUnit& unit) {
  MapCoord at;
  unit.GetCentre(at.x, at.y);
  return at;
}

int32_t PlayerIndex(const cPlayer* player) { return player != nullptr ? player->ID : -1; }

uint32_t GameSeconds() { return static_cast<uint32_t>(gGame.Timers.GameSecondClock); }

// The cell two steps from the cell in the direction, each step by the row's own offsets.
MapCoord TwoSteps(MapCoord from, int dir, bool& outside) {
  MapCoord out;
  uint8_t off = 0;
  gWorld.mapa.Step(out, from.x, from.y, dir, 2, &off);
  outside = off != 0 || !gWorld.mapa.IsInsideMap(out.x, out.y);
  return out;
}

// The candidate lists of ChooseHeroSpell for one caster and target.
class Chooser {
public:
  // Keeps references to the caster and the result cell, so it must not outlive the ChooseHeroSpell
  // call that builds it.
  Chooser(cUnit& caster, cUnit* target, float distance, MapCoord& cell)
      : U(caster), T(target), dist(distance), cell(cell) {}

  cUnit& U;
  cUnit* T;
  float dist;
  MapCoord& cell;
  bool second = false; // the second pass: known in place of usable
  // Sums over 3 by 3 grid blocks: E is the hostile soldiers around the target, C the hostile
  // casters around the caster, Ot and Ou the own soldiers around the target and around the caster.
  // They stay 0 when the target is not a soldier.
  uint32_t E = 0, C = 0, Ot = 0, Ou = 0;
  bool hostile = false;
  bool canCreate = false;

  // The draw of a 70% gate: the candidate goes on when the draw is 3 or more.
  static bool Passes70() { return RuntimeRand() % 10 >= 3; }
  // Uses up one random number and drops it, so a Drawn candidate moves the random sequence on just
  // as a Gated one does.
  static void Draw() { RuntimeRand(); }

  bool Usable(int32_t k) const {
    return (second ? HeroKnowsSpell(U, k) : HeroCanCastNow(U, k)) && SpellRequirementsMet(U, k);
  }
  // A candidate: usable (known in the second pass), not acting on the target yet unless free,
  // and, for an area spell, safe; tested in that order.
  bool Candidate(int32_t k, bool free = false, float area = 0) const {
    if (!Usable(k))
      return false;
    if (!free && T != nullptr && IsUnderSpell(*T, k))
      return false;
    // An area of 0 means no area test; with an area the spell needs a target, as the count is made
    // around it.
    return area <= 0 || (T != nullptr && IsAreaSpellSafe(U, *T, area, false));
  }
  // The draw comes first and is made even for a spell that turns out unusable, so the number of
  // draws does not depend on that test.
  bool Gated(int32_t k, float area = 0) const { return Passes70() && Candidate(k, false, area); }
  bool Drawn(int32_t k, float area = 0) const {
    Draw();
    return Candidate(k, false, area);
  }
  bool Hurt() const { return HeroSoldierValue(*T, sProperties::kHitPoints) < MaxHitPoints(*T); }
};

} // namespace herospell

using namespace herospell;

bool HeroCanCastNow(const cUnit& unit, int32_t spell) {
  if (!HeroKnowsSpell(unit, spell))
    return false;
  return Spell(spell)->Mana <= HeroSoldierValue(unit, sProperties::kMana);
}

bool HeroKnowsSpell(const cUnit& unit, int32_t spell) {
  if (unit.soldier == nullptr || unit.building != nullptr || Spell(spell) == nullptr)
    return false;
  // State 2 opens the spell to any owner, other nonzero states only to a computer-owned unit, and
  // 0 to no one.
  return StateAllows(unit, StateIn(unit.soldier->SpellAvailable, *unit.soldier, spell));
}

bool IsUnderSpell(const cUnit& unit, int32_t spell) {
  return unit.soldier != nullptr && unit.building == nullptr && unit.soldier->SpellActiveCount(spell) != 0;
}

bool SpellRequirementsMet(const cUnit& unit, int32_t spell) {
  const cSpellType* row = Spell(spell);
  if (row == nullptr || unit.soldier == nullptr)
    return false;
  return OwnerPays(unit, *row) && HeroSoldierValue(unit, sProperties::kMana) >= row->Mana;
}

// Scans the square of cells around the target's centre and weighs both sides. The friendly weight
// must stay below a third of the enemy weight, and a friendly building other than the spell-raised
// types forbids the spell at once, even with ignoreFriends set.
bool IsAreaSpellSafe(const cUnit& caster, const cUnit& target, float radius, bool ignoreFriends) {
  const cMapa& map = gWorld.mapa;
  const MapCoord c = CentreCellOf(target);
  // The half side is one more than the radius: radius 8 gives 9, a square of 19 by 19 cells.
  const int32_t h = static_cast<int32_t>(radius + 1.0f);
  const cPlayer* own = caster.GetOwner();
  int32_t friends = 0, enemies = 0, buildingSeen = 0;
  for (int32_t i = -h; i <= h; ++i)
    for (int32_t j = -h; j <= h; ++j) {
      const int32_t x = c.x + i, y = c.y + j;
      if (x < 2 || y < 8 || x >= map.W - 4 || y >= map.H - 4)
        continue;
      // The occupant may be negative, and its magnitude is the unit slot; 0 marks an empty cell,
      // and values past the table are dropped before indexing.
      const int32_t slot = std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant));
      if (slot == 0 || slot >= kUnitTableSlots)
        continue;
      const cUnit& unit = gWorld.objekty.units[slot];
      if (unit.building == nullptr && unit.soldier == nullptr)
        continue;
      if (unit.building != nullptr && unit.building->buildingType != nullptr &&
          unit.building->buildingType->Id == kHeroIgnoredBuildingType)
        continue;
      const int32_t weight = HasTypeBit(unit, 8) ? 2 : 1;
      if (gGame.GetRelation(own, unit.GetOwner()) != kRelationHostile) {
        if (unit.building != nullptr) {
          if (unit.building->buildingType == nullptr || !IsSpellBuildingType(unit.building->buildingType->Id))
            return false;
        } else if (!ignoreFriends) {
          friends += weight;
        }
      } else if (unit.building != nullptr) {
        // All hostile buildings together count 1, however many are met, while soldiers add their
        // weight.
        buildingSeen = 1;
      } else {
        enemies += weight;
      }
    }
  // The division drops the remainder: 5 enemies and a building give 6 / 3 = 2, so one friend
  // passes and two do not. Below 3 the quotient is 0, and even an area without friends is refused.
  return friends < (buildingSeen + enemies) / 3;
}

// Tries the eight cells two steps away first, then the whole square, where distance is the sum of
// both offsets.
bool FindSummonCell(MapCoord cell, int32_t radius, int32_t personType, MapCoord& out) {
  const cMapa& map = gWorld.mapa;
  for (int dir = 0; dir < 8; ++dir) {
    bool outside = false;
    const MapCoord c = TwoSteps(cell, dir, outside);
    // Only a remainder of 4 passes, so a usable cell is taken about one time in five. This varies
    // the direction, and the square search below takes over if all eight are passed by.
    if (!outside && map.CanPlaceSoldierTypeAt(c.x, c.y, personType, 0) && RuntimeRand() % 5 > 3) {
      out = c;
      return true;
    }
  }
  // Larger than any value the loop can store: radius 5 gives 60 against at most 10 + 3, so best
  // still equal to none means that nothing was found.
  const int32_t none = 2 * radius + 50;
  int32_t best = none;
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      const int32_t x = cell.x + dx, y = cell.y + dy;
      if (!map.IsInsideMap(x, y) || !map.CanPlaceSoldierTypeAt(x, y, personType, 0))
        continue;
      const int32_t d = std::abs(dx) + std::abs(dy);
      if (best > d) {
        out = {x, y};
        // Storing up to 3 above the real distance lets a slightly farther cell win: one at
        // distance 2 may be stored as 5 and then lose to a later one at 4.
        best = d + (RuntimeRand() & 3);
      }
    }
  return best != none;
}

// Asks the spell's own behaviour about each cell, and only for spells that can target the ground.
// Any answer but kInvalidTarget will do.
bool FindSpellCell(cUnit& caster, MapCoord centre, int32_t spell, int32_t tries, MapCoord& out) {
  const cSpellType* row = Spell(spell);
  if (row == nullptr || !row->Behaviour || !row->Behaviour->CanTargetGround())
    return false;
  cSpellBehaviour& behaviour = *row->Behaviour;
  const cMapa& map = gWorld.mapa;
  for (int dir = 0; dir < 8; ++dir) {
    bool outside = false;
    const MapCoord c = TwoSteps(centre, dir, outside);
    if (!outside && behaviour.CanCastAtPosition(&caster, c) != kInvalidTarget && RuntimeRand() % 5 > 3) {
      out = c;
      return true;
    }
  }
  for (int32_t i = 0; i < tries; ++i) {
    MapCoord c = centre;
    if (i != 0) {
      const int32_t h = i / 2;
      const int32_t a = static_cast<int32_t>(RuntimeRand() % i) - h;
      const int32_t b = static_cast<int32_t>(RuntimeRand() % i) - h;
      // Pushes the offsets outward by h, so that later tries reach farther: for i = 4, h is 2, a
      // lies in -2 to 1 and the offset becomes -4, -3, 2 or 3. Tries 0 and 1 both test the centre
      // itself.
      c = {centre.x + (a >= 0 ? a + h : a - h), centre.y + (b < 0 ? b - h : b + h)};
    }
    // The spread reaches past the map's edge near it: such cells are not tried.
    if (!map.IsInsideMap(c.x, c.y))
      continue;
    if (behaviour.CanCastAtPosition(&caster, c) != kInvalidTarget) {
      out = c;
      return true;
    }
  }
  return false;
}

bool FindNearestCellOfObjectKind1(MapCoord cell, int32_t radius, MapCoord& out) {
  const cMapa& map = gWorld.mapa;
  const int32_t none = 2 * radius + 50;
  int32_t best = none;
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      const int32_t x = cell.x + dx, y = cell.y + dy;
      if (!map.IsInsideMap(x, y))
        continue;
      const sObjectDefinition* thing = ThingDefinition(map.Cell(x, y).contents.thing);
      const int32_t d = std::abs(dx) + std::abs(dy);
      if (thing != nullptr && thing->kind == 1 && best > d) {
        out = {x, y};
        best = d + (RuntimeRand() & 3);
      }
    }
  return best != none;
}

bool FindNearestShot(MapCoord cell, int32_t radius, MapCoord& out) {
  // The starting limit is the square of twice the radius: radius 8 gives 256, so the first shot
  // taken is less than 16 cells away.
  float best = 4.0f * static_cast<float>(radius * radius);
  bool found = false;
  for (const cShot* shot : AiShotList) {
    const int32_t sx = static_cast<int32_t>(shot->flight.x), sy = static_cast<int32_t>(shot->flight.y);
    const float d2 = static_cast<float>(SquaredGridDistance(cell.x, cell.y, sx, sy));
    if (d2 < best) {
      out = {sx, sy};
      // The jitter of up to 15 can lift best above its starting value, so success is kept in found
      // rather than read from best.
      best = d2 + static_cast<float>(RuntimeRand() & 15);
      found = true;
    }
  }
  return found;
}

void FindNearestOwnBuildingsByType(MapCoord centre, const cPlayer* player) {
  // Every entry starts over at its default, so nothing from an earlier call, perhaps for another
  // player, survives. A null player leaves the whole table at the defaults.
  NearestBuildingByType.assign(static_cast<size_t>(std::max(gGame.BuildingTypeCount, 0)), NearestBuilding());
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (house == nullptr || house->buildingType == nullptr || unit->GetOwner() != player || player == nullptr)
      continue;
    const int32_t type = house->buildingType->Id;
    if (type < 1 || type >= gGame.BuildingTypeCount)
      continue;
    const float d2 = static_cast<float>(SquaredGridDistance(centre.x, centre.y, house->position[0], house->position[1]));
    NearestBuilding& entry = NearestBuildingByType[static_cast<size_t>(type)];
    if (d2 < entry.distanceSq)
      entry = {unit->slotIndex, d2};
  }
}

namespace herospell {

template <int Blocks>
uint32_t Sum3x3(const uint16_t (&grid)[kAiPlayerSlots][Blocks][Blocks], int32_t player, int32_t bx, int32_t by) {
  if (player < 0 || player >= kAiPlayerSlots)
    return 0;
  uint32_t sum = 0;
  for (int32_t j = -1; j <= 1; ++j)
    for (int32_t i = -1; i <= 1; ++i) {
      const int32_t x = bx + i, y = by + j;
      // Blocks past the grid's edge are left out rather than wrapped, so a corner block sums four
      // blocks instead of nine.
      if (x >= 0 && x < Blocks && y >= 0 && y < Blocks)
        sum += grid[player][y][x];
    }
  return sum;
}

// Over the players hostile to the player: their soldiers (or casters) around the block.
template <typename Sum> uint32_t SumOverHostiles(int32_t player, Sum sum) {
  uint32_t total = 0;
  for (int32_t p = 1; p < gGame.PlayerCount && p < kAiPlayerSlots; ++p) {
    const cPlayer* other = gGame.Players ? gGame.Players[p].Get() : nullptr;
    const cPlayer* self = player >= 0 && player < gGame.PlayerCount && gGame.Players ? gGame.Players[player].Get() : nullptr;
    if (other != nullptr && gGame.GetRelation(self, other) == kRelationHostile)
      total += sum(p);
  }
  return total;
}

const cPlayer* PlayerAtIndex(int32_t index) {
  return gGame.Players && index >= 0 && index < gGame.PlayerCount ? gGame.Players[index].Get() : nullptr;
}

} // namespace herospell

uint32_t SumUnitCountGrid3x3(int32_t player, int32_t blockX, int32_t blockY) {
  return Sum3x3(AiUnitCountGrid, player, blockX, blockY);
}

uint32_t SumManaCountGrid3x3(int32_t player, int32_t blockX, int32_t blockY) {
  return Sum3x3(AiManaCountGrid, player, blockX, blockY);
}

// The cell is divided by the block side of 8: x = 20 lies in block 2, and the sum covers blocks 1
// to 3, which are cells 8 to 31.
uint32_t CountEnemySoldiersNear(int32_t x, int32_t y, int32_t player) {
  if (gGame.PlayerCount < 2)
    return 0;
  return SumOverHostiles(player, [&](int32_t p) { return SumUnitCountGrid3x3(p, x / 8, y / 8); });
}

uint32_t CountEnemyCastersNear(int32_t x, int32_t y, int32_t player) {
  if (gGame.PlayerCount < 2)
    return 0;
  return SumOverHostiles(player, [&](int32_t p) { return SumManaCountGrid3x3(p, x / 16, y / 16); });
}

int32_t ChooseCounterShotSpell(cUnit& unit, bool& flag, MapCoord& cell) {
  if (unit.building != nullptr || unit.soldier == nullptr)
    return 0;
  // Set for any soldier, even when no spell follows, so it says nothing without the return value.
  flag = true;
  const cSpellType* row = Spell(3);
  if (HeroCanCastNow(unit, 3) && row != nullptr && OwnerPays(unit, *row) && FindNearestShot(CentreCellOf(unit), 8, cell))
    return 3;
  return 0;
}

// Answers a spell number, not a yes or no: 29, 30 or 0. A recent attack on a clearly hurt soldier
// decides at once; otherwise the mana is weighed against the cheapest other spell the soldier has.
int32_t IsUnitHurtRecently(cUnit& unit, uint32_t listedEnemies) {
  if (unit.soldier == nullptr)
    return 0;
  const cSoldier& soldier = *unit.soldier;
  const uint32_t now = gWorld.worldTickCount;
  const TimedInfo& hit = unit.behaviour.lastAttack;
  bool recent = false;
  // The time is checked against now before the subtraction, because the unsigned difference would
  // wrap around for a later time.
  if (hit.unit.Get() != nullptr && hit.time <= now && now - hit.time <= kRecentHitUpdates) {
    const int32_t hp = HeroSoldierValue(unit, sProperties::kHitPoints), max = MaxHitPoints(unit);
    // Either rule is enough: with a maximum of 100, 74 is below three quarters; with 400, 359 is
    // more than 40 short although almost 90 percent is left.
    if (static_cast<float>(hp) < 0.75f * static_cast<float>(max) || hp < max - 40) {
      const cSpellType* row = Spell(29);
      return row != nullptr && StateAllows(unit, StateIn(soldier.SpellAvailable, soldier, 29)) && OwnerPays(unit, *row)
                 ? 29
                 : 0;
    }
    recent = true;
  }
  const bool type25 = soldier.PersonRow != nullptr && soldier.PersonRow->Id == 25;
  const std::unique_ptr<int32_t[]>& states = type25 ? soldier.SpellSaved : soldier.SpellAvailable;
  // Stays at 9999 when no other spell is open, which for ordinary mana values lets the comparison
  // for spell 29 pass and the one for spell 30 fail.
  int32_t lowest = 9999;
  for (int32_t k = 1; k < gGame.SpellTypeCount; ++k) {
    if (k == 29 || k == 30)
      continue;
    const cSpellType* row = Spell(k);
    const int32_t state = StateIn(states, soldier, k);
    if (row != nullptr && (state == 2 || (state == 1 && IsComputerOwned(unit))))
      lowest = std::min(lowest, row->Mana);
  }
  const int32_t mana = HeroSoldierValue(unit, sProperties::kMana);
  if (type25) {
    if (recent)
      return 0;
    // Spell 30 is chosen when its cost added to the present mana exceeds the cheapest spell: with
    // a cost of 20 and a cheapest of 50, mana 31 is enough and 30 is not.
    const cSpellType* row = Spell(30);
    return row != nullptr && StateAllows(unit, StateIn(soldier.SpellAvailable, soldier, 30)) && row->Mana <= mana &&
                   row->Mana + mana > lowest && OwnerPays(unit, *row)
               ? 30
               : 0;
  }
  // Here the mana must fall more than 5 short of the cheapest spell, so 44 or less for a cheapest
  // of 50, and enemies must be listed.
  const cSpellType* row = Spell(29);
  return row != nullptr && StateAllows(unit, StateIn(soldier.SpellAvailable, soldier, 29)) && row->Mana <= mana &&
                 mana < lowest - 5 && listedEnemies != 0 && OwnerPays(unit, *row)
             ? 29
             : 0;
}

// The caller reads three results together: the spell number, castable, which tells the pass that
// found it, and cell. The cell starts at the target's centre, or the caster's without a target,
// and changes only when a cell search succeeds.
int32_t ChooseHeroSpell(cUnit& caster, cUnit* target, float distance, bool& castable, MapCoord& cell) {
  if (caster.building != nullptr || caster.soldier == nullptr)
    return 0;
  castable = true;
  cell = CentreCellOf(caster);
  if (target != nullptr)
    cell = CentreCellOf(*target);
  Chooser c(caster, target, distance, cell);
  const cPlayer* owner = caster.GetOwner();
  c.canCreate = owner != nullptr && owner->CanCreateUnits(1);
  const int32_t self = PlayerIndex(owner);
  const bool soldierTarget = target != nullptr && target->soldier != nullptr;
  const MapCoord at = CentreCellOf(caster);
  if (soldierTarget) {
    const MapCoord tc = CentreCellOf(*target);
    c.E = SumOverHostiles(self, [&](int32_t p) { return SumUnitCountGrid3x3(p, tc.x / 8, tc.y / 8); });
    c.C = SumOverHostiles(self, [&](int32_t p) { return SumManaCountGrid3x3(p, at.x / 16, at.y / 16); });
    c.Ot = SumUnitCountGrid3x3(self, tc.x / 8, tc.y / 8);
    c.Ou = SumUnitCountGrid3x3(self, at.x / 8, at.y / 8);
    c.hostile = gGame.GetRelation(owner, target->GetOwner()) == kRelationHostile;
  }
  cUnit* T = target;
  const float dist = distance;

  if (soldierTarget) {
    const bool elite = HasTypeBit(*T, 8);
    const bool flies = Flies(*T);
    // The first pass against a hostile soldier: the area spells and the summons.
    if (c.hostile) {
      if (elite && c.E > 2) {
        if (dist >= 6 && c.Drawn(4, 9.0f))
          return 4;
        if (dist >= 5 && c.Drawn(6, 8.0f))
          return 6;
      }
      if (!flies) {
        if (dist >= 6 && c.Drawn(4, 9.0f))
          return 4;
        if (dist >= 5 && c.Drawn(6, 8.0f))
          return 6;
        if (c.C > 3 && c.Drawn(27))
          return 27;
      } else if (c.canCreate) {
        for (int32_t k : {15, 16, 5})
          if (c.Candidate(k, true))
            return k;
      }
    }
    // The building spells, one per player in each pause.
    const uint32_t stamp = owner != nullptr ? owner->BuildingSpellStamp : 0;
    const uint32_t now = GameSeconds();
    // Closed from the stamp to 600 seconds after it, both ends included: a stamp of 1000 blocks up
    // to 1600, and 1601 is free again. Own soldiers near both caster and target count in both
    // sums, so two of them can reach the 4 needed.
    if (c.Ou + c.Ot > 3 && c.canCreate && !(stamp <= now && now <= stamp + kBuildingSpellPause)) {
      const MapCoord tc = CentreCellOf(*T);
      const int32_t cx = (at.x + tc.x) / 2 + static_cast<int32_t>(RuntimeRand() % 7) - 3;
      const int32_t cy = (at.y + tc.y) / 2 + static_cast<int32_t>(RuntimeRand() % 7) - 3;
      const MapCoord centre{cx, cy};
      FindNearestOwnBuildingsByType(centre, owner);
      for (auto [type, spell] : {std::pair{156, 34}, {158, 37}, {171, 36}, {157, 35}}) {
        const float d2 = type < static_cast<int32_t>(NearestBuildingByType.size())
                             ? NearestBuildingByType[static_cast<size_t>(type)].distanceSq
                             : NearestBuilding().distanceSq;
        // The nearest own building of the type must be more than 20 cells away, which keeps these
        // buildings spread out. The cell search runs last because it overwrites cell.
        if (d2 > 400.0f && Chooser::Passes70() && c.Usable(spell) && FindSpellCell(caster, centre, spell, 10, cell)) {
          // The stamp is set when the spell is chosen, not when it is cast, so the player's other
          // soldiers are held back from this moment.
          if (cPlayer* player = caster.GetOwner())
            player->BuildingSpellStamp = now;
          return spell;
        }
      }
    }
    if (c.hostile) {
      if (elite) {
        // For a bleeding elite target spells 14 and 2 come ahead of the area spells; otherwise
        // they wait until after them and need an own soldier near the target.
        if (T->soldier->CurrentProps.bleeding != 0) {
          if (c.Gated(14))
            return 14;
          if (c.Gated(2))
            return 2;
        }
        if (c.E > 2) {
          if (dist >= 6 && c.Gated(4, 9.0f))
            return 4;
          if (dist >= 5) {
            if (c.Gated(6, 8.0f))
              return 6;
            if (c.Gated(19))
              return 19;
          }
        }
        if (c.Ot > 1)
          for (int32_t k : {21, 12, 7})
            if (c.Gated(k))
              return k;
        if (T->soldier->CurrentProps.bleeding == 0 && c.Ot != 0) {
          if (c.Gated(14))
            return 14;
          if (c.Gated(2))
            return 2;
        }
        if (c.Gated(10))
          return 10;
      }
      // An elite target that does not fly runs through this block too, so spells such as 14 and 10
      // can get a second draw.
      if (!flies) {
        if (dist >= 6 && c.Gated(4, 9.0f))
          return 4;
        if (dist >= 5) {
          if (c.Gated(6, 8.0f))
            return 6;
          if (c.Gated(19, 8.0f))
            return 19;
        }
        if (c.E > 3 && c.Ot > 2)
          for (int32_t k : {2, 10, 14, 21, 12, 7})
            if (c.Gated(k))
              return k;
        if (c.C > 3 && c.Gated(27))
          return 27;
      } else if (c.canCreate) {
        for (int32_t k : {15, 16, 5})
          if (c.Candidate(k, true))
            return k;
      }
      if (c.Gated(9))
        return 9;
    } else {
      if (elite) {
        if (c.Hurt()) {
          if (c.Gated(1))
            return 1;
          if (c.Gated(33))
            return 33;
        }
        if (c.canCreate) {
          if (c.Gated(11))
            return 11;
          // Spell 12 goes without a draw, so once it is reached and castable, 21 and 7 below get
          // no turn.
          if (HeroCanCastNow(caster, 12))
            return 12;
          if (c.Gated(21))
            return 21;
          if (c.Gated(7))
            return 7;
        }
      }
      if (!flies) {
        if (c.Hurt() && c.Gated(1))
          return 1;
        if (c.Ot > 5)
          for (int32_t k : {21, 12, 7})
            if (c.Gated(k))
              return k;
      }
    }
  }

  // Summons and ground spells, whatever the target.
  if (c.canCreate) {
    // These candidates are free and make no draw: the first usable one in this order wins, even
    // without any target.
    if (c.Candidate(16, true))
      return 16;
    if (c.Candidate(5, true))
      return 5;
    // If no cell is found the spell is dropped and the next one tried, with cell unchanged. The 8
    // here and the 26 below are the person types that must fit on the cell.
    if (c.Candidate(18, true) && FindSummonCell(at, 5, 8, cell))
      return 18;
    if (c.Candidate(24, true) && FindSummonCell(at, 5, 26, cell))
      return 24;
    const MapCoord around = T != nullptr ? CentreCellOf(*T) : at;
    if (c.Candidate(17, true) &&
        (FindNearestCellOfObjectKind1(around, 6, cell) || FindNearestCellOfObjectKind1(at, 6, cell)))
      return 17;
    if (c.Candidate(3, true) && (FindNearestShot(around, 8, cell) || FindNearestShot(at, 8, cell)))
      return 3;
  }
  // An enemy's building.
  auto againstBuilding = [&]() -> int32_t {
    if (T == nullptr || T->building == nullptr || T->GetOwner() == owner)
      return 0;
    if (dist >= 6) {
      // Hostile buildings count only 1 together, so an area spell on one also needs hostile
      // soldiers of weight 2 nearby: (1 + 2) / 3 = 1, which is above 0 friends.
      if (c.Gated(4, 9.0f))
        return 4;
      if (c.Gated(6, 9.0f))
        return 6;
    }
    if (dist >= 5)
      for (auto [k, area] : {std::pair{22, 8.0f}, {8, 0.0f}, {9, 0.0f}})
        if (c.Gated(k, area))
          return k;
    return 0;
  };
  if (int32_t k = againstBuilding())
    return k;

  // The second pass: spells the soldier knows but cannot cast yet.
  castable = false;
  // Only the lists that depend on the target are repeated. The cell searches belong to the first
  // pass, and each success there has returned, so cell still holds the centre set at the start.
  c.second = true;
  if (soldierTarget) {
    const bool elite = HasTypeBit(*T, 8);
    const bool flies = Flies(*T);
    if (c.hostile) {
      if (elite) {
        for (int32_t k : {14, 10, 2})
          if (c.Gated(k))
            return k;
        if (dist >= 6) {
          if (c.Gated(4, 9.0f))
            return 4;
          if (c.Gated(19))
            return 19;
          if (c.Gated(13))
            return 13;
        }
      }
      if (!flies) {
        if (dist >= 6 && c.Drawn(4, 9.0f))
          return 4;
        if (dist >= 5) {
          if (c.Drawn(6, 8.0f))
            return 6;
          if (c.Gated(19, 8.0f))
            return 19;
          if (c.Gated(9))
            return 9;
        }
      } else {
        // A flier gets spells tested against the target here, without the need for canCreate, in
        // place of the free candidates of the first pass.
        for (int32_t k : {10, 9, 13})
          if (c.Gated(k))
            return k;
      }
    } else {
      if (elite) {
        if (c.Hurt() && c.Gated(1))
          return 1;
        if (c.canCreate) {
          if (c.Gated(11))
            return 11;
          if (HeroKnowsSpell(caster, 12))
            return 12;
          if (c.Gated(21))
            return 21;
          if (c.Gated(7))
            return 7;
        }
      }
      if (!flies && c.Hurt()) {
        if (c.Gated(1))
          return 1;
        if (c.Gated(21))
          return 21;
      }
    }
  }
  // The same lambda now follows the second pass, as it refers to c, whose second flag has changed.
  if (int32_t k = againstBuilding())
    return k;
  return 0;
}
