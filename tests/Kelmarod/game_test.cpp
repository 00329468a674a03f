// The game object: defaults, pause and speed of the game-step timer, Clear, the steps of a
// level start, the music playlist, and the relation look-ups with their answers for missing
// players and owners.
#include "Kelmarod/game.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/worldlight.h"
#include "ai/aistate.h"
#include "ai/tacticalgroup.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/tempdir.h"
#include "sound/soundeffects.h"
#include "sound/soundfixture.h"
#include "sound/soundsystem.h"
#include "sound/soundstream.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A game-step timer as the start-up makes it: 40 ms, both permissions given, running.
GameTimer StepTimer() {
  // The timer stores no period: it is the difference of the two times, here 1040 - 1000 = 40 ms.
  // The speed tests below read it in the same way.
  GameTimer timer;
  timer.active = 1;
  timer.running = 1;
  timer.permission[0] = timer.permission[1] = 1;
  timer.start = 1000;
  timer.end = 1040;
  return timer;
}

struct GameTest : testing::Test {
  std::unique_ptr<cGame> game = std::make_unique<cGame>();
  GameTimer step = StepTimer();
  void SetUp() override {
    // The game keeps a pointer to the fixture's timer, so each test can read on step what the game
    // did to its clock.
    game->ClockTimers[0] = &step;
    RegisterGameTimerCallbacks(game->Timers); // as at start-up
  }
};

// A second game is built here because the fixture has already put a timer into its own. The keys
// and option bytes are compared as whole vectors, so that a failure prints the complete list.
TEST_F(GameTest, ConstructionDefaults) {
  cGame fresh;
  EXPECT_EQ(std::vector<int32_t>(fresh.ControlKeys, fresh.ControlKeys + 6),
            (std::vector<int32_t>{9, 117, 118, 0, 16, 17}));
  EXPECT_EQ(std::vector<int>(fresh.OptionBytes, fresh.OptionBytes + 7),
            (std::vector<int>{1, 64, 255, 1, 1, 1, 1}));
  EXPECT_EQ(fresh.DisplayValues[0], 1);
  EXPECT_TRUE(fresh.DisplayBools[3]);
  EXPECT_TRUE(fresh.UnitCreation);
  EXPECT_TRUE(fresh.SoundOn);
  EXPECT_EQ(fresh.PovoleneEfektyVSudu, 4095);
  EXPECT_EQ(fresh.LastRecalledGroup, -1);
  EXPECT_EQ(fresh.AiEnabled, 1);
  EXPECT_EQ(fresh.NormalSpeed, 40);
  EXPECT_EQ(fresh.RaceCount, 0);
  EXPECT_EQ(fresh.PersonTypes, nullptr);
  EXPECT_EQ(fresh.Relations[3][7], 0);
  EXPECT_FALSE(fresh.SharedVision[1][1]);
  EXPECT_EQ(fresh.ConsolePlayer, nullptr);
  EXPECT_EQ(fresh.GetTypeName(), "cGame");
  // CreateInstance hands over a new object that the caller has to free, hence the owning pointer.
  // It comes back as the serializable base and needs the cast before its keys can be read.
  std::unique_ptr<cSerializable> copy(fresh.CreateInstance());
  EXPECT_EQ(static_cast<cGame*>(copy.get())->ControlKeys[4], 16);
}

// The timer runs only while both permissions are given. Pause takes the second one and leaves the
// first, so whoever holds the first can still keep the timer stopped on its own account.
TEST_F(GameTest, PauseWithdrawsOnlyTheGamesPermission) {
  game->Pause();
  EXPECT_TRUE(game->ClockPaused);
  EXPECT_EQ(step.permission[1], 0);
  EXPECT_EQ(step.permission[0], 1);
  EXPECT_EQ(step.running, 0);
  // The clock moves far past the timer's old end of 1040. Unpause does not catch up on the missed
  // periods but moves the pair: end becomes 5000 and start 4960, so a single step is due.
  gGameClock.now = 5000;
  game->Unpause();
  EXPECT_FALSE(game->ClockPaused);
  EXPECT_EQ(step.running, 1);
  // The period is kept and the timer is due at once.
  EXPECT_EQ(step.end, 5000u);
  EXPECT_EQ(step.end - step.start, 40u);
  // The clock is global and has to go back to zero for the tests that follow.
  gGameClock.now = 0;
}

TEST_F(GameTest, SpeedChangesAndTheNetworkGame) {
  // SetSpeed works on the timer of its own game, but GetGameSpeed reads the one of the global
  // game. Both therefore get the same timer.
  gGame.ClockTimers[0] = &step;
  game->SetSpeed(80);
  EXPECT_EQ(step.end - step.start, 80u);
  EXPECT_EQ(game->NormalSpeed, 80);
  EXPECT_EQ(GetGameSpeed(), 80);
  // The mode decides which field remembers the speed: 20 goes to TurnModeSpeed and NormalSpeed
  // keeps its 80, while the timer takes the new period in either mode.
  game->TurnMode = true;
  game->SetSpeed(20);
  EXPECT_EQ(game->TurnModeSpeed, 20);
  EXPECT_EQ(game->NormalSpeed, 80);

  // Any non-null session marks a network game here. SetSpeed is then ignored, so the period stays
  // at 20 and the remembered speed with it; ApplySpeed is the way that still changes both.
  gWorld.session = reinterpret_cast<net::NetSession*>(&step);
  game->SetSpeed(160);
  EXPECT_EQ(step.end - step.start, 20u);
  EXPECT_EQ(game->TurnModeSpeed, 20);
  game->ApplySpeed(160);
  EXPECT_EQ(step.end - step.start, 160u);
  EXPECT_EQ(game->TurnModeSpeed, 160);
  gWorld.session = nullptr;

  // Both times move by the same amount, so the period survives the shift: 1000 and 1160 become
  // 1500 and 1660. The start is still 1000 because the speed changes above moved only the end.
  game->ShiftClock(500);
  EXPECT_EQ(step.start, 1500u);
  EXPECT_EQ(step.end, 1660u);
  // The global game must not keep a pointer to a timer that dies with this fixture. Without a
  // timer the speed reads as 0.
  gGame.ClockTimers[0] = nullptr;
  EXPECT_EQ(GetGameSpeed(), 0);
}

// Clear pauses the clock while it works, except when PauseFlag is set. In that case it must not
// give the permission back at its end, or it would start a clock that somebody else had stopped.
TEST_F(GameTest, ClearLeavesTheStepTimerAloneWhileThePauseFlagIsSet) {
  game->PlayerCount = 2;
  game->Players = std::make_unique<cRefPtr<cPlayer>[]>(2);
  game->TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  game->PauseFlag = true;
  // The state of a timer that was stopped before Clear is called; it has to be found unchanged
  // afterwards.
  step.permission[1] = 0;
  step.running = 0;
  game->Clear();
  EXPECT_EQ(step.permission[1], 0);
  EXPECT_FALSE(game->ClockPaused);
  EXPECT_EQ(game->Players, nullptr);
  // Only the array of players is released. The count stays at 2, so code that runs after Clear
  // cannot take the count as proof that the array exists.
  EXPECT_EQ(game->PlayerCount, 2);
  EXPECT_TRUE(game->TacticalGroups.empty());

  game->PauseFlag = false;
  // The first half left the timer stopped, and the second half needs one that runs.
  step = StepTimer();
  game->Clear();
  // Paused while it ran, given back at its end.
  EXPECT_EQ(step.permission[1], 1);
  EXPECT_FALSE(game->ClockPaused);
}

// A level start lights the world by its calendar: the light goes back with the world's step, so
// that the tests that draw after this one see the world as lit as they found it.
struct LevelTest : GameTest {
  // These initialisers run when the fixture is built, before the test body can change the world,
  // so they hold the values as the test found them.
  uint32_t keptStep = gWorld.gameStep;
  float keptLit = gWorld.fogLit, keptDim = gWorld.fogDim;
  WorldLight keptLight = gWorldLight;
  void TearDown() override {
    gWorld.gameStep = keptStep;
    gWorld.fogLit = keptLit;
    gWorld.fogDim = keptDim;
    gWorldLight = keptLight;
  }
};

// Each value is first moved away from its start value, as otherwise a reset that was left out
// would go unnoticed. The checks after the call then follow in much the same order.
TEST_F(LevelTest, PrepareLevelResetsTheLevelState) {
  game->DayCounter = 5;
  game->HourCounter = 7;
  game->NormalSpeed = game->TurnModeSpeed = 80;
  game->AiEnabled = 3;
  game->AiTickCounter = 9;
  AiCountStamp = 7;
  AiScanPassCounter = 3;
  game->LastAttack[2] = 4;
  game->Indestructible[1] = true;
  game->DisplayFlags[0] = true;
  game->DisplayValues[0] = 7;
  game->DisplayBools[2] = false;
  game->GroupOperations = true;
  game->ProductionCountdown = 12;
  game->UnitEffectsPhase = 3;
  game->NextBuildingRepairTime = 4000;
  game->LevelFlag = true;
  game->AreaDeployers.push_back(AdoptRef(new cRefCounted));
  game->AffectorsPassCount = 6;
  game->AffectorsChanged = 1;
  gLastChar = 'q';
  gWorld.gameStep = 7777;
  // The light comes from the calendar as it stands before the level start resets it: night.
  game->Timers.SetDateTime(1200, 1, 1, 2, 0, 0);
  gWorldLight = WorldLight();
  gWorld.fogLit = 1.0f;
  gWorld.fogDim = 0.4f;
  game->PrepareLevel();

  // The calendar stands at 10:01 on the first day of 1200. The odd minute fits SetDateTime, which
  // adds one minute to the time it is given.
  CalendarTime now = game->Timers.Now();
  EXPECT_EQ(game->Timers.ShownYear(), 1200);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 1);
  EXPECT_EQ(game->DayCounter, 0);
  EXPECT_EQ(game->HourCounter, 0);
  EXPECT_EQ(game->NormalSpeed, 40);
  EXPECT_EQ(game->TurnModeSpeed, 40);
  EXPECT_EQ(game->AiEnabled, 1);
  EXPECT_EQ(game->AiTickCounter, 0u);
  // The computer player's stamps start again, and its first scan pass rebuilds everything.
  EXPECT_EQ(AiCountStamp, 0u);
  EXPECT_EQ(AiScanPassCounter, 55u);
  EXPECT_EQ(game->LastAttack[2], 0);
  EXPECT_FALSE(game->Indestructible[1]);
  EXPECT_FALSE(game->DisplayFlags[0]);
  EXPECT_EQ(game->DisplayValues[0], 1);
  EXPECT_TRUE(game->DisplayBools[2]);
  EXPECT_FALSE(game->GroupOperations);
  EXPECT_EQ(game->ProductionCountdown, 0);
  EXPECT_EQ(game->UnitEffectsPhase, 0);
  EXPECT_EQ(game->NextBuildingRepairTime, 0);
  EXPECT_FALSE(game->LevelFlag);
  EXPECT_TRUE(game->AreaDeployers.empty());
  EXPECT_EQ(game->AffectorsPassCount, 0);
  EXPECT_EQ(game->AffectorsChanged, 0);
  EXPECT_EQ(gLastChar, 0);
  EXPECT_EQ(gWorld.gameStep, 0u);
  // LevelTest is here a member of the game and not the fixture of the same name. PrepareLevel has
  // to create it, so a null pointer ends the test before it is used.
  ASSERT_TRUE(game->LevelTest);
  EXPECT_FALSE(game->LevelTest->Reached(9));
  EXPECT_TRUE(game->LevelTest->Reached(10));
  // Night counts as 70 percent: (210 - 45) / 255 is about 0.65. Light computed after the reset to
  // ten in the morning would be brighter, so this value also proves the order of the two steps.
  EXPECT_FLOAT_EQ(gWorld.fogLit, (3 * 70 - 45) / 255.0f);
  EXPECT_FLOAT_EQ(gWorld.fogDim, 0.4f * gWorld.fogLit);
  EXPECT_TRUE(gWorldLight.lightChanged);

  ASSERT_TRUE(game->AffectorTimer);
  EXPECT_EQ(game->AffectorTimer->Period, 30);
  // The pass works on the program's game object.
  const int32_t passes = gGame.AffectorsPassCount;
  game->Timers.AdvanceGameTime(0, 30);
  EXPECT_EQ(gGame.AffectorsPassCount, passes + 1);
}

// PrepareLevel must stop the timer it remembers even when the list no longer knows it. Otherwise a
// timer still marked active could be left over beside the new one.
TEST_F(LevelTest, ANewLevelStopsTheOldAffectorTimerEvenAfterItLeftTheList) {
  game->PrepareLevel();
  // This reference keeps the old timer alive after the list and the game have let go of it, so
  // that its Active field can still be read below.
  cRefPtr<cGameTimer> first = game->AffectorTimer;
  // A load replaces the timer list: the old timer leaves it at the next pass.
  game->Timers.DeactivateAll();
  game->Timers.AdvanceGameTime(0, 30);
  EXPECT_EQ(game->Timers.TimerCount(), 0);
  game->PrepareLevel();
  EXPECT_EQ(first->Active, 0);
  EXPECT_NE(game->AffectorTimer.Get(), first.Get());
  EXPECT_EQ(game->AffectorTimer->Active, 1);
  // Exactly one timer is left, so the affectors are not passed twice in each period.
  EXPECT_EQ(game->Timers.TimerCount(), 1);
}

// The level start copies the whole-number counts into their fractional partners, sets the taxes
// and clears the money. It then compares the food of the finished buildings with the number of
// people.
TEST_F(LevelTest, TownsStartTheLevelWithTheirCounts) {
  cRefPtr<cBuildingType> farm = AdoptRef(new cBuildingType);
  // A farm that feeds 10 against a town of 12 people leaves the town hungry. With 12 the food just
  // suffices, so the comparison has to be strict.
  farm->Jidlo = 10;
  farm->Doba = 3600;
  cRefPtr<cTown> town = AdoptRef(new cTown);
  town->Present = 1;
  town->PocetLidi = 12;
  town->DuveraLidu = 55;
  town->PenizeF = 3.5f;
  // This town has people but is not marked Present, so the level start passes it by and its tax
  // stays 0.
  cRefPtr<cTown> ghost = AdoptRef(new cTown);
  ghost->PocetLidi = 4;
  // Entry 0 is left null on purpose: the walk over the towns has to cope with gaps in the array.
  game->TownCount = 3;
  game->Towns = std::make_unique<cRefPtr<cTown>[]>(3);
  game->Towns[1] = town;
  game->Towns[2] = ghost;

  cUnit& unit = gWorld.objekty.units[5];
  auto house = std::make_unique<cHouse>();
  house->buildingType = farm.Get();
  house->info[0].town = town.Get();
  // The counter equals the type's Doba of 3600, which makes the building finished. The value of
  // 100 further down makes the same building unfinished.
  house->info[0].buildCounter = 3600;
  unit.building = house.get();
  unit.flags = kUnitAlive;
  // The food is gathered by walking the world's building list, so the unit must be linked there
  // and not just stand in its slot.
  gWorld.buildingListHead = &unit;

  game->PrepareLevel();
  EXPECT_FLOAT_EQ(town->PocetLidiF, 12.0f);
  EXPECT_EQ(town->PeopleAtStart, 12);
  EXPECT_FLOAT_EQ(town->TrustF, 55.0f);
  EXPECT_EQ(town->Dane, 20);
  EXPECT_FLOAT_EQ(town->PenizeF, 0.0f);
  EXPECT_EQ(town->Hungry, 1);
  EXPECT_EQ(ghost->Dane, 0);

  farm->Jidlo = 12;
  game->PrepareLevel();
  EXPECT_EQ(town->Hungry, 0);
  // An unfinished building feeds nobody.
  house->info[0].buildCounter = 100;
  game->PrepareLevel();
  EXPECT_EQ(town->Hungry, 1);

  // The world outlives this test while the house does not. The list and the slot must let go of it
  // before it is freed.
  gWorld.buildingListHead = nullptr;
  unit.building = nullptr;
  unit.flags = 0;
}

TEST(CalendarLight, LightFollowsTheHourAndTheFixedMode) {
  cGameTimers timers;
  float light = 0, shade = 0;
  struct Case {
    int32_t hour, minute;
    int32_t percent;
  };
  // SetDateTime adds one minute.
  const Case cases[] = {{5, 29, 75}, {20, 58, 81}, {12, 0, 100}, {2, 0, 70}};
  for (const Case& c : cases) {
    timers.SetDateTime(1200, 1, 1, c.hour, c.minute, 0);
    ComputeCalendarLight(timers, light, shade);
    EXPECT_FLOAT_EQ(light, static_cast<float>(3 * c.percent - 45) / 255.0f) << c.hour;
    EXPECT_FLOAT_EQ(shade, 0.4f * light) << c.hour;
  }
  // The calendar still stands at 2:01, which would give about 0.65. The fixed mode ignores the
  // hour and answers 0.8, with the shade at the same 0.4 of the light.
  timers.LightMode = 1;
  ComputeCalendarLight(timers, light, shade);
  EXPECT_FLOAT_EQ(light, 0.8f);
  EXPECT_FLOAT_EQ(shade, 0.32f);
}

// The music plays through the program's sound device, on a capture output and a hand clock.
struct GameMusicTest : soundtest::SoundTest {
  std::unique_ptr<cGame> game = std::make_unique<cGame>();
  void SetUp() override {
    // The base fixture goes first and the sound system is opened on top of it; TearDown undoes the
    // steps in the reverse order, with the sounds stopped before the device closes.
    SoundTest::SetUp();
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
  }
  void TearDown() override {
    StopAllSounds(true);
    ShutdownSoundSystem();
    SoundTest::TearDown();
  }
};

TEST_F(GameMusicTest, MusicPlaysTheLoadedSoundsInOrder) {
  EXPECT_FALSE(game->PlayMusic(1.0f, 2.0f)) << "an empty playlist plays nothing";
  EXPECT_EQ(soundtest::gEmergencySaves, 0);

  dir.WriteFile("a.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  dir.WriteFile("b.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  ASSERT_GT(LoadSoundFile("a", "a.wav", 0, 1, 8), 0);
  ASSERT_GT(LoadSoundFile("b", "b.wav", 0, 1, 8), 0);
  // The names stand in the opposite order of loading, so the result can only come from the
  // playlist. The unknown name is left out and reported once, and the music still starts.
  game->MusicPlaylist = {"b", "missing", "a"};
  EXPECT_TRUE(game->PlayMusic(0.5f, 0.0f));
  EXPECT_EQ(soundtest::gEmergencySaves, 1) << "the name that is not loaded";

  const auto* playlist =
      dynamic_cast<SoundStreamPlaylist*>(gSoundDevice.music[gSoundDevice.currentMusic].stream.Get());
  ASSERT_NE(playlist, nullptr) << "the playlist plays on the music buffer";
  std::vector<SoundStream*> played;
  for (const auto& entry : playlist->entries)
    played.push_back(entry.stream.Get());
  // The entries are the very streams found by name, compared by address: the playlist shares the
  // loaded sounds and does not open its own.
  EXPECT_EQ(played, (std::vector<SoundStream*>{FindSoundByName("b"), FindSoundByName("a")}));
}

// The first argument is the target, the second the unit whose order changes. If either is null the
// call answers false and leaves the other one untouched.
TEST(SetUnitNearTarget, NeedsBothUnits) {
  auto target = std::make_unique<cUnit>();
  auto unit = std::make_unique<cUnit>();
  EXPECT_FALSE(SetUnitNearTargetFlag(nullptr, unit.get()));
  EXPECT_EQ(unit->behaviour.orderChanged, 0);
  EXPECT_FALSE(SetUnitNearTargetFlag(target.get(), nullptr));
  EXPECT_TRUE(SetUnitNearTargetFlag(target.get(), unit.get()));
  EXPECT_EQ(unit->behaviour.orderChanged, 1);
}

// Players 1 and 2, a soldier of each, a building of a town of player 2, a building of a town
// without owner, a building without town and a plain map object.
struct RelationTest : testing::Test {
  std::unique_ptr<cGame> game = std::make_unique<cGame>();
  cRefPtr<cPlayer> one = AdoptRef(new cPlayer);
  cRefPtr<cPlayer> two = AdoptRef(new cPlayer);
  cRefPtr<cTown> town = AdoptRef(new cTown);
  cRefPtr<cTown> ownerless = AdoptRef(new cTown);
  std::unique_ptr<cUnit> soldierOne = std::make_unique<cUnit>();
  std::unique_ptr<cUnit> soldierTwo = std::make_unique<cUnit>();
  std::unique_ptr<cUnit> buildingTwo = std::make_unique<cUnit>();
  std::unique_ptr<cUnit> ownerlessBuilding = std::make_unique<cUnit>();
  std::unique_ptr<cUnit> homelessBuilding = std::make_unique<cUnit>();
  std::unique_ptr<cUnit> thing = std::make_unique<cUnit>();
  std::unique_ptr<cSoldier> partOne = std::make_unique<cSoldier>();
  std::unique_ptr<cSoldier> partTwo = std::make_unique<cSoldier>();
  std::unique_ptr<cHouse> houseTwo = std::make_unique<cHouse>();
  std::unique_ptr<cHouse> ownerlessHouse = std::make_unique<cHouse>();
  std::unique_ptr<cHouse> homelessHouse = std::make_unique<cHouse>();

  void SetUp() override {
    one->ID = 1;
    two->ID = 2;
    game->PlayerCount = 3;
    // Slot 0 stays null although it lies below the count, which gives the look-ups an empty place
    // as well as one out of range.
    game->Players = std::make_unique<cRefPtr<cPlayer>[]>(3);
    game->Players[1] = one;
    game->Players[2] = two;
    town->OwnerPlayer = two.Get();
    partOne->OwnerPlayer = one.Get();
    partTwo->OwnerPlayer = two.Get();
    soldierOne->soldier = partOne.get();
    soldierTwo->soldier = partTwo.get();
    houseTwo->info[0].town = town.Get();
    buildingTwo->building = houseTwo.get();
    ownerlessHouse->info[0].town = ownerless.Get();
    ownerlessBuilding->building = ownerlessHouse.get();
    homelessBuilding->building = homelessHouse.get();
    // The first index is the player who looks and the second the one looked at. Only the entry
    // from 1 to 2 differs from its mirror image, so a look-up that swaps them answers 0 instead of
    // 1.
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 16; ++b)
        game->Relations[a][b] = a == b ? 2 : 0;
    game->Relations[1][2] = 1;
  }
  void TearDown() override {
    // The units point at parts that the fixture owns. These pointers are cleared before the
    // members are destroyed, so that no unit still refers to a part already freed.
    for (cUnit* unit : {soldierOne.get(), soldierTwo.get(), buildingTwo.get(), ownerlessBuilding.get(),
                        homelessBuilding.get()}) {
      unit->soldier = nullptr;
      unit->building = nullptr;
    }
  }
};

TEST_F(RelationTest, PlayerLookups) {
  EXPECT_EQ(game->GetRelation(one.Get(), one.Get()), 2);
  EXPECT_EQ(game->GetRelation(one.Get(), two.Get()), 1);
  // Each direction is its own entry.
  EXPECT_EQ(game->GetRelation(two.Get(), one.Get()), 0);
  EXPECT_EQ(game->GetRelation(nullptr, two.Get()), 3);
  EXPECT_EQ(game->GetRelation(one.Get(), nullptr), 3);
  EXPECT_EQ(game->GetRelationByIndex(1, 2), 1);
  EXPECT_EQ(game->GetRelationSlotPlayer(1, two.Get()), 1);
  // Slot 0 is within the count but empty, and slot 7 is beyond the count of 3. Both answer 3, the
  // same as a null player.
  EXPECT_EQ(game->GetRelationSlotPlayer(0, two.Get()), 3);
  EXPECT_EQ(game->GetRelationSlotPlayer(7, two.Get()), 3);
}

TEST_F(RelationTest, UnitLookupsAndTheirAnswersForMissingOwners) {
  struct Case {
    const char* what;
    cUnit* unit;
    int32_t toUnit, fromUnit, slot;
  };
  // The three columns are player 1 towards the unit, the unit towards player 1, and slot 1 towards
  // the unit. Buildings that lack a town or an owner answer 1 in all of them, while a unit that
  // can have no owner, or no unit at all, answers 3.
  const Case cases[] = {
      {"own soldier", soldierOne.get(), 2, 2, 2},
      {"other soldier", soldierTwo.get(), 1, 0, 1},
      {"building of a town", buildingTwo.get(), 1, 0, 1},
      {"building of a town without player", ownerlessBuilding.get(), 1, 1, 1},
      {"building without town", homelessBuilding.get(), 1, 1, 1},
      {"neither soldier nor building", thing.get(), 3, 3, 3},
      {"no unit", nullptr, 3, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game->GetRelationToUnit(one.Get(), c.unit), c.toUnit) << c.what;
    EXPECT_EQ(game->GetRelationUnitToPlayer(c.unit, one.Get()), c.fromUnit) << c.what;
    EXPECT_EQ(game->GetRelationSlotUnit(1, c.unit), c.slot) << c.what;
  }
  EXPECT_EQ(game->GetRelationToUnit(nullptr, soldierTwo.get()), 3);
  EXPECT_EQ(game->GetRelationUnitToPlayer(soldierTwo.get(), nullptr), 3);
}

// Between two units the direction counts too: the soldier of player 1 sees the building with 1 and
// is seen by it with 0. A plain map object answers 1 here, although the look-ups with a player
// above give 3 for it.
TEST_F(RelationTest, UnitPairs) {
  EXPECT_EQ(game->GetRelationUnits(soldierOne.get(), buildingTwo.get()), 1);
  EXPECT_EQ(game->GetRelationUnits(buildingTwo.get(), soldierOne.get()), 0);
  EXPECT_EQ(game->GetRelationUnits(soldierOne.get(), soldierOne.get()), 2);
  // A map object without owner is neutral to anything.
  EXPECT_EQ(game->GetRelationUnits(thing.get(), soldierTwo.get()), 1);
  EXPECT_EQ(game->GetRelationUnits(soldierTwo.get(), thing.get()), 1);
  EXPECT_EQ(game->GetRelationUnits(ownerlessBuilding.get(), soldierOne.get()), 1);
  // A building without town that is also a soldier takes the soldier's owner.
  homelessBuilding->soldier = partTwo.get();
  EXPECT_EQ(game->GetRelationUnits(soldierOne.get(), homelessBuilding.get()), 1);
}

} // namespace
