// The hero offers: buildings of the offering types keep heroes for hire in their properties
// "HERO0", "HERO1", ... (one slot per settlement level), and players keep the heroes that
// belong to them in their variables "HERO0" to "HERO11". A refresh puts a random free hero into
// one slot of every offering building, or empties that slot. The draws come from the shared
// generator in a fixed order, so that every computer of a network game makes the same offers.
#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "platform/runtimerandom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Bit 3 of a building type's tag marks the types that offer heroes.
constexpr uint32_t kOffersHeroes = 8;
constexpr int32_t kPlayerHeroVariables = 12;
// Candidates drawn for one building before it is left as it is.
constexpr int32_t kCandidateDraws = 20;

std::string HeroName(int32_t n) { return "HERO" + std::to_string(n); }

// A hero value as an integer: text by its leading number, a float truncated, anything but an
// integer otherwise 0.
int32_t HeroValue(const ScriptConstant& value) {
  int32_t id = 0;
  value.GetInt(&id);
  return id;
}

const cBuildingType* OfferingType(const cUnit& unit) {
  const cBuildingType* type = unit.building != nullptr ? unit.building->buildingType : nullptr;
  return type != nullptr && (type->tag & kOffersHeroes) != 0 ? type : nullptr;
}

class TakenHeroes {
public:
  explicit TakenHeroes(const cGame& game) : flags(game.HeroTypeCount > 0 ? game.HeroTypeCount : 0) {
    for (int32_t id = 0; id < static_cast<int32_t>(flags.size()); ++id) {
      const cHeroType* row = RowAt(game.HeroTypes, game.HeroTypeCount, id);
      flags[id] = row == nullptr || row->Cena <= 0;
    }
  }
  // A value outside the table marks nothing.
  void Mark(int32_t id) {
    if (id >= 0 && id < static_cast<int32_t>(flags.size()))
      flags[id] = true;
  }
  void MarkVariable(const PropertyMap& map, const std::string& name) {
    ScriptConstant value;
    if (GetScriptVariable(map, name, &value))
      Mark(HeroValue(value));
  }
  bool Taken(int32_t id) const { return flags[id]; }

private:
  std::vector<bool> flags;
};

// Whether an offering building with this owner may offer a hero of the race (0: any owner). A
// building without an owner has no races to offer, so only heroes of no race pass.
bool RaceAllowed(const cPlayer* owner, int32_t race) {
  if (race == 0)
    return true;
  const uint32_t mask = owner != nullptr ? owner->MaskaRasyVerbovanychHrdinu : 0;
  return race >= 1 && race <= 32 && (mask & (1u << (race - 1))) != 0;
}

} // namespace

void UpdateHeroVariables(cGame& game) {
  TakenHeroes taken(game);
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->soldier != nullptr && unit->soldier->HeroRow != nullptr)
      taken.Mark(unit->soldier->HeroRow->Id);
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (const cBuildingType* type = OfferingType(*unit))
      for (int32_t slot = 0; slot < type->ixUsedlost; ++slot)
        taken.MarkVariable(unit->properties, HeroName(slot));
  for (int32_t i = 1; i < game.PlayerCount; ++i) {
    const cPlayer* player = game.PlayerAt(i);
    if (player == nullptr || player->InUse == 0)
      continue;
    for (int32_t n = 0; n < kPlayerHeroVariables; ++n)
      taken.MarkVariable(player->ScriptVariables, HeroName(n));
  }

  const int32_t heroCount = game.HeroTypeCount;
  if (heroCount < 2)
    return;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cBuildingType* type = OfferingType(*unit);
    if (type == nullptr || type->ixUsedlost <= 0)
      continue;
    const int32_t slot = RuntimeRand() % type->ixUsedlost;
    const cPlayer* owner = unit->building->Owner();
    int32_t hero = 0;
    for (int32_t draw = 0; draw < kCandidateDraws && hero == 0; ++draw) {
      const int32_t candidate = 1 + RuntimeRand() % (heroCount - 1);
      const cHeroType* row = RowAt(game.HeroTypes, heroCount, candidate);
      const int32_t race = row != nullptr && row->Race != nullptr ? row->Race->Id : 0;
      if (RaceAllowed(owner, race) && !taken.Taken(candidate))
        hero = candidate;
    }
    if (hero == 0)
      continue;
    const std::string name = HeroName(slot);
    ScriptConstant value;
    const bool filled = GetScriptVariable(unit->properties, name, &value) && HeroValue(value) != 0;
    // A filled slot is emptied on the coin's 0; otherwise the slot gets the new hero.
    const bool placed = !filled || RuntimeRand() % 2 != 0;
    ScriptConstant stored;
    stored.AssignInt(placed ? hero : 0);
    SetScriptVariable(unit->properties, name, stored);
    if (placed)
      taken.Mark(hero);
  }
}
