// The shot table on a small world: the slot search and the full table, the four starts with
// their timers, animation start, layers, terrain circles and sound, the copy of a record, its
// removal and the cell search, the drawing gate, the sight test with the daylight scale, and the
// saved table byte for byte with the loads it refuses.
#include "SGO/efects.h"

#include "Kelmarod/game.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapa.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/audio/audiodevice.h"
#include "platform/debugoutput.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace shots_tests {

namespace {

using fixtures::Bool;
using fixtures::Str;
using fixtures::U32;

std::string I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
// The bits are copied, not converted, so the expected bytes are exactly those of the float in
// memory, with the sign and every bit of the fraction.
std::string F32(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}

std::string gDebugText;

// Counts the records it is asked to draw.
class CountingVC : public cVisualControler {
public:
  void Draw(cShot& shot) override { drawn.push_back(shot.slot); }
  std::string GetTypeName() override { return "CountingVC"; }
  cSerializable* CreateInstance() override { return new CountingVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  std::vector<int32_t> drawn;
};

// The shot table, the definitions and the clock are global; the fixture adds a small map and puts
// the shared state back. The earlier sound setting is taken when the member is initialised, before
// SetUp turns sound off.
struct ShotTableTest : testing::Test {
  fixtures::TestMap map{40, 60, fixtures::OnWorldMap{}};
  cShots& shots = gWorld.shots;
  sAnimDefinition animation;
  platform::DebugOutputSink previousSink = nullptr;
  bool soundWasOn = gSoundOn;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
    gSoundOn = false;
    // With six frames the last frame has index 5, the start frame expected of an animation that
    // runs backwards.
    animation.frameCount = 6;
    shots.RemoveAll();
  }
  void TearDown() override {
    shots.RemoveAll();
    // The records go first because they point at these definitions. The definitions are then reset
    // because one of them may point at the fixture's own animation, which ends with the test.
    for (sEffectDefinition& d : gWorld.efects.definitions)
      d = sEffectDefinition();
    gGame.Timers.AdvanceMsClock(0); // the stopped timers leave the list
    platform::SetDebugOutputSink(previousSink);
    gSoundOn = soundWasOn;
  }
  // Sets the fields that a start needs, with Cas as the timer period in milliseconds. The others
  // keep what an earlier call with the same id left in them, so a test that changes Strela or
  // Vrstva and defines the id again must set them again.
  sEffectDefinition& Define(int32_t id, int32_t cas = 40) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = cas;
    d.Alpha = 255;
    d.Rychlost = 1;
    return d;
  }
  // Uses the longest start form: a target four columns to the right, no drawing offset, following
  // the terrain, and a thing damage of 1. A layer of -1 leaves the choice to the definition.
  cShot* Normal(int32_t x, int32_t y, int32_t id, int32_t layer = -1) {
    return shots.AddShot(x, y, id, x + 4, y, 0, 0, 0, 0, 1, layer, 1);
  }
  static int32_t Period(const cShot& shot) { return shot.timer->DueTime - shot.timer->StartTime; }
  // The active list from its head.
  std::vector<int32_t> ActiveSlots() {
    // The active list is a ring whose fixed head is record 0, so the walk ends when it comes back
    // there. The limit of 4096, twice the size of the table, stops the walk if a broken link never
    // leads back to the head.
    std::vector<int32_t> out;
    for (cShot* s = shots.shots[0].next; s != &shots.shots[0] && out.size() < 4096; s = s->next)
      out.push_back(s->slot);
    return out;
  }
  // A cell stores its block number plus one, with 0 for no block, hence the subtraction. Being in
  // the block is not enough: the record's own cellBlock must point at the same block, because both
  // directions of the link have to agree.
  bool Listed(const cShot& shot, int32_t x, int32_t y) {
    const MapCell& cell = map.Cell(x, y);
    if (shot.cellBlock == nullptr || cell.shotBlock == 0)
      return false;
    const ShotListBlock& block = map->shotBlocks[cell.shotBlock - 1];
    for (int32_t i = 0; i < block.count; ++i)
      if (block.shots[i] == &shot)
        return &block == shot.cellBlock;
    return false;
  }
};

// ---- slots ------------------------------------------------------------------------------------

TEST_F(ShotTableTest, TheFullTableRefusesWithItsDebugTextAndFreedSlotsAreTakenFromOne) {
  Define(7);
  // A definition outside the table starts nothing and reports nothing.
  EXPECT_EQ(shots.AddShot(3, 3, 256, 3, 3, 0, 0, 0, 0, 1, -1, 0), nullptr);
  EXPECT_EQ(shots.AddShot(3.0f, 3.0f, -1, 3.0f, 3.0f, 0.0f, 0.0f, 0, 0), nullptr);
  EXPECT_EQ(gDebugText, "");
  // Record 0 is the head of the list, so the shots get the slots 1 to 2047 and the next start
  // finds no room.
  for (int32_t i = 1; i < cShots::kCapacity; ++i)
    ASSERT_EQ(Normal(3, 3, 7)->slot, i);
  EXPECT_EQ(Normal(3, 3, 7), nullptr);
  EXPECT_EQ(gDebugText, "efects cShots::AddShot Prekrocena hodnota indexu (max2048) 2048");
  // The form that starts on a unit and the copy of a record go through the same search for a slot,
  // and both have to report the full table with null.
  EXPECT_EQ(shots.AddShot(&map.PlaceUnit(5, 4, 4, nullptr), 7, 0), nullptr);
  EXPECT_EQ(shots.CloneShot(shots.shots[3]), nullptr);

  shots.RemoveAll();
  EXPECT_TRUE(ActiveSlots().empty());
  cShot* first = Normal(3, 3, 7);
  EXPECT_EQ(first->slot, 1);
  // The search begins at slot 1 and takes the first free record, so the slot just freed is the one
  // handed out next.
  first->Remove();
  EXPECT_EQ(Normal(3, 3, 7)->slot, 1);
}

// ---- starting ---------------------------------------------------------------------------------

TEST_F(ShotTableTest, EveryStartRunsItsTimerOnTheMillisecondClockWithItsSlot) {
  Define(7, 40).Strela = 1;
  Define(8, 40);
  cUnit& unit = map.PlaceUnit(5, 10, 10, nullptr);
  // One call for each of the four start forms: with whole cells, with a start and a target in
  // fractions, with a height, and on a unit. The last one circles its unit and takes no cell of
  // its own.
  cShot* started[] = {Normal(3, 3, 7), shots.AddShot(3.0f, 3.0f, 7, 6.0f, 3.0f, 10.0f, 0.0f, 0, 0),
                      shots.AddShot(4.0f, 4.0f, 8, 30.0f, 0.0f, 0, 0), shots.AddShot(&unit, 8, 2)};
  for (cShot* shot : started) {
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(shot->timer);
    EXPECT_EQ(shot->timer->OnMsClock, 1);
    EXPECT_EQ(shot->timer->Callback, &ShotTest);
    EXPECT_EQ(shot->timer->tag, shot->slot);
    EXPECT_EQ(Period(*shot), 40) << shot->slot;
  }
  EXPECT_EQ(ActiveSlots(), (std::vector<int32_t>{4, 3, 2, 1})); // each linked at the head
  // Each timer runs its record's step.
  gGame.Timers.AdvanceMsClock(39);
  for (cShot* shot : started)
    EXPECT_EQ(shot->stepCount, 0);
  // The period is 40 ms. After 39 ms no timer may have run, and the one millisecond added here
  // makes all four due.
  gGame.Timers.AdvanceMsClock(1);
  for (cShot* shot : started)
    EXPECT_EQ(shot->stepCount, 1);
}

TEST_F(ShotTableTest, AnAnimationRunningBackwardStartsAtItsLastFrameInEveryForm) {
  for (bool backward : {true, false}) {
    sEffectDefinition& d = Define(8);
    d.animation = &animation;
    d.Odzadu = backward;
    cShot* started[] = {Normal(3, 3, 8), shots.AddShot(3.0f, 3.0f, 8, 3.0f, 3.0f, 0.0f, 0.0f, 0, 0),
                        shots.AddShot(3.0f, 3.0f, 8, 20.0f, 0.0f, 0, 0),
                        shots.AddShot(&map.PlaceUnit(5, 10, 10, nullptr), 8, 0)};
    for (cShot* shot : started) {
      // A backward start begins at frame 6 - 1 = 5, a forward one at 0. The rule is checked on all
      // four start forms.
      EXPECT_EQ(shot->frame, backward ? 5 : 0) << shot->slot;
      EXPECT_EQ(shot->backwards, backward ? 1 : 0);
      EXPECT_EQ(shot->alpha, 255.0f);
      EXPECT_EQ(shot->fogShade, 1);
      EXPECT_EQ(shot->flight.shot, shot);
    }
    shots.RemoveAll();
  }
}

TEST_F(ShotTableTest, TheStandingFormsPlaceTheirFlightAndTheFallOf64PointsDown) {
  sEffectDefinition& d = Define(8);
  d.vyska = 12.0f;
  // The definition is no projectile, so the record gets no track controller and its target becomes
  // its own cell. The target (20, 20) passed here is dropped, the offsets 3 and -2 are kept, and
  // the height comes from vyska.
  cShot* standing = shots.AddShot(6, 7, 8, 20, 20, 3, -2, 9, 9, 0, -1, 5);
  EXPECT_EQ(standing->flight.controller, nullptr);
  EXPECT_EQ((std::vector<float>{standing->flight.x, standing->flight.y, standing->flight.targetX,
                                standing->flight.targetY, standing->flight.offsetX, standing->flight.offsetY,
                                standing->flight.height}),
            (std::vector<float>{6, 7, 6, 7, 3, -2, 12}));
  EXPECT_EQ(standing->followTerrain, 0);
  EXPECT_EQ(standing->thingDamage, 5);
  EXPECT_EQ(standing->originX, 6.0f);
  EXPECT_EQ(standing->originY, 7.0f);

  cShot* thrown = shots.AddShot(6.5f, 7.0f, 8, 9.0f, 9.0f, 14.0f, 2.0f, 3, 2);
  EXPECT_EQ(thrown->flight.controller, nullptr);
  // This form does not apply the definition's vyska of 12 to the flight. The height passed in, 14,
  // is kept as originHeight.
  EXPECT_EQ(thrown->flight.height, 0.0f);
  EXPECT_EQ(thrown->originHeight, 14.0f);

  // Definition 64 gets its falling track from its id alone; nothing in the definition marks it as
  // a projectile here.
  Define(64);
  cShot* falling = shots.AddShot(6.0f, 7.0f, 64, 30.0f, 0.0f, 0, 0);
  ASSERT_NE(falling->flight.controller, nullptr);
  EXPECT_EQ(falling->flight.controller->GetTypeName(), "cFallDownTrackControler");
  EXPECT_EQ(falling->flight.heading, 90.0f);
  EXPECT_EQ(falling->originHeight, 30.0f);
}

TEST_F(ShotTableTest, LayerTwoAndEveryProjectileEnterTheirCellsListButAnOrbitNever) {
  // The layer is settled in this order: a projectile is always put on layer 2; otherwise an
  // argument other than -1 wins; otherwise the definition's Vrstva counts. The fifth case asks for
  // 2 against a Vrstva of 3 and is listed, the sixth does the reverse and is not.
  struct Case {
    bool projectile;
    int32_t vrstva, argument, layer;
    bool listed;
  } cases[] = {{false, 2, -1, 2, true}, {false, 3, -1, 3, false}, {true, 3, -1, 2, true},
               {true, 2, -1, 2, true},  {false, 3, 2, 2, true},   {false, 2, 3, 3, false}};
  for (const Case& c : cases) {
    sEffectDefinition& d = Define(8);
    d.Strela = c.projectile;
    d.Vrstva = c.vrstva;
    cShot* shot = shots.AddShot(6, 7, 8, 6, 7, 0, 0, 0, 0, 1, c.argument, 0);
    EXPECT_EQ(shot->layer, c.layer) << c.projectile << c.vrstva << c.argument;
    EXPECT_EQ(Listed(*shot, 6, 7), c.listed) << c.projectile << c.vrstva << c.argument;
    if (c.listed) { // entered once
      EXPECT_EQ(map->shotBlocks[map.Cell(6, 7).shotBlock - 1].count, 1);
    }
    shot->Remove();
    // The record was the only one in its block. When it leaves, the cell gives the block back and
    // its number returns to 0.
    EXPECT_EQ(map.Cell(6, 7).shotBlock, 0);
  }
  sEffectDefinition& d = Define(8);
  d.Strela = 1;
  d.Vrstva = 2;
  cUnit& unit = map.PlaceUnit(5, 10, 11, nullptr);
  // The orbit gets layer 2 like other projectiles, yet it is not entered in the cell's list. It is
  // reached through the attached shots of its unit, which is where its slot number goes.
  cShot* orbit = shots.AddShot(&unit, 8, -1);
  EXPECT_EQ(orbit->layer, 2);
  EXPECT_EQ(orbit->cellBlock, nullptr);
  EXPECT_EQ(orbit->followTerrain, 1);
  EXPECT_EQ(orbit->flight.controller->GetTypeName(), "cOrbitingTrackControler");
  EXPECT_EQ(unit.attachedShots, (std::vector<uint32_t>{static_cast<uint32_t>(orbit->slot)}));
  EXPECT_EQ(orbit->originX, 10.0f);
  EXPECT_EQ(orbit->originY, 11.0f);
}

TEST_F(ShotTableTest, TerrainCirclesMoveTheStartCellTowardTheTopOrTheBottomButNotForAnOrbit) {
  map.SetHeights({"3333333333", "3333333333", "3333333333", "3333333333", "3333333333", "3333333333",
                  "3333333333", "3333333333", "3333333333", "3333333333", "3333333333", "3333333333"});
  // All cells start on level 3, and the low three bits of the terrain height hold the level. One
  // circle therefore shows as 4 at its centre, the other as 2.
  sEffectDefinition& d = Define(8);
  d.Hory_Circl = 1;
  shots.AddShot(4.0f, 5.0f, 8, 4.0f, 5.0f, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(map.Cell(4, 5).terrain.height & 7, 4); // one level toward 7
  d.Hory_Circl = 0;
  d.Doly_Circl = 1;
  Normal(6, 9, 8);
  EXPECT_EQ(map.Cell(6, 9).terrain.height & 7, 2); // one level toward 0
  // Doly_Circl is still set at this point, so the unchanged 3 is due to the orbit form and not to
  // the definition.
  shots.AddShot(&map.PlaceUnit(5, 2, 10, nullptr), 8, 0);
  EXPECT_EQ(map.Cell(2, 10).terrain.height & 7, 3);
}

TEST_F(ShotTableTest, TheSoundPlaysOnceAtTheStartCellWhileSoundIsOn) {
  fixtures::TempDirectory dir;
  platform::AudioSettings quiet;
  quiet.output = platform::AudioOutput::Null;
  platform::SetAudioSettings(quiet);
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  dir.WriteFile("Sound/boom.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  sEffectDefinition& d = Define(8);
  // The name uses a backslash although the file was written with a slash. The load must succeed,
  // or the silence checked next would prove nothing.
  d.soundName = "Sound\\boom.wav";
  ASSERT_GE(LoadSoundFile(d.soundName, d.soundName, 0, 1, 8), 0);

  Normal(6, 9, 8); // sound off: silent
  EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
  gSoundOn = true;
  shots.AddShot(&map.PlaceUnit(5, 2, 10, nullptr), 8, 0); // an orbit is silent
  EXPECT_TRUE(gSoundInstanceMixer.instances.empty());
  Normal(6, 9, 8);
  // Exactly one instance after three starts: the first came while sound was off, the second was an
  // orbit.
  ASSERT_EQ(gSoundInstanceMixer.instances.size(), 1u);
  const SoundInstance& boom = *gSoundInstanceMixer.instances.begin();
  EXPECT_EQ(boom.x, 6);
  EXPECT_EQ(boom.y, 9);
  EXPECT_FALSE(boom.loop);
  StopAllSounds(true);
  ShutdownSoundSystem();
}

// ---- copying, removing, finding ---------------------------------------------------------------

TEST_F(ShotTableTest, ACopyTakesTheListedFieldsAndJoinsItsSourcesAttachList) {
  sEffectDefinition& d = Define(8, 30);
  // A projectile with a Vrstva of 3 gets layer 2, so the layer expected in the copy is 2 and not
  // the number written in the definition.
  d.Strela = 1;
  d.Vrstva = 3;
  cUnit& unit = map.PlaceUnit(5, 10, 11, nullptr);
  cShot& source = *Normal(6, 7, 8);
  // The fields get different values where their types allow it, so a copy that swaps two of them
  // or leaves one out fails the comparison. Visible and fogShade are set to 0 because a new record
  // starts with 1.
  source.bodyObject = &gWorld.objekty.definitions[12];
  source.bodyWordA = 1, source.bodyWordB = 2, source.bodyFacing = 3;
  source.damage = 4;
  source.source = &unit;
  source.frame = 5, source.backwards = 1, source.tag = 6;
  source.alpha = 7, source.fogShade = 0;
  source.tintR = 8, source.tintG = 9, source.tintB = 10, source.tintA = 11, source.drawMode = 1;
  source.visible = 0, source.alwaysVisible = 1;
  source.seed = 12, source.seedStart = 13, source.ownerIndex = 2, source.thingDamage = 14;
  source.stepCount = 40;
  source.flight.scaleX = 3.0f;
  source.action = AdoptRef(new cActionControler);
  source.attachList = &unit.attachedShots;
  unit.attachedShots = {static_cast<uint32_t>(source.slot)};

  cShot& copy = *shots.CloneShot(source);
  EXPECT_EQ(copy.slot, 2);
  EXPECT_EQ(ActiveSlots(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(copy.definition, source.definition);
  EXPECT_EQ(copy.bodyObject, source.bodyObject);
  EXPECT_EQ((std::vector<int32_t>{copy.bodyWordA, copy.bodyWordB, copy.bodyFacing, copy.damage, copy.frame,
                                  copy.backwards, copy.tag, copy.fogShade, copy.drawMode, copy.visible,
                                  copy.alwaysVisible, copy.seed, copy.seedStart, copy.ownerIndex,
                                  copy.thingDamage, copy.layer, copy.followTerrain}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 1, 6, 0, 1, 0, 1, 12, 13, 2, 14, 2, 1}));
  EXPECT_EQ((std::vector<float>{copy.alpha, copy.tintR, copy.tintG, copy.tintB, copy.tintA, copy.originX,
                                copy.originY, copy.flight.x, copy.flight.targetX}),
            (std::vector<float>{7, 8, 9, 10, 11, 6, 7, source.flight.x, source.flight.targetX}));
  EXPECT_TRUE(copy.source.Equals(&unit));
  // The copy counts its steps from 0 although the source had made 40. It also starts without the
  // source's track controller and action, so it stays where the source was when it was copied.
  EXPECT_EQ(copy.stepCount, 0);
  EXPECT_EQ(copy.flight.scaleX, 1.0f); // only definition 53 keeps its stretch
  EXPECT_EQ(copy.flight.controller, nullptr);
  EXPECT_NE(source.flight.controller, nullptr);
  EXPECT_EQ(copy.action, nullptr);
  EXPECT_EQ(copy.flight.shot, &copy);
  // The timer is the copy's own: its period comes from the definition's Cas of 30 and its tag is
  // the copy's slot, so its ticks step the copy and not the source.
  EXPECT_EQ(Period(copy), 30);
  EXPECT_EQ(copy.timer->tag, 2);
  EXPECT_TRUE(Listed(copy, 6, 7)); // its layer 2 enters it in its own right
  EXPECT_EQ(copy.attachList, &unit.attachedShots);
  EXPECT_EQ(unit.attachedShots, (std::vector<uint32_t>{1, 2}));

  Define(53, 30);
  source.definition = &gWorld.efects.definitions[53];
  // Layer 3 keeps the second copy out of the cell's list, and with no attach list on the source
  // the copy joins none. The definition is exchanged directly on the record, so nothing else about
  // the source changes.
  source.layer = 3;
  source.attachList = nullptr;
  cShot& trail = *shots.CloneShot(source);
  EXPECT_EQ(trail.flight.scaleX, 3.0f);
  EXPECT_EQ(trail.cellBlock, nullptr);
  EXPECT_EQ(trail.attachList, nullptr);
}

TEST_F(ShotTableTest, RemovingFreesTheSlotAndDropsOnlyTheFirstAttachEntry) {
  sEffectDefinition& d = Define(8);
  d.Vrstva = 2;
  Normal(6, 7, 8);
  cShot& shot = *Normal(6, 7, 8);
  Normal(6, 7, 8);
  // Slot 2 appears twice in the list. Removal takes out the first occurrence and leaves the rest
  // in order: 3, 5, 2.
  std::vector<uint32_t> attached = {3, 2, 5, 2};
  shot.attachList = &attached;
  shot.action = AdoptRef(new cActionControler);
  shot.deployers.push_back(AdoptRef(new cActionControler));
  // This extra reference keeps the timer alive after the record lets go of it, so the test can
  // still see that it was stopped.
  cRefPtr<cGameTimer> timer = shot.timer;
  shot.Remove();
  EXPECT_EQ(attached, (std::vector<uint32_t>{3, 5, 2}));
  EXPECT_EQ(shot.attachList, nullptr);
  EXPECT_EQ(shot.slot, 0);
  EXPECT_EQ(shot.definition, nullptr);
  EXPECT_EQ(shot.timer, nullptr);
  EXPECT_EQ(timer->Active, 0);
  EXPECT_EQ(shot.action, nullptr);
  EXPECT_TRUE(shot.deployers.empty());
  // A free record is linked to itself in both directions. A second removal then finds nothing to
  // unlink, which is why the active list is the same after it.
  EXPECT_EQ(shot.next, &shot);
  EXPECT_EQ(shot.prev, &shot);
  EXPECT_EQ(shot.cellBlock, nullptr);
  EXPECT_EQ(ActiveSlots(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(map->shotBlocks[map.Cell(6, 7).shotBlock - 1].count, 2);
  shot.Remove(); // a free record stays as it is
  EXPECT_EQ(ActiveSlots(), (std::vector<int32_t>{3, 1}));
}

TEST_F(ShotTableTest, TheCellSearchFindsTheShotStartedLast) {
  Define(8);
  Normal(6, 7, 8);
  cShot* later = Normal(6, 7, 8);
  Normal(9, 7, 8);
  later->flight.x = 6.9f; // the position is truncated
  // Two records match this cell. The search meets the later one first because new shots are linked
  // at the head of the active list.
  EXPECT_EQ(shots.FindAtCell(6, 7), later);
  EXPECT_EQ(shots.FindAtCell(9, 7)->slot, 3);
  EXPECT_EQ(shots.FindAtCell(7, 7), nullptr);
}

// ---- drawing and sight ------------------------------------------------------------------------

TEST_F(ShotTableTest, DrawingThroughFogNeedsTheFogFreeFlagAndVisibleOrAlwaysVisible) {
  cRefPtr<CountingVC> vc = AdoptRef(new CountingVC);
  sEffectDefinition& d = Define(8);
  d.visualController = vc;
  cShot& shot = *Normal(6, 7, 8);
  // The six cases fit one rule: a shot is drawn when its cell is seen in the grid, when it is
  // always visible, or when the definition is fog free and the record is visible as well. The
  // second and the third case show that neither half of the last pair is enough.
  struct Case {
    bool fogFree, visible, alwaysVisible, gridSeen, drawn;
  } cases[] = {{true, true, false, false, true},   {true, false, false, false, false},
               {false, true, false, false, false}, {false, false, true, false, true},
               {false, false, false, true, true},  {true, false, false, true, true}};
  for (const Case& c : cases) {
    vc->drawn.clear();
    d.fogFree = c.fogFree;
    shot.visible = c.visible;
    shot.alwaysVisible = c.alwaysVisible;
    map->SightGrid[cMapa::GridIndex(6, 7)] = c.gridSeen ? 1 : 0;
    shot.Draw();
    EXPECT_EQ(vc->drawn.size(), c.drawn ? 1u : 0u) << c.fogFree << c.visible << c.alwaysVisible << c.gridSeen;
  }
  d.visualController = nullptr; // no controller draws nothing
  // With alwaysVisible set the gate is open, so the call gets as far as the missing controller.
  // There is nothing to count; the call only has to return.
  shot.alwaysVisible = 1;
  shot.Draw();
}

TEST_F(ShotTableTest, UnitsSeeAShotByTheGridOrByTwiceTheirDaylightSight) {
  Define(8);
  cShot& shot = *Normal(10, 20, 8);
  cPlayer& own = map.AddPlayer(1);
  cPlayer& other = map.AddPlayer(2);
  gGame.ConsolePlayer = &own;
  gGame.Timers.SetDateTime(1200, 1, 1, 12, 0, 0); // noon: full daylight
  map.DefinePersonType(3);
  // The viewers stand on (10, 12), eight rows above the shot.
  int32_t a = 0, b = 0;
  GridDelta(10, 12, 10, 20, a, b);
  // The distance is the straight length of the two grid differences, so the sight values below are
  // derived from it and not written as fixed numbers.
  const float d = std::sqrt(static_cast<float>(a * a + b * b));

  cUnit& mine = map.PlaceUnit(5, 10, 12, nullptr, fixtures::TestMap::Part::Soldier, 3);
  mine.soldier->OwnerPlayer = &own;
  // A sight of 99 would reach the shot easily. The shot still counts as unseen, because for a unit
  // of the local player the sight grid is the only answer.
  mine.soldier->CurrentProps.properties[4] = 99;
  EXPECT_FALSE(shot.IsSeenByUnit(mine)); // the grid decides for the local player
  map->SightGrid[cMapa::GridIndex(10, 20)] = 1;
  EXPECT_TRUE(shot.IsSeenByUnit(mine));
  map->SightGrid[cMapa::GridIndex(10, 20)] = 0;

  cUnit& theirs = map.PlaceUnit(6, 10, 12, nullptr, fixtures::TestMap::Part::Soldier, 3);
  theirs.soldier->OwnerPlayer = &other;
  // A unit sees a shot within twice its scaled sight, so the smallest sufficient sight is half the
  // distance, rounded up. One less falls short, since twice that is below the distance.
  const auto needed = static_cast<int32_t>(std::ceil(d / 2.0f));
  theirs.soldier->CurrentProps.properties[4] = needed;
  EXPECT_TRUE(shot.IsSeenByUnit(theirs));
  theirs.soldier->CurrentProps.properties[4] = needed - 1;
  EXPECT_FALSE(shot.IsSeenByUnit(theirs));
  gGame.Timers.SetDateTime(1200, 1, 1, 2, 0, 0); // night: 70 %
  theirs.soldier->CurrentProps.properties[4] = needed;
  // The night value is cut to a whole number before it is doubled. The expected result is computed
  // with the same integer division, so it follows the distance whichever way the comparison falls.
  EXPECT_EQ(shot.IsSeenByUnit(theirs), d <= 2.0f * (needed * 70 / 100));

  gGame.Timers.SetDateTime(1200, 1, 1, 12, 0, 0);
  cBuildingType& tower = map.DefineBuildingType(4, nullptr);
  // The unit is placed on (0, 0) while its building part has its position at (10, 12), so the two
  // possible starting points of the measurement give different distances.
  cUnit& building = map.PlaceUnit(7, 0, 0, nullptr, fixtures::TestMap::Part::Building);
  building.building->buildingType = &tower;
  building.building->position[0] = 10;
  building.building->position[1] = 12;
  tower.Dohled = needed;
  EXPECT_TRUE(shot.IsSeenByUnit(building)); // measured from its centre, not its cell
  tower.Dohled = needed - 1;
  EXPECT_FALSE(shot.IsSeenByUnit(building));
  building.building->info[0].town = &map.AddTown(1, 1);
  // The range is now far more than enough. The building belongs to a town of the local player, so
  // the grid decides, and it is still empty at the shot's cell.
  tower.Dohled = 99;
  EXPECT_FALSE(shot.IsSeenByUnit(building)); // a local town's building asks the grid
  map->SightGrid[cMapa::GridIndex(10, 20)] = 1;
  EXPECT_TRUE(shot.IsSeenByUnit(building));

  // The grid still marks the cell as seen and the unit stands on the shot itself. A unit with
  // neither part gets false even so.
  EXPECT_FALSE(shot.IsSeenByUnit(map.PlaceUnit(8, 10, 20, nullptr))); // neither soldier nor building
}

TEST_F(ShotTableTest, TheDaylightScaleTurnsTheHourForTheUndeadAndSparesMachines) {
  cPersonType& undead = map.DefinePersonType(3);
  undead.Typ_undea = 1;
  cPersonType& machine = map.DefinePersonType(4);
  machine.Typ_machi = 1;
  cUnit& living = map.PlaceUnit(5, 1, 1, nullptr, fixtures::TestMap::Part::Soldier, 2);
  cUnit& ghost = map.PlaceUnit(6, 1, 1, nullptr, fixtures::TestMap::Part::Soldier, 3);
  cUnit& engine = map.PlaceUnit(7, 1, 1, nullptr, fixtures::TestMap::Part::Soldier, 4);
  // A living unit has 100 percent at 14 hours, 80 at 21 and 70 at 3. The undead get the low value
  // by day and the full one by night. Light mode 1 gives the living the low value at 14 hours too,
  // while machines keep 100 in both modes.
  struct Case {
    int32_t hour, lightMode;
    const cUnit* unit;
    int32_t result;
  } cases[] = {{14, 0, &living, 100}, {14, 0, &ghost, 70},  {3, 0, &ghost, 100}, {3, 0, &living, 70},
               {21, 0, &living, 80},  {3, 0, &engine, 100}, {14, 1, &living, 70}, {14, 1, &engine, 100},
               {14, 0, nullptr, 100}};
  // The light mode belongs to the global timers, so it is kept here and put back after the cases.
  const int32_t lightMode = gGame.Timers.LightMode;
  for (const Case& c : cases) {
    gGame.Timers.SetDateTime(1200, 1, 1, c.hour, 0, 0);
    gGame.Timers.LightMode = c.lightMode;
    EXPECT_EQ(gGame.ScaleByDaylight(100, c.unit), c.result) << c.hour << " " << c.lightMode;
  }
  gGame.Timers.LightMode = lightMode;
  gGame.Timers.SetDateTime(1200, 1, 1, 14, 0, 0);
  // 9 * 70 / 100 is 6.3, and the fraction is dropped.
  EXPECT_EQ(gGame.ScaleByDaylight(9, &ghost), 6); // truncated
}

// ---- the saved form ---------------------------------------------------------------------------

// The saved bytes of one record, field by field in the saved order.
struct RecordBytes {
  // The defaults describe a free record. Definition, body, source slot and target slot are saved
  // as index plus one, with 0 for none, so definition 8 is written as 9. The cell block is the
  // exception: it is a plain index with -1 for none.
  int32_t version = 1, slot = 0, definition = 0, body = 0, wordA = 0, wordB = 0;
  uint8_t facing = 0;
  int32_t damage = 0;
  uint32_t sourceSlot = 0, sourceSerial = 0;
  float originX = -999.0f, originY = -999.0f, originHeight = 0;
  // These bytes come from the flight's own serialisation. The test fixes where the flight stands
  // in the record, not how it is laid out inside.
  std::string flight;
  int32_t frame = 0;
  bool backwards = false, followTerrain = false;
  int32_t tag = 0;
  // A single zero in the place of the period means that there is no timer, and nothing more
  // follows. An active timer puts the whole of TimerBlock here.
  std::string timer = I32(0);
  float alpha = 0;
  bool fogShade = false;
  int32_t drawMode = 0;
  float tints[4] = {};
  int32_t layer = 0, cellBlock = -1;
  std::string action = Str("");
  bool visible = true, alwaysVisible = false;
  uint32_t targetSlot = 0, targetSerial = 0;
  int32_t owner = 0, thingDamage = 0;

  // The order of the terms is the order in the file, and the version and the facing take one byte
  // each. A field moved here would shift all the bytes after it.
  std::string Bytes() const {
    return std::string(1, static_cast<char>(version)) + I32(slot) + I32(definition) + I32(body) + I32(wordA) +
           I32(wordB) + std::string(1, static_cast<char>(facing)) + I32(damage) + U32(sourceSlot) +
           U32(sourceSerial) + F32(originX) + F32(originY) + F32(originHeight) + Str("cPrimyLet") + flight +
           I32(frame) + Bool(backwards) + Bool(followTerrain) + I32(tag) + I32(0) + timer + F32(alpha) +
           Bool(fogShade) + I32(drawMode) + F32(tints[0]) + F32(tints[1]) + F32(tints[2]) + F32(tints[3]) +
           I32(layer) + I32(cellBlock) + action + Bool(visible) + Bool(alwaysVisible) + U32(targetSlot) +
           U32(targetSerial) + I32(owner) + I32(thingDamage);
  }
};

// The timer block of an active timer.
std::string TimerBlock(int32_t period, int32_t userWord, bool secondClock, bool running, int32_t count,
                       bool aligned, int32_t countMax) {
  // The user word is written twice, second and last. For a shot's timer it is the slot of the
  // record.
  return I32(period) + I32(userWord) + Bool(secondClock) + Bool(true) + Bool(running) + I32(count) +
         Bool(aligned) + I32(countMax) + I32(userWord);
}

struct ShotSaveTest : ShotTableTest {
  fixtures::ArchiveRunner runner;
  std::vector<cSerializable*> prototypes;

  void SetUp() override {
    ShotTableTest::SetUp();
    // Freed records keep what their last shot left; these tests start from fresh ones.
    for (cShot& record : shots.shots) {
      record.Clear();
      record.flight = cPrimyLet();
    }
    // The save run serves to obtain an archive in which the prototypes can be registered and
    // looked up. Loading needs them later to create an object from the type name stored in front
    // of it.
    runner.Save([this](SerialArchive& archive) {
      RegisterFlightPrototypes(archive);
      prototypes.push_back(archive.FindPrototype("cPrimyLet"));
      prototypes.push_back(archive.FindPrototype("ShotTrajectory"));
      prototypes.push_back(archive.FindPrototype("cActionControler"));
    });
  }
  std::string FlightBytes(cPrimyLet& flight) {
    return runner.Save([&flight](SerialArchive& archive) { flight.Serialize(archive); });
  }
  std::string SaveTable() {
    return runner.Save([this](SerialArchive& archive) { shots.Serialize(archive); });
  }
  // The result is 1 for an accepted load and negative for a refused one. These tests meet -1 for
  // an index or count outside its range, -10 for a version other than 1 and -2 for an object of
  // the wrong family.
  int LoadTable(const std::string& bytes) {
    return runner.Load(bytes, prototypes, [this](SerialArchive& archive) { shots.Serialize(archive); });
  }
  int LoadRecord(const std::string& bytes, cShot& shot) {
    return runner.Load(bytes, prototypes, [&shot](SerialArchive& archive) { shot.Serialize(archive); });
  }
  // Starts a standing shot of definition 8 in the slot, the slots below it held meanwhile.
  cShot& StartIn(int32_t slot, int32_t x, int32_t y) {
    // A start takes the lowest free slot, so the free records below the wanted one are marked as
    // used for a moment and freed again afterwards. For slot 9 with slot 5 already taken, these
    // are 1 to 4 and 6 to 8. The wanted slot itself must be free.
    std::vector<int32_t> held;
    for (int32_t i = 1; i < slot; ++i)
      if (shots.shots[i].slot == 0) {
        shots.shots[i].slot = i;
        held.push_back(i);
      }
    cShot& shot = *Normal(x, y, 8);
    for (int32_t i : held)
      shots.shots[i].slot = 0;
    return shot;
  }
};

TEST_F(ShotSaveTest, ATableWithShotsInSlotsFiveAndNineByteForByteAndBack) {
  Define(8, 40);
  cShot& five = StartIn(5, 6, 7);
  cShot& nine = StartIn(9, 8, 9);
  ASSERT_EQ(five.slot, 5);
  ASSERT_EQ(nine.slot, 9);
  // The counter of the timer is saved and comes back as 3. The step count and the seed set next
  // are not part of the saved form, so after the load they have their starting values, 0 and
  // 16383.
  five.timer->Count = 3;
  five.stepCount = 11;
  five.seed = 99;
  five.action = AdoptRef(new cActionControler);
  // The record still holds the stopped timer, but an inactive one is written as none, and the
  // loaded record has a null timer.
  nine.timer->Stop(); // saved without a timer
  nine.tag = 21;

  const std::string saved = SaveTable();
  // The flight of the unused record 1 stands for that of every free record, since SetUp made them
  // all alike.
  RecordBytes free;
  free.flight = FlightBytes(shots.shots[1].flight);
  // The table begins with its version byte and the number of records. All 2048 records follow,
  // free ones included, so a record's position in the file is its slot.
  std::string expected = std::string(1, '\1') + I32(2048);
  for (int32_t i = 0; i < cShots::kCapacity; ++i) {
    RecordBytes r = free;
    if (i == 5 || i == 9) {
      r.flight = FlightBytes(shots.shots[i].flight);
      const cShot& s = shots.shots[i];
      r.slot = i;
      r.definition = 9;
      r.originX = s.originX, r.originY = s.originY;
      r.followTerrain = true;
      r.alpha = 255.0f;
      r.fogShade = true;
      r.thingDamage = 1;
      r.tag = s.tag;
    }
    if (i == 5) {
      r.timer = TimerBlock(40, 5, true, true, 3, false, 0);
      r.action = Str("cActionControler") + std::string(1, '\1');
    }
    expected += Str("cShot") + r.Bytes();
  }
  // The sizes are compared first because the mismatch search below reads as many bytes of the
  // expected string as the saved one has.
  ASSERT_EQ(saved.size(), expected.size());
  // When the bytes differ, the failure shows the position of the first wrong one. Comparing the
  // strings directly would print both whole tables.
  EXPECT_EQ(std::mismatch(saved.begin(), saved.end(), expected.begin()).first - saved.begin(),
            static_cast<std::ptrdiff_t>(saved.size()));

  // Attach lists are not saved. The record points at one before the load, so the null found
  // afterwards shows that loading drops the old pointer.
  std::vector<uint32_t> attached = {5};
  five.attachList = &attached;
  ASSERT_EQ(LoadTable(saved), 1);
  // Records are read in ascending order and each used one is linked at the head, so the higher
  // slot comes first.
  EXPECT_EQ(ActiveSlots(), (std::vector<int32_t>{9, 5}));
  EXPECT_EQ(five.prev, &shots.shots[9]);
  EXPECT_EQ(five.attachList, nullptr);
  EXPECT_EQ(five.stepCount, 0);
  EXPECT_EQ(five.seed, 16383);
  EXPECT_EQ(five.action->object, &five);
  EXPECT_EQ(five.flight.shot, &five);
  EXPECT_EQ(nine.timer, nullptr);
  EXPECT_EQ(nine.tag, 21);
  ASSERT_TRUE(five.timer);
  EXPECT_EQ(five.timer->OnMsClock, 1);
  EXPECT_EQ(five.timer->Count, 3);
  EXPECT_EQ(five.timer->tag, 5);
  EXPECT_EQ(Period(five), 40);
  EXPECT_TRUE(SaveTable() == saved);
  // 120 ms are three periods of 40 ms. The step count goes from 0 to 3 and the timer's counter
  // from the loaded 3 to 6.
  gGame.Timers.AdvanceMsClock(120); // only the record with a timer steps
  EXPECT_EQ(five.stepCount, 3);
  EXPECT_EQ(nine.stepCount, 0);
  EXPECT_EQ(five.timer->Count, 6);
}

TEST_F(ShotSaveTest, RecordsWithIndexesOutsideTheirTablesAreRefused) {
  Define(8);
  // The file writes this definition as 256, which lies inside the table. It is refused all the
  // same, because its entry is not loaded; 257 is the first number that lies outside.
  gWorld.efects.definitions[255] = sEffectDefinition(); // never loaded
  RecordBytes good;
  good.slot = 5;
  good.definition = 9;
  // The bytes are always read into record 5. That is why slot 6 is refused as belonging to another
  // record, while 0 is accepted as a free one.
  cShot& record = shots.shots[5];
  good.flight = FlightBytes(record.flight);
  // Each case changes one field of a valid record, so the result can be put down to that field.
  // Where an index has an upper limit, the last accepted value stands next to the first refused
  // one: body 10000 and 10001, or source slot 1000 and 1001, each being one more than the index.
  struct Case {
    const char* what;
    void (*change)(RecordBytes&);
    int result;
  } cases[] = {
      {"valid", [](RecordBytes&) {}, 1},
      {"free", [](RecordBytes& r) { r.slot = 0; }, 1},
      {"another slot", [](RecordBytes& r) { r.slot = 6; }, -1},
      {"definition 256", [](RecordBytes& r) { r.definition = 256; }, -1},
      {"definition 257", [](RecordBytes& r) { r.definition = 257; }, -1},
      {"negative definition", [](RecordBytes& r) { r.definition = -1; }, -1},
      {"body 9999", [](RecordBytes& r) { r.body = 10000; }, 1},
      {"body 10000", [](RecordBytes& r) { r.body = 10001; }, -1},
      {"last block", [](RecordBytes& r) { r.cellBlock = cMapa::kShotBlocks - 1; }, 1},
      {"block past the array", [](RecordBytes& r) { r.cellBlock = cMapa::kShotBlocks; }, -1},
      {"block below -1", [](RecordBytes& r) { r.cellBlock = -2; }, -1},
      {"source slot 999", [](RecordBytes& r) { r.sourceSlot = 1000; }, 1},
      {"source slot 1000", [](RecordBytes& r) { r.sourceSlot = 1001; }, -1},
      {"source slot 0", [](RecordBytes& r) { r.sourceSlot = 1; }, -1},
      {"target slot 70000", [](RecordBytes& r) { r.targetSlot = 70001; }, -1},
      {"version 0", [](RecordBytes& r) { r.version = 0; }, -10},
      {"version 2", [](RecordBytes& r) { r.version = 2; }, -10},
      {"an action of another family",
       [](RecordBytes& r) { r.action = Str("ShotTrajectory") + std::string(1, '\1') + std::string(28, '\0'); },
       -2},
  };
  for (const Case& c : cases) {
    RecordBytes r = good;
    c.change(r);
    EXPECT_EQ(LoadRecord(r.Bytes(), record), c.result) << c.what;
    record.Clear();
    // An accepted record may have taken a block pointer from the file without ever being entered
    // in that block's list. The pointer is dropped by hand before the next case.
    record.cellBlock = nullptr;
  }

  // A loaded timer carries the record's slot, whatever the file says.
  RecordBytes timed = good;
  // The file gives the timer the user word 77. It has to be replaced with 5, or the ticks of this
  // timer would step some other record.
  timed.timer = TimerBlock(25, 77, true, true, 0, false, 0);
  ASSERT_EQ(LoadRecord(timed.Bytes(), record), 1);
  EXPECT_EQ(record.timer->tag, 5);
  EXPECT_EQ(Period(record), 25);
  // On the first clock when the file says so.
  timed.timer = TimerBlock(25, 5, false, true, 0, false, 0);
  ASSERT_EQ(LoadRecord(timed.Bytes(), record), 1);
  EXPECT_EQ(record.timer->OnMsClock, 0);
  record.Clear();

  // The table holds 2048 records, no other number.
  EXPECT_EQ(LoadTable(std::string(1, '\1') + I32(2047)), -1);
  // The number of records is right here and the version is wrong, so the result is -10 and not -1.
  EXPECT_EQ(LoadTable(std::string(1, '\0') + I32(2048)), -10);
}

} // namespace

}  // namespace shots_tests
