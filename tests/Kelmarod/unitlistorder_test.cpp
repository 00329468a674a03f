// The remembered order of a unit list: whatever happened to the list since the last walk, and
// whatever a visit does to it, a walk visits the units a plain walk of the links visits.
#include "Kelmarod/unitlistorder.h"

#include "SGO/units.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace unitlistorder_tests {
namespace {

// A hand-linked list over a few units of their own.
struct Units {
  cUnit units[8];
  cUnit* head = nullptr;

  void Link(const std::vector<int>& order) {
    head = nullptr;
    cUnit** link = &head;
    for (int i : order) {
      units[i].nextInList = nullptr;
      *link = &units[i];
      link = &units[i].nextInList;
    }
  }
  int Index(const cUnit& unit) const { return static_cast<int>(&unit - units); }
};

std::vector<int> WalkOf(cUnitListOrder& order, Units& list) {
  std::vector<int> seen;
  order.Walk<4, 2>(list.head, [&](cUnit& unit) { seen.push_back(list.Index(unit)); }, [](const cUnit*, int) {});
  return seen;
}

TEST(UnitListOrderTest, AWalkFollowsEveryChangeOfTheListSinceTheLastOne) {
  struct Case {
    const char* name;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"the same list", {0, 1, 2, 3, 4, 5}},
      {"a unit taken out in the middle", {0, 1, 3, 4, 5}},
      {"a unit put in in the middle", {0, 1, 6, 2, 3, 4, 5}},
      {"two units swapped", {0, 1, 3, 2, 4, 5}},
      {"another head", {6, 0, 1, 2, 3, 4, 5}},
      {"the last unit gone", {0, 1, 2, 3, 4}},
      {"units after the last", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"an empty list", {}},
  };
  for (const Case& c : cases) {
    Units list;
    cUnitListOrder order;
    list.Link({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(WalkOf(order, list), (std::vector<int>{0, 1, 2, 3, 4, 5})) << c.name;
    list.Link(c.after);
    EXPECT_EQ(WalkOf(order, list), c.after) << c.name;
    // The order it found is the one the next walk starts from.
    EXPECT_EQ(WalkOf(order, list), c.after) << c.name;
  }
}

// A visit may unlink the unit it visits: the walk has read its link before, as a plain walk
// does. A visit that unlinks a unit further along takes it out of this very walk.
TEST(UnitListOrderTest, AVisitThatChangesTheListChangesTheRestOfTheWalk) {
  Units list;
  cUnitListOrder order;
  list.Link({0, 1, 2, 3, 4, 5});
  WalkOf(order, list);
  std::vector<int> seen;
  order.Walk<4, 2>(
      list.head,
      [&](cUnit& unit) {
        const int i = list.Index(unit);
        seen.push_back(i);
        if (i == 1) {
          // Takes itself out, its own link cleared: the walk goes on with 2 all the same.
          list.units[0].nextInList = &list.units[2];
          unit.nextInList = nullptr;
          // Takes 3 out: the walk reads 2's link only when it comes to 2.
          list.units[2].nextInList = &list.units[4];
        }
      },
      [](const cUnit*, int) {});
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4, 5}));
  EXPECT_EQ(WalkOf(order, list), (std::vector<int>{0, 2, 4, 5}));
}

} // namespace
} // namespace unitlistorder_tests
