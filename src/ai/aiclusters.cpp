// The building clusters of the computer player, built incrementally by its tick.
#include "ai/aiclusters.h"

#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/serialarchive.h"

#include <map>
#include <vector>

// Groups the buildings of each owner into bases by repeated merging of near neighbours. Start
// fills the working list with one cluster per building, and each Step takes the front cluster and
// either joins it with the nearest one of the same owner or files it as finished in the map being
// built. When the list has run empty, the next Step swaps that map in, so readers of the current
// map see the previous result until then. Clusters compute their centres only when asked and
// combine them on merging. Serialize can save a clustering halfway through, and loading continues
// it from there.
cAiBaseClusters gAiBaseClusters;

namespace {

constexpr int32_t kUnclusteredBuildingType = 89;
// Starting value for the nearest distance, far above the squared radius of 2500 that Rebuild uses.
constexpr float kNoCandidate = 20000000.0f;

uint16_t OwnerKey(const cAiBaseCluster& cluster) {
  return cluster.owner != nullptr ? static_cast<uint16_t>(cluster.owner->ID) : 0;
}

} // namespace

void cAiBaseCluster::GetCentre(MapCoord& out, int32_t& count) {
  if (centreStale)
    RecomputeCentre();
  out = centre;
  count = memberCount;
}

// Only handles that no longer resolve are removed. A member that is still there but not alive
// stays in the list and is merely left out of the centre.
bool cAiBaseCluster::DropDeadMembers() {
  const size_t before = members.size();
  members.remove_if([](const UnitHandle& handle) { return !handle.IsValid(); });
  if (members.size() == before)
    return false;
  centreStale = true;
  return true;
}

void cAiBaseCluster::RecomputeCentre() {
  int32_t sumX = 0, sumY = 0, count = 0;
  for (const UnitHandle& handle : members) {
    const cUnit* unit = handle.Get();
    if (unit == nullptr || !unit->IsAlive() || unit->building == nullptr)
      continue;
    sumX += unit->building->position[0];
    sumY += unit->building->position[1];
    ++count;
  }
  centreStale = false;
  memberCount = count;
  // One building is its own centre, and no live building gives (0, 0) with count 0 without
  // dividing by zero. Buildings at (10, 20) and (13, 20) give (11, 20).
  centre = count > 1 ? MapCoord{sumX / count, sumY / count} : MapCoord{sumX, sumY};
}

// The other cluster must not be this one, since the loop inserts into one list while it walks the
// other. Both lists must already be sorted, because the insert position only moves forward.
void cAiBaseCluster::Merge(cAiBaseCluster& other) {
  MapCoord c1, c2;
  int32_t p = 0, q = 0;
  // Both centres are fetched before the lists change; a stale one computed later would already
  // count the joined members.
  GetCentre(c1, p);
  other.GetCentre(c2, q);

  // Each of the other's members goes before the first own member that is not less than it.
  auto at = members.begin();
  for (const UnitHandle& handle : other.members) {
    while (at != members.end() && UnitHandle::Less(*at, handle))
      ++at;
    members.insert(at, handle);
  }

  centre = MapCoord{};
  if (p + q > 0) {
    memberCount = p + q;
    // Three members around (10, 10) and one at (20, 14) give (50 / 4, 44 / 4) = (12, 11). The
    // fractions are cut at each merge, so the result can differ a little from a mean over all
    // members.
    centre = MapCoord{(c2.x * q + c1.x * p) / (p + q), (c2.y * q + c1.y * p) / (p + q)};
  } else {
    centreStale = true;
  }

  other.owner = nullptr;
  other.centre = MapCoord{};
  other.centreStale = true;
  other.members.clear();
}

// Without a running clustering the map that readers do not use is taken; with one, its half-built
// map is emptied and the work starts over.
void cAiBaseClusters::Start(float squaredRadius) {
  if (next == nullptr)
    next = current == &mapA ? &mapB : &mapA;
  next->clear();
  working.clear();
  radius = squaredRadius;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->building == nullptr)
      continue;
    const cBuildingType* type = unit->building->buildingType;
    if (type != nullptr && type->Id == kUnclusteredBuildingType)
      continue;
    const cTown* town = unit->building->info[0].town;
    if (town == nullptr || town->OwnerPlayer == nullptr)
      continue;
    // The new cluster is still marked stale, so its centre is worked out at the first GetCentre.
    cRefPtr<cAiBaseCluster> cluster = AdoptRef(new cAiBaseCluster);
    cluster->members.push_back(UnitHandle(unit));
    cluster->owner = town->OwnerPlayer;
    working.push_back(cluster);
  }
}

// Each call that handles a cluster shortens the working list by one, whether it merges or files
// it. Five buildings therefore take five calls, and a sixth swaps the maps and returns true.
bool cAiBaseClusters::Step() {
  if (next == nullptr)
    return true;
  if (working.empty()) {
    // The old map is emptied and becomes the spare one for the next Start.
    current->clear();
    current = next;
    next = nullptr;
    return true;
  }
  cRefPtr<cAiBaseCluster> c = working.front();
  working.pop_front();
  if (working.empty()) {
    next->emplace(OwnerKey(*c), c);
    return false;
  }

  MapCoord own;
  int32_t ownCount = 0;
  c->GetCentre(own, ownCount);
  float best = kNoCandidate;
  auto candidate = working.end();
  for (auto it = working.begin(); it != working.end(); ++it) {
    cAiBaseCluster& o = **it;
    if (o.owner != c->owner)
      continue;
    MapCoord other;
    int32_t otherCount = 0;
    o.GetCentre(other, otherCount);
    int32_t a = 0, b = 0;
    GridDelta(other.x, other.y, own.x, own.y, a, b);
    const float d = static_cast<float>(a * a + b * b);
    // A distance equal to the radius still counts, and of several equally near clusters the first
    // in the list wins, so the result depends on the list order.
    if (d < best && d <= radius) {
      best = d;
      candidate = it;
    }
  }
  // A filed cluster leaves the working list, so later clusters cannot join it even if their
  // centres move closer.
  if (candidate == working.end()) {
    next->emplace(OwnerKey(*c), c);
    return false;
  }
  // This reference keeps the cluster alive when its list entry is erased.
  cRefPtr<cAiBaseCluster> merged = *candidate;
  working.erase(candidate);
  c->Merge(*merged);
  working.push_back(c);
  return false;
}

void cAiBaseClusters::Clear() {
  mapA.clear();
  mapB.clear();
  working.clear();
  // The first map is the current one again, as in a fresh process (the maps take turns).
  current = &mapA;
  next = nullptr;
}

void cAiBaseClusters::Rebuild() {
  Clear();
  Start(kAiClusterRadius);
  while (!Step()) {
  }
}

void cAiBaseClusters::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  std::vector<cRefPtr<cAiBaseCluster>> clusters;
  std::map<const cAiBaseCluster*, uint32_t> numbers;
  // Gives each cluster a number from 1 in order of first sight, so that maps and list can refer to
  // it and it is written once; 0 stands for none.
  const auto number = [&](const cRefPtr<cAiBaseCluster>& cluster) -> uint32_t {
    if (!cluster)
      return 0;
    const auto [it, added] = numbers.emplace(cluster.Get(), static_cast<uint32_t>(clusters.size()) + 1);
    if (added)
      clusters.push_back(cluster);
    return it->second;
  };
  if (!loading) {
    for (const AiClusterMap* map : {&mapA, &mapB})
      for (const auto& [key, cluster] : *map)
        number(cluster);
    for (const cRefPtr<cAiBaseCluster>& cluster : working)
      number(cluster);
  }
  uint32_t count = static_cast<uint32_t>(clusters.size());
  archive.SerializeDword(count);
  archive.RequireCount(count, 24, -2);
  if (loading) {
    Clear();
    for (uint32_t i = 0; i < count; ++i)
      clusters.push_back(AdoptRef(new cAiBaseCluster));
  }
  for (const cRefPtr<cAiBaseCluster>& cluster : clusters) {
    archive.SerializePair(cluster->centre.x, cluster->centre.y);
    archive.SerializeDword(cluster->memberCount);
    archive.SerializeBool(cluster->centreStale);
    // The ID is stored plus one, so that player 0 differs from no owner: ID 3 is written as 4.
    uint32_t owner = cluster->owner != nullptr ? static_cast<uint32_t>(cluster->owner->ID) + 1 : 0;
    archive.SerializeDword(owner);
    if (loading) {
      cluster->owner = owner != 0 ? gGame.PlayerAt(static_cast<int32_t>(owner) - 1) : nullptr;
      if (owner != 0 && cluster->owner == nullptr)
        throw -2;
    }
    uint32_t members = static_cast<uint32_t>(cluster->members.size());
    archive.SerializeDword(members);
    archive.RequireCount(members, 8, -2);
    if (loading)
      cluster->members.resize(members);
    for (UnitHandle& member : cluster->members)
      member.Serialize(archive);
  }
  const auto cluster_at = [&](uint32_t n) -> cRefPtr<cAiBaseCluster> {
    if (n == 0 || n > count)
      throw -2;
    return clusters[n - 1];
  };
  for (AiClusterMap* map : {&mapA, &mapB}) {
    uint32_t entries = static_cast<uint32_t>(map->size());
    archive.SerializeDword(entries);
    archive.RequireCount(entries, 6, -2);
    if (!loading) {
      for (const auto& [key, cluster] : *map) {
        uint16_t k = key;
        uint32_t n = number(cluster);
        archive.SerializeWord(k);
        archive.SerializeDword(n);
      }
      continue;
    }
    for (uint32_t i = 0; i < entries; ++i) {
      uint16_t k = 0;
      uint32_t n = 0;
      archive.SerializeWord(k);
      archive.SerializeDword(n);
      // The hint at the end keeps entries with equal keys in their saved order.
      map->emplace_hint(map->end(), k, cluster_at(n));
    }
  }
  uint32_t listed = static_cast<uint32_t>(working.size());
  archive.SerializeDword(listed);
  archive.RequireCount(listed, 4, -2);
  if (!loading) {
    for (const cRefPtr<cAiBaseCluster>& cluster : working)
      archive.SerializeDwordOut(number(cluster));
  } else {
    for (uint32_t i = 0; i < listed; ++i) {
      uint32_t n = 0;
      archive.SerializeDword(n);
      working.push_back(cluster_at(n));
    }
  }
  uint8_t currentMap = current == &mapB ? 1 : 0;
  uint8_t nextMap = next == nullptr ? 0 : next == &mapA ? 1 : 2;
  archive.SerializeByte(currentMap);
  archive.SerializeByte(nextMap);
  // The radius is part of the record because a clustering in progress still needs it for its
  // remaining steps.
  archive.SerializeDword(radius);
  if (loading) {
    if (currentMap > 1 || nextMap > 2)
      throw -2;
    current = currentMap == 1 ? &mapB : &mapA;
    next = nextMap == 0 ? nullptr : nextMap == 1 ? &mapA : &mapB;
  }
}
