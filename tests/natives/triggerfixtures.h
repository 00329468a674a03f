// The fixtures of the map-trigger tests: a trigger kind whose condition is a script variable,
// the script its triggers call, a small world with soldiers that die as fights end them, and
// one trigger of every kind for the saved form.
#pragma once

#include "natives/install.h"
#include "natives/trigger.h"
#include "natives/searchtriggers.h"
#include "natives/triggerkinds.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/researchworld.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/worldservices.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/town.h"
#include "Kelmarod/userprofile.h"
#include "fixtures/keptgamestate.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"
#include "registrytest.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptscript.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace triggertest {

using fixtures::Bool;
using fixtures::Str;
using fixtures::TestMap;
using fixtures::U32;


using fixtures::Bool;
using fixtures::Str;
using fixtures::TestMap;
using fixtures::U32;

// The script of the tests: cond[id] is the condition of the test kind's triggers of that id,
// Hit logs a call with its id and value, L0 to L5 one with that many values, Cond each test.
inline const char* const kScript = R"(
variable log := "";
variable cond := {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
function Set(i, v) { cond[i] := v; return 0; }
function Cond(id) { log := log + "?" + id + " "; return cond[id]; }
function Hit(id, value) { log := log + id + value + " "; return 0; }
function L0() { log := log + "() "; return 0; }
function L1(a) { log := log + "(" + a + ") "; return 0; }
function L3(a, b, c) { log := log + "(" + a + "," + b + "," + c + ") "; return 0; }
function L5(a, b, c, d, e) { log := log + "(" + a + "," + b + "," + c + "," + d + "," + e + ") "; return 0; }
function Take() { variable s; s := log; log := ""; return s; }
)";

// A trigger of the per-step pass whose condition is cond[id] of the script; an action may stand
// for what the trigger natives do from a fired function.
class ScriptCondition : public Trigger {
public:
  bool TestPerFrame() override { return Call("Cond", {Int(static_cast<int32_t>(id))}).intValue != 0; }
  bool GateWhileDisabled() const override { return true; }
  bool UsesFramePass() const override { return true; }
  void Fire() override {
    Trigger::Fire();
    if (onFire)
      onFire();
  }
  std::string GetTypeName() override { return "ScriptCondition"; }
  cSerializable* CreateInstance() override { return new ScriptCondition; }

  static ScriptConstant Int(int32_t number) {
    ScriptConstant value;
    value.SetInt(number);
    return value;
  }
  static ScriptConstant Call(const std::string& function, std::vector<ScriptConstant> values = {}) {
    cRefPtr<ScriptScript> script = OpenScriptFile("t.scr");
    ScriptConstant result;
    if (!script)
      return result;
    values.emplace_back();
    script->CallFunction(function, &result, values.data());
    return result;
  }

  std::function<void()> onFire;
};

inline cRefPtr<ScriptCondition> Make(uint32_t id, const std::string& value = "", uint32_t flags = 0, int32_t count = -1,
                              const std::string& function = "Hit") {
  cRefPtr<ScriptCondition> trigger = AdoptRef(new ScriptCondition);
  trigger->id = id;
  trigger->flags = flags;
  trigger->count = count;
  trigger->scriptFile = "t.scr";
  trigger->function = function;
  trigger->value.SetString(value);
  return trigger;
}

class TriggerTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    InstallNatives();
    gTriggerManager.Clear();
    gTriggerManager.nextSerial = 0;
    dir.WriteFile("t.scr", kScript);
  }
  void TearDown() override {
    gTriggerManager.Clear();
    RegistryTest::TearDown();
  }

  static void Set(int32_t id, int32_t on) {
    ScriptCondition::Call("Set", {ScriptCondition::Int(id), ScriptCondition::Int(on)});
  }
  // What the script logged since the last call.
  static std::string Take() { return ScriptCondition::Call("Take").stringValue; }
  static void Pass() { gTriggerManager.Check(false); }
};

// ---- the kinds on a small world --------------------------------------------------------------

inline constexpr int32_t kPerson = 2;

class TriggerKindsTest : public TriggerTest {
protected:
  void SetUp() override {
    TriggerTest::SetUp();
    RegisterGameTimerCallbacks(gGame.Timers);
    race.Id = 1;
    race.Smrt_zran = 20;
    row = &map.DefinePersonType(kPerson);
    row->Race = &race;
    row->base.properties[2] = 30;
    row->Typ_human = 1;
    for (int32_t slot : {0, 1, 2, 3, 4})
      map.AddPlayer(slot);
    gGame.ConsolePlayer = gGame.Players[1].Get();
  }
  void TearDown() override {
    gTriggerManager.Clear();
    gGame.ConsolePlayer = nullptr;
    gGame.Overlay.Clear();
    for (cShot& shot : gWorld.shots.shots)
      if (shot.definition != nullptr)
        shot.Remove();
    gWorld.lightSources.clear();
    // The view's zoom, which the view natives change, as the test found it.
    gWorld.zoom = keptZoom;
    TriggerTest::TearDown();
  }

  cUnit& Soldier(int32_t slot, int32_t owner, int32_t x = 10, int32_t y = 10, int32_t tag = 0) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier, kPerson);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.soldier->UnitPtr = &unit;
    unit.soldier->tag = tag;
    unit.soldier->CurrentProps.properties[2] = unit.soldier->BaseProps.properties[2] = 100;
    unit.forcedCommand.Clear();
    unit.EndMicroOp();
    return map.JoinWorldList(unit);
  }
  // The unit dies as a fight ends it: the dying micro-operation runs until it is gone.
  static void Kill(cUnit& unit) {
    unit.SetMicroOpNow(12, 0, 0, 0);
    for (int i = 0; i < 20 && unit.microOp.code == 12 && unit.IsAlive(); ++i)
      MicroDying(unit, unit.microOp, 0);
    ASSERT_FALSE(unit.IsAlive());
  }
  template <typename T> static cRefPtr<T> Kind(uint32_t id, const std::string& function = "L1") {
    cRefPtr<T> trigger = AdoptRef(new T);
    trigger->id = id;
    trigger->scriptFile = "t.scr";
    trigger->function = function;
    return trigger;
  }

  TestMap map{64, 64, fixtures::OnWorldMap{}};
  cRaceType race;
  cPersonType* row = nullptr;
  cZoom keptZoom = gWorld.zoom;
};

// ---- natives called from a script on the small world ---------------------------------------------

class NativesScriptTest : public TriggerKindsTest {
protected:
  void SetUp() override {
    TriggerKindsTest::SetUp();
    saves = 0;
    SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  }
  void TearDown() override {
    for (const std::string& name : globals)
      gScriptGlobals.RemoveName(name);
    ClearCompiledScriptCache();
    TriggerKindsTest::TearDown();
  }

  // A script global holding the object, as the game's own globals hold theirs.
  void Global(const std::string& name, ScriptObject* object) {
    cRefPtr<ScriptScriptVariable> variable = AdoptRef(new ScriptScriptVariable(1, name, nullptr));
    variable->value.SetObject(object);
    gScriptGlobals.AddName(name, cRefPtr<ScriptObject>(variable.Get()));
    globals.push_back(name);
  }
  // n.scr with the text; compiled again on its first call.
  void Script(const std::string& text) {
    ClearCompiledScriptCache();
    std::filesystem::remove(dir.File(CompiledScriptName("n.scr")));
    dir.WriteFile("n.scr", text);
  }
  static ScriptConstant Call(const std::string& function, std::vector<ScriptConstant> values = {}) {
    cRefPtr<ScriptScript> script = OpenScriptFile("n.scr");
    ScriptConstant result;
    EXPECT_TRUE(script) << "n.scr does not compile";
    if (!script)
      return result;
    values.emplace_back();
    script->CallFunction(function, &result, values.data());
    return result;
  }
  static int32_t Number(const std::string& function) { return Call(function).intValue; }

  // The emergency saves made since the test began.
  static inline int saves = 0;
  std::vector<std::string> globals;
};

// ---- the saved form ----------------------------------------------------------------------------

class TriggerRecordTest : public TriggerTest {
protected:
  void SetUp() override {
    TriggerTest::SetUp();
    for (const SavedGamePrototypeRow& row : TriggerPrototypeRows())
      prototypes.push_back(row.make());
  }
  std::vector<cSerializable*> Prototypes() const {
    std::vector<cSerializable*> out;
    for (const auto& p : prototypes)
      out.push_back(p.get());
    return out;
  }
  std::string SaveManager() {
    return runner.Save([](SerialArchive& archive) { archive.SerializeObject(gTriggerManager); });
  }
  int LoadManager(const std::string& bytes) {
    return runner.Load(bytes, Prototypes(), [](SerialArchive& archive) { archive.SerializeObject(gTriggerManager); });
  }
  // One trigger of every kind, each field away from its default.
  static void AddEveryKind() {
    auto base = [](Trigger& t, uint32_t id) {
      t.id = id;
      t.flags = kTriggerFlagOnChange;
      t.count = 3;
      t.enabled = false;
      t.lastResult = t.pending = t.fullCall = true;
      t.scriptFile = "s.scr";
      t.function = "F" + std::to_string(id);
      t.value.SetInt(static_cast<int32_t>(id) * 10);
    };
    std::vector<cRefPtr<Trigger>> all;
    auto add = [&](Trigger* t) { all.push_back(AdoptRef(t)); };
    auto* gone = new UnitDestroyedTrigger;
    gone->unit = &gWorld.objekty.units[1000];
    add(gone);
    add(new ConsolePlayerFailed);
    auto* houses = new DestroyAllEnemyHouse;
    houses->soldiers = true;
    add(houses);
    auto* enemy = new DestroyPlayerEnemyUnit;
    enemy->player = 3;
    enemy->buildings = true;
    add(enemy);
    auto* seePlayer = new UnitsPlayerSeePoint;
    seePlayer->player = 2;
    seePlayer->seerSlot = 9;
    seePlayer->x = 4;
    seePlayer->y = 5;
    add(seePlayer);
    auto* seeTag = new UnitTagSeePoint;
    seeTag->tag = 6;
    seeTag->x = 7;
    add(seeTag);
    auto* tagGone = new DestroyEachUnitOnTAG;
    tagGone->tag = 8;
    add(tagGone);
    auto* hero = new KilledHero;
    hero->hero = 11;
    hero->heroSlot = 12;
    hero->owner = 2;
    add(hero);
    auto* created = new CreateNewSoldier;
    created->player = 4;
    add(created);
    auto* idle = new IsSoldiersTagStop;
    idle->tag = 13;
    add(idle);
    auto* money = new IsPlayerChangeMany;
    money->player = 1;
    money->moneySeen = 500;
    money->resourcesSeen = 60;
    add(money);
    auto* death = new DestroyUnit;
    death->player = 5;
    death->tag = 14;
    death->each = true;
    add(death);
    // The search kinds, with found lists of their last test, which their records leave out.
    auto* near = new PersonUnitInRange;
    near->mode = kSearchList;
    near->pointX = 3;
    near->pointY = 4;
    near->centre = &gWorld.objekty.units[1000];
    near->radius = 8;
    near->personType = 2;
    near->specificSlot = 1000;
    near->specific = &gWorld.objekty.units[1000];
    near->player = 1;
    near->foundCount = 1;
    near->foundList = AdoptRef(new ScriptNormalArray);
    add(near);
    auto* buildings = new BuildingInMap;
    buildings->mode = kSearchCount;
    buildings->buildingType = 5;
    buildings->player = 2;
    buildings->foundCount = 4;
    add(buildings);
    uint32_t id = 1;
    for (const cRefPtr<Trigger>& t : all) {
      base(*t, id++);
      gTriggerManager.Add(t);
    }
  }

  fixtures::ArchiveRunner runner;
  std::vector<std::unique_ptr<cSerializable>> prototypes;
};

// A running game's tables on the map, as a map start leaves them, so that the game saves and
// loads: no timer but the named ones, every player slot filled, one town of the console player,
// the map's navigation data.
inline void MakeRunningGameTables(TestMap& map) {
  gGame.Timers.DeactivateAll();
  gGame.Timers.RemoveInactive();
  gGame.Overlay.Clear();
  gGame.PlayerCount = cGame::kPlayerSlots;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
  for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
    map.AddPlayer(slot);
  gGame.TownCount = 16;
  gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(16);
  map.AddTown(1, 1).Present = 1;
  gGame.ConsolePlayer = gGame.Players[1].Get();
  gWorld.mapa.regionData.Allocate();
}

// A saved game of a running map holds its triggers, and the load gives them back.
class TriggerSavedGameTest : public TriggerRecordTest {
protected:
  void SetUp() override {
    TriggerRecordTest::SetUp();
    RegisterGameTimerCallbacks(gGame.Timers);
    MakeRunningGameTables(map);
  }
  void TearDown() override {
    gTriggerManager.Clear();
    gGame.ConsolePlayer = nullptr;
    TriggerRecordTest::TearDown();
  }

  fixtures::KeptGameState kept;
  TestMap map{24, 24, fixtures::OnWorldMap{}};
};

} // namespace triggertest
