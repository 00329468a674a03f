// Hits on units: the amount a damage descriptor deals to its victim, the hit points at which a
// soldier goes down, and the one operation through which every hit reaches a unit. All of it is
// simulation code: every computer applies the same hits in the same order, draws only from the
// victim's own generator and records each decision as a check point. Only the blood shot and the
// hit frame stamp read the display's frame counter, and the blood is a local effect.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/unitsyncrecords.h"
#include "SGO/worldservices.h"
#include "ai/aistate.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <cfenv>

// Takes a damage descriptor from the hit to the loss of hit points. TakeDamage turns away dead,
// held and indestructible units and passes the rest to the soldier part or the building part. Each
// part asks GetDamage once for the amount, then enters statistics, reports, the last attacker and
// the attacker's experience, and takes the hit points at the end. The statistics come before the
// amount is cut to 0 for an invulnerable unit, so they hold the rolled damage. A soldier at its
// death threshold only receives a forced fall command, while a building's loss goes through
// DamageBuilding, which may free the building part. Conditions run through the sync log, so their
// order is part of what is recorded.
WorldServices gWorldServices;

namespace {

// The price slot of a soldier's property blocks.
constexpr int32_t kPrice = 6;

// While this spell is active on a soldier, TakeDamage drops its hits altogether.
constexpr int32_t kHoldSpell = 14;
constexpr int32_t kShotHalvingSpell = 21;
constexpr int32_t kIndestructibleBuildingType = 89;
constexpr int32_t kBloodEffect = 7;
constexpr int32_t kBountyEffect = 24;
constexpr int32_t kBountyPerk = 9;
constexpr int32_t kManaHero = 13;
// The most experience one hit pays, however large it is; a summoner gets half of the capped value.
constexpr int32_t kExperienceCap = 20;
// Counted in the steps of BlockedStepNow, not in display frames.
constexpr uint32_t kBloodPause = 80;
constexpr uint8_t kFallCommand = 11;

// The player reports of hits on the console player's units.
constexpr int32_t kReportUnitHit = 1;
constexpr int32_t kReportHeroHit = 2;
constexpr int32_t kReportWorkerHit = 10;
constexpr int32_t kReportBuildingHit = 8;
constexpr int32_t kReportTaggedBuildingHit = 12;

// Null for a building as well as for no unit, so callers test one result.
cPersonType* RowOf(const cUnit* unit) {
  return unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
}

bool AliveSoldier(const cUnit* unit) { return unit != nullptr && unit->IsAlive() && unit->soldier != nullptr; }

// An attacker that has died since it struck no longer counts as an air attacker.
bool AirAttacker(const cUnit* attacker) {
  const cPersonType* row = RowOf(attacker);
  return attacker != nullptr && attacker->IsAlive() && row != nullptr && row->Air_unit != 0;
}

// The owner of an attacker: a soldier's player, or the player of a building's town.
cPlayer* AttackerOwner(const cUnit* attacker) {
  // There is no test for being alive: the hit of a dead attacker still belongs to its player.
  if (attacker == nullptr)
    return nullptr;
  if (attacker->soldier != nullptr)
    return attacker->soldier->OwnerPlayer;
  return attacker->building != nullptr ? attacker->GetOwner() : nullptr;
}

// Statistics add with defined wraparound, the bits a long game's totals would have anyway.
void AddWrapping(int32_t& total, int32_t amount) {
  total = static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

// The square of a cell on a statistics grid of width squares of size cells, row and column each
// clamped to the grid.
int32_t SquareIndex(int32_t x, int32_t y, int32_t size, int32_t width) {
  // With squares of 16 cells and a width of 32, cell (100, 40) lies in column 6 and row 2, so its
  // index is 2 * 32 + 6 = 70. A cell off the map falls into the nearest edge square instead of
  // outside the array.
  const int32_t column = std::clamp(x / size, 0, width - 1);
  const int32_t row = std::clamp(y / size, 0, width - 1);
  return row * width + column;
}

// The player's statistics grids.
int32_t& DamageDealtAt(cPlayer& p, int32_t x, int32_t y) { return p.GetDamageDealtAt({x, y}); }
int32_t& DamageTakenAt(cPlayer& p, int32_t x, int32_t y) { return p.GetBlockCostAt({x, y}); }
int32_t& SourceGrid(cPlayer& p, int32_t grid, int32_t x, int32_t y) {
  return p.Grids32[grid][SquareIndex(x, y, 16, 32)];
}
// Indexes into Grids32. Grid 2 counts hits, the other three add up damage.
constexpr int32_t kTakenBySource = 0, kAirTaken = 1, kHitsBySource = 2, kAirBySource = 3;

// Truncating float arithmetic, as the simulation's float code is done everywhere.
class TruncatingRounding {
public:
  // The old mode comes back when the guard leaves its scope, on whichever return. Both damage
  // functions hold one for their whole body, so what they call, GetDamage included, runs
  // truncating too.
  TruncatingRounding() : mSaved(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
  ~TruncatingRounding() { std::fesetround(mSaved); }
  // A copy would restore the mode a second time, when it may already have been changed again.
  TruncatingRounding(const TruncatingRounding&) = delete;
  TruncatingRounding& operator=(const TruncatingRounding&) = delete;

private:
  int mSaved;
};

// Rounds toward zero: 7 becomes 3, 1 becomes 0 and -7 becomes -3. Amounts above 2^24 lose their
// lowest bits in the float.
int32_t HalvedInSingle(int32_t amount) { return static_cast<int32_t>(static_cast<float>(amount) * 0.5f); }

// Without a registered handler the report is dropped.
void PostReport(int32_t report, int32_t x, int32_t y) {
  if (gWorldServices.postReport != nullptr)
    gWorldServices.postReport(report, x, y, true);
}

void PayExperience(cSoldier& soldier, int32_t amount) {
  AddWrapping(soldier.Zkusenost, amount);
}

// A hit by an attacker the victim's owner does not see: a melee blow remembers the attacker's
// cell, a shot the point it was fired from.
void RememberUnseenAttacker(AICommand& behaviour, cUnit& attacker, const cDamageInfo& d) {
  // Kind 1 is the melee blow and kind 2 the shot. Other kinds, and a shot without its shot record,
  // leave both memories as they were. The shot's origin is cut to whole cells.
  if (d.damageKind == 1) {
    TimedInfo& melee = behaviour.unseenMelee;
    melee.time = gWorld.worldTickCount;
    melee.unit = &attacker;
    melee.cellX = attacker.cellX;
    melee.cellY = attacker.cellY;
    melee.word = 0;
  } else if (d.damageKind == 2 && d.shot != nullptr) {
    TimedInfo& shot = behaviour.unseenShot;
    shot.time = gWorld.worldTickCount;
    shot.unit = &attacker;
    shot.cellX = static_cast<int32_t>(d.shot->originX);
    shot.cellY = static_cast<int32_t>(d.shot->originY);
    shot.word = static_cast<int32_t>(d.shot->originHeight);
  }
}

} // namespace

// Rolls one hit. It moves the victim's generator and may add poison to the victim, so it must be
// called exactly once per hit, and on every computer.
int32_t cDamageInfo::GetDamage(cUnit* victim) {
  // A plain amount is returned before any draw. It is the one rule under which the result can be 0
  // or negative when the kind asks for a roll.
  if (rule == DamageRule::Plain)
    return amount;
  rollSeed = victim != nullptr ? &victim->randomSeed : nullptr;
  const bool victimBuilding = victim != nullptr && victim->building != nullptr;
  // Kind 4, and melee against anything but a building, take the amount as it stands: no bonus, no
  // defence, no roll and no poison. Melee against a building goes on to the roll.
  if (damageKind == 4 || (damageKind == 1 && !victimBuilding))
    return amount;
  const cSoldier* hitter = attacker != nullptr ? attacker->soldier : nullptr;
  const cSoldier* target = victim != nullptr ? victim->soldier : nullptr;
  int32_t attack = amount;
  // The bonuses add up: a victim marked both human and undead brings the attacker both.
  if (hitter != nullptr && target != nullptr && target->PersonRow != nullptr) {
    const int32_t* c = hitter->CurrentProps.properties;
    const cPersonType& row = *target->PersonRow;
    if (row.Typ_human != 0)
      attack += c[sProperties::kBonusHuman];
    if (row.Typ_anima != 0)
      attack += c[sProperties::kBonusAnimal];
    if (row.Typ_machi != 0)
      attack += c[sProperties::kBonusMachine];
    if (row.Typ_undea != 0)
      attack += c[sProperties::kBonusUndead];
  }
  int32_t defence = 0;
  if (target != nullptr) {
    defence = target->CurrentProps.properties[sProperties::kDefence];
    // Kinds 2 and 3 meet the shot defence on top of the ordinary one.
    if (damageKind == 2 || damageKind == 3)
      defence += target->CurrentProps.properties[sProperties::kShotDefence];
  }
  if (victimBuilding) {
    // 10 holds for a building without an owner; otherwise the owner's value replaces it. A worker
    // striking a building of its own player meets no defence at all.
    defence = 10;
    cPlayer* owner = victim->GetOwner();
    if (owner != nullptr)
      defence = owner->BuildingDefence;
    const cPersonType* hitterRow = hitter != nullptr ? hitter->PersonRow : nullptr;
    if (hitterRow != nullptr && (hitterRow->Type & 1) != 0 && hitter->OwnerPlayer == owner)
      defence = 0;
  }
  int32_t roll = 0;
  if (victim != nullptr) {
    int32_t d = 0;
    // An open-ended die: a draw of 5 counts as six and rolls again, so draws of 5, 5 and 2 give 6
    // + 6 + 3 = 15. The number of draws varies with the result, which is why the victim's own
    // generator must be in step everywhere. Without a victim the roll stays 0.
    do {
      d = victim->NextRandom(6);
      roll += d + 1;
    } while (d == 5);
  }
  // A roll of 4 against defence 9 with attack 12 leaves 7.
  int32_t damage = std::max(roll - defence + attack, 0);
  // A shot that hits a soldier of the shooter's own player does half damage.
  if (damageKind == 2 && hitter != nullptr && target != nullptr && hitter->OwnerPlayer == target->OwnerPlayer)
    damage /= 2;
  // Buildings take half of anything up to 299 and the whole of anything from 300 on: 299 gives
  // 149, but 300 stays 300.
  if (victimBuilding && damage >= 1 && damage <= 299)
    damage /= 2;
  // Comes after the halvings, which can turn 1 into 0, so a rolled hit costs at least 1.
  damage = std::max(damage, 1);
  // Poison is handed to the victim separately and is not part of the returned damage.
  if (hitter != nullptr && target != nullptr && hitter->CurrentProps.poisonDamage != 0)
    victim->soldier->AddDamageTaken(hitter->CurrentProps.poisonDamage);
  return damage;
}

// The hit points at or below which a soldier goes down. It is a share of the unit's own maximum,
// capped at half of what its person row starts with: with 20 percent, a maximum of 150 and a row
// value of 50, the share is 30 and the cap makes it 25.
int32_t GetDeathThreshold(const cUnit& unit) {
  const cSoldier* soldier = unit.soldier;
  const cPersonType* row = soldier != nullptr ? soldier->PersonRow : nullptr;
  if (row == nullptr)
    return 0;
  // Ships and flyers hold out until their hit points reach 0.
  if (row->Sea_unit != 0 || row->Air_unit != 0)
    return 0;
  const int32_t maximum = soldier->BaseProps.properties[sProperties::kHitPoints];
  const cRaceType* race = row->Race;
  const int32_t percent = race != nullptr ? race->Smrt_zran : 0;
  // The product is formed in 64 bits, since percent times hit points could overflow 32.
  int32_t t = static_cast<int32_t>((static_cast<int64_t>(percent) * maximum) / 100);
  const double cap = static_cast<double>(row->base.properties[sProperties::kHitPoints]) * 0.5;
  if (static_cast<double>(t) > cap)
    t = static_cast<int32_t>(cap);
  // Machines replace the value after the cap, so the cap does not bind them. Without a race they
  // use 30 percent: 60 for a maximum of 200.
  if (row->Typ_machi != 0) {
    const int32_t machine = race != nullptr ? race->Preset30 : 30;
    t = static_cast<int32_t>((static_cast<int64_t>(machine) * maximum) / 100);
  }
  return t;
}

void cUnit::TakeDamage(cDamageInfo* d) {
  gSyncLog.RecordValue(kUnitSyncSource, 4201, slotIndex);
  const bool held = soldier != nullptr && soldier->SpellActiveCount(kHoldSpell) != 0;
  const bool indestructibleType = building != nullptr && building->buildingType != nullptr &&
                                  building->buildingType->Id == kIndestructibleBuildingType;
  const bool undestructible = building != nullptr && gGame.Indestructible[2];
  // The chain stops at the first reason to refuse the hit, and later check points are then not
  // recorded. Reordering the tests changes the record, even where the outcome is the same.
  if (!gSyncLog.RecordBool(kUnitSyncSource, 4202, IsAlive() ? 1 : 0) ||
      gSyncLog.RecordBool(kUnitSyncSource, 4203, indestructibleType ? 1 : 0) ||
      gSyncLog.RecordBool(kUnitSyncSource, 4204, undestructible ? 1 : 0) ||
      gSyncLog.RecordBool(kUnitSyncSource, 4205, held ? 1 : 0))
    return;

  if (gSyncLog.RecordBool(kUnitSyncSource, 4206, d == nullptr ? 1 : 0)) {
    // Without a hit the soldier is only brought down when its hit points already say so; a
    // building sets its fires to its damage.
    if (soldier != nullptr) {
      // A reference, so hit points below 0 are raised to 0 in the soldier itself before the
      // comparison.
      int32_t& hp = soldier->CurrentProps.properties[sProperties::kHitPoints];
      hp = std::max(hp, 0);
      if (hp <= GetDeathThreshold(*this))
        forcedCommand.Set(kFallCommand, 0, 0, 0);
    } else if (building != nullptr) {
      building->DamageBuilding(0, false, nullptr);
    }
    return;
  }
  if (soldier != nullptr)
    TakeSoldierDamage(*d);
  if (building != nullptr)
    TakeBuildingDamage(*d);
}

// The hit points are still those from before the hit until near the end; the statistics, the
// experience and the mana test rely on that.
void cUnit::TakeSoldierDamage(cDamageInfo& d) {
  TruncatingRounding rounding;
  cSoldier& victim = *soldier;
  cPersonType* row = victim.PersonRow;
  cPlayer* owner = victim.OwnerPlayer;
  cUnit* attacker = d.attacker;
  const bool attackerAlive = attacker != nullptr && attacker->IsAlive();
  const bool worker = row != nullptr && (row->Type & 1) != 0;

  // Where the hit came from: the attacker's cell, a building's anchor, or the victim's own cell
  // when there is no attacker. Only the statistics use it.
  int32_t sourceX = cellX, sourceY = cellY;
  if (attacker != nullptr && attacker->soldier != nullptr) {
    sourceX = attacker->cellX;
    sourceY = attacker->cellY;
  } else if (attacker != nullptr && attacker->building != nullptr) {
    sourceX = attacker->building->position[0];
    sourceY = attacker->building->position[1];
  }

  int32_t amount = d.GetDamage(this);
  const int32_t shotEffect = d.shot != nullptr && d.shot->definition != nullptr ? d.shot->definition->Id : -1;
  // Shots of effects 36 and 1 are halved while the victim has the spell active. A rolled 1 becomes
  // 0 here and then counts neither as a hit nor as healing.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4207,
                          d.damageKind == 2 && (shotEffect == 36 || shotEffect == 1) &&
                                  victim.SpellActiveCount(kShotHalvingSpell) != 0
                              ? 1
                              : 0))
    amount = HalvedInSingle(amount);
  gSyncLog.RecordInt(kUnitSyncSource, 4208, amount);

  // Only hits on workers enter these player totals and the grids by source; the damage grid
  // further down takes in every soldier.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4209, amount >= 1 && worker ? 1 : 0) && owner != nullptr) {
    owner->LastSoldierHit = static_cast<int32_t>(GameTimeMs());
    AddWrapping(SourceGrid(*owner, kHitsBySource, sourceX, sourceY), 1);
    if (AirAttacker(attacker) && attacker->soldier != nullptr)
      AddWrapping(SourceGrid(*owner, kAirBySource, sourceX, sourceY), amount);
    AddWrapping(owner->DamageTaken, amount);
  }

  if (gSyncLog.RecordBool(kUnitSyncSource, 4210, amount > 0 ? 1 : 0)) {
    // The computer player weighs its groups by these two sums.
    if (tacticalGroup != nullptr)
      tacticalGroup->damageTaken += static_cast<float>(amount);
    if (attacker != nullptr && attacker->tacticalGroup != nullptr)
      attacker->tacticalGroup->damageDealt += static_cast<float>(amount);
    if (owner != nullptr) {
      AddWrapping(DamageTakenAt(*owner, cellX, cellY), amount);
      if (worker) {
        owner->LastSoldierHit = static_cast<int32_t>(GameTimeMs());
        AddWrapping(SourceGrid(*owner, kTakenBySource, sourceX, sourceY), amount);
        if (gSyncLog.RecordBool(kUnitSyncSource, 4211, AirAttacker(attacker) ? 1 : 0))
          AddWrapping(SourceGrid(*owner, kAirTaken, sourceX, sourceY), amount);
      }
    }
    if (row != nullptr)
      AddWrapping(row->DamageTakenByType, amount);
    // Damage dealt is entered at the victim's cell, not the attacker's, and only while the
    // attacker is alive.
    if (attackerAlive && attacker->soldier != nullptr) {
      if (attacker->soldier->OwnerPlayer != nullptr)
        AddWrapping(DamageDealtAt(*attacker->soldier->OwnerPlayer, cellX, cellY), amount);
      if (attacker->soldier->PersonRow != nullptr)
        AddWrapping(attacker->soldier->PersonRow->DamageDealtByType, amount);
    } else if (attackerAlive && attacker->building != nullptr) {
      if (cPlayer* townOwner = attacker->GetOwner())
        AddWrapping(DamageDealtAt(*townOwner, cellX, cellY), amount);
    }

    const int32_t gameTime = static_cast<int32_t>(GameTimeMs());
    cPlayer* console = gGame.ConsolePlayer;
    // Damage a unit does to itself raises no alarm. Kind 5 moves the place of the last attack but
    // makes no report.
    if (console != nullptr && owner == console && attacker != this) {
      gGame.LastAttack[0] = cellX;
      gGame.LastAttack[1] = cellY;
      gGame.LastAttack[2] = gameTime;
      if (d.damageKind != 5) {
        const bool hero = row != nullptr && (row->Type & 8) != 0;
        // The hero test comes first, so a row with both bits is reported as a hero.
        PostReport(hero ? kReportHeroHit : worker ? kReportWorkerHit : kReportUnitHit, cellX, cellY);
      }
    }
    // Hits the console player deals move the place of the last attack as well, without a report.
    if (console != nullptr && AttackerOwner(attacker) == console) {
      gGame.LastAttack[0] = cellX;
      gGame.LastAttack[1] = cellY;
      gGame.LastAttack[2] = gameTime;
    }

    lastHitFrame = gDisplay.FrameCounter;
    lastHitUpdate = gWorld.worldTickCount;
    // A dead attacker is not kept as a target, though the cell it struck from is still stored
    // below.
    behaviour.lastAttacker = attackerAlive ? attacker : nullptr;
    behaviour.lastAttack.unit = behaviour.lastAttacker;
    behaviour.lastAttack.time = gWorld.worldTickCount;

    if (gSyncLog.RecordBool(kUnitSyncSource, 4212, attacker != nullptr ? 1 : 0)) {
      if (gSyncLog.RecordBool(kUnitSyncSource, 4213, attacker->soldier != nullptr ? 1 : 0)) {
        const int32_t ownerIndex = owner != nullptr ? owner->ID : -1;
        // A victim without an owner asks with index -1. An attacker the owner can see needs no
        // entry in the unseen records.
        if (attacker->soldier->GetVisibilityFor(ownerIndex) == 0)
          RememberUnseenAttacker(behaviour, *attacker, d);
        behaviour.lastAttack.cellX = attacker->cellX;
        behaviour.lastAttack.cellY = attacker->cellY;
      }
      if (gSyncLog.RecordBool(kUnitSyncSource, 4214, attacker->building != nullptr ? 1 : 0)) {
        behaviour.lastAttack.cellX = attacker->building->position[0];
        behaviour.lastAttack.cellY = attacker->building->position[1];
      }
    }

    if (gSyncLog.RecordBool(kUnitSyncSource, 4215,
                            row != nullptr && (row->Typ_anima != 0 || row->Typ_human != 0) ? 1 : 0)) {
      // Set only around the blood shot, to mark the timers it creates as local. It must be back at
      // 0 before anything else creates a timer.
      gGame.Timers.CreatingLocalTimers = 1;
      const uint32_t stepNow = BlockedStepNow();
      // With the last stamp at step 100, blood shows again from step 181. The stamp below moves on
      // each such hit, shown or not, so the pause runs from the latest hit.
      if (lastBloodStep + kBloodPause < stepNow) {
        const sObjectDefinition* shown = CurrentAnimation();
        const int32_t level = gWorld.mapa.Cell(cellX, cellY).terrain.height;
        // Heights count downward: terrain level 3 and a picture 40 high give -12 - 20 = -32.
        const int32_t height = -(4 * level) - (shown != nullptr ? shown->Height / 2 : 0);
        const auto fx = static_cast<float>(cellX), fy = static_cast<float>(cellY);
        gWorld.shots.AddShot(fx, fy, kBloodEffect, fx, fy, static_cast<float>(height), 0.0f, height, 0);
      }
      gGame.Timers.CreatingLocalTimers = 0;
      lastBloodFrame = gDisplay.FrameCounter;
      lastBloodStep = stepNow;
    }

    if (gSyncLog.RecordBool(kUnitSyncSource, 4216, AliveSoldier(attacker) && attacker != this ? 1 : 0)) {
      cSoldier& hitter = *attacker->soldier;
      // A hit of 35 pays 20. Hits on units of the attacker's own player pay nothing, though
      // LevelUp is still called.
      const int32_t gain = std::min(amount, kExperienceCap);
      if (gSyncLog.RecordBool(kUnitSyncSource, 4217, hitter.OwnerPlayer != owner ? 1 : 0))
        PayExperience(hitter, gain);
      hitter.LevelUp();
      cUnit* summoning = attacker->summoner.Get();
      if (summoning != nullptr && summoning->soldier != nullptr) {
        cSoldier& summonerSoldier = *summoning->soldier;
        if (gSyncLog.RecordBool(kUnitSyncSource, 4218, owner != hitter.OwnerPlayer ? 1 : 0))
          summonerSoldier.Zkusenost = static_cast<int32_t>(static_cast<float>(gain) * 0.5f +
                                                           static_cast<float>(summonerSoldier.Zkusenost));
        summonerSoldier.LevelUp();
      }
      // A hero of row 13 draws mana from the humans it kills.
      const int32_t mana = hitter.CurrentProps.properties[sProperties::kMana];
      // The hit points are not yet reduced, so comparing them with the amount tells whether this
      // hit takes the last of them. An invulnerable victim yields no mana, and a hero already at
      // its maximum gets none.
      if (row != nullptr && row->Typ_human != 0 && hitter.HeroRow != nullptr && hitter.HeroRow->Id == kManaHero &&
          victim.CurrentProps.properties[sProperties::kHitPoints] <= amount && invulnerable == 0 &&
          mana < hitter.BaseProps.properties[sProperties::kMana])
        AddWrapping(hitter.CurrentProps.properties[sProperties::kMana], hitter.ManaPerKill);
    }

    // Cut only now, so an invulnerable unit still feeds the statistics, the reports and the
    // attacker's experience. With 0 it can no longer be brought down below.
    if (gSyncLog.RecordBool(kUnitSyncSource, 4219, invulnerable != 0 ? 1 : 0))
      amount = 0;
  } else if (amount < 0) {
    // A negative amount heals, and the unit forgets who hit it last. An amount of 0 leaves that
    // memory alone.
    behaviour.lastAttacker.Reset();
    behaviour.lastAttack.unit.Reset();
    behaviour.lastAttack.time = gWorld.worldTickCount;
  }

  int32_t& hp = victim.CurrentProps.properties[sProperties::kHitPoints];
  // Subtracted as unsigned, so an extreme amount wraps in a defined way; a negative one adds hit
  // points. The two clamps below bring the result into 0 to the maximum.
  hp = static_cast<int32_t>(static_cast<uint32_t>(hp) - static_cast<uint32_t>(amount));
  const int32_t threshold = gSyncLog.RecordInt(kUnitSyncSource, 4220, GetDeathThreshold(*this));
  if (gSyncLog.RecordBool(kUnitSyncSource, 4221, hp < 0 ? 1 : 0))
    hp = 0;
  const int32_t maximum = victim.BaseProps.properties[sProperties::kHitPoints];
  if (gSyncLog.RecordBool(kUnitSyncSource, 4222, hp > maximum ? 1 : 0))
    hp = maximum;
  // With threshold 30, a hit of 12 on 40 hit points leaves 28 and the soldier falls. The test for
  // a positive amount keeps healing from felling a unit that is still below the threshold.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4223, hp <= threshold && amount > 0 ? 1 : 0)) {
    // The attacker's slot goes along with the command, 0 standing for none.
    forcedCommand.Set(kFallCommand, attacker != nullptr ? attacker->slotIndex : 0, 1, 0);
    const cSoldier* hitter = attacker != nullptr ? attacker->soldier : nullptr;
    // The perk count is tested before the array is read. A tenth of the victim's row price goes to
    // the hero's player, so 250 pays 25; property changes of the single unit do not matter.
    if (hitter != nullptr && hitter->HeroRow != nullptr && hitter->Perks && kBountyPerk < hitter->PerkCount &&
        hitter->Perks[kBountyPerk] != 0 && row != nullptr && row->Typ_human != 0) {
      if (hitter->OwnerPlayer != nullptr)
        AddWrapping(hitter->OwnerPlayer->Penize, row->base.properties[kPrice] / 10);
      gWorld.shots.AddShot(cellX, cellY, kBountyEffect, cellX, cellY, 0, 0, 0, 0, 1, -1, 1);
    }
  }
}

// Follows the order of the soldier's version, but the hit points belong to the building part, and
// that part may no longer exist when DamageBuilding returns.
void cUnit::TakeBuildingDamage(cDamageInfo& d) {
  TruncatingRounding rounding;
  cHouse& house = *building;
  cBuildingType* type = house.buildingType;
  cPlayer* owner = house.Owner();
  cUnit* attacker = d.attacker;
  const bool attackerAlive = attacker != nullptr && attacker->IsAlive();
  const int32_t anchorX = house.position[0], anchorY = house.position[1];

  int32_t sourceX = cellX, sourceY = cellY;
  if (attacker != nullptr && attacker->soldier != nullptr) {
    sourceX = attacker->cellX;
    sourceY = attacker->cellY;
  } else if (attacker != nullptr && attacker->building != nullptr) {
    sourceX = attacker->building->position[0];
    sourceY = attacker->building->position[1];
  }

  int32_t amount = gSyncLog.RecordInt(kUnitSyncSource, 4230, d.GetDamage(this));
  const bool special = IsSpecialBuildingType(this);
  // Special building types and buildings without an owner stay out of the victim's statistics. The
  // attacker's side is credited all the same.
  const bool counted = owner != nullptr && !special;

  // Here a hit of 0 counts too, as the time of the last hit and as one hit in the grid.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4231, amount >= 0 && counted ? 1 : 0)) {
    owner->LastBuildingHit = static_cast<int32_t>(GameTimeMs());
    AddWrapping(SourceGrid(*owner, kHitsBySource, sourceX, sourceY), 1);
    if (AirAttacker(attacker) && attacker->soldier != nullptr)
      AddWrapping(SourceGrid(*owner, kAirBySource, sourceX, sourceY), amount);
  }

  if (gSyncLog.RecordBool(kUnitSyncSource, 4232, amount > 0 ? 1 : 0)) {
    if (tacticalGroup != nullptr)
      tacticalGroup->damageTaken += static_cast<float>(amount);
    if (attacker != nullptr && attacker->tacticalGroup != nullptr)
      attacker->tacticalGroup->damageDealt += static_cast<float>(amount);
    if (counted) {
      AddWrapping(DamageTakenAt(*owner, anchorX, anchorY), amount);
      AddWrapping(SourceGrid(*owner, kTakenBySource, anchorX, anchorY), amount);
      if (gSyncLog.RecordBool(kUnitSyncSource, 4233, AirAttacker(attacker) && attacker->soldier != nullptr ? 1 : 0))
        AddWrapping(SourceGrid(*owner, kAirTaken, cellX, cellY), amount);
      owner->LastBuildingHit = static_cast<int32_t>(GameTimeMs());
      AddWrapping(owner->DamageTaken, amount);
      AddWrapping(owner->BuildingDamageTaken, amount);
    }

    if (gSyncLog.RecordBool(kUnitSyncSource, 4234, attackerAlive ? 1 : 0)) {
      if (gSyncLog.RecordBool(kUnitSyncSource, 4235, attacker->soldier != nullptr ? 1 : 0)) {
        cSoldier& hitter = *attacker->soldier;
        // About one hit in ten pays experience, by the building's own generator.
        if (gSyncLog.RecordBool(kUnitSyncSource, 4236, NextRandom(10) == 0 ? 1 : 0)) {
          // Hits on the player's own buildings pay nothing. The draw above is made in any case, so
          // it moves the generator equally whoever strikes.
          if (gSyncLog.RecordBool(kUnitSyncSource, 4237, hitter.OwnerPlayer != owner ? 1 : 0))
            PayExperience(hitter, std::min(amount, kExperienceCap));
          hitter.LevelUp();
        }
        if (hitter.OwnerPlayer != nullptr)
          AddWrapping(DamageDealtAt(*hitter.OwnerPlayer, anchorX, anchorY), amount);
        if (hitter.PersonRow != nullptr)
          AddWrapping(hitter.PersonRow->DamageDealtByType, amount);
      } else if (attacker->building != nullptr) {
        if (cPlayer* townOwner = attacker->GetOwner())
          AddWrapping(DamageDealtAt(*townOwner, anchorX, anchorY), amount);
      }
    }

    const int32_t gameTime = static_cast<int32_t>(GameTimeMs());
    cPlayer* console = gGame.ConsolePlayer;
    const bool consoleVictim = console != nullptr && owner == console;
    const bool consoleAttacker = console != nullptr && AttackerOwner(attacker) == console;
    // Victim and attacker are both looked at, so the place is noted whichever side the console
    // player is on.
    if (consoleVictim || consoleAttacker) {
      gGame.LastAttack[0] = cellX;
      gGame.LastAttack[1] = cellY;
      gGame.LastAttack[2] = gameTime;
    }
    if (consoleVictim && d.damageKind != 5) {
      const bool tagged = type != nullptr && (type->tag & 4) != 0;
      PostReport(tagged ? kReportTaggedBuildingHit : kReportBuildingHit, anchorX, anchorY);
    }

    lastHitFrame = gDisplay.FrameCounter;
    lastHitUpdate = gWorld.worldTickCount;
    behaviour.lastAttacker = attackerAlive ? attacker : nullptr;
    behaviour.lastAttack.unit = behaviour.lastAttacker;
    behaviour.lastAttack.time = gWorld.worldTickCount;
    if (attacker != nullptr && attacker->soldier != nullptr) {
      const int32_t ownerIndex = owner != nullptr ? owner->ID : -1;
      if (attacker->soldier->GetVisibilityFor(ownerIndex) == 0)
        RememberUnseenAttacker(behaviour, *attacker, d);
      behaviour.lastAttack.cellX = attacker->cellX;
      behaviour.lastAttack.cellY = attacker->cellY;
    } else if (attacker != nullptr && attacker->building != nullptr) {
      behaviour.lastAttack.cellX = attacker->building->position[0];
      behaviour.lastAttack.cellY = attacker->building->position[1];
    }
  }

  const int32_t shotEffect = d.shot != nullptr && d.shot->definition != nullptr ? d.shot->definition->Id : -1;
  // Effects 20 and 50 do half damage to buildings. This comes after the statistics, which
  // therefore hold the full amount, and it can turn 1 into 0.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4238, shotEffect == 20 || shotEffect == 50 ? 1 : 0))
    amount = HalvedInSingle(amount);
  if (gSyncLog.RecordBool(kUnitSyncSource, 4239, amount > 0 ? 1 : 0)) {
    lastHitFrame = gDisplay.FrameCounter;
    lastHitUpdate = gWorld.worldTickCount;
    behaviour.lastAttacker = attackerAlive ? attacker : nullptr;
    behaviour.lastAttack.unit = behaviour.lastAttacker;
    behaviour.lastAttack.time = gWorld.worldTickCount;
    // DamageBuilding is still called with the 0, so the building can bring its fires in line with
    // its damage.
    if (gSyncLog.RecordBool(kUnitSyncSource, 4240, invulnerable != 0 ? 1 : 0))
      amount = 0;
  }

  // The damage may explode the building and free this part: only what was kept before is read
  // after it.
  const uint32_t typeTag = type != nullptr ? type->tag : 0;
  cPlayer* attackerOwner = AttackerOwner(attacker);
  // From here on house and type must not be used, as they may refer to freed memory. The member
  // building tells whether the part is still there.
  house.DamageBuilding(amount, false, d.shot);
  // Only the loss of a building whose type has bit 0x40 changes which heroes its owner can hire.
  if (building == nullptr && (typeTag & 0x40) != 0 && owner != nullptr)
    owner->UpdateHireableHeroes();
  // The building counts as destroyed when its part is gone or its first info record has no hit
  // points left. Without an attacker neither player's count moves, so a loss nobody caused is not
  // entered.
  if (gSyncLog.RecordBool(kUnitSyncSource, 4241,
                          (building == nullptr || building->info[0].hitPoints == 0) && attacker != nullptr ? 1 : 0)) {
    if (owner != nullptr)
      ++owner->MneZboriliDomu;
    if (attackerOwner != nullptr)
      ++attackerOwner->ZborilDomu;
  }
}
