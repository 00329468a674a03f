// The building clusters of the computer player, built incrementally by its tick.
#include "ai/aiclusters.h"

#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

cAiBaseClusters gAiBaseClusters;

namespace {

constexpr int32_t kUnclusteredBuildingType = 89;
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
  centre = count > 1 ? MapCoord{sumX / count, sumY / count} : MapCoord{sumX, sumY};
}

void cAiBaseCluster::Merge(cAiBaseCluster& other) {
  MapCoord c1, c2;
  int32_t p = 0, q = 0;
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
    centre = MapCoord{(c2.x * q + c1.x * p) / (p + q), (c2.y * q + c1.y * p) / (p + q)};
  } else {
    centreStale = true;
  }

  other.owner = nullptr;
  other.centre = MapCoord{};
  other.centreStale = true;
  other.members.clear();
}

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
    cRefPtr<cAiBaseCluster> cluster = AdoptRef(new cAiBaseCluster);
    cluster->members.push_back(UnitHandle(unit));
    cluster->owner = town->OwnerPlayer;
    working.push_back(cluster);
  }
}

bool cAiBaseClusters::Step() {
  if (next == nullptr)
    return true;
  if (working.empty()) {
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
    if (d < best && d <= radius) {
      best = d;
      candidate = it;
    }
  }
  if (candidate == working.end()) {
    next->emplace(OwnerKey(*c), c);
    return false;
  }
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
  next = nullptr;
}

void cAiBaseClusters::Rebuild() {
  Clear();
  Start(kAiClusterRadius);
  while (!Step()) {
  }
}
