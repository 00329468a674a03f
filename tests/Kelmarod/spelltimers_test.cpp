// The spell timers: decoding of the tag (a saved one included), which shot each timer ends and
// which it leaves alone, the active-spell counter of DeActivateSpell and the order in which
// KillUnit takes a summoned unit away.
#include "Kelmarod/spelltimers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace spelltimers_tests {

namespace {

std::vector<std::string> gEvents;

constexpr int32_t kSpell = 2;
constexpr int32_t kSpellCount = 3;
constexpr int32_t kUnitSlot = 7;
constexpr int32_t kNotRecalculated = -1;

// A recalculation of the soldier since the last note, seen by its current attack.
void NoteRecalculation() {
  cSoldier* soldier = gWorld.objekty.units[kUnitSlot].soldier;
  if (soldier == nullptr || soldier->CurrentProps.properties[0] == kNotRecalculated)
    return;
  gEvents.push_back("recalculate " + std::to_string(soldier->CurrentProps.properties[0]));
  soldier->CurrentProps.properties[0] = kNotRecalculated;
}
sEffectDefinition* TargetEffect() { return &gWorld.efects.definitions[30]; }
sEffectDefinition* ShotEffect() { return &gWorld.efects.definitions[31]; }
sEffectDefinition* OtherEffect() { return &gWorld.efects.definitions[32]; }

int32_t Tag(int32_t shotSlot, int32_t spell) {
  return static_cast<int32_t>((static_cast<uint32_t>(shotSlot) << 16) |
                              static_cast<uint32_t>(spell & 0xFFFF));
}

// Spell rows 0 to 3 (count 3, as the table loader makes them) with spell 2 showing effect 30 on
// its target and effect 31 as its shot; a live soldier in slot 7 that is selected and has
// spell 2 active twice; the shots the timers end (seen as their records freed, then put back) and
// the soldier's recalculations seen in its attack.
struct SpellTimersTest : testing::Test {
  int32_t savedCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedRows;
  MapServices savedMapServices;
  std::vector<std::pair<int32_t, sEffectDefinition*>> usedShots;
  cGameTimer timer;

  void SetUp() override {
    savedCount = std::exchange(gGame.SpellTypeCount, kSpellCount);
    savedRows = std::exchange(gGame.SpellTypes, std::make_unique<cRefPtr<cSpellType>[]>(kSpellCount + 1));
    for (int32_t i = 0; i <= kSpellCount; ++i)
      gGame.SpellTypes[i] = AdoptRef(new cSpellType);
    gGame.SpellTypes[kSpell]->TargetEffect = TargetEffect();
    gGame.SpellTypes[kSpell]->ShotEffect = ShotEffect();
    // Effect 30 on the row past the count: a tag naming it must end nothing.
    gGame.SpellTypes[kSpellCount]->TargetEffect = TargetEffect();

    savedMapServices = std::exchange(gMapServices, MapServices());
    gEvents.clear();
    Revive();
  }
  // A live soldier in the slot under spell kSpell, selected between two others.
  void Revive() {
    cUnit& unit = Unit();
    unit.flags = kUnitAlive;
    delete unit.soldier;
    unit.soldier = new cSoldier;
    unit.soldier->SpellCount = kSpellCount;
    unit.soldier->SpellActive = std::make_unique<int32_t[]>(kSpellCount);
    unit.soldier->SpellActive[kSpell] = 2;
    // Spell 2 doubles the attack while it acts: a recalculation shows in the current attack.
    gGame.SpellTypes[kSpell]->U_UTOC = 100;
    unit.soldier->BaseProps.properties[0] = 10;
    unit.soldier->CurrentProps.properties[0] = kNotRecalculated;
    gGame.Overlay.Selection = {3, kUnitSlot, 9};
    timer.Unit = &unit;
  }
  void TearDown() override {
    Unit().Clear();
    for (const auto& [s, effect] : usedShots)
      gWorld.shots.shots[s].Clear();
    gGame.Overlay.Clear();
    gGame.SpellTypes = std::move(savedRows);
    gGame.SpellTypeCount = savedCount;
    gMapServices = savedMapServices;
  }

  static cUnit& Unit() { return gWorld.objekty.units[kUnitSlot]; }
  // A shot in use in slot s showing the effect.
  void Shot(int32_t s, sEffectDefinition* effect) {
    gWorld.shots.shots[s].slot = s;
    gWorld.shots.shots[s].definition = effect;
    usedShots.emplace_back(s, effect);
  }
  // The shots in use before the timer fired whose records it freed, each noted and put back.
  void NoteEndedShots(const std::vector<bool>& wasUsed) {
    for (size_t i = 0; i < usedShots.size(); ++i) {
      const auto [s, effect] = usedShots[i];
      if (!wasUsed[i] || gWorld.shots.shots[s].slot != 0)
        continue;
      gEvents.push_back("end shot " + std::to_string(s));
      gWorld.shots.shots[s].slot = s;
      gWorld.shots.shots[s].definition = effect;
    }
  }
  std::vector<bool> UsedNow() const {
    std::vector<bool> used;
    for (const auto& entry : usedShots)
      used.push_back(gWorld.shots.shots[entry.first].slot != 0);
    return used;
  }
  std::vector<std::string> Fire(cGameTimerCallback callback, int32_t tag) {
    gEvents.clear();
    const std::vector<bool> used = UsedNow();
    timer.tag = tag;
    callback(&timer);
    NoteRecalculation();
    NoteEndedShots(used);
    return gEvents;
  }
};

using Events = std::vector<std::string>;

TEST_F(SpellTimersTest, TagDecoding) {
  EXPECT_EQ(SpellTimerSpell(Tag(5, 2)), 2);
  EXPECT_EQ(SpellTimerShotSlot(Tag(5, 2)), 5);
  EXPECT_EQ(SpellTimerShotSlot(static_cast<int32_t>(0xFFFF0002u)), -1);
  EXPECT_EQ(SpellTimerShotSlot(static_cast<int32_t>(0x80000000u)), -32768);
  EXPECT_EQ(SpellTimerSpell(static_cast<int32_t>(0x0005FFFFu)), 0xFFFF);
}

TEST_F(SpellTimersTest, KillShotEndsTheTargetOrShotEffectOfTheTagsSlotOnly) {
  Shot(5, TargetEffect());
  Shot(6, ShotEffect());
  Shot(7, OtherEffect()); // the slot was reused by a shot of another effect
  Shot(2047, TargetEffect());
  Shot(8, TargetEffect());
  gWorld.shots.shots[8].slot = 0; // free again; the definition stays in a free record
  Shot(9, nullptr);
  const struct {
    int32_t tag;
    Events expected;
  } cases[] = {
      {Tag(5, kSpell), {"end shot 5"}},
      {Tag(6, kSpell), {"end shot 6"}},
      {Tag(2047, kSpell), {"end shot 2047"}},
      {Tag(7, kSpell), {}},
      {Tag(8, kSpell), {}},
      {Tag(9, kSpell), {}},
      {Tag(0, kSpell), {}},      // no shot
      {Tag(5, 1), {}},           // a spell whose effects are none
      {Tag(5, kSpellCount), {}}, // a spell outside the table, from a damaged saved timer
      {Tag(5, 0xFFFF), {}},
      {static_cast<int32_t>(0xFFFF0002u), {}}, // slot -1
      {static_cast<int32_t>(0x80000002u), {}}, // slot -32768
      {Tag(2048, kSpell), {}},                 // past the shot table
      {Tag(0x7FFF, kSpell), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Fire(&KillShot, c.tag), c.expected) << std::hex << c.tag;
  // The unit handle is not used.
  timer.Unit.Reset();
  EXPECT_EQ(Fire(&KillShot, Tag(5, kSpell)), Events{"end shot 5"});
}

TEST_F(SpellTimersTest, DeActivateSpellCountsDownRecalculatesAndEndsOnlyTheTargetEffect) {
  Shot(5, TargetEffect());
  Shot(6, ShotEffect());
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), (Events{"recalculate 20", "end shot 5"}));
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(6, kSpell)), Events{"recalculate 10"}) << "the shot effect stays";
  // With the counter at 0 nothing is recalculated, but the matching shot still ends.
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), Events{"end shot 5"});
  EXPECT_EQ(Unit().soldier->SpellActive[kSpell], 0);
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(0, kSpell)), Events{});
}

TEST_F(SpellTimersTest, DeActivateSpellWithoutItsSoldierOrSpellEndsNothing) {
  Shot(5, TargetEffect());
  gGame.SpellTypes[1]->TargetEffect = TargetEffect();
  // A spell outside the table touches no counter and no shot, even when the soldier's counters
  // are longer than the table.
  Unit().soldier->SpellCount = kSpellCount + 1;
  Unit().soldier->SpellActive = std::make_unique<int32_t[]>(kSpellCount + 1);
  Unit().soldier->SpellActive[kSpellCount] = 1;
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpellCount)), Events{});
  EXPECT_EQ(Unit().soldier->SpellActive[kSpellCount], 1);
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, 0xFFFF)), Events{});
  // A soldier whose counters are shorter than the table (or missing) keeps them; the shot ends.
  Unit().soldier->SpellCount = 1;
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, 1)), Events{"end shot 5"});
  Unit().soldier->SpellActive.reset();
  Unit().soldier->SpellCount = kSpellCount;
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), Events{"end shot 5"});
  // The unit died, or its slot holds another unit now: not even the shot ends.
  Unit().soldier->SpellActive = std::make_unique<int32_t[]>(kSpellCount);
  Unit().soldier->SpellActive[kSpell] = 1;
  ++Unit().serial;
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), Events{});
  timer.Unit = &Unit();
  Unit().flags = 0;
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), Events{});
  // No soldier part.
  Unit().flags = kUnitAlive;
  delete std::exchange(Unit().soldier, nullptr);
  EXPECT_EQ(Fire(&DeActivateSpell, Tag(5, kSpell)), Events{});
  EXPECT_EQ(Fire(&KillUnit, Tag(5, kSpell)), Events{});
}

TEST_F(SpellTimersTest, KillUnitDeselectsAndRemovesTheUnitThenEndsTheTargetEffect) {
  Shot(5, TargetEffect());
  Shot(6, ShotEffect());
  const uint32_t serial = Unit().serial;
  EXPECT_EQ(Fire(&KillUnit, Tag(5, kSpell)), (Events{"end shot 5"}));
  EXPECT_EQ(gGame.Overlay.Selection, (std::vector<int32_t>{3, 9}));
  EXPECT_EQ(Unit().flags, 0u) << "out of the world and off the remembered layer";
  EXPECT_EQ(Unit().soldier, nullptr) << "released";
  EXPECT_EQ(Unit().serial, serial) << "the slot waits for its release step";
  Revive();
  EXPECT_EQ(Fire(&KillUnit, Tag(6, kSpell)), Events{}) << "the shot effect stays";
  EXPECT_FALSE(Unit().IsAlive());
  // A spell outside the table still takes the unit away, but ends no shot.
  Revive();
  EXPECT_EQ(Fire(&KillUnit, Tag(5, kSpellCount)), Events{});
  EXPECT_FALSE(Unit().IsAlive());
  // A summoned unit that is gone already: nothing, not even the shot.
  Revive();
  ++Unit().serial;
  EXPECT_EQ(Fire(&KillUnit, Tag(5, kSpell)), Events{});
  EXPECT_TRUE(Unit().IsAlive());
}

TEST_F(SpellTimersTest, TheRegisteredCallbacksRunWhenTheirTimersFire) {
  Shot(5, TargetEffect());
  cGameTimers timers;
  RegisterGameTimerCallbacks(timers);
  timers.CreateTimer(8, &KillShot, 1)->tag = Tag(5, kSpell);
  cGameTimer* deactivate = timers.CreateTimer(8, &DeActivateSpell, 1);
  deactivate->tag = Tag(0, kSpell);
  deactivate->Unit = &Unit();
  gEvents.clear();
  const std::vector<bool> used = UsedNow();
  timers.AdvanceGameTime(0, 8);
  NoteRecalculation();
  NoteEndedShots(used);
  std::sort(gEvents.begin(), gEvents.end());
  EXPECT_EQ(gEvents, (Events{"end shot 5", "recalculate 20"}));
}

} // namespace

}  // namespace spelltimers_tests
