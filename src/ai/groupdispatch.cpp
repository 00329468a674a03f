// The group pass with its pull-home step and the commands of each state, the clear-area
// reaction pass, the group review pass and the spell strike of a lost group.
#include "ai/groupdispatch.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/joincontrol.h"
#include "ai/taccmdarea.h"
#include "ai/taccmdform.h"
#include "ai/taccmdmoveto.h"
#include "ai/tacticalgroup.h"
#include "ai/targetchoice.h"
#include "directx/display.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace {

// Keeps the command queues of the tactical groups filled and lets their fortunes steer their
// player. AiGroupPass refills a computer player's group once its queue is empty, turning the
// group's state into commands, while AiClearAreaReactionPass puts a clear-area command in front of
// whatever is queued. AiGroupReviewPass runs the upkeep, adjusts the caution and erases groups of
// status 2, where StrikeAtLostGroup may answer the loss. All three walk gGame.TacticalGroups, and
// only the review pass removes entries from it.
constexpr uint32_t kLongTimeOut = 216000;
constexpr uint32_t kShortTimeOut = 108000;
constexpr int32_t kDispatchStateIdle = 0;
constexpr int32_t kDispatchStateForming = 1;
constexpr int32_t kDispatchStateAttackRepeated = 2;
constexpr int32_t kDispatchStateDefend = 3;
constexpr int32_t kDispatchStateAttackOnce = 4;
constexpr int32_t kDispatchStateReserve = 5;
constexpr uint32_t kBothKinds = cTacCmdClearArea::kSoldiers | cTacCmdClearArea::kBuildings;
// The reaction pass: a member's target within 10 cells, its attacker within 60.
constexpr float kTargetReach = 100.0f;
constexpr float kAttackerReach = 3600.0f;
// Added to a squared distance: a farthest enemy at 12 cells gives 144 + 25 = 169, a reach of 13
// cells.
constexpr float kReactionMargin = 25.0f;
// The spell strike of a lost group.
constexpr int32_t kSpellTowerType = 161;
constexpr float kStrikeBuildingReach = 400.0f;
constexpr float kStrikeSoldierReach = 256.0f;
constexpr float kStrikeScoreReach = 100.0f;
constexpr float kLostGroupDamage = 100.0f;
constexpr uint32_t kStrikeSpell = 38;

bool DispatchIsComputerPlayer(const cPlayer& player) { return player.Control.flag != 0; }

// A building's part position, else the unit's cell.
MapCoord DispatchPositionOf(const cUnit& unit) {
  if (unit.building != nullptr)
    return {unit.building->position[0], unit.building->position[1]};
  return {unit.cellX, unit.cellY};
}

bool IsHostileTo(const cPlayer& player, const cUnit& unit) { return gGame.GetRelationToUnit(&player, &unit) == 0; }

// The group's list holds the reference that keeps the command alive after this returns, so callers
// fill in the remaining fields while the command is already queued.
template <typename T> T& Append(cTacticalGroup& group, uint32_t timeOut) {
  cRefPtr<T> command = AdoptRef(new T);
  command->SetGroup(&group);
  command->timeOut = timeOut;
  group.commands.push_back(command);
  return *command;
}

void AppendMoveTo(cTacticalGroup& group, MapCoord target, float engagement, uint32_t timeOut) {
  cTacCmdMoveTo& move = Append<cTacCmdMoveTo>(group, timeOut);
  move.target = target;
  move.arrivalRadius = 25.0f;
  move.engagementDistance = engagement;
  move.waypointRadius = 225.0f;
}

void AppendClearArea(cTacticalGroup& group, MapCoord centre, float radius, float engagement, uint32_t timeOut) {
  cTacCmdClearArea& clear = Append<cTacCmdClearArea>(group, timeOut);
  clear.centre = centre;
  clear.radius = radius;
  clear.engagementDistance = engagement;
  clear.kinds = kBothKinds;
}

void AppendDefendArea(cTacticalGroup& group, MapCoord centre, float inner, float outer, float hold,
                      uint32_t timeOut) {
  cTacCmdDefendArea& defend = Append<cTacCmdDefendArea>(group, timeOut);
  defend.centre = centre;
  defend.innerRadius = inner;
  defend.outerRadius = outer;
  defend.holdRadius = hold;
  defend.engagementDistance = 30.0f;
}

// The first group of the list holding the player's home town (state 5).
cTacticalGroup* HomeHolder(const cPlayer* player, const cTown* homeTown) {
  for (const cRefPtr<cTacticalGroup>& h : gGame.TacticalGroups)
    if (h->state == kDispatchStateReserve && h->player == player && h->homeTown == homeTown)
      return h.Get();
  return nullptr;
}

void HoldHome(cTacticalGroup& g) {
  g.state = kDispatchStateReserve;
  // -1 is neither zero nor positive, so DispatchGroup does not count it down or turn the group
  // idle; it holds home until something else changes its state.
  g.replanCountdown = -1;
}

// The first existing, active town of the player in town order.
cTown* FirstTownOf(const cPlayer* player) {
  for (int32_t t = 1; t < gGame.TownCount; ++t) {
    cTown* town = gGame.Towns ? gGame.Towns[t].Get() : nullptr;
    if (town != nullptr && town->Present != 0 && town->OwnerPlayer == player)
      return town;
  }
  return nullptr;
}

// A zero objective means that no place was given: the group then defends its home town, or the
// player's first town if it has none. With a place given it moves there and clears the area
// instead.
void AppendReserveCommands(cTacticalGroup& g) {
  MapCoord p = g.objective;
  bool explicitPlace = true;
  if (p == MapCoord{}) {
    const cTown* town = g.homeTown != nullptr ? g.homeTown : FirstTownOf(g.player);
    if (town != nullptr && !town->GetCentre(false, p, true, false))
      p = {};
    explicitPlace = false;
  }
  // The place is used once: with the objective cleared, the next refill in this state sends the
  // group home.
  g.objective = {};
  AppendMoveTo(g, p, 20.0f, kShortTimeOut);
  if (explicitPlace)
    AppendClearArea(g, p, 800.0f, g.objectiveRadius + 10.0f, kShortTimeOut);
  else
    AppendDefendArea(g, p, 200.0f, 800.0f, 400.0f, kLongTimeOut);
}

void AppendStateCommands(cTacticalGroup& g, cPlayer& p) {
  const float r = g.objectiveRadius;
  const MapCoord o = g.objective;
  switch (g.state) {
  case kDispatchStateIdle: {
    cTacCmdForm& form = Append<cTacCmdForm>(g, kLongTimeOut);
    form.targetSize = 0;
    form.closed = true;
    form.gatherRadius = 100.0f;
    form.joinRadius = 0.0f;
    form.engagementDistance = kNoEngagementLimit;
    break;
  }
  case kDispatchStateForming:
    AppendAttackGroupForm(g, p);
    break;
  case kDispatchStateAttackRepeated:
  case kDispatchStateAttackOnce:
    AppendMoveTo(g, o, g.state == kDispatchStateAttackOnce ? 30.0f : 20.0f, kLongTimeOut);
    AppendClearArea(g, o, r * r, r + 10.0f, kShortTimeOut);
    break;
  case kDispatchStateDefend:
    AppendMoveTo(g, o, 20.0f, kLongTimeOut);
    AppendDefendArea(g, o, 400.0f, 1600.0f, 1600.0f, kShortTimeOut);
    break;
  case kDispatchStateReserve:
    AppendReserveCommands(g);
    break;
  default:
    break;
  }
}

// A gathering that ended: the group is idle, and a formed attack group makes the next larger.
void EndForming(cTacticalGroup& g, cPlayer& p) {
  g.state = kDispatchStateIdle;
  if (g.attackGroup)
    p.Ai.ArmySizeTarget = static_cast<int32_t>(static_cast<uint32_t>(p.Ai.ArmySizeTarget) + 2u);
}

// Lets the group compete to be the holder of its home town. At most one of the two blocks acts, as
// the first never leaves a group in the forming state that the second requires.
void PullHome(cTacticalGroup& g, cPlayer& p) {
  if ((g.state == kDispatchStateIdle || g.state == kDispatchStateDefend) && g.homeTown != nullptr) {
    const float s = g.GetStrength();
    cTacticalGroup* h = HomeHolder(&p, g.homeTown);
    // An idle or defending group must be more than twice as strong as the holder: 90 replaces 40,
    // but not 45. The margin keeps two similar groups from swapping places in every pass.
    if (h == nullptr || 2.0f * h->GetStrength() < s) {
      if (h != nullptr)
        h->state = kDispatchStateIdle;
      HoldHome(g);
      // With the old commands gone, DispatchGroup can append the reserve commands in the same
      // call.
      g.commands.clear();
    }
  }
  if (g.GetStatus() != 0 && g.state == kDispatchStateForming) {
    EndForming(g, p);
    if (g.homeTown != nullptr) {
      const float s = g.GetStrength();
      cTacticalGroup* h = HomeHolder(&p, g.homeTown);
      // A group that has just finished forming only needs to be stronger than the holder, not
      // twice as strong.
      if (h == nullptr || h->GetStrength() < s) {
        if (h != nullptr)
          h->state = kDispatchStateIdle;
        HoldHome(g);
      }
    }
  }
}

void DispatchGroup(cTacticalGroup& g) {
  cPlayer* p = g.player;
  if (p == nullptr)
    return;
  // Pulling home needs hostile strength of at least half the idle strength, such as 50 against
  // 100, and the earliest attack time reached. Otherwise a finished gathering still ends, but
  // without competing for the home town.
  if (p->HostileStrength >= 0.5f * p->IdleGroupStrength && gGame.Timers.GameSecondClock >= p->EarliestAttackTime)
    PullHome(g, *p);
  else if (g.GetStatus() != 0 && g.state == kDispatchStateForming)
    EndForming(g, *p);

  // Queued commands are left to run out first, so the countdown below counts refills, not passes.
  if (g.GetStatus() == 2 || !DispatchIsComputerPlayer(*p) || !g.commands.empty())
    return;
  // The test comes before the decrement: a countdown of 1 drops to 0 while this refill still uses
  // the state, and the next refill turns the group idle.
  if (g.replanCountdown == 0)
    g.state = kDispatchStateIdle;
  if (g.replanCountdown > 0)
    --g.replanCountdown;
  AppendStateCommands(g, *p);
}

// Whether the player's review learns from the group's damage: caution falls after a fight won
// by more than three to one and rises after one lost by more than five to three.
void LearnCaution(const cTacticalGroup& g) {
  if (g.player == nullptr || !(g.damageDealt > 0.0f || g.damageTaken > 0.0f))
    return;
  // With no damage taken, the damage dealt serves as the ratio, which avoids a division by zero: 2
  // dealt changes nothing, 4 dealt lowers the caution.
  const float ratio = g.damageTaken > 0.0f ? g.damageDealt / g.damageTaken : g.damageDealt;
  float& caution = g.player->Ai.CautionFactor;
  if (ratio > 3.0f) {
    caution -= 0.1f;
    if (caution < 0.1f)
      caution = 0.1f;
  } else if (ratio < 0.6f) {
    caution += 0.1f;
  }
}

} // namespace

// A size of 10 gives 216000. Sizes of zero or below give 0, and from 198842 on the result is held
// at the largest 32-bit value, because converting a double outside the target's range is
// undefined.
uint32_t FormingTimeOut(int32_t targetSize) {
  // Every factor is exact in double and so is their product: no rounding mode changes it.
  const double product = static_cast<double>(targetSize) * static_cast<double>(0.1f) * 216000.0;
  if (!(product > 0.0))
    return 0;
  if (product >= 4294967295.0)
    return 0xFFFFFFFFu;
  return static_cast<uint32_t>(product);
}

// The time-out depends on the size that CreateTypedJoinControl delivers, so the command is queued
// with 0 and gets its value afterwards; a size of 20 gives 432000.
void AppendAttackGroupForm(cTacticalGroup& group, const cPlayer& player) {
  cTacCmdForm& form = Append<cTacCmdForm>(group, 0);
  form.closed = false;
  form.gatherRadius = 100.0f;
  form.joinRadius = 2000.0f;
  int32_t size = 0;
  CreateTypedJoinControl(form.joinRule, player, size);
  form.targetSize = static_cast<uint32_t>(size);
  form.timeOut = FormingTimeOut(size);
  group.attackGroup = true;
}

// List order matters, since PullHome may turn another group idle: one earlier in the list has had
// its turn and waits for the next pass, a later one is still dispatched in this pass.
void AiGroupPass() {
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    DispatchGroup(*group);
}

void AiClearAreaReactionPass(cPlayer* player) {
  for (const cRefPtr<cTacticalGroup>& ref : gGame.TacticalGroups) {
    cTacticalGroup& g = *ref;
    if (g.player != player || g.GetStatus() == 2)
      continue;
    // A group already clearing an area is skipped; otherwise each pass could stack a further
    // command on the front.
    if (!g.commands.empty() && g.commands.front()->GetTypeName() == "cTacCmdClearArea")
      continue;
    const bool inHoldHome = g.state == kDispatchStateReserve;
    gDisplay.UpdateCursor();
    const MapCoord c = g.GetCentre();
    float best = 0.0f;
    bool found = false;
    auto consider = [&](const cUnit& unit, float reach) {
      const float d = SquaredGridDistanceF(c, DispatchPositionOf(unit));
      if (d < reach) {
        found = true;
        // Keeps the farthest enemy within reach, so that the area covers them all: squared
        // distances of 49 and 900 give a radius of 925.
        best = std::max(best, d);
      }
    };
    for (const UnitHandle& handle : g.members) {
      const cUnit* u = handle.Get();
      if (u == nullptr)
        continue;
      // A group holding home is not drawn out by its members' own targets and answers only
      // attackers.
      if (!inHoldHome)
        if (const cUnit* target = u->behaviour.target.Get())
          consider(*target, kTargetReach);
      if (const cUnit* attacker = RecentAttacker(*u))
        consider(*attacker, kAttackerReach);
    }
    if (!found)
      continue;
    cRefPtr<cTacCmdClearArea> clear = AdoptRef(new cTacCmdClearArea);
    clear->SetGroup(&g);
    clear->centre = c;
    clear->radius = best + kReactionMargin;
    clear->engagementDistance = kNoEngagementLimit;
    clear->kinds = kBothKinds;
    clear->timeOut = kShortTimeOut;
    // Goes to the front to come before the queued commands, which stay behind it.
    g.commands.push_front(clear);
  }
}

void AiGroupReviewPass(cPlayer* player) {
  std::list<cRefPtr<cTacticalGroup>>& list = gGame.TacticalGroups;
  for (auto it = list.begin(); it != list.end();) {
    const auto next = std::next(it);
    // The list's reference keeps the group while its upkeep runs.
    cRefPtr<cTacticalGroup> g = *it;
    if (g->player == player)
      g->Update();
    if (g->GetStatus() != 2) {
      LearnCaution(*g);
    } else {
      const MapCoord c = g->cachedCentre;
      // The cached centre counts only when both coordinates are nonzero, and the group must have
      // taken more than 100 damage.
      if (c.x != 0 && c.y != 0 && g->damageTaken > kLostGroupDamage && player != nullptr)
        StrikeAtLostGroup(*player, c);
      list.erase(it);
    }
    it = next;
  }
}

// Works in two rounds: the first averages the positions of hostile units around the lost group
// into an aim cell, the second scores both sides around that cell and gives the order only for a
// clear surplus.
void StrikeAtLostGroup(cPlayer& player, MapCoord centre) {
  cUnit* caster = nullptr;
  int64_t sumX = 0, sumY = 0;
  int32_t count = 0;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr)
      continue;
    const cBuildingType* type = unit->building->buildingType;
    if (type != nullptr && type->Id == kSpellTowerType && unit->GetOwner() == &player)
      caster = unit;
    const MapCoord at = DispatchPositionOf(*unit);
    if (SquaredGridDistanceF(at, centre) < kStrikeBuildingReach && IsHostileTo(player, *unit)) {
      sumX += at.x;
      sumY += at.y;
      ++count;
    }
  }
  if (caster == nullptr)
    return;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (SquaredGridDistanceF({unit->cellX, unit->cellY}, centre) < kStrikeSoldierReach && IsHostileTo(player, *unit)) {
      sumX += unit->cellX;
      sumY += unit->cellY;
      ++count;
    }
  }
  if (count == 0)
    return;
  const MapCoord a{static_cast<int32_t>(sumX / count), static_cast<int32_t>(sumY / count)};

  int32_t hostile = 0, friendly = 0;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr || !(SquaredGridDistanceF(DispatchPositionOf(*unit), a) < kStrikeScoreReach))
      continue;
    if (!IsHostileTo(player, *unit))
      friendly += 2;
    else
      hostile += IsArmed(*unit, true) ? 5 : 2;
  }
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (!(SquaredGridDistanceF({unit->cellX, unit->cellY}, a) < kStrikeScoreReach))
      continue;
    if (IsHostileTo(player, *unit))
      ++hostile;
    else
      ++friendly;
  }
  // An armed hostile building alone scores 5, which is not enough; one hostile soldier beside it
  // makes 6. Two friendly buildings make 4 and call the strike off.
  if (hostile <= 5 || friendly >= 4)
    return;
  OrderStop(caster, 2);
  PushUnitOrder(caster, 16, 4, 1, 0);
  // x takes the lower 16 bits and y the upper, so each must lie in 0 to 65535: cell (30, 20)
  // becomes 20 * 65536 + 30 = 1310750. The spell number sits in the upper half of the next
  // argument.
  PushUnitOrder(caster, 24, static_cast<uint32_t>(a.x) | (static_cast<uint32_t>(a.y) << 16), (kStrikeSpell << 16) + 4100,
                0);
}
