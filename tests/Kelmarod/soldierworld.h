// The world of the soldier member, perk and speech tests: a 40 x 40 map on the world, spell rows
// 0 to 42, perk rows 0 to 5, influence rows 0 to 4, players 1 and 2 (player 1 on this computer),
// a fighter (person 1, of race 2) and a shooter (person 3), and the soldier of player 1 in slot
// 12 at (10, 20) with its perk and spell arrays; the unit design, the creation queue, the
// interface state and the speech hooks are given back at the end.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/unitdesign.h"
#include "Kelmarod/upgrade.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/nativecalls.h"
#include "fixtures/testmap.h"
#include "utils/timer.h"

#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

struct SoldierWorld : testing::Test {
  static constexpr int32_t kSpellCount = 43;
  static constexpr int32_t kPerkCount = 6;
  static constexpr int32_t kVlivCount = 5;
  static constexpr int32_t kSlot = 12;
  static constexpr int32_t kFighter = 1;
  static constexpr int32_t kShooter = 3;

  fixtures::TestMap map{40, 40, fixtures::OnWorldMap{}};
  cUnit* unit = nullptr;
  cSoldier* soldier = nullptr;

  template <typename Row>
  static void MakeTable(std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t& count, int32_t n) {
    count = n;
    rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(n) + 1);
    for (int32_t id = 0; id <= n; ++id) {
      rows[id] = AdoptRef(new Row);
      rows[id]->Id = id;
    }
  }

  int32_t savedSpellCount = 0, savedRaceCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedSpells;
  std::unique_ptr<cRaceType[]> savedRaces;

  void SetUp() override {
    savedSpellCount = gGame.SpellTypeCount;
    savedSpells = std::move(gGame.SpellTypes);
    savedRaceCount = gGame.RaceCount;
    savedRaces = std::move(gGame.Races);
    MakeTable(gGame.SpellTypes, gGame.SpellTypeCount, kSpellCount);
    MakeTable(gGame.PerkTypes, gGame.PerkTypeCount, kPerkCount);
    MakeTable(gGame.VlivTypes, gGame.VlivTypeCount, kVlivCount);
    gGame.RaceCount = 3;
    gGame.Races = std::make_unique<cRaceType[]>(4);
    gGame.Races[2].Id = 2;
    gGame.Races[2].Name = "Elfove";
    map.DefinePersonType(kFighter).TypyUtoku = 1;
    map.PersonRow(kFighter)->Race = &gGame.Races[2];
    map.DefinePersonType(kShooter).TypyUtoku = 3;
    gGame.ConsolePlayer = &map.AddPlayer(1);
    map.AddPlayer(2);
    unit = &AddSoldier(kSlot, 10, 20, kFighter);
    soldier = unit->soldier;
  }

  void TearDown() override {
    gPendingNetCreations.clear();
    gUnitDesign = UnitDesign();
    gGame.Overlay.Clear();
    gGame.Overlay.SpellCaster = gGame.Overlay.SpellIndex = 0;
    gGame.Overlay.PlacementBuildingType = 0;
    gGame.ConsolePlayer = nullptr;
    gGame.StopState = 0;
    gGame.SpeechWait = 0;
    gScreenNotice.clear();
    gSpeechServices = SpeechServices();
    for (GameTimer* timer = gGameClock.firstTimer; timer != nullptr; timer = timer->next)
      if (timer->callback == &TalkExpired)
        timer->Stop();
    gGame.VlivTypes.reset();
    gGame.VlivTypeCount = 0;
    gGame.PerkTypes.reset();
    gGame.PerkTypeCount = 0;
    gGame.SpellTypes = std::move(savedSpells);
    gGame.SpellTypeCount = savedSpellCount;
    gGame.Races = std::move(savedRaces);
    gGame.RaceCount = savedRaceCount;
  }

  // A live soldier of player 1 on the world's soldier list with its arrays at the table sizes.
  cUnit& AddSoldier(int32_t slot, int32_t x, int32_t y, int32_t person) {
    cUnit& u = map.JoinWorldList(map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier, person));
    cSoldier& s = *u.soldier;
    s.UnitPtr = &u;
    s.OwnerPlayer = gGame.Players[1].Get();
    s.PerkCount = kPerkCount;
    s.Perks = std::make_unique<int32_t[]>(kPerkCount);
    s.SpellCount = kSpellCount;
    for (auto* array : {&s.SpellActive, &s.SpellAvailable, &s.SpellSaved})
      *array = std::make_unique<int32_t[]>(kSpellCount);
    u.behaviour.unit = &u;
    return u;
  }

  static cSpellType& Spell(int32_t id) { return *gGame.SpellTypes[id]; }
  static cPerkType& Perk(int32_t id) { return *gGame.PerkTypes[id]; }

  // A member native of the soldier with the arguments, found through the soldier's own lookup.
  ScriptConstant Call(MemberName name, std::vector<ScriptConstant> values = {}) {
    ScriptConstant key(cRefPtr<ScriptObject>(MemberId(name)), false);
    ScriptConstant member;
    ScriptCallContext context;
    soldier->GetSubobject(&context, &member, &key);
    auto* function = dynamic_cast<ScriptFunction*>(member.objectValue.Get());
    ScriptConstant result;
    if (function == nullptr) {
      ADD_FAILURE() << "no native " << MemberId(name)->Describe();
      return result;
    }
    function->Call(&context, &result, values.empty() ? nullptr : fixtures::Args(values));
    return result;
  }

  // The records waiting in the unit's order queue: code and the three arguments.
  using Record = std::tuple<int, uint32_t, uint32_t, uint32_t>;
  std::vector<Record> Orders() const {
    std::vector<Record> out;
    for (int32_t i = 0; i < unit->orders.count; ++i) {
      const UnitMicroOp& r = unit->orders.Waiting(i);
      out.emplace_back(r.code, r.argA, r.argB, r.argC);
    }
    return out;
  }
};
