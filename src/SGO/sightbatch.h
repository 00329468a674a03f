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
    groups_.clear();
    indexed_ = false;
  }
  // Takes the unit's sight facts as they are now, with the group its sight counts for (0 to
  // kGroups - 1, or -1 for none: such a unit is seen but sees nothing for any group); the result
  // is its index in the batch.
  uint32_t Add(const cUnit& unit, int32_t group = -1);
  uint32_t Size() const { return static_cast<uint32_t>(entries_.size()); }
  // subject.CanSee(viewer) for the units added at the two indexes.
  bool Sees(uint32_t subject, uint32_t viewer) const;
  // The groups (bit 1 << group) having a viewer that sees the subject (Sees(subject, viewer)),
  // the groups in `skip` left out. The subject's share of the answer is worked out once; a
  // soldier is compared only with the soldiers near enough to see it (the batch files them by
  // map block at the first call after an Add), and a group's other viewers are passed over once
  // one of them sees.
  uint32_t SeenByGroups(uint32_t subject, uint32_t skip);
  static constexpr int32_t kGroups = 16;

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
  std::vector<uint16_t> blockGroups_; // by block: the groups (bits) of its filed soldiers
  // The filed soldiers block by block, a block's by group; by place: the soldier's index, its
  // group and the end of its group's run in the block.
  std::vector<uint32_t> filedViewers_;
  std::vector<uint8_t> filedGroups_;
  std::vector<uint32_t> filedRunEnd_;
  std::vector<uint32_t> fillNext_; // Index's places to fill, kept for its capacity
  std::vector<int8_t> groups_; // by entry
  // The viewers of a group (kind other than kNeither) by group, in index order: every one, and
  // those that are not filed; of the buildings and the console player's soldiers, whose answer
  // does not depend on where they stand, only the first of each kind (Index). Group g's are
  // [start[g], start[g + 1]) of its list.
  uint32_t allStart_[kGroups + 1] = {};
  std::vector<uint32_t> all_;
  uint32_t othersStart_[kGroups + 1] = {};
  std::vector<uint32_t> others_;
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

inline uint32_t UnitSightBatch::SeenByGroups(uint32_t subject, uint32_t skip) {
  if (!indexed_)
    Index();
  const Entry* entries = entries_.data();
  const Entry s = entries[subject];
  if (s.kind == kNeither)
    return 0;
  uint32_t found = 0;
  const bool near = filed_ && s.kind == kSoldier && InArea(s.centreX, s.centreY);
  if (near) {
    // A block's soldiers of a group already marked are passed over as one run; a block with no
    // soldier of a group still to mark, as a whole.
    const uint32_t* blockStart = blockStart_.data();
    const uint16_t* blockGroups = blockGroups_.data();
    const uint32_t* viewers = filedViewers_.data();
    const uint8_t* groups = filedGroups_.data();
    const uint32_t* runEnd = filedRunEnd_.data();
    const int32_t blocksX = blocksX_;
    const int32_t bx0 = std::max(s.centreX - reach_ - 1, 0) / kBlock;
    const int32_t bx1 = std::min((s.centreX + reach_ + 1) / kBlock, blocksX - 1);
    const int32_t by0 = std::max(s.centreY - 2 * reach_, 0) / kBlock;
    const int32_t by1 = std::min((s.centreY + 2 * reach_) / kBlock, blocksY_ - 1);
    for (int32_t by = by0; bx0 <= bx1 && by <= by1; ++by)
      for (int32_t b = by * blocksX + bx0; b <= by * blocksX + bx1; ++b) {
        if ((blockGroups[b] & ~(skip | found)) == 0)
          continue;
        for (uint32_t k = blockStart[b], end = blockStart[b + 1]; k < end;) {
          const uint32_t bit = 1u << groups[k];
          if (((skip | found) & bit) != 0) {
            k = runEnd[k];
          } else if (SoldierSees(s, entries[viewers[k]])) {
            found |= bit;
            k = runEnd[k];
          } else {
            ++k;
          }
        }
      }
  }
  // The viewers outside the blocks, or all of them, group by group.
  const uint32_t* start = near ? othersStart_ : allStart_;
  const uint32_t* list = near ? others_.data() : all_.data();
  for (int32_t group = 0; group < kGroups; ++group) {
    if (((skip | found) & (1u << group)) != 0)
      continue;
    for (uint32_t k = start[group]; k < start[group + 1]; ++k)
      if (Sees(subject, list[k])) {
        found |= 1u << group;
        break;
      }
  }
  return found;
}
