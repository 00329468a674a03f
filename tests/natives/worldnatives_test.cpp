// The world object and game control natives as scripts call them, on a small world: the table
// counts and rows, the cells and map things, effects at a cell, the view and its scroll timers,
// the relations, the indestructibility mask, the computer players' switch, what the console
// player sees and has selected.
#include "triggerfixtures.h"

#include "Kelmarod/spelltype.h"
#include "SGO/efects.h"
#include "SGO/efectsctrl.h"
#include "SGO/zoom.h"
#include "Kelmarod/kouzlo.h"
#include "ai/aitick.h"
#include "main/viewscroll.h"
#include "natives/nativetable.h"
#include "fixtures/nativecalls.h"
#include "scripting/arrays.h"
#include "utils/timer.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace worldnatives_tests {

namespace {

using namespace triggertest;

const char* const kScript = R"(
variable log := "";
function Take() { variable s; s := log; log := ""; return s; }
function Counts() {
  return "" + SgoUnitMax() + " " + SgoPlayerMax() + " " + SgoTownMax() + " " + SgoPersonMax() + " " +
         SgoBuildingMax() + " " + SgoSpellMax() + " " + SgoHeroMax();
}
function Unit(i) { return SgoGetUnit(i); }
function NoUnit() { return SgoGetUnit(); }
function Town(i) { return SgoGetTown(i); }
function Hero(i) { return SgoGetHero(i); }
function HeroMax() { return SgoHeroMax(); }
function Player(i) { return SgoGetPlayer(i); }
function Building(i) { return SgoGetBuilding(i); }
function Person(i) { return SgoGetPerson(i); }
function OnMap(x, y) { return GetUnitOnMap(x, y); }
function Thing(x, y) { return GetObjectOnMap(x, y); }
function Seen(x, y) { return SgoGetVec(x, y); }
function Fell(x, y) { SgoPokacejStrom(x, y); return 0; }
function Insert(x, y, d, f) { SgoInsertVec(x, y, d, f); return 0; }
function Delete(x, y) { SgoDeleteVec(x, y); return 0; }
function Effect(x, y, e, p) { return SgoAddEfekt(x, y, e, p); }
function EffectOf(x, y, e, p, who) { return SgoAddEfekt(x, y, e, p, who); }
function Unmake(x, y) { SgoDeleteEfekt(x, y); return 0; }
function Face(l, t, r, b) { return SgoFace(l, t, r, b); }
function Rect(l, t, r, b) { return SgoRect(l, t, r, b); }
function KeepFace() { return SgoFace(); }
function Centre(x, y) { return SgoCenterMap(x, y); }
function CentreOn(s) { SgoCenterMapOnUnit(s); return 0; }
function Track(s) { return SetTrackedUnit(s); }
function Untrack() { return SetTrackedUnit(); }
function Zoom(w, h) { return SetZoom(w, h); }
function Mouse() { return ScrollMouse(); }
function SetMouse(l) { return ScrollMouse(l); }
function SetKeys(l) { return ScrollKeyboard(l); }
function Relate(a, b, c) { return SetRelations(a, b, c); }
function RelateBoth(a, b, c, d) { return SetRelations(a, b, c, d); }
function RelateShort(a, b) { return SetRelations(a, b); }
function Mask(m) { return GameSetUndestructibleMask(m); }
function ReadMask() { return GameSetUndestructibleMask(); }
function Planning(s) { GameAIEnable(s); return 0; }
function PlanningNone() { GameAIEnable(); return 0; }
function Skip(f) { SkipTalk(f); return 0; }
function Multi() { return IsMultiplayer(); }
function Sees(x, y) { return IsNoVisible(x, y); }
function Selected() { return GetSelectedUnits(); }
)";

class WorldNativesTest : public NativesScriptTest {
protected:
  void SetUp() override {
    NativesScriptTest::SetUp();
    Script(kScript);
  }
  void TearDown() override {
    gGame.Overlay.Selection.clear();
    gGame.Relations[1][1] = gGame.Relations[1][2] = gGame.Relations[2][1] = 0;
    for (bool& flag : gGame.Indestructible)
      flag = false;
    gGame.AiEnabled = 1;
    gStopCallback.clear();
    for (int32_t& countdown : gGame.Players[3]->PlannerCountdowns)
      countdown = 0;
    NativesScriptTest::TearDown();
    for (sEffectDefinition& d : gWorld.efects.definitions)
      d = sEffectDefinition();
    gGame.SpellTypes = nullptr;
    gGame.SpellTypeCount = 0;
  }

  static ScriptConstant Int(int32_t n) { return ScriptConstant(n, false); }
  static ScriptConstant Object(ScriptObject* object) {
    ScriptConstant value;
    value.SetObject(object);
    return value;
  }
  static ScriptConstant Call2(const std::string& function, int32_t a, int32_t b) {
    return Call(function, {Int(a), Int(b)});
  }
  static ScriptObject* ObjectOf(const ScriptConstant& value) {
    return value.type == kValueObject ? value.objectValue.Get() : nullptr;
  }
  static bool IsInteger(const ScriptConstant& value, int32_t n) {
    return value.type == kValueInteger && value.intValue == n;
  }
  sEffectDefinition& Effect(int32_t id) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = 40;
    d.Alpha = 255;
    d.Rychlost = 1;
    return d;
  }
  static std::vector<cShot*> Shots() {
    std::vector<cShot*> out;
    cShot* head = &gWorld.shots.shots[0];
    for (cShot* s = head->next; s != head && out.size() < 4096; s = s->next)
      out.push_back(s);
    return out;
  }
};

TEST_F(WorldNativesTest, TableCountsRowsAndLiveObjects) {
  cUnit& soldier = Soldier(5, 1);
  map.AddTown(3, 1).Present = 1;
  map.AddTown(4, 1);
  map.DefineBuildingType(2, nullptr);
  gGame.BuildingTypes[3] = AdoptRef(new cBuildingType); // a row whose id is 0

  EXPECT_EQ(Call("Counts").stringValue,
            "1000 16 " + std::to_string(gGame.TownCount) + " " + std::to_string(gGame.PersonTypeCount) + " " +
                std::to_string(gGame.BuildingTypeCount) + " 0 0");
  EXPECT_EQ(ObjectOf(Call("Unit", {Int(5)})), &soldier);
  for (int32_t slot : {6, 0, 1000, -1})
    EXPECT_TRUE(IsInteger(Call("Unit", {Int(slot)}), 0)) << slot;
  EXPECT_TRUE(IsInteger(Call("NoUnit"), 0));
  EXPECT_EQ(ObjectOf(Call("Town", {Int(3)})), gGame.Towns[3].Get());
  for (int32_t town : {4, 5, -1, 1000})
    EXPECT_TRUE(IsInteger(Call("Town", {Int(town)}), 0)) << "a town not in use, or none: " << town;

  // A hero entry is always found, an empty one as an Object without an object.
  gGame.HeroTypeCount = 3;
  gGame.HeroTypes = std::make_unique<cRefPtr<cHeroType>[]>(4);
  gGame.HeroTypes[1] = AdoptRef(new cHeroType);
  EXPECT_EQ(ObjectOf(Call("Hero", {Int(1)})), gGame.HeroTypes[1].Get());
  // (A script function gives such a value back as Integer 0: the registered native itself.)
  ScriptConstant empty;
  ScriptCallContext context;
  NativeObject("SgoGetHero")->Call(&context, &empty, fixtures::Args({Int(2)}));
  EXPECT_EQ(empty.type, uint32_t{kValueObject});
  EXPECT_EQ(empty.objectValue.Get(), nullptr);
  EXPECT_TRUE(IsInteger(Call("Hero", {Int(3)}), 0)) << "outside the table";
  EXPECT_TRUE(IsInteger(Call("HeroMax"), 3));
  gGame.HeroTypes.reset();
  gGame.HeroTypeCount = 0;

  // The rows and players that are not there leave the result as the interpreter passed it.
  EXPECT_EQ(ObjectOf(Call("Building", {Int(2)})), gGame.BuildingTypes[2].Get());
  EXPECT_EQ(ObjectOf(Call("Person", {Int(kPerson)})), gGame.PersonTypes[kPerson].Get());
  EXPECT_EQ(ObjectOf(Call("Player", {Int(2)})), gGame.Players[2].Get());
  gGame.Players[4]->InUse = 0;
  for (const auto& [function, i] : std::vector<std::pair<std::string, int32_t>>{
           {"Building", 3}, {"Building", 0}, {"Building", -1}, {"Building", 100000}, {"Player", 0},
           {"Player", 16}, {"Player", 7}, {"Player", 4}, {"Person", -5}})
    EXPECT_EQ(Call(function, {Int(i)}).type, uint32_t{kValueUnspecified}) << function << " " << i;
}

TEST_F(WorldNativesTest, CellsAndMapThings) {
  cUnit& soldier = Soldier(5, 1, 10, 10);
  ASSERT_EQ(gWorld.mapa.MarkFootprintCell(11, 10, 5, false), 0) << "a part cell of the unit's footprint";
  EXPECT_EQ(ObjectOf(Call2("OnMap", 10, 10)), &soldier);
  EXPECT_EQ(ObjectOf(Call2("OnMap", 11, 10)), &soldier) << "the negative slot of a footprint part";
  EXPECT_TRUE(IsInteger(Call2("OnMap", 12, 10), 0));

  // A thing of two rows: the anchor holds its definition, the part cell the negative one.
  map.Define(101, 2, false, 2, 1);
  Call("Insert", {Int(20), Int(20), Int(101), Int(1)});
  int32_t partX = -1, partY = -1;
  for (int32_t x = 18; x <= 22; ++x)
    for (int32_t y = 18; y <= 22; ++y)
      if (map.Cell(x, y).contents.thing == -101) {
        partX = x;
        partY = y;
      }
  ASSERT_NE(partX, -1) << "the thing has a part cell";
  EXPECT_EQ(map.Cell(20, 20).contents.thingHitPoints, 1) << "the flag's hit point";
  map.Cell(partX, partY).remembered = map.Cell(partX, partY).contents; // as the fog last showed it
  EXPECT_EQ(Call2("Thing", 20, 20).intValue, 101);
  EXPECT_EQ(Call2("Thing", partX, partY).intValue, 101);
  EXPECT_EQ(Call2("Seen", partX, partY).intValue, -101);
  EXPECT_EQ(Call2("Seen", 20, 20).intValue, 0) << "the fog never showed the anchor";

  // A rock is never felled; a tree becomes a stump.
  Call2("Fell", 20, 20);
  EXPECT_EQ(map.Cell(20, 20).contents.thing, 101);
  map.Define(102, 1, false);
  Call("Insert", {Int(30), Int(30), Int(102), Int(0)});
  Call2("Fell", 30, 30);
  EXPECT_GE(map.Cell(30, 30).contents.thing, 122);
  EXPECT_LE(map.Cell(30, 30).contents.thing, 127);

  Call2("Delete", partX, partY);
  EXPECT_EQ(map.Cell(20, 20).contents.thing, 0) << "deleted through its part cell";
  EXPECT_EQ(map.Cell(partX, partY).contents.thing, 0);

  // Outside the map: nothing is read or written.
  for (auto [x, y] : {std::pair{-1, 0}, {64, 5}, {5, 64}, {600, 600}}) {
    EXPECT_TRUE(IsInteger(Call2("OnMap", x, y), 0));
    EXPECT_TRUE(IsInteger(Call2("Thing", x, y), 0));
    EXPECT_TRUE(IsInteger(Call2("Seen", x, y), 0));
    Call("Insert", {Int(x), Int(y), Int(101), Int(0)});
    Call2("Fell", x, y);
    Call2("Delete", x, y);
  }
  EXPECT_EQ(map.Cell(0, 0).contents.thing, 0);
}

TEST_F(WorldNativesTest, EffectsAtACell) {
  Effect(72);
  Effect(30);
  cSpellType& field = map.DefineSpell(19, 19);
  field.Doba = 120;
  field.TargetEffect = &gWorld.efects.definitions[72];

  EXPECT_TRUE(IsInteger(Call("Effect", {Int(8), Int(9), Int(48), Int(0)}), 0));
  std::vector<cShot*> shots = Shots();
  ASSERT_EQ(shots.size(), 1u) << "the damage area";
  EXPECT_EQ(shots[0]->definition, &gWorld.efects.definitions[72]);
  EXPECT_NE(dynamic_cast<const cDamageArea*>(shots[0]->action.Get()), nullptr);

  EXPECT_TRUE(IsInteger(Call("Effect", {Int(8), Int(9), Int(0), Int(0)}), 0));
  EXPECT_EQ(Shots().size(), 1u) << "effect 0 makes nothing";

  EXPECT_TRUE(IsInteger(Call("Effect", {Int(4), Int(5), Int(30), Int(7)}), 1));
  EXPECT_TRUE(IsInteger(Call("EffectOf", {Int(4), Int(5), Int(30), Int(9), Object(gGame.Players[3].Get())}), 1));
  EXPECT_TRUE(IsInteger(Call("EffectOf", {Int(4), Int(6), Int(30), Int(9), Int(3)}), 1));
  shots = Shots();
  ASSERT_EQ(shots.size(), 4u);
  std::vector<int32_t> tags, slots;
  for (cShot* shot : shots)
    if (shot->definition == &gWorld.efects.definitions[30]) {
      tags.push_back(shot->tag);
      slots.push_back(shot->slot);
      EXPECT_EQ(shot->timer->Local, 1) << "a script's effect is local";
    } else {
      EXPECT_EQ(shot->slot, 1) << "the damage area is the shared game's";
    }
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<int32_t>{9, 1 << 16 | 7, 3 << 16 | 9})) << "the console player by default, no player";
  // A script's effects take the table's last records: the shared game's next shot takes the one
  // it takes on a computer that made none.
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int32_t>{cShots::kCapacity - 3, cShots::kCapacity - 2, cShots::kCapacity - 1}));
  cShot* shared = gWorld.shots.AddShot(5, 5, 30, 5, 5, 0, 0, 0, 0, 1, -1, 1);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->slot, 2);
  EXPECT_EQ(shared->timer->Local, 0);
  shared->Remove();
  EXPECT_EQ(gGame.Timers.CreatingLocalTimers, 0);
  EXPECT_TRUE(IsInteger(Call("Effect", {Int(-3), Int(5), Int(30), Int(7)}), 0)) << "outside the map";

  Call2("Unmake", 4, 5);
  shots = Shots();
  ASSERT_EQ(shots.size(), 2u) << "both shots at (4, 5) are gone";
  for (cShot* shot : shots)
    EXPECT_FALSE(shot->flight.x == 4.0f && shot->flight.y == 5.0f);
}

TEST_F(WorldNativesTest, TheViewAndItsScrollTimers) {
  gWorld.ResetViewFace();
  EXPECT_EQ(RegistryTest::Global("SgoRect"), RegistryTest::Global("SgoFace")) << "two names of one native";
  EXPECT_TRUE(IsInteger(Call("Face", {Int(10), Int(20), Int(300), Int(200)}), 0));
  EXPECT_EQ((std::vector<int32_t>(gWorld.viewRects[0], gWorld.viewRects[0] + 4)),
            (std::vector<int32_t>{10, 20, 300, 200}));
  Call("KeepFace");
  EXPECT_EQ(gWorld.viewRects[0][2], 300) << "no arguments keep the face";
  Call("Rect", {Int(0), Int(0), Int(640), Int(480)});
  EXPECT_EQ(gWorld.viewRects[0][2], 640);

  cUnit& edge = Soldier(5, 1, 0, 30);
  cUnit& inside = Soldier(6, 1, 40, 40);
  EXPECT_TRUE(IsInteger(Call("Track", {Int(6)}), 6));
  EXPECT_EQ(gWorld.zoom.trackedUnit.Get(), &inside);
  EXPECT_TRUE(IsInteger(Call2("Centre", 8, 9), 1));
  EXPECT_EQ(gWorld.zoom.trackedUnit.Get(), nullptr) << "centring stops following";
  EXPECT_EQ((std::vector<int32_t>{gGame.TrackedViewPosition[0], gGame.TrackedViewPosition[1]}),
            (std::vector<int32_t>{8, 9}));
  const auto view = [] { return std::vector<int32_t>{gWorld.viewOrigin[0], gWorld.viewOrigin[1]}; };
  const std::vector<int32_t> atStart = view();
  Call("CentreOn", {Int(5)});
  EXPECT_EQ(view(), atStart) << "a unit in column 0 does not move the view";
  (void)edge;
  Call("CentreOn", {Int(6)});
  EXPECT_NE(view(), atStart);
  EXPECT_EQ(gWorld.zoom.trackedUnit.Get(), nullptr) << "the followed unit does not change";
  Call("Track", {Int(6)});
  EXPECT_TRUE(IsInteger(Call("Untrack"), 0));
  EXPECT_EQ(gWorld.zoom.trackedUnit.Get(), nullptr);
  EXPECT_TRUE(IsInteger(Call("Track", {Int(5000)}), 5000));
  EXPECT_EQ(gWorld.zoom.trackedUnit.Get(), nullptr) << "no unit outside the slots";
  EXPECT_TRUE(IsInteger(Call2("Zoom", 44, 22), 1));
  EXPECT_EQ(gWorld.zoom.tileWidth, 44);
  Call2("Zoom", 45, 22);
  EXPECT_EQ(gWorld.zoom.tileWidth, 44) << "the view refuses an invalid zoom";

  // The scroll timers as the start-up makes them: 5 ms, level 3.
  CreateViewScrollTimers();
  GameTimer* mouse = gGame.ClockTimers[2];
  GameTimer* keys = gGame.ClockTimers[3];
  ASSERT_TRUE(mouse != nullptr && keys != nullptr);
  EXPECT_TRUE(IsInteger(Call("Mouse"), 3));
  EXPECT_TRUE(IsInteger(Call("SetMouse", {Int(0)}), 0));
  EXPECT_EQ(mouse->end - mouse->start, 30u);
  EXPECT_TRUE(IsInteger(Call("Mouse"), 0));
  EXPECT_TRUE(IsInteger(Call("SetKeys", {Int(6)}), 6));
  EXPECT_EQ(keys->end - keys->start, 1u);
  EXPECT_EQ(mouse->end - mouse->start, 30u) << "each timer its own";
  EXPECT_TRUE(IsInteger(Call("SetMouse", {Int(7)}), 0)) << "no level 7: the level stays";
  EXPECT_EQ(mouse->end - mouse->start, 30u);
  mouse->end = mouse->start + 4;
  EXPECT_TRUE(IsInteger(Call("Mouse"), 0)) << "a period outside the table";
  mouse->Stop();
  keys->Stop();
  gGame.ClockTimers[2] = gGame.ClockTimers[3] = nullptr;
}

TEST_F(WorldNativesTest, RelationsMaskPlanningAndTheTalkSkip) {
  cPlayer* one = gGame.Players[1].Get();
  cPlayer* two = gGame.Players[2].Get();
  gGame.Relations[2][1] = 1;
  EXPECT_TRUE(IsInteger(Call("Relate", {Object(one), Object(two), Int(3)}), 1));
  EXPECT_EQ(gGame.Relations[1][2], 2);
  EXPECT_EQ(gGame.Relations[2][1], 1) << "one way only";
  Call("RelateBoth", {Object(one), Object(two), Int(1), Int(1)});
  EXPECT_EQ((std::vector<int32_t>{gGame.Relations[1][2], gGame.Relations[2][1]}), (std::vector<int32_t>{0, 0}));
  gGame.Relations[1][1] = 2;
  Call("Relate", {Object(one), Int(7), Int(1)});
  EXPECT_EQ(gGame.Relations[1][1], 0) << "B is A when the second argument is no object";
  EXPECT_EQ(saves, 0);

  // Each wrong call makes one emergency save and writes nothing.
  cUnit& unit = Soldier(5, 1);
  int32_t expectedSaves = 0;
  for (const auto& call : std::vector<std::pair<std::string, std::vector<ScriptConstant>>>{
           {"RelateShort", {Object(one), Object(two)}},
           {"Relate", {Object(one), Object(two), Int(4)}},
           {"Relate", {Object(one), Object(two), Int(0)}},
           {"Relate", {Object(&unit), Object(two), Int(3)}},
           {"Relate", {Object(one), Object(&unit), Int(3)}}}) {
    EXPECT_TRUE(IsInteger(Call(call.first, call.second), 1));
    EXPECT_EQ(saves, ++expectedSaves) << call.first;
    EXPECT_EQ((std::vector<int32_t>{gGame.Relations[1][2], gGame.Relations[2][1]}), (std::vector<int32_t>{0, 0}));
  }

  EXPECT_TRUE(IsInteger(Call("Mask", {Int(5)}), 5));
  EXPECT_EQ((std::vector<bool>{gGame.Indestructible[0], gGame.Indestructible[1], gGame.Indestructible[2]}),
            (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(IsInteger(Call("ReadMask"), 5));
  EXPECT_TRUE(IsInteger(Call("Mask", {Int(10)}), 2)) << "three flags only";

  // A computer player lowers its planning countdowns in the computer player's tick only while
  // the switch is on.
  cPlayer& computer = *gGame.Players[3];
  computer.ComputerId = static_cast<int32_t>(gLocalComputerId);
  computer.Control.flag = 1;
  computer.PlannerCountdowns[0] = 5;
  Call("Planning", {Int(0)});
  EXPECT_EQ(gGame.AiEnabled, 0);
  AiTick(1);
  EXPECT_EQ(computer.PlannerCountdowns[0], 5);
  Call("PlanningNone");
  EXPECT_EQ(saves, ++expectedSaves) << "no argument";
  Call("Planning", {Object(one)});
  EXPECT_EQ(gGame.AiEnabled, 0) << "a value of another kind";
  Call("Planning", {Int(1)});
  AiTick(2);
  EXPECT_LT(computer.PlannerCountdowns[0], 5);

  ScriptConstant name;
  name.SetString("EndTalk");
  Call("Skip", {name});
  EXPECT_EQ(gStopCallback, "EndTalk");
  EXPECT_TRUE(IsInteger(Call("Multi"), 0));
}

TEST_F(WorldNativesTest, WhatTheConsolePlayerSeesAndHasSelected) {
  cUnit& own = Soldier(5, 1, 20, 20);
  own.UpdateSight(true, -1, -1, -1, -1);
  EXPECT_TRUE(IsInteger(Call2("Sees", 20, 21), 1)) << "inside the sight of a unit of the console player";
  EXPECT_TRUE(IsInteger(Call2("Sees", 50, 50), 0)) << "in the fog";
  for (auto [x, y] : {std::pair{-1, 20}, {20, -1}, {64, 20}, {511, 516}})
    EXPECT_TRUE(IsInteger(Call2("Sees", x, y), 0)) << x << " " << y;
  own.UpdateSight(false, -1, -1, -1, -1);

  Soldier(3, 1);
  Soldier(7, 2);
  Soldier(9, 1);
  gGame.Overlay.Selection = {7, 3, 9};
  ScriptConstant result = Call("Selected");
  auto* array = dynamic_cast<ScriptNormalArray*>(ObjectOf(result));
  ASSERT_NE(array, nullptr);
  std::vector<ScriptObject*> units;
  for (auto& element : array->elements)
    units.push_back(element->value.objectValue.Get());
  EXPECT_EQ(units, (std::vector<ScriptObject*>{&gWorld.objekty.units[7], &gWorld.objekty.units[3],
                                               &gWorld.objekty.units[9]}));
  gGame.Overlay.Selection.clear();
  result = Call("Selected");
  array = dynamic_cast<ScriptNormalArray*>(ObjectOf(result));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 0u);
}

} // namespace

} // namespace worldnatives_tests
