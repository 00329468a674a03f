// The persistence glue of the world's records: work orders, value and light sources and the
// building request. Class names exactly as streams carry them, factories that make default
// objects whatever the prototype holds, counted objects born with one reference, and a loader
// that finds a prototype only by its exact name.
#include "Kelmarod/work.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks that each record class reports its own name, makes fresh objects and is found by the
// loader under that name. A prototype is an ordinary object that serves as a factory:
// CreateInstance yields a new object and DestroyInstance takes it back. The first test runs that
// cycle for six classes, the second fills prototypes with values that must not reach the new
// objects, and the third loads by name from a byte stream. Counted objects are given back with
// Release, the plain work order by deletion.
TEST(WorldClassGlueTest, EveryClassMakesAndDestroysObjectsOfItsOwnName) {
  cWork work;
  cStaticParametrSource staticSource;
  cTwoFrameParametrSource twoFrameSource;
  cCircularReflector reflector;
  NCH buildingRequest;
  NS designRequest;
  struct Row {
    cSerializable* prototype;
    const char* name;
    bool counted;
  };
  const Row rows[] = {
      {&work, "cWork", false},
      {&staticSource, "cStaticParametrSource", true},
      {&twoFrameSource, "cTwoFrameParametrSource", true},
      {&reflector, "cCircularReflector", true},
      {&buildingRequest, "NCH", true},
      {&designRequest, "NS", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.prototype->GetTypeName(), row.name);
    cSerializable* made = row.prototype->CreateInstance();
    ASSERT_NE(made, nullptr) << row.name;
    EXPECT_NE(made, row.prototype);
    EXPECT_EQ(made->GetTypeName(), row.name);
    // The cast yields null for a class outside cRefCounted, so it tests the counted column at run
    // time. Of the six rows only cWork expects null.
    auto* counted = dynamic_cast<cRefCounted*>(made);
    EXPECT_EQ(counted != nullptr, row.counted) << row.name;
    if (counted) {
      EXPECT_EQ(counted->RefCount(), 1u) << row.name;
    }
    row.prototype->DestroyInstance(made);
    // Destroying null must be harmless for every class in the table.
    row.prototype->DestroyInstance(nullptr);
  }
}

// Each prototype gets nonzero fields first, so a factory that copied them would be caught: a
// copied work order would sum to 3 + 7 = 10 instead of 0.
TEST(WorldClassGlueTest, FactoriesGiveTheDefaultsNotThePrototypesValues) {
  cWork workPrototype;
  workPrototype.kind = 3;
  workPrototype.x = 7;
  workPrototype.orderFlag = true;
  // cWork has no reference count, so a unique_ptr owns it. The counted objects below are born with
  // one reference, which the test gives up through Release.
  std::unique_ptr<cWork> work(static_cast<cWork*>(workPrototype.CreateInstance()));
  EXPECT_EQ(work->kind + work->x + work->y, 0);
  EXPECT_FALSE(work->target.IsValid());
  EXPECT_EQ(work->owner, nullptr);
  EXPECT_FALSE(work->orderFlag);

  cStaticParametrSource staticPrototype;
  staticPrototype.count = 2;
  staticPrototype.values[0] = 4.0f;
  auto* made = static_cast<cStaticParametrSource*>(staticPrototype.CreateInstance());
  EXPECT_EQ(made->GetCount(), 0);
  EXPECT_EQ(made->values[0], 0.0f);
  made->Release();

  cTwoFrameParametrSource twoFramePrototype;
  twoFramePrototype.count = 1;
  twoFramePrototype.endTime = 50;
  twoFramePrototype.endValues[0] = 9.0f;
  auto* twoFrame = static_cast<cTwoFrameParametrSource*>(twoFramePrototype.CreateInstance());
  EXPECT_EQ(twoFrame->count, 0);
  EXPECT_EQ(twoFrame->startTime + twoFrame->endTime, 0u);
  EXPECT_EQ(twoFrame->endValues[0], 0.0f);
  twoFrame->Release();

  cCircularReflector reflectorPrototype;
  reflectorPrototype.users = 2;
  reflectorPrototype.r = 5;
  reflectorPrototype.sources[0] = &staticPrototype;
  auto* reflector = static_cast<cCircularReflector*>(reflectorPrototype.CreateInstance());
  EXPECT_FALSE(reflector->started);
  EXPECT_EQ(reflector->users, 0);
  EXPECT_EQ(reflector->x + reflector->y + reflector->r, 0);
  for (const auto& source : reflector->sources)
    EXPECT_EQ(source.Get(), nullptr);
  reflector->Release();
  // The source is a local object, not one from the heap, so the handle to it is emptied by hand
  // before either object goes out of scope.
  reflectorPrototype.sources[0] = nullptr;

  NCH requestPrototype;
  requestPrototype.x = 12;
  requestPrototype.buildingType = 4;
  requestPrototype.owner = 3;
  // CreateRequest returns the request's own type, so no cast is needed. GetType tells the requests
  // apart: 2 here, 5 for NS.
  NCH* request = requestPrototype.CreateRequest();
  EXPECT_EQ(request->GetType(), 2);
  EXPECT_EQ(request->x + request->y + request->buildingType + request->owner, 0);
  EXPECT_EQ(request->town + request->a + request->b, 0);
  EXPECT_EQ(request->RefCount(), 1u);
  request->Release();

  NS designPrototype;
  cUnit& unit = gWorld.objekty.units[5];
  // The target needs a live unit to refer to. The unit sits in the global table, which is why the
  // test clears it at the end.
  unit.flags = kUnitAlive;
  designPrototype.target = &unit;
  designPrototype.design.points = 3;
  designPrototype.design.properties.properties[2] = 80;
  designPrototype.design.perkUses.Allocate(4);
  NS* design = designPrototype.CreateRequest();
  EXPECT_EQ(design->GetType(), 5);
  EXPECT_EQ(design->RefCount(), 1u);
  EXPECT_FALSE(design->target.IsValid());
  EXPECT_EQ(design->design.points, 0);
  EXPECT_EQ(design->design.properties.properties[2], 0);
  // A block that was merely zeroed would hold 0 here, so the 1 proves that the reset ran.
  EXPECT_EQ(design->design.properties.hitPointGain, 1) << "the property block is in its reset state";
  EXPECT_FALSE(design->design.perkUses.IsSet() || design->design.spellLevels.IsSet() ||
               design->design.newAuras.IsSet());
  design->Release();
  // Clear drops the target and the allocated arrays but keeps plain values, so the 3 points set
  // above survive it.
  designPrototype.Clear();
  EXPECT_FALSE(designPrototype.target.IsValid());
  EXPECT_FALSE(designPrototype.design.perkUses.IsSet());
  EXPECT_EQ(designPrototype.design.points, 3) << "clearing frees the arrays only";
  unit.Clear();
}

// The wrong names differ from the real ones only in letter case, so a lookup that ignored case
// would fail here. The two error codes separate the stages: -2 means the name matched no
// prototype, while -10 means it matched and reading then stopped at the version.
TEST(WorldClassGlueTest, TheLoaderFindsAPrototypeOnlyByItsExactName) {
  cWork work;
  cCircularReflector reflector;
  NCH request;
  NS design;
  const std::vector<cSerializable*> prototypes = {&work, &reflector, &request, &design};
  fixtures::ArchiveRunner runner;
  struct Case {
    const char* name;
    int expected; // -2 for a class not found; -10 for a record whose reading is reached
  };
  for (const Case& c : {Case{"cwork", -2}, Case{"CCircularReflector", -2}, Case{"nch", -2}, Case{"ns", -2},
                        Case{"cWork", -10}, Case{"NCH", -10}, Case{"NS", -10}}) {
    // The pointer starts as null for every case and must still be null after either kind of
    // failure, so a caller never receives a half-read object.
    cSerializable* loaded = nullptr;
    // A found class reads its record, which starts with a version (a byte, or a word for the
    // work order) that no record has.
    EXPECT_EQ(runner.Load(fixtures::Str(c.name) + fixtures::Bytes({0x7F, 0, 0, 0}), prototypes,
                          [&](SerialArchive& archive) { archive.SerializeObjectPtr(loaded); }),
              c.expected)
        << c.name;
    EXPECT_EQ(loaded, nullptr) << c.name;
  }
}

} // namespace
