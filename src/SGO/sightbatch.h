// Whether one unit sees another (cUnit::CanSee), asked for many pairs of units in one go. The
// computer player's visibility pass asks it for every unit against every other: per pair,
// CanSee would walk both units' records, their person types and the calendar again. The batch
// takes each unit's share of the answer once (centre and cell, sight, daylight percentage, what
// the console player's fog shows of it, whether its owner is the console player), and a pair
// then costs a few comparisons on two small records.
//
// The answers are CanSee's as long as nothing between Add and Sees changes the units, the
// fog grids, the console player, the calendar or the light mode; the batch does not notice such
// a change, so a caller takes a new batch after one.
#pragma once

#include "Kelmarod/daylight.h"
#include "SGO/mapcoord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class cUnit;

// The test at the end of CanSee for two soldiers: whether a squared grid distance lies within
// the limit, sqrt(squared) <= limit in floats. Below 2^24 and 2048 the integer comparison gives
// the float answer in every rounding mode.
bool SightReachesFar(int32_t squared, int32_t limit);
inline bool SightReaches(int32_t squared, int32_t limit) {
  if (squared >= 0 && squared < (1 << 24) && limit >= 0 && limit < 2048)
    return squared <= limit * limit;
  return SightReachesFar(squared, limit);
}

class UnitSightBatch {
public:
  // Forgets every unit.
  void Clear() {
    entries_.clear();
    indexed_ = false;
  }
  // Takes the unit's sight facts as they are now; the result is its index in the batch.
  uint32_t Add(const cUnit& unit);
  uint32_t Size() const { return static_cast<uint32_t>(entries_.size()); }
  // subject.CanSee(viewer) for the units added at the two indexes.
  bool Sees(uint32_t subject, uint32_t viewer) const;
  // Every viewer that sees the subject (Sees(subject, viewer)) and for which ask(viewer) is
  // true goes to seen(viewer), in no fixed order; a viewer that cannot see the subject may be
  // passed over without being asked. The subject's share of the answer is worked out once for
  // the row, and a soldier is compared only with the soldiers near enough to see it: the batch
  // files them by map block at the first row after an Add.
  template <class Ask, class Seen> void ForViewers(uint32_t subject, Ask ask, Seen seen);

private:
  enum Kind : uint8_t { kNeither, kSoldier, kBuilding };
  struct Entry {
    int32_t centreX, centreY; // GetCentre
    int32_t cellX, cellY;
    int32_t sight;            // a soldier's current sight value
    int32_t percent;          // the daylight percentage of the unit as the one seen
    Kind kind;                // the soldier part counts first, as in CanSee
    uint8_t consoleOwned;     // a soldier of the console player
    uint8_t nightLiving;      // a night-sighted living creature, as the one looking
    uint8_t living;           // a living creature, as the one seen
    uint8_t senseSeen;        // a soldier's cell on the console player's sense grid
    uint8_t sightSeen;        // a soldier with visible footprint cells or on the sight grid
    uint8_t shownToBuildings; // a soldier of the console player or with visible footprint cells
    uint8_t knownBuilding;    // a building of a console player's town, or one seen
  };
  // Soldier against soldier, the console player's soldiers measuring by the fog, the others by
  // the grid distance against twice the viewer's sight, scaled by the subject's daylight.
  static bool SoldierSees(const Entry& s, const Entry& v) {
    const bool dark = s.living && v.nightLiving;
    if (v.consoleOwned)
      return dark ? s.senseSeen : s.sightSeen;
    int32_t a = 0, b = 0;
    GridDelta(s.centreX, s.centreY, v.cellX, v.cellY, a, b);
    const int32_t limit = dark ? 2 * v.sight : 2 * ScaleByPercent(v.sight, s.percent);
    return SightReaches(a * a + b * b, limit);
  }
  // Files the soldiers that measure by distance by block.
  void Index();

  // The blocks: cells of kBlock x kBlock; the filed soldiers stand on cells of the area in which
  // GridDelta takes its integer form (columns below kAreaWidth, rows below kAreaHeight), where
  // a grid distance of r lies within r + 1 columns and 2r rows.
  static constexpr int32_t kBlock = 16;
  static constexpr int32_t kAreaWidth = 1000;
  static constexpr int32_t kAreaHeight = 2048;
  static bool InArea(int32_t x, int32_t y) { return x >= 0 && x < kAreaWidth && y >= 0 && y < kAreaHeight; }

  std::vector<Entry> entries_;
  bool indexed_ = false;
  // Whether the soldiers are filed at all (not when one sees too far for blocks to help).
  bool filed_ = false;
  int32_t blocksX_ = 0, blocksY_ = 0;
  // A grid distance beyond which no filed soldier sees anything.
  int32_t reach_ = 0;
  std::vector<uint32_t> blockStart_; // blocksX_ * blocksY_ + 1 entries
  std::vector<uint32_t> filedViewers_;
  std::vector<uint32_t> others_; // every viewer that is not filed, in index order
};

// Inline: the computer player asks it for every pair of units.
[[gnu::always_inline]] inline bool UnitSightBatch::Sees(uint32_t subject, uint32_t viewer) const {
  const Entry& s = entries_[subject];
  const Entry& v = entries_[viewer];
  if (s.kind == kSoldier && v.kind == kSoldier)
    return SoldierSees(s, v);
  if (s.kind == kBuilding && v.kind == kSoldier)
    return s.knownBuilding || !v.consoleOwned;
  if (s.kind == kSoldier && v.kind == kBuilding)
    return s.shownToBuildings;
  if (s.kind == kBuilding && v.kind == kBuilding)
    return s.knownBuilding;
  return false;
}

template <class Ask, class Seen> void UnitSightBatch::ForViewers(uint32_t subject, Ask ask, Seen seen) {
  if (!indexed_)
    Index();
  const Entry* entries = entries_.data();
  const Entry s = entries[subject];
  if (s.kind == kNeither)
    return;
  const bool near = filed_ && s.kind == kSoldier && InArea(s.centreX, s.centreY);
  if (near) {
    const int32_t bx0 = std::max(s.centreX - reach_ - 1, 0) / kBlock;
    const int32_t bx1 = std::min((s.centreX + reach_ + 1) / kBlock, blocksX_ - 1);
    const int32_t by0 = std::max(s.centreY - 2 * reach_, 0) / kBlock;
    const int32_t by1 = std::min((s.centreY + 2 * reach_) / kBlock, blocksY_ - 1);
    for (int32_t by = by0; bx0 <= bx1 && by <= by1; ++by)
      for (uint32_t k = blockStart_[by * blocksX_ + bx0]; k < blockStart_[by * blocksX_ + bx1 + 1]; ++k) {
        const uint32_t viewer = filedViewers_[k];
        if (ask(viewer) && SoldierSees(s, entries[viewer]))
          seen(viewer);
      }
  }
  // The viewers outside the blocks, or all of them.
  const uint32_t count = near ? static_cast<uint32_t>(others_.size()) : Size();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t viewer = near ? others_[i] : i;
    if (ask(viewer) && Sees(subject, viewer))
      seen(viewer);
  }
}
