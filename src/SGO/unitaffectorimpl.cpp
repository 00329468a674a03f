// Unit affectors, conditions and deployers: the range tests, deploying, the property changes
// of the influence rows, the builders of auras and blasts, the recalculation's affector step and
// the saved forms.
#include "SGO/unitaffectorimpl.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace {

// Both values go to gSyncLog.RecordMark just before cChangeSoldiersProperty::Apply deals damage.
constexpr const char* kAffectorSyncSource = "unitaffectorimpl";
constexpr uint16_t kDamageSyncLine = 182;

// Only cInRangeCondition writes this version. The other classes here write kVersion, so the two
// formats can move on separately.
constexpr uint8_t kRangeVersion = 2;
constexpr uint8_t kVersion = 1;
// Class bonuses and shot defence may go far below zero, unlike attack, which stops at 1, and
// defence, which stops at 0.
constexpr int32_t kBonusFloor = -999;
constexpr uint8_t kRevealed = 127;

// The position a range is measured from: a building's position, else the unit's cell.
void AffectorPosition(const cUnit& unit, int32_t& x, int32_t& y) { unit.GetCentre(x, y); }

// d² between two cells in staggered-grid steps, in 32-bit integers, as a float.
float AffectorSquaredDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The sum stays in integers until the final conversion, so the comparison with a stored radius
  // needs no square root. Deltas of 3 and 4 give 25.0.
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return static_cast<float>(WrapAdd(WrapMul(a, a), WrapMul(b, b)));
}

// An influence row as its Id + 1, 0 for none; a saved id the table does not have is damage.
void SerializeInfluence(SerialArchive& archive, cVlivType*& row) {
  // The shift by one keeps 0 free for a null row: a row with Id 0 is saved as 1 and one with Id 12
  // as 13.
  int32_t saved = row != nullptr ? WrapAdd(row->Id, 1) : 0;
  archive.SerializeDword(saved);
  if (!archive.IsLoading())
    return;
  if (saved == 0) {
    row = nullptr;
    return;
  }
  // A negative saved number also ends here, because VlivRowById answers null for ids below 0.
  row = VlivRowById(saved - 1);
  if (row == nullptr)
    throw -1;
}

// A version byte read within [low, high]; -10 otherwise.
uint8_t SerializeVersion(SerialArchive& archive, uint8_t written, uint8_t low, uint8_t high) {
  // When saving, the version passes through unchecked. When loading, the value read is returned so
  // that the caller can skip fields an older record lacks.
  uint8_t version = written;
  archive.SerializeByte(version);
  if (archive.IsLoading() && (version < low || version > high))
    throw -10;
  return version;
}

// A counted member as an owned object pointer: saved by class name, loaded through the
// registered prototypes; a record of another family fails the load (-2).
template <typename T> void SerializeCounted(SerialArchive& archive, cRefPtr<T>& member) {
  if (!archive.IsLoading()) {
    cSerializable* saved = member.Get();
    archive.SerializeObjectPtr(saved);
    return;
  }
  // The old object is let go before reading, so a null record or a failed load leaves the member
  // empty.
  member = nullptr;
  cSerializable* loaded = nullptr;
  archive.SerializeObjectPtr(loaded);
  if (loaded == nullptr)
    return;
  // The archive can create any registered class, so the family is checked at run time before the
  // pointer is stored.
  T* object = dynamic_cast<T*>(loaded);
  if (object == nullptr) {
    // No counted pointer owns the object yet, so it has to be destroyed here before the throw.
    loaded->DestroyInstance(loaded);
    throw -2;
  }
  member = AdoptRef(object);
}

// value + delta, raised to the floor when below it; nothing for a delta of 0.
void AddFloored(int32_t& value, int32_t delta, int32_t floor) {
  // A zero delta returns before the floor test, so a value already below the floor stays there.
  // With floor 1, a value of 3 and a delta of -5 give 1, while 0 with delta 0 remains 0.
  if (delta == 0)
    return;
  value = WrapAdd(value, delta);
  if (value < floor)
    value = floor;
}

// value x (100 + p) / 100 in 32-bit integers, raised to the floor; nothing for p of 0.
void ScaleFloored(int32_t& value, int32_t p, int32_t floor) {
  if (p == 0)
    return;
  // Integer division drops the fraction: 15 with p = 10 gives 1650 / 100 = 16. A p of -100 gives
  // 0, which is then raised to the floor where that is higher.
  value = WrapMul(value, WrapAdd(100, p)) / 100;
  if (value < floor)
    value = floor;
}

// The floors of the stats deltas by slot; kUnchanged for the slots it leaves alone.
constexpr int32_t kUnchanged = INT32_MIN;
// cChangeSoldiersStats::Apply asks for this once per slot. A slot not listed gets floor 0, so a
// new property is clamped to non-negative unless it is given a case here.
constexpr int32_t StatsFloor(int32_t slot) {
  switch (slot) {
  case 9:
  case 20:
  case 24:
    return kUnchanged;
  case 2:
  case 3:
  case 5:
  case 11:
  case 12:
  case 23:
    return 1;
  default:
    return 0;
  }
}

// The three builders share this. The same row goes into the condition, where it decides who is
// reached, and into the affector, where it decides what changes. Both keep a plain pointer, so the
// row must outlive them.
cConditionalDeployer* NewPropertyDeployer(cVlivType& row, cRefPtr<cInRangeConditionEx> condition,
                                          int32_t kinds, int32_t damage, cUnit* source,
                                          std::list<cRefPtr<cRefCounted>>& list) {
  condition->influence = &row;
  cRefPtr<cChangeSoldiersProperty> affector = AdoptRef(new cChangeSoldiersProperty);
  affector->influence = &row;
  affector->damage = damage;
  affector->source = source;
  cRefPtr<cConditionalDeployer> deployer = AdoptRef(new cConditionalDeployer);
  // Persistent makes Deploy attach the affector to a unit's list instead of applying it at once;
  // ApplyUnitAffectors applies it later.
  deployer->persistent = 1;
  deployer->kinds = kinds;
  deployer->affector = affector;
  deployer->condition = condition;
  list.push_back(deployer);
  // The list holds the owning reference once this function returns. The caller gets a borrowed
  // pointer, valid only while the entry stays in the list.
  return deployer.Get();
}

// A condition fixed at a cell, reaching twice the range, for an owner player (-1: none).
cRefPtr<cInRangeConditionEx> FixedArea(int32_t x, int32_t y, int32_t range, int32_t owner) {
  cRefPtr<cInRangeConditionEx> condition = AdoptRef(new cInRangeConditionEx);
  condition->fixedPoint = 1;
  condition->pointX = x;
  condition->pointY = y;
  // The range is doubled before squaring: a range of 3 gives a reach of 6 and a stored radius of
  // 36.
  const int32_t reach = WrapMul(2, range);
  condition->radiusSquared = static_cast<float>(WrapMul(reach, reach));
  // The centre stays unset here, so with owner -1 the extended test finds no owner to compare, and
  // only the blast influence gets through.
  condition->ownerPlayer = owner;
  return condition;
}

int32_t AffectorOwnerIndex(const cUnit* unit) {
  const cPlayer* owner = unit != nullptr ? unit->GetOwner() : nullptr;
  return owner != nullptr ? owner->ID : -1;
}

} // namespace

cVlivType* VlivRowById(int32_t id) {
  // The upper bound is inclusive: ids 0 to VlivTypeCount are looked up, and ApplyUnitAffectors
  // sizes its table to match.
  if (!gGame.VlivTypes || id < 0 || id > gGame.VlivTypeCount)
    return nullptr;
  return gGame.VlivTypes[id].Get();
}

// ---- conditions ---------------------------------------------------------------------------------

bool cInRangeCondition::InRange(cUnit* unit) {
  if (unit == nullptr)
    return false;
  // The centre unit is never in its own range.
  if (fixedPoint == 0 && centre.Get() == unit)
    return false;
  int32_t cx = 0, cy = 0;
  // This must run before Reaches, because for a centre unit it also refreshes the radius that
  // Reaches compares with.
  if (!RangeCentre(cx, cy))
    return false;
  int32_t x = 0, y = 0;
  AffectorPosition(*unit, x, y);
  return Reaches(x, y, cx, cy);
}

// Not a plain getter: when the centre is a unit, the call overwrites radiusSquared. A fixed point
// keeps the radius its builder stored.
bool cInRangeCondition::RangeCentre(int32_t& x, int32_t& y) {
  if (fixedPoint != 0) {
    x = pointX;
    y = pointY;
    return true;
  }
  const cUnit* middle = centre.Get();
  if (middle == nullptr)
    return false;
  // The aura reaches twice the centre's sight of the moment, whatever the row's range said.
  const int32_t s = middle->scaledSight;
  // A sight of 5 gives a reach of 10 and a stored 4 * 5 * 5 = 100. Recomputing it on each call
  // lets the aura follow changes of the centre's sight.
  radiusSquared = static_cast<float>(4 * s * s);
  AffectorPosition(*middle, x, y);
  return true;
}

bool cInRangeCondition::Reaches(int32_t x, int32_t y, int32_t cx, int32_t cy) const {
  // The edge counts as inside: a squared distance of 100 passes a radius of 100.
  return AffectorSquaredDistance(x, y, cx, cy) <= radiusSquared;
}

bool cInRangeCondition::Test(int32_t pass, cUnit* unit) {
  (void)pass;
  return InRange(unit);
}

void cInRangeCondition::Clear() {
  centre.Reset();
  pointX = pointY = 0;
  radiusSquared = 0.0f;
  fixedPoint = 0;
}

void cInRangeCondition::Serialize(SerialArchive& archive) {
  if (archive.IsLoading())
    Clear();
  const uint8_t version = SerializeVersion(archive, kRangeVersion, 1, kRangeVersion);
  centre.Serialize(archive);
  archive.SerializeDword(radiusSquared);
  // A version 1 record ends after the radius, so reading these fields from it would consume the
  // bytes that follow.
  if (version >= 2) {
    archive.SerializeDword(pointX);
    archive.SerializeDword(pointY);
    SerializeFlag(archive, fixedPoint);
  }
}

bool cInRangeConditionEx::Test(int32_t pass, cUnit* unit) {
  if (!cInRangeCondition::Test(pass, unit))
    return false;
  // The range test has already refused a null unit, so it can be dereferenced from here on. A
  // building may still have no soldier part.
  const cSoldier* soldier = unit->soldier;
  const cPersonType* person = soldier != nullptr ? soldier->PersonRow : nullptr;
  if (influence != nullptr && influence->Id == kLightInfluence && person != nullptr &&
      person->Id == kShieldedPerson)
    return false;
  // This has to come before the soldier check below, or blasts could not reach buildings. It also
  // skips the relation and class rules, so a blast hits friend and foe alike.
  if (influence != nullptr && influence->Id == kBlastInfluence)
    return true;
  if (soldier == nullptr)
    return false;
  const cPlayer* owner = nullptr;
  // With -1 the owner is read from the centre unit at each test, so an aura changes sides with its
  // unit. Otherwise the stored player decides, even after the source is gone.
  if (ownerPlayer == -1) {
    const cUnit* middle = centre.Get();
    if (middle == nullptr)
      return false;
    owner = middle->GetOwner();
  } else {
    owner = gGame.PlayerAt(ownerPlayer);
  }
  if (influence == nullptr)
    return false;
  // Without use_enemy only allied units pass, and without use_you only hostile ones. With both
  // flags clear nobody passes, and a relation that is neither allied nor hostile needs both set.
  const int32_t relation = gGame.GetRelationToUnit(owner, unit);
  if (influence->use_enemy == 0 && relation != kRelationAllied)
    return false;
  if (influence->use_you == 0 && relation != kRelationHostile)
    return false;
  if (person == nullptr)
    return false;
  // One shared class is enough: a person that is both human and undead is reached by a row with
  // only use_undead set.
  return (influence->use_human != 0 && person->Typ_human != 0) ||
         (influence->use_animal != 0 && person->Typ_anima != 0) ||
         (influence->use_machin != 0 && person->Typ_machi != 0) ||
         (influence->use_undead != 0 && person->Typ_undea != 0);
}

void cInRangeConditionEx::Clear() {
  cInRangeCondition::Clear();
  influence = nullptr;
  ownerPlayer = -1;
}

void cInRangeConditionEx::Serialize(SerialArchive& archive) {
  if (archive.IsLoading())
    Clear();
  // Two version bytes stand in a row in the record: this class's own, then the one the base class
  // writes for its fields.
  SerializeVersion(archive, kVersion, kVersion, kVersion);
  cInRangeCondition::Serialize(archive);
  archive.SerializeDword(ownerPlayer);
  SerializeInfluence(archive, influence);
}

// ---- the deployer -------------------------------------------------------------------------------

bool cConditionalDeployer::Deploy(int32_t pass, cUnit* unit) {
  // A deployer without a condition accepts every unit.
  if (condition && !condition->Test(pass, unit))
    return false;
  if (!affector)
    return false;
  if (persistent != 0) {
    // One affector stands in the lists of all the units it reaches; the list is not searched.
    if (unit == nullptr)
      return false;
    unit->affectors.push_back(affector);
    return true;
  }
  // Nothing is added to the unit's list on this path, so the answer is false even though the unit
  // may have changed.
  affector->Apply(unit);
  return false;
}

bool cConditionalDeployer::IsFinished() const {
  // The exact class name is compared first because the cast below is unchecked.
  if (!affector || affector->GetClassName() != "cChangeSoldiersProperty")
    return false;
  const cVlivType* row = static_cast<const cChangeSoldiersProperty*>(affector.Get())->influence;
  return row != nullptr && row->Id == kBlastInfluence;
}

void cConditionalDeployer::Clear() {
  persistent = 0;
  kinds = 0;
  affector = nullptr;
  condition = nullptr;
}

void cConditionalDeployer::Serialize(SerialArchive& archive) {
  if (archive.IsLoading())
    Clear();
  SerializeVersion(archive, kVersion, kVersion, kVersion);
  SerializeFlag(archive, persistent);
  archive.SerializeDword(kinds);
  SerializeCounted(archive, affector);
  SerializeCounted(archive, condition);
}

// ---- the affectors ------------------------------------------------------------------------------

void cChangeSoldiersStats::ZeroDeltas() {
  // hitPointGain is cleared separately after the reset, so a fresh object's delta for it is zero
  // whatever Reset leaves there.
  deltas.Reset();
  deltas.hitPointGain = 0;
}

void cChangeSoldiersStats::Apply(cUnit* unit) {
  if (unit == nullptr || unit->soldier == nullptr)
    return;
  int32_t* current = unit->soldier->CurrentProps.properties;
  for (int32_t slot = 0; slot < sProperties::kPropertyCount; ++slot) {
    const int32_t floor = StatsFloor(slot);
    if (floor == kUnchanged)
      continue;
    // The clamp below runs even for a zero delta, unlike in AddFloored: a slot holding -4 with
    // floor 0 becomes 0.
    current[slot] = WrapAdd(current[slot], deltas.properties[slot]);
    if (current[slot] < floor)
      current[slot] = floor;
  }
}

void cChangeSoldiersStats::Clear() { ZeroDeltas(); }

void cChangeSoldiersStats::Serialize(SerialArchive& archive) {
  if (archive.IsLoading())
    Clear();
  SerializeVersion(archive, kVersion, kVersion, kVersion);
  archive.SerializeObject(deltas);
}

void cChangeSoldiersProperty::Apply(cUnit* unit) {
  if (unit == nullptr || unit->soldier == nullptr || influence == nullptr)
    return;
  // Damage comes before the property changes, so a unit killed by it is left without them.
  if (damage != 0) {
    gSyncLog.RecordMark(kAffectorSyncSource, kDamageSyncLine);
    cDamageInfo hit;
    hit.damageKind = 0;
    hit.amount = damage;
    unit->TakeDamage(&hit);
    // A killing hit may have released the soldier part with the unit's lists.
    if (!unit->IsAlive() || unit->soldier == nullptr)
      return;
  }
  // These references are taken only after the damage, since TakeDamage may have released the
  // soldier part they point into.
  const cVlivType& row = *influence;
  cSoldier& soldier = *unit->soldier;
  int32_t* c = soldier.CurrentProps.properties;

  // Fixed amounts are added before the percentages, so the percentages act on the raised value.
  // Attack 10 with +5 and +20% gives 15 * 120 / 100 = 18; the reverse order would give 17.
  AddFloored(c[sProperties::kAttack], row.bUtoc, 1);
  AddFloored(c[sProperties::kBonusHuman], row.bUtoC_Huma, kBonusFloor);
  AddFloored(c[sProperties::kBonusAnimal], row.bUtoC_Anim, kBonusFloor);
  AddFloored(c[sProperties::kBonusMachine], row.bUtoC_Mach, kBonusFloor);
  AddFloored(c[sProperties::kBonusUndead], row.bUtoC_Unde, kBonusFloor);
  AddFloored(c[sProperties::kDefence], row.bObrC, 0);
  AddFloored(c[sProperties::kShotDefence], row.bObrC_Stre, kBonusFloor);
  // The row's amount is subtracted because this is a period: 10 with an amount of 3 becomes 7. The
  // floor of 1 keeps it from reaching zero.
  AddFloored(c[sProperties::kHitPointPeriod], WrapSub(0, row.bDoba_Zivo), 1);
  // A mana period of 0 or less is left alone; the floor would otherwise lift it to 1.
  if (c[sProperties::kManaPeriod] > 0)
    AddFloored(c[sProperties::kManaPeriod], WrapSub(0, row.bDoba_Many), 1);
  AddFloored(c[sProperties::kSpeed], WrapSub(0, row.bCas), 0);

  ScaleFloored(c[sProperties::kAttack], row.pUtoc, 1);
  ScaleFloored(c[sProperties::kBonusHuman], row.pUtoC_Huma, kBonusFloor);
  ScaleFloored(c[sProperties::kBonusAnimal], row.pUtoC_Anim, kBonusFloor);
  ScaleFloored(c[sProperties::kBonusMachine], row.pUtoC_Mach, kBonusFloor);
  ScaleFloored(c[sProperties::kBonusUndead], row.pUtoC_Unde, kBonusFloor);
  ScaleFloored(c[sProperties::kDefence], row.pObrC, 0);
  ScaleFloored(c[sProperties::kShotDefence], row.pObrC_Stre, kBonusFloor);
  // Here the percentage keeps its own sign, so a negative one shortens the period, while for the
  // fixed amount above a positive one does.
  ScaleFloored(c[sProperties::kHitPointPeriod], row.pDoba_Zivo, 1);
  if (c[sProperties::kManaPeriod] > 0)
    ScaleFloored(c[sProperties::kManaPeriod], row.pDoba_Mana, 1);
  ScaleFloored(c[sProperties::kSpeed], row.pCas, 0);

  // The flag is only ever set here, so one hiding influence is enough whatever the others in the
  // list say.
  if (row.NoVisible != 0)
    soldier.CurrentProps.invisible = 1;
  // This goes into BaseProps, unlike the changes above, so rebuilding the current values alone
  // does not undo it.
  if (row.Detector != 0)
    soldier.BaseProps.visibilityOverride = kRevealed;
}

void cChangeSoldiersProperty::Clear() {
  influence = nullptr;
  damage = 0;
  source.Reset();
}

void cChangeSoldiersProperty::Serialize(SerialArchive& archive) {
  if (archive.IsLoading())
    Clear();
  SerializeVersion(archive, kVersion, kVersion, kVersion);
  SerializeInfluence(archive, influence);
  archive.SerializeDword(damage);
  source.Serialize(archive);
}

// ---- lists and builders -------------------------------------------------------------------------

int32_t PropertyDeployerInfluence(const cRefCounted* entry) {
  // Deployer lists hold plain counted objects, so the type is checked at run time; a null entry
  // fails the cast and gives -1 too. The class names are then compared exactly before each
  // unchecked cast.
  const auto* deployer = dynamic_cast<const cAffectorDeployer*>(entry);
  if (deployer == nullptr || deployer->GetClassName() != "cConditionalDeployer")
    return -1;
  const cUnitAffector* affector = static_cast<const cConditionalDeployer*>(deployer)->affector.Get();
  if (affector == nullptr || affector->GetClassName() != "cChangeSoldiersProperty")
    return -1;
  const cVlivType* row = static_cast<const cChangeSoldiersProperty*>(affector)->influence;
  return row != nullptr ? row->Id : -1;
}

cConditionalDeployer* AttachAuraDeployer(cVlivType& row, cUnit& unit) {
  cRefPtr<cInRangeConditionEx> condition = AdoptRef(new cInRangeConditionEx);
  // ownerPlayer keeps its default of -1, so the aura takes its side from this unit at the time of
  // each test.
  condition->centre = &unit;
  // This value lasts only until the first test with a live centre, where RangeCentre replaces it
  // with one based on sight.
  condition->radiusSquared = static_cast<float>(WrapMul(row.Dosah, row.Dosah));
  return NewPropertyDeployer(row, condition, kDeploySoldiers, 0, nullptr, unit.deployers);
}

cConditionalDeployer* AttachShotAuraDeployer(cVlivType& row, cShot& shot) {
  // The position is rounded to the nearest cell, so 12.6 becomes 13. The owner is stored as a
  // player index now, so the aura still knows its side if the source unit dies.
  cRefPtr<cInRangeConditionEx> condition =
      FixedArea(static_cast<int32_t>(std::lrintf(shot.flight.x)),
                static_cast<int32_t>(std::lrintf(shot.flight.y)), row.Dosah, AffectorOwnerIndex(shot.source.Get()));
  return NewPropertyDeployer(row, condition, kDeploySoldiers, 0, nullptr, shot.deployers);
}

cConditionalDeployer* DeployPropertyAtArea(cVlivType& row, int32_t x, int32_t y, int32_t r, int32_t damage,
                                           cUnit* source, bool wide) {
  // FixedArea doubles r, so r = 2 stores a radius of 16. Without a source the owner is -1, and
  // only a row of the blast influence then has any effect.
  cRefPtr<cInRangeConditionEx> condition = FixedArea(x, y, r, source != nullptr ? AffectorOwnerIndex(source) : -1);
  // Both forms target soldiers and buildings; the narrow one adds the skip-air bit, giving 11
  // instead of 3.
  const int32_t kinds =
      wide ? kDeploySoldiers | kDeployBuildings : kDeploySoldiers | kDeployBuildings | kDeploySkipAir;
  return NewPropertyDeployer(row, condition, kinds, damage, source, gGame.AreaDeployers);
}

// ---- the recalculation's affector step ----------------------------------------------------------

bool ApplyUnitAffectors(cUnit& unit) {
  if (unit.affectors.empty())
    return true;
  // One mark per id from 0 to VlivTypeCount, hence the extra element; a negative count is treated
  // as 0.
  std::vector<uint8_t> applied(static_cast<size_t>(std::max(gGame.VlivTypeCount, 0)) + 1, 0);
  // A killing hit may empty the list under the walk: each affector is held while it applies, and
  // the walk ends with the unit's life.
  for (auto it = unit.affectors.begin(); it != unit.affectors.end(); ++it) {
    // This counted reference keeps the affector alive through Apply, even if the unit's list lets
    // go of it meanwhile.
    cRefPtr<cUnitAffector> affector(dynamic_cast<cUnitAffector*>(it->Get()));
    if (!affector)
      continue;
    if (affector->GetClassName() == "cChangeSoldiersProperty") {
      const cVlivType* row = static_cast<const cChangeSoldiersProperty*>(affector.Get())->influence;
      const int32_t id = row != nullptr ? row->Id : -1;
      if (id >= 0 && static_cast<size_t>(id) < applied.size()) {
        // Two auras of influence 3 change the unit once, by the first in the list, while two
        // blasts of influence 12 both count, so each deals its damage.
        if (applied[id] != 0 && id != kBlastInfluence)
          continue;
        applied[id] = 1;
      }
    }
    if (affector->GetKind() != 1)
      continue;
    // If this kills the unit, the list may have been emptied and the iterator left dangling, so
    // the life check must come before the loop advances.
    affector->Apply(&unit);
    if (!unit.IsAlive())
      return false;
  }
  return true;
}

// ---- prototypes ---------------------------------------------------------------------------------

void RegisterAffectorPrototypes(SerialArchive& archive) {
  // One prototype of each class for the whole program; the registry keeps only pointers.
  static cRefPtr<cRefCounted> prototypes[] = {
      AdoptRef<cRefCounted>(new cUnitAffector),        AdoptRef<cRefCounted>(new cAffectorDeployer),
      AdoptRef<cRefCounted>(new cUnitCondition),       AdoptRef<cRefCounted>(new cInRangeCondition),
      AdoptRef<cRefCounted>(new cInRangeConditionEx),  AdoptRef<cRefCounted>(new cConditionalDeployer),
      AdoptRef<cRefCounted>(new cChangeSoldiersStats), AdoptRef<cRefCounted>(new cChangeSoldiersProperty),
  };
  // The prototypes are static, so the pointers the registry keeps stay valid between calls. The
  // cast crosses from the counted base to the serializable one, which only a dynamic cast can do
  // here.
  for (const cRefPtr<cRefCounted>& prototype : prototypes)
    archive.RegisterPrototype(dynamic_cast<cSerializable*>(prototype.Get()));
}

void RetargetRangeDeployers(cUnit& unit, int32_t oldOwner, int32_t newOwner) {
  for (const cRefPtr<cRefCounted>& entry : unit.deployers) {
    const auto* deployer = dynamic_cast<const cAffectorDeployer*>(entry.Get());
    if (deployer == nullptr || deployer->GetClassName() != "cConditionalDeployer")
      continue;
    cUnitCondition* condition = static_cast<const cConditionalDeployer*>(deployer)->condition.Get();
    // Only the extended condition has an owner player, so a plain range condition is passed over.
    if (condition == nullptr || condition->GetClassName() != "cInRangeConditionEx")
      continue;
    auto* range = static_cast<cInRangeConditionEx*>(condition);
    // Auras made by AttachAuraDeployer hold -1 and follow their unit's owner by themselves, so
    // only conditions that name the old player need changing.
    if (range->ownerPlayer == oldOwner)
      range->ownerPlayer = newOwner;
  }
}
