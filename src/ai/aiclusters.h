// The computer player's view of the buildings of every player as bases: clusters of one owner's
// buildings that stand close together, each with a centre cell and a member count. They are
// worked out one merging step at a time into a second set, while readers keep the finished one.
#pragma once

#include "SGO/mapcoord.h"
#include "SGO/unithandle.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <map>

class cPlayer;
class SerialArchive;

// One base: member buildings of one owner, kept in the order of UnitHandle::Less.
class cAiBaseCluster : public cRefCounted {
public:
  // Recomputes first when stale; the centre and the number of live members.
  void GetCentre(MapCoord& centre, int32_t& count);
  // Removes the members that are gone; true (and the centre stale) when any was removed.
  bool DropDeadMembers();
  bool IsEmpty() const { return members.empty(); }
  // The centre as the mean cell of the live member buildings (integer division toward zero).
  void RecomputeCentre();
  // Takes the other cluster's members, weighting the two centres by their counts; the other
  // is left empty and ownerless.
  void Merge(cAiBaseCluster& other);

  MapCoord centre;
  int32_t memberCount = 0;
  bool centreStale = true;
  std::list<UnitHandle> members;
  cPlayer* owner = nullptr;
};

// The finished clusters by owner index, several per owner in insertion order.
using AiClusterMap = std::multimap<uint16_t, cRefPtr<cAiBaseCluster>>;

class cAiBaseClusters {
public:
  // Begins a clustering of every live building of an owned town (but type 89) with the squared
  // merge distance in cells².
  void Start(float squaredRadius);
  // One step of the running clustering: true when none runs or the finished set has just been
  // swapped in, so the caller starts the next.
  bool Step();
  // Both sets and the working list emptied, no clustering running.
  void Clear();
  // The map's load: a whole clustering at once, so the set is complete before the game runs.
  void Rebuild();
  // The clustering as a saved game's continuation keeps it: every cluster once (its centre,
  // count, members and owner), both maps and the working list by cluster number, which map is
  // current and which is being built, and the radius. A damaged record throws -2.
  void Serialize(SerialArchive& archive);

  // The finished set that readers use (the planner also erases from it).
  AiClusterMap& Current() { return *current; }
  bool Running() const { return next != nullptr; }
  const std::list<cRefPtr<cAiBaseCluster>>& Working() const { return working; }

private:
  AiClusterMap mapA;
  AiClusterMap mapB;
  std::list<cRefPtr<cAiBaseCluster>> working;
  AiClusterMap* current = &mapA;
  AiClusterMap* next = nullptr;
  float radius = 0.0f;
};

// The merge distance the computer player uses: 50 cells.
constexpr float kAiClusterRadius = 2500.0f;

extern cAiBaseClusters gAiBaseClusters;
