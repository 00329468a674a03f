// The world of the shot step and ending tests: the affector world (map, two players, an
// influence table with the blast row 12, soldiers and buildings on the world's lists) with the
// timer callbacks registered, effect definitions defined by the test, a track controller that
// plays a script of positions and hits, and the check points of a source read back.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efects.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "affectorworld.h"
#include "fixtures/synccapture.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace shotworld {

// A flight that goes where its script says, one entry per step; past the end it holds.
class ScriptedTrack : public cTrackControler {
public:
  struct Step {
    float x, y, height;
    cUnit* hit = nullptr;
    bool ground = false;
  };
  bool Update(int32_t) override {
    if (next >= steps.size())
      return true;
    const Step& s = steps[next++];
    object->x = s.x;
    object->y = s.y;
    object->height = s.height;
    if (s.hit != nullptr)
      object->hitUnit = s.hit;
    object->groundHit = s.ground ? 1 : 0;
    return true;
  }
  std::string GetTypeName() override { return "ScriptedTrack"; }
  cSerializable* CreateInstance() override { return new ScriptedTrack; }
  void DestroyInstance(cSerializable* p) override { delete p; }

  std::vector<Step> steps;
  size_t next = 0;
};

using Points = fixtures::SyncPoints;

// The check points of one source in a captured stream, in order.
inline Points PointsOf(const std::string& stream, const char* source) { return fixtures::SourcePoints(stream, source); }
// The value of the first check point of a line; -1 when the line is not there.
inline int64_t ValueAt(const Points& points, uint16_t line) {
  for (const auto& p : points)
    if (p.first == line)
      return p.second;
  return -1;
}
using fixtures::Lines;

struct ShotWorld : testing::Test {
  static constexpr int32_t kLives = 2;

  fixtures::AffectorWorld world;
  fixtures::TestMap& map = world.map;
  cShots& shots = gWorld.shots;
  std::vector<std::unique_ptr<sAnimDefinition>> animations;
  bool soundWasOn = gSoundOn;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    gSoundOn = false;
    shots.RemoveAll();
  }
  void TearDown() override {
    shots.RemoveAll();
    for (sEffectDefinition& d : gWorld.efects.definitions)
      d = sEffectDefinition();
    gGame.Timers.AdvanceMsClock(0); // the stopped timers leave the list
    gSoundOn = soundWasOn;
    gGame.UnitCreation = true;
  }
  // A loaded definition stepping every 40 ms; with frames, an animation of that many.
  sEffectDefinition& Define(int32_t id, int32_t frames = 0) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = 40;
    d.Alpha = 255;
    d.Rychlost = 1;
    d.Vrstva = 2;
    if (frames > 0) {
      animations.push_back(std::make_unique<sAnimDefinition>());
      animations.back()->frameCount = frames;
      d.animation = animations.back().get();
    }
    return d;
  }
  // An effect standing on a cell.
  cShot& Effect(int32_t id, int32_t x, int32_t y) {
    cShot* shot = shots.AddShot(x, y, id, x, y, 0, 0, 0, 0, 1, -1, 1);
    EXPECT_NE(shot, nullptr);
    return *shot;
  }
  // A projectile in flight from a cell whose track plays the script.
  cShot& Projectile(int32_t id, int32_t x, int32_t y, std::vector<ScriptedTrack::Step> script) {
    gWorld.efects.definitions[id].Strela = 1;
    cShot& shot = Effect(id, x, y);
    auto* track = new ScriptedTrack;
    track->object = &shot.flight;
    track->steps = std::move(script);
    shot.flight.Attach(track);
    shot.flight.stepper.active = 1;
    return shot;
  }
  void Step(const cShot& shot, int32_t times = 1) {
    const int32_t slot = shot.slot;
    for (int32_t i = 0; i < times; ++i)
      shots.ProcessShot(slot);
  }
  static int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[kLives]; }
  // The active records of a definition.
  int32_t CountOf(int32_t id) const {
    int32_t n = 0;
    const cShot* head = &gWorld.shots.shots[0];
    for (const cShot* s = head->next; s != head; s = s->next)
      n += s->definition != nullptr && s->definition->Id == id ? 1 : 0;
    return n;
  }
  const cShot* FirstOf(int32_t id) const {
    const cShot* head = &gWorld.shots.shots[0];
    for (const cShot* s = head->next; s != head; s = s->next)
      if (s->definition != nullptr && s->definition->Id == id)
        return s;
    return nullptr;
  }
  bool Listed(const cShot& shot, int32_t x, int32_t y) {
    const MapCell& cell = map.Cell(x, y);
    if (shot.cellBlock == nullptr || cell.shotBlock == 0)
      return false;
    const ShotListBlock& block = map->shotBlocks[cell.shotBlock - 1];
    for (int32_t i = 0; i < block.count; ++i)
      if (block.shots[i] == &shot)
        return true;
    return false;
  }
};

} // namespace shotworld
