// The work micro-operation (11) by its argument A, the setting micro-operation (14) and the
// work command (10).
#include "SGO/unitwork.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/cellposition.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/workworld.h"
#include "platform/audio/audiodevice.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <tuple>
#include <vector>

namespace unitwork_tests {

namespace {

using fixtures::WorkWorld;

// Reports in the order they were posted. RecordReport is a free function without state of its own,
// so the list is global and SetUp empties it for each test.
std::vector<std::tuple<int32_t, int32_t, int32_t>> gReports;
void RecordReport(int32_t report, int32_t x, int32_t y, bool) { gReports.emplace_back(report, x, y); }

// Gives a test a fresh 64 by 64 world with one worker at (20, 20) and catches the reports the work
// steps post. The helpers read the worker through its current person row and properties, so they
// follow it when a load changes its type.
struct WorkMicroOpTest : testing::Test {
  WorkWorld world{64, 64};
  cUnit* worker = nullptr;

  void SetUp() override {
    gReports.clear();
    gWorldServices.postReport = RecordReport;
    worker = world.Worker(20, 20);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the worker
    // without a check.
    ASSERT_NE(worker, nullptr);
  }
  // Puts the default services back, so that nothing run later reports into gReports.
  void TearDown() override { gWorldServices = WorldServices(); }

  // The micro-operation started now and run through the table; the calls until it ended.
  static int32_t Run(cUnit& unit, uint8_t code, uint32_t a, uint32_t b, int32_t limit = 100) {
    // The count includes the call that ends the operation. The limit stops an operation that never
    // ends; a result equal to the limit can therefore mean that it is still running.
    unit.SetMicroOpNow(code, a, b, 0);
    int32_t n = 0;
    while (unit.microOp.code == code && n < limit) {
      gUnitMicroOpTable[unit.GetUnitKind()][code](unit, unit.microOp, 0);
      ++n;
    }
    return n;
  }
  // Property 22 is the raw material the soldier carries and property 21 the money. A load sets
  // both, so taking one kind clears the other.
  int32_t Raw() const { return worker->soldier->CurrentProps.properties[22]; }
  int32_t Money() const { return worker->soldier->CurrentProps.properties[21]; }
  int32_t Type() const { return worker->soldier->PersonRow->Id; }
};

TEST_F(WorkMicroOpTest, HarvestingAFieldMovesItsStageOnAndTheLastHarvestClearsIt) {
  gWorld.mapa.InsertVec(24, 24, 133, 0);
  // Money is put in the worker's hands first, so that the 0 below proves the harvest dropped it.
  worker->soldier->CurrentProps.properties[21] = 7;
  EXPECT_EQ(Run(*worker, 11, 5, PackCell(24, 24)), 2) << "the resource step, then the load";
  EXPECT_EQ(gWorld.mapa.Cell(24, 24).contents.thing, 134);
  EXPECT_EQ(Raw(), WorkWorld::kRawCapacity);
  EXPECT_EQ(Money(), 0);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
  // The worker is already loaded here, which does not hinder a second harvest: the field goes from
  // 133 to 134 and then to 0.
  Run(*worker, 11, 5, PackCell(24, 24));
  EXPECT_EQ(gWorld.mapa.Cell(24, 24).contents.thing, 0);
  // A cell without a resource stage is left as it is; the worker still takes its load.
  gWorld.mapa.InsertVec(26, 24, WorkWorld::kTree, 0);
  Run(*worker, 11, 5, PackCell(26, 24));
  EXPECT_EQ(gWorld.mapa.Cell(26, 24).contents.thing, WorkWorld::kTree);
}

TEST_F(WorkMicroOpTest, FellingCarriesTwiceTheCapacityAfterAWaitOfFour) {
  world.Tree(22, 22);
  EXPECT_EQ(Run(*worker, 11, 4, PackCell(22, 22)), 6) << "the fall, four waits, the load";
  EXPECT_EQ(Raw(), 2 * WorkWorld::kRawCapacity);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
  EXPECT_NE(std::abs(gWorld.mapa.Cell(22, 22).contents.thing), WorkWorld::kTree);
  // A race whose loaded worker the person table lacks leaves the worker as it is.
  world.races[0].Id_WorkBag = 9999;
  Run(*worker, 11, 5, 0);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
  // The worker was already loaded in the run above, so that run could not tell a kept type from a
  // new one. Set back to the plain worker, it shows that the missing row 9999 causes no change.
  worker->soldier->PersonRow = fixtures::TestMap::PersonRow(WorkWorld::kWorker);
  Run(*worker, 11, 5, 0);
  EXPECT_EQ(Type(), WorkWorld::kWorker);
  world.races[0].Id_WorkBag = WorkWorld::kLoaded;
  // No tree: the step ends at once and nothing is carried.
  cUnit& other = *world.Worker(30, 30);
  // One call instead of six: without a tree neither the four waits nor the load follow.
  EXPECT_EQ(Run(other, 11, 4, PackCell(40, 40)), 1);
  EXPECT_EQ(other.soldier->CurrentProps.properties[22], 0);
  EXPECT_EQ(other.soldier->PersonRow->Id, WorkWorld::kWorker);
}

// The falling tree's shot is the same at every zoom: its offset is given in the base tile, and
// the drawing scales it to the zoom, onto the tree's part.
TEST_F(WorkMicroOpTest, AFelledTreeGivesTheSameShotAtEveryZoom) {
  const cZoom kept = gWorld.zoom;
  std::vector<std::tuple<float, float, float, float, float>> records;
  for (int32_t h : {10, 24}) {
    // The tile is twice as wide as high, as in the 32 by 16 base tile: the heights 10 and 24 give
    // the widths 20 and 48.
    const int32_t w = 2 * h;
    gWorld.zoom.tileWidth = w;
    gWorld.zoom.tileHeight = h;
    gWorld.shots.RemoveAll();
    world.Tree(22, 22);
    MapCell& cell = gWorld.mapa.Cell(22, 22);
    // Moves the tree's part off its default place, so that an offset which ignored the part would
    // miss the expected position.
    cell.contents.thingRow = 40;
    cell.contents.thingColumn = -30;
    float partX = 0, partY = 0;
    ObjectWorldPosition(gWorld.mapa, w, h, 22, 22, 40, -30, partX, partY);
    // The limit of 1 runs the fall alone. The waits and the load are cut off by EndMicroOp below,
    // which leaves the worker free for the second zoom.
    Run(*worker, 11, 4, PackCell(22, 22), 1);
    cShot* head = &gWorld.shots.shots[0];
    // Entry 0 is the head of a ring: with no active shot its next is the head itself.
    ASSERT_NE(head->next, head) << "the falling tree";
    const cPrimyLet& flight = head->next->flight;
    records.emplace_back(flight.x, flight.y, flight.offsetX, flight.offsetY, flight.height);
    // Drawn at the zoom, the offset lands on the tree's part (within the integer pixel).
    EXPECT_NEAR(flight.offsetX / 32.0f * static_cast<float>(w), std::trunc(partX), 1.0f) << w;
    // The offset is in base tile units, so dividing by 16 and multiplying by the height gives
    // pixels: an offset of 16 is 10 pixels at height 10 and 24 at height 24.
    EXPECT_NEAR(flight.offsetY / 16.0f * static_cast<float>(h), std::trunc(partY), 1.0f) << w;
    worker->EndMicroOp();
  }
  gWorld.shots.RemoveAll();
  gWorld.zoom.tileWidth = kept.tileWidth;
  gWorld.zoom.tileHeight = kept.tileHeight;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], records[1]) << "the same shot at zoom 20 and 48";
}

TEST_F(WorkMicroOpTest, MiningLowersTheBuildingAndItsRecordReportsLowStockAndRemovesTheEmptyMine) {
  gGame.ConsolePlayer = gGame.Players[1].Get();
  // The mine starts with 15 money and 12 raw material, and the worker carries 10. The three runs
  // take 10 raw, then the last 2 raw, then the 15 money, because money is touched only once the
  // raw material is gone.
  cUnit& mine = world.Mine(30, 24, 15, 12);
  const int32_t record = mine.building->mineRecord;
  ASSERT_GT(record, 0);
  worker->soldier->Work.target = &mine;
  // Read before the runs, since the third one uses the mine up and the reports are compared with
  // this position.
  const int32_t px = mine.building->position[0], py = mine.building->position[1];

  Run(*worker, 11, 6, mine.slotIndex);
  EXPECT_EQ(Raw(), 10) << "raw material first, as much as the worker carries";
  EXPECT_EQ(Money(), 0);
  EXPECT_EQ(mine.building->rawMaterial, 2);
  EXPECT_EQ(gWorld.mapa.deposits[record].secondAmount, 2);
  Run(*worker, 11, 6, mine.slotIndex);
  EXPECT_EQ(Raw(), 2);
  Run(*worker, 11, 6, mine.slotIndex);
  EXPECT_EQ(Money(), 15);
  EXPECT_EQ(Raw(), 0);
  EXPECT_EQ(gWorld.mapa.deposits[record].firstAmount, 0);
  using R = std::tuple<int32_t, int32_t, int32_t>;
  // The first two loads leave something behind and report 4; the third empties the mine and
  // reports 5.
  EXPECT_EQ(gReports, (std::vector<R>{{4, px, py}, {4, px, py}, {5, px, py}}));
  EXPECT_EQ(gWorld.mapa.Cell(30, 24).contents.thing, 0) << "the deposit thing is gone";
  EXPECT_FALSE(worker->soldier->Work.target.IsValid());
  EXPECT_EQ(mine.building->lastWorkerVisit, gGame.Timers.MsClock);

  // A mine of another player reports nothing; a record number outside the table counts as none.
  cUnit& foreign = world.Mine(40, 24, 0, 700);
  world.map.AddTown(2, 2).Present = 1;
  foreign.building->info[0].town = gGame.Towns[2].Get();
  foreign.building->mineRecord = 77;
  gReports.clear();
  Run(*worker, 11, 6, foreign.slotIndex);
  // The building's own stock still falls, 700 - 10 = 690, although no deposit record goes with it.
  EXPECT_EQ(foreign.building->rawMaterial, 690);
  EXPECT_TRUE(gReports.empty());
  // A slot that names no building takes nothing and still loads the worker.
  worker->soldier->PersonRow = fixtures::TestMap::PersonRow(WorkWorld::kWorker);
  // The invalid slot still takes the usual two calls, and the worker was set back to its unloaded
  // type so that the change is visible.
  EXPECT_EQ(Run(*worker, 11, 6, 4000), 2);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
}

TEST_F(WorkMicroOpTest, AStockBuildingShowsWhatIsLeftAndGoesWhenEmpty) {
  cUnit& stock = world.Building(WorkWorld::kStockType, 30, 24);
  // With a step of 5 and a load of 10, the last four cases leave 20, 12, 6 and 4, which is 4, 2, 1
  // and 0 whole steps. The case that removes the stock has to come last, as the others need the
  // unit alive.
  stock.building->stockStep = 5;
  struct Case {
    int32_t before;
    int32_t picture;                             // 0: removed
  } cases[] = {{200, WorkWorld::kStockPictures}, // 38 steps left: the fullest of the four
               {30, WorkWorld::kStockPictures},
               {22, WorkWorld::kStockPictures + 1},
               {16, WorkWorld::kStockPictures + 2},
               {14, 0}};
  for (const Case& c : cases) {
    stock.building->rawMaterial = c.before;
    Run(*worker, 11, 7, stock.slotIndex);
    EXPECT_EQ(Raw(), 10) << c.before;
    if (c.picture != 0) {
      ASSERT_TRUE(stock.IsAlive());
      EXPECT_EQ(stock.building->rawMaterial, c.before - 10);
      EXPECT_EQ(stock.animation, &gWorld.objekty.definitions[c.picture]) << c.before;
    } else {
      EXPECT_FALSE(stock.IsAlive()) << "a stock below one step is removed";
    }
  }
}

TEST_F(WorkMicroOpTest, AConvertedSoldierChangesSidesGetsUpAndItsAurasFollow) {
  world.map.AddPlayer(2).Control.flag = 0;
  // The top four bits of netWord are set to 3 on the worker, so that the converted enemy can be
  // seen to take them over from the one who converts it.
  worker->netWord = (worker->netWord & 0x0FFFFFFFu) | (3u << 28);
  cUnit& enemy = *world.Worker(21, 21, 2);
  // A current value of 0 together with the downed flag makes the enemy ready for conversion;
  // afterwards the value must lie 5 above its death threshold.
  enemy.soldier->BaseProps.properties[2] = 100;
  enemy.soldier->CurrentProps.properties[2] = 0;
  enemy.downed = 1;
  cRefPtr<cInRangeConditionEx> condition = AdoptRef(new cInRangeConditionEx);
  condition->ownerPlayer = 2;
  cRefPtr<cConditionalDeployer> aura = AdoptRef(new cConditionalDeployer);
  aura->condition = condition;
  enemy.deployers.push_back(aura);
  // An order waits and the command queue is locked, so that the conversion has something to clear
  // in both queues.
  enemy.orders.Push(18, 0, 0, 0);
  enemy.commands.locked = 1;
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  gGame.TacticalGroups.push_back(group);
  group->AddUnit(enemy, true);
  ASSERT_EQ(group->members.size(), 1u);
  // The conversion shows effect 13, so the definition is filled in by hand. The old shots are
  // removed first, which lets the single shot found below be counted as the conversion's own.
  sEffectDefinition& effect = gWorld.efects.definitions[13];
  effect.Id = 13;
  effect.loaded = 1;
  effect.Cas = 40;
  gWorld.shots.RemoveAll();

  EXPECT_EQ(Run(*worker, 11, 8, enemy.slotIndex), 1);
  EXPECT_EQ(enemy.soldier->OwnerPlayer, gGame.Players[1].Get());
  EXPECT_EQ(enemy.netWord >> 28, 3u);
  EXPECT_EQ(condition->ownerPlayer, 1);
  EXPECT_TRUE(group->members.empty()) << "it leaves its old side's tactical group";
  EXPECT_EQ(enemy.soldier->CurrentProps.properties[2], GetDeathThreshold(enemy) + 5);
  for (UnitControlInfo* queue : {&enemy.commands, &enemy.orders}) {
    EXPECT_EQ(queue->locked, 0);
    EXPECT_EQ(queue->interrupt, 1);
    ASSERT_EQ(queue->count, 1);
    EXPECT_EQ(queue->Waiting(0).code, 0) << "only the idle record waits";
  }
  const std::vector<cShot*> shots = fixtures::FightWorld::Shots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->definition, &effect);
  EXPECT_EQ(shots[0]->originX, enemy.cellX);
  // The shot points at this definition, so the shots go before the definition is reset.
  gWorld.shots.RemoveAll();
  effect = sEffectDefinition();
  // A soldier that is not down is not converted.
  cUnit& standing = *world.Worker(22, 22, 2);
  Run(*worker, 11, 8, standing.slotIndex);
  EXPECT_EQ(standing.soldier->OwnerPlayer, gGame.Players[2].Get());
  // Slot 5000 names no soldier here; the call just has to come back.
  Run(*worker, 11, 8, 5000);
}

TEST_F(WorkMicroOpTest, TheWorkAnimationPiecesEndAsTheirArgumentSays) {
  // 0 plays the animation from its start to its end, 1 up to time 7, 3 backwards from 8.
  EXPECT_EQ(Run(*worker, 11, 0, 0), 1 + WorkWorld::kWorkFrames - 1);
  EXPECT_EQ(Run(*worker, 11, 1, 0), 1 + 7);
  EXPECT_EQ(Run(*worker, 11, 3, 0), 1 + 8);
  EXPECT_EQ(worker->animationTime, 0.0f);
  // The limit is lowered to 30 because this piece would run into any limit; the operation is still
  // current afterwards, so it comes last.
  EXPECT_EQ(Run(*worker, 11, 9, 0, 30), 30) << "an unknown piece stays until it is replaced";
}

TEST_F(WorkMicroOpTest, TheWorkSoundPlaysAtTimeThirteenForBuildingAndCellJobs) {
  fixtures::TempDirectory dir;
  platform::AudioSettings quiet;
  // The null output lets sounds be started and tracked without an audio device.
  quiet.output = platform::AudioOutput::Null;
  platform::SetAudioSettings(quiet);
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  dir.WriteFile("Sound/work.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  dir.WriteFile("Sound/field.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 6).AddField("SOUBOR", 'C', 40);
  // The jobs pick their sound by this number: job 3 plays entry 13 and job 4 entry 10, while job 1
  // plays none.
  table.AddRecord({"13", "work.wav"});
  table.AddRecord({"10", "field.wav"});
  table.Write("DATA/zvuky.dbf");
  gWorld.soundTable.LoadSoundTable("DATA/zvuky.dbf");
  struct Case {
    uint32_t job;
    const char* sound;
  } cases[] = {{3, "work.wav"}, {4, "field.wav"}, {1, nullptr}};
  for (const Case& c : cases) {
    StopAllSounds(true);
    // Emptied for each case, so that the count of one below cannot include a sound from the case
    // before.
    gSoundInstanceMixer.instances.clear();
    worker->orders.active = 1;
    // The sound depends on the running order's first argument, not on the micro-operation, so an
    // order has to be active while the piece plays.
    worker->orders.running.Set(22, c.job, 0, 0);
    worker->SetMicroOpNow(11, 2, 0, 0);
    size_t heardAt = 0;
    for (int32_t n = 1; worker->microOp.code == 11 && n < 30; ++n) {
      MicroWork(*worker, worker->microOp, 0);
      if (heardAt == 0 && !gSoundInstanceMixer.instances.empty())
        heardAt = static_cast<size_t>(n);
    }
    if (c.sound == nullptr) {
      EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
      continue;
    }
    ASSERT_EQ(gSoundInstanceMixer.instances.size(), 1u) << c.job;
    EXPECT_EQ(heardAt, 1u + 5u) << "from 8.0 five steps to 13.0";
    const SoundInstance& played = *gSoundInstanceMixer.instances.begin();
    EXPECT_EQ(played.soundIndex, FindSoundIndexByName(c.sound));
    EXPECT_EQ(played.x, worker->cellX);
  }
  worker->orders.active = 0;
  StopAllSounds(true);
  ShutdownSoundSystem();
  // The sound table is part of the global world and would keep this test's entries.
  gWorld.soundTable.entries.clear();
}

TEST_F(WorkMicroOpTest, SettingsChangeOnTheUnitAndAMissingPersonRowChangesNothing) {
  Run(*worker, 14, 5, WorkWorld::kLoaded);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
  Run(*worker, 14, 5, 9999);
  EXPECT_EQ(Type(), WorkWorld::kLoaded);
  // The argument is an unsigned integer, so a float travels as its bit pattern. 123.25 is exact in
  // binary, which allows the plain equality below.
  Run(*worker, 14, 6, std::bit_cast<uint32_t>(123.25f));
  EXPECT_EQ(worker->moveParameter, 123.25f);
  Run(*worker, 14, 3, 77);
  EXPECT_EQ(worker->behaviour.RestoreUsePolicy, 77u);
  Run(*worker, 14, 4, 5);
  // The flag is stored as 0 or 1 and not as the number given: 5 becomes 1.
  EXPECT_EQ(worker->behaviour.orderFlag, 1);
}

TEST_F(WorkMicroOpTest, TheWorkCommandPostsTheStepAndWaitsForItsEnd) {
  worker->commands.Push(10, 1, 0, 0);
  worker->Tick();
  ASSERT_EQ(worker->commands.running.code, 10);
  EXPECT_EQ(worker->requests.slots[0].request.code, 11) << "the step waits for the next update";
  worker->Tick();
  EXPECT_EQ(worker->microOp.code, 11);
  EXPECT_EQ(worker->commands.running.code, 10);
  // Piece 1 needs 8 calls, so 20 ticks are ample. One more Tick follows, because the command sees
  // the end of its step only on a later update.
  for (int32_t n = 0; n < 20 && worker->microOp.code == 11; ++n)
    worker->Tick();
  worker->Tick();
  EXPECT_NE(worker->commands.running.code, 10) << "ended with its step";

  // Without the special animation, or with a special weapon, nothing is posted.
  cPersonType& row = *worker->soldier->PersonRow;
  row.spec_zbran = 1;
  // The serial is read before the command is pushed; an unchanged value shows that no
  // micro-operation was posted. The person row is shared, so the special weapon is taken away
  // again at the end.
  const uint32_t ticket = worker->microOpSerial;
  worker->commands.Push(10, 1, 0, 0);
  worker->Tick();
  EXPECT_EQ(worker->microOpSerial, ticket);
  row.spec_zbran = 0;
}

} // namespace

}  // namespace unitwork_tests
