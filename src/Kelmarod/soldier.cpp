// The soldier part: levelling, the rebuilding of the current values, healing, wounds,
// visibility, clearing and the saved form.
#include "Kelmarod/soldier.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/unitdesign.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/worldservices.h"
#include "SGO/unitaffectorimpl.h"
#include "utils/fixedpool.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <algorithm>


namespace {

// The slots that a recalculation copies from the base values, in their order; the sight (4) is
// remembered as it is copied.
constexpr int32_t kCopiedBeforeSight[] = {1, 0, 5, 20, 3};
// A slot that is in neither list and is not copied by hand in RecalculateProperties keeps its
// current value through a recalculation, so a new derived property has to be added in one of these
// places.
constexpr int32_t kCopiedAfterSight[] = {6, 15, 16, 17, 18, 19, 23};
// The slots that the shape-change form takes from its person row.
constexpr int32_t kFormSlots[] = {0, 1, 3, 16, 17, 18, 19};

// Fixed rows of the rules.
constexpr int32_t kStrongAttackUpgrade = 24;
constexpr int32_t kStrongAttackPerson = 323;
constexpr int32_t kStrongAttackItem = 50;
constexpr int32_t kFormPerson = 25;
constexpr int32_t kInvisibleSpell = 32;
constexpr int32_t kHiddenSpell = 33;
constexpr int32_t kDefenceSpell = 7;
constexpr int32_t kHalvingSpell = 21;
constexpr int32_t kBlindingSpell = 10;
constexpr int32_t kHealingEffect = 22;
// The mana period of a soldier under the invisibility spell.
constexpr int32_t kInvisibleManaPeriod = -300;
constexpr uint8_t kHalfVisible = 127;
constexpr uint8_t kFullyVisible = 255;
constexpr int8_t kUpgradeApplied = 3;

// A float truncated toward zero; a value no 32-bit integer holds gives the processor's
// "integer indefinite" (INT32_MIN), as the conversion instruction does.
int32_t Truncate(float value) {
  // The test is negated so that NaN, which fails both comparisons, also gives INT32_MIN. The lower
  // bound is the next float below -2147483648, which lets that value itself through.
  if (!(value > -2147483904.0f && value < 2147483648.0f))
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// (p + 100) x v / 100 in 32-bit integers.
int32_t Percent(int32_t p, int32_t v) { return WrapMul(WrapAdd(p, 100), v) / 100; }

// An integer division that cannot trap: 0 for a divisor of 0, and the wrapped quotient of
// INT32_MIN / -1.
int32_t Divide(int32_t a, int32_t b) {
  if (b == 0)
    return 0;
  if (b == -1)
    return WrapNeg(a);
  return a / b;
}

// The sign is tested before the cast, since a negative level would become a huge size_t.
bool HasLevelRow(int32_t level) {
  return level >= 0 && static_cast<size_t>(level) < ExperienceLevels.size();
}

const cSpellType* SoldierSpellRow(int32_t spell) { return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell); }

} // namespace

int32_t GetExperienceForLevel(int32_t level) {
  return HasLevelRow(level) ? ExperienceLevels[static_cast<size_t>(level)].Zkusenost : 0;
}

// On the last row this gives that row's own threshold. With rows 0 to 9, level 8 gives row 9,
// level 9 gives row 9 again, and level 10 or -1 gives 0.
int32_t GetNextLevelThreshold(int32_t level) {
  return GetExperienceForLevel(HasLevelRow(level) && HasLevelRow(level + 1) ? level + 1 : level);
}

cSoldier::cSoldier() = default;

void* cSoldier::operator new(size_t size) { return RecordPool<cSoldier>::Allocate(size); }

void cSoldier::operator delete(void* p, size_t size) { RecordPool<cSoldier>::Release(p, size); }

// A missing array or a spell outside it counts as inactive, so the fixed spell numbers can be
// asked for even after FreeArrays.
int32_t cSoldier::SpellActiveCount(int32_t spell) const {
  if (!SpellActive || spell < 0 || spell >= SpellCount)
    return 0;
  return SpellActive[spell];
}

// Gains at most one level per call, so experience past two thresholds needs two calls. Permanent
// gains go into the base values, because the recalculation that ends every path rebuilds many
// current values from them.
void cSoldier::LevelUp() {
  int32_t* B = BaseProps.properties;
  int32_t* C = CurrentProps.properties;
  const int32_t level = Uroven;
  // A soldier on the last row of the table has no next threshold: it gains no level and the cap
  // does not clamp its experience.
  if (!HasLevelRow(level) || !HasLevelRow(WrapAdd(level, 1))) {
    RecalculateProperties();
    return;
  }
  const int32_t next = GetExperienceForLevel(level + 1);
  // A MaxUroven of 0 means no cap. At the cap, experience is held a tenth of the level's span
  // below the next threshold: with thresholds 1000 and 1500 the margin is 50 and the limit 1450,
  // so the test below ends the call.
  if (MaxUroven != 0 && MaxUroven == level) {
    const int32_t margin = WrapMul(WrapSub(next, GetExperienceForLevel(level)), 10) / 100;
    const int32_t limit = WrapSub(next, margin);
    if (Zkusenost > limit)
      Zkusenost = limit;
  }
  if (Zkusenost < next) {
    RecalculateProperties();
    return;
  }

  Uroven = level + 1;
  // The tenth is taken before the base grows. With base lives of 100, h is 10: a soldier at 100
  // goes to 110 together with its base, while one at 99 stays at 99.
  const int32_t h = B[sProperties::kHitPoints] / 10;
  // The share of lives left: 1 at full lives, 0 below; 0 when the maximum is not positive.
  const int32_t q = B[sProperties::kHitPoints] > 0 ? Divide(C[sProperties::kHitPoints], B[sProperties::kHitPoints]) : 0;
  B[sProperties::kHitPoints] = WrapAdd(B[sProperties::kHitPoints], h);
  C[sProperties::kHitPoints] = WrapAdd(C[sProperties::kHitPoints], Truncate(static_cast<float>(h) * static_cast<float>(q)));
  if (HeroRow == nullptr) {
    const int32_t m = B[sProperties::kMana] / 10;
    B[sProperties::kMana] = WrapAdd(B[sProperties::kMana], m);
    C[sProperties::kMana] = WrapAdd(C[sProperties::kMana], m);
  }

  if (HeroRow != nullptr) {
    // The index is in range because the row of level + 1 was checked at the top.
    const int32_t points = ExperienceLevels[static_cast<size_t>(level + 1)].Body;
    Bodu = WrapAdd(Bodu, points);
    // The design record of the interface follows the hero it holds.
    UnitDesign& design = gUnitDesign;
    if (design.Holds(*this)) {
      design.properties.properties[sProperties::kHitPoints] = WrapAdd(design.properties.properties[sProperties::kHitPoints], h);
      design.points = WrapAdd(design.points, points);
    }
  } else if (PersonRow != nullptr && (PersonRow->Type & 1) != 0) {
    B[sProperties::kCarriedMoney] = WrapAdd(B[sProperties::kCarriedMoney], 2);
    B[sProperties::kCarriedRawMaterial] = WrapAdd(B[sProperties::kCarriedRawMaterial], 2);
  } else {
    const int32_t a = B[sProperties::kAttack];
    // An attack of 40 becomes 40 + 2 + 1 = 43. The extra 1 makes attacks below 20 grow too, where
    // a / 20 is 0; speed has no such addition and stays the same below 20.
    B[sProperties::kAttack] = WrapAdd(WrapAdd(a, a / 20), 1);
    C[sProperties::kAttack] = B[sProperties::kAttack];
    B[sProperties::kSpeed] = WrapAdd(B[sProperties::kSpeed], B[sProperties::kSpeed] / 20);
    B[sProperties::kSight] = WrapAdd(B[sProperties::kSight], 1);
    if (B[sProperties::kMaxRange] > 1)
      B[sProperties::kMaxRange] = WrapAdd(B[sProperties::kMaxRange], 1);
    // The attack kind is the row's "Strili" + 1; bit 1 of "Strili" marks a shooter.
    const int32_t shooting = PersonRow != nullptr ? WrapSub(PersonRow->TypyUtoku, 1) : 0;
    // For example, a TypyUtoku of 3 gives 2, which has the bit and gains aim, while 1 gives 0 and
    // does not.
    if ((shooting & 2) != 0) {
      B[sProperties::kAim] = WrapAdd(B[sProperties::kAim], 2);
      C[sProperties::kAim] = B[sProperties::kAim];
    }
  }
  RecalculateProperties();
}

// Works on the current values as they stand, and each pass builds on the one before: a U_UTOC of
// 10 applied twice takes an attack of 100 to 110 and then 121. It must therefore follow a fresh
// copy from the base values, or the bonuses would pile up from call to call.
void cSoldier::ApplySpellModifiers(int32_t spell, int32_t times) {
  const cSpellType* row = SoldierSpellRow(spell);
  if (row == nullptr)
    return;
  int32_t* C = CurrentProps.properties;
  for (int32_t i = 0; i < times; ++i) {
    if (row->U_UTOC != 0)
      C[sProperties::kAttack] = Percent(row->U_UTOC, C[sProperties::kAttack]);
    // With a U_OBRC of 30 and a defence of 50, the halved bonus gives 115 x 50 / 100 = 57.5, cut
    // to 57; the full bonus would give 65.
    if (SpellActiveCount(kHalvingSpell) != 0 && spell == kDefenceSpell) {
      // Spell 21 halves the defence bonus of spell 7.
      const int32_t v = row->U_OBRC;
      if (v != 0)
        C[sProperties::kDefence] =
            Truncate((static_cast<float>(v) * 0.5f + 100.0f) * static_cast<float>(C[sProperties::kDefence]) / 100.0f);
    } else if (row->U_OBRC != 0) {
      C[sProperties::kDefence] = Percent(row->U_OBRC, C[sProperties::kDefence]);
    }
    if (row->U_RYCH != 0)
      C[sProperties::kSpeed] = Percent(row->U_RYCH, C[sProperties::kSpeed]);
  }
}

// Rebuilds the current values in layers: base copy, invisibility, shape-change form, unit
// affectors, then spells. Starting from the base each time keeps temporary effects from
// accumulating. The affectors may destroy this object and the caller is not told, so nothing of
// the soldier may be touched after the call; LevelUp makes it its last step.
void cSoldier::RecalculateProperties() {
  int32_t* B = BaseProps.properties;
  int32_t* C = CurrentProps.properties;

  // The base attack is assigned, not increased, so repeated recalculations give the same number.
  // Without a race or the item row it stays as it was.
  if (OwnerPlayer != nullptr && PersonRow != nullptr && PersonRow->Id == kStrongAttackPerson &&
      OwnerPlayer->UpgradeStates.Get(kStrongAttackUpgrade) == kUpgradeApplied) {
    const cItemType* item = RowAt(gGame.ItemTypes, gGame.ItemTypeCount, kStrongAttackItem);
    if (PersonRow->Race != nullptr && item != nullptr)
      B[sProperties::kAttack] = WrapAdd(PersonRow->Race->UtoC, item->UtoC);
  }

  for (int32_t slot : kCopiedBeforeSight)
    C[slot] = B[slot];
  C[sProperties::kSight] = B[sProperties::kSight];
  // Kept to tell further down whether the form, the affectors or a spell moved the sight away from
  // its base value.
  const int32_t sight = C[sProperties::kSight];
  for (int32_t slot : kCopiedAfterSight)
    C[slot] = B[slot];
  CurrentProps.poisonDamage = BaseProps.poisonDamage;
  C[24] = B[24];
  C[sProperties::kManaPeriod] = B[sProperties::kManaPeriod];

  // Worked out before it is stored, so that a soldier that stays invisible does not count as a
  // change of invisibility.
  uint8_t invisible = BaseProps.invisible;
  if (SpellActiveCount(kInvisibleSpell) != 0) {
    invisible = 1;
    C[sProperties::kManaPeriod] = kInvisibleManaPeriod;
  }
  if (SpellActiveCount(kHiddenSpell) != 0)
    invisible = 1;
  CurrentProps.invisible = invisible;

  // The form's numbers come from the rule table and replace only current values; the soldier's own
  // base values are kept, so they return once the condition no longer holds.
  if (PersonRow != nullptr && PersonRow->Id == kFormPerson && B[sProperties::kMana] != 0) {
    const cPersonType* form = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, kFormPerson);
    if (form != nullptr)
      for (int32_t slot : kFormSlots)
        C[slot] = form->base.properties[slot];
  }

  // The unit's affectors; what they leave in the base override (0, or half visible from an
  // influence that reveals) stands for an invisible soldier. An affector's hit may kill the
  // unit and take this part with it: then nothing more is touched.
  const uint8_t wasOverride = BaseProps.visibilityOverride;
  // Cleared before the affectors run, so that a reveal from an influence that has ended does not
  // linger. The old value is kept for the report at the end.
  BaseProps.visibilityOverride = 0;
  if (cUnit* owner = UnitPtr; owner != nullptr && !ApplyUnitAffectors(*owner))
    return;
  if (CurrentProps.invisible == 0)
    BaseProps.visibilityOverride = kFullyVisible;

  // These spells come after the affectors and so multiply their results. Each one counts once,
  // however high its active count is. Blinding cuts the sight to a tenth, rounded down: 25 becomes
  // 2, and 8 becomes 0.
  for (int32_t spell : {2, kDefenceSpell, kHalvingSpell, kBlindingSpell, 12, 14}) {
    if (SpellActiveCount(spell) == 0)
      continue;
    ApplySpellModifiers(spell, 1);
    if (spell == kBlindingSpell)
      C[sProperties::kSight] = Truncate(static_cast<float>(C[sProperties::kSight]) * 0.1f);
  }

  // A soldier without a unit has its properties rebuilt by now; what follows concerns the unit's
  // place on the map.
  cUnit* unit = UnitPtr;
  if (unit == nullptr)
    return;
  if (C[sProperties::kSight] != sight && unit->RelationToConsole())
    unit->UpdateSight(true, -1, -1, -1, -1);
  unit->scaledSight = static_cast<uint8_t>(gGame.ScaleByDaylight(C[sProperties::kSight], unit));

  const cPlayer* console = gGame.ConsolePlayer;
  // Reports only the step from 0 to half visible: while the reveal lasts, the next recalculation
  // finds wasOverride at 127 and stays silent. The console player's ID is checked before it
  // indexes flags16.
  if (wasOverride == 0 && BaseProps.visibilityOverride == kHalfVisible && console != nullptr &&
      console->ID >= 0 && console->ID < cGame::kPlayerSlots &&
      gGame.GetRelationToUnit(console, unit) != kRelationAllied && unit->flags16[console->ID] != 0 &&
      gWorldServices.postReport != nullptr)
    gWorldServices.postReport(kReportHalfVisible, unit->cellX, unit->cellY, true);
}

// Heals a third of the base lives, capped at the base: with a base of 100, 20 becomes 53 and 80
// becomes 100. False means that nothing changed: no person row, a row with Typ_machi set, or lives
// already equal to the base.
bool cSoldier::HealThird() {
  if (PersonRow == nullptr || PersonRow->Typ_machi != 0)
    return false;
  int32_t* B = BaseProps.properties;
  int32_t* C = CurrentProps.properties;
  if (C[sProperties::kHitPoints] == B[sProperties::kHitPoints])
    return false;
  C[sProperties::kHitPoints] = std::min(WrapAdd(C[sProperties::kHitPoints], B[sProperties::kHitPoints] / 3), B[sProperties::kHitPoints]);
  if (UnitPtr != nullptr) {
    // The healing shows on this computer only: its timers carry the game's local mark.
    gGame.Timers.CreatingLocalTimers = 1;
    const int32_t x = UnitPtr->cellX, y = UnitPtr->cellY;
    gWorld.shots.AddShot(x, y, kHealingEffect, x, y, 0, 0, 0, 0, 1, -1, 1);
    // Reset right after the shot, or timers created later would carry the local mark as well.
    gGame.Timers.CreatingLocalTimers = 0;
  }
  return true;
}

// Only persons with Typ_human or Typ_anima set bleed. A soldier already bleeding takes half of a
// further amount: two hits of 20 add up to 30, and a second hit of 1 adds nothing.
void cSoldier::AddDamageTaken(int32_t amount) {
  if (PersonRow == nullptr || (PersonRow->Typ_human == 0 && PersonRow->Typ_anima == 0) || amount == 0)
    return;
  if (CurrentProps.bleeding > 0)
    amount /= 2;
  CurrentProps.bleeding = WrapAdd(CurrentProps.bleeding, amount);
}

uint8_t cSoldier::VisibilityByRelation(int32_t player) const {
  // Without an owner, or with a player number out of range, the relation stays missing and counts
  // as not allied, so an invisible soldier is then hidden unless an override shows it.
  int32_t relation = kRelationMissing;
  if (OwnerPlayer != nullptr && OwnerPlayer->ID >= 0 && OwnerPlayer->ID < cGame::kPlayerSlots && player >= 0 &&
      player < cGame::kPlayerSlots)
    relation = gGame.GetRelationByIndex(OwnerPlayer->ID, player);
  uint8_t result = kFullyVisible;
  if (CurrentProps.invisible != 0)
    result = relation == kRelationAllied ? kHalfVisible : 0;
  // The override comes last and beats invisibility for everyone but allies: at 127 it shows an
  // invisible soldier half visible to them. A value of 0 means no override.
  if (CurrentProps.visibilityOverride != 0 && relation != kRelationAllied)
    result = CurrentProps.visibilityOverride;
  return result;
}

bool cSoldier::IsIdle() const {
  const cUnit* unit = UnitPtr;
  if (unit == nullptr)
    return true;
  if (unit->orders.HasCommands())
    return false;
  // A current micro-operation with code 0 counts as doing nothing, as does a queue that yields no
  // current entry.
  UnitMicroOp current;
  if (unit->commands.HasCommands() && unit->commands.GetCurrent(current) && current.code != 0)
    return false;
  return true;
}

void cSoldier::SetBehaviourMode(int32_t mode) {
  if (UnitPtr != nullptr)
    UnitPtr->behaviour.SetMode(static_cast<uint32_t>(mode));
}

// The arrays and talk texts are held by unique_ptr members and free themselves.
cSoldier::~cSoldier() { ResetMembers(); }

namespace {

// A rule-table row as its Id + 1, 0 for none; a saved row that the table does not have is damage.
template <typename Row>
void SerializeRow(SerialArchive& archive, Row*& row, const std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t count) {
  uint32_t id = row != nullptr ? static_cast<uint32_t>(row->Id) + 1 : 0;
  archive.SerializeDword(id);
  if (!archive.IsLoading())
    return;
  // The bound keeps id - 1 within a signed integer. Saving writes the row's Id while loading uses
  // it as an index, so each row's Id has to match its position in the table.
  row = id != 0 && id <= static_cast<uint32_t>(INT32_MAX) ? RowAt(rows, count, static_cast<int32_t>(id - 1))
                                                           : nullptr;
  if (id != 0 && row == nullptr)
    throw -1;
}

// The longest talk text a saved soldier may carry, with its terminating zero.
constexpr uint32_t kMaxTalkBytes = 65536;

// An optional text as its byte count with the terminating zero (0 for none), then the bytes. A
// loaded text ends at its last byte whatever that byte held.
void SerializeBuffer(SerialArchive& archive, std::unique_ptr<std::string>& text) {
  // An empty text is written as 1 and so stays distinct from a missing one, written as 0; a text
  // of three bytes gives 4.
  uint32_t n = text ? static_cast<uint32_t>(text->size()) + 1 : 0;
  archive.SerializeDword(n);
  if (!archive.IsLoading()) {
    if (text)
      archive.SerializeBytes(const_cast<char*>(text->c_str()), static_cast<int32_t>(n));
    return;
  }
  text.reset();
  if (n == 0)
    return;
  // Both limits are tested before the allocation, so a damaged count cannot ask for a huge buffer.
  if (n > kMaxTalkBytes || n > static_cast<uint32_t>(archive.Remaining()))
    throw -1;
  std::string bytes(n, '\0');
  archive.SerializeBytes(bytes.data(), static_cast<int32_t>(n));
  bytes[n - 1] = '\0';
  // Building from c_str() ends the text at the first zero among the loaded bytes, which may come
  // before the last one.
  text = std::make_unique<std::string>(bytes.c_str());
}

} // namespace

// One entry more than there are types keeps an index equal to the type count valid, and gives one
// entry even when the table is empty.
int32_t SoldierPerkEntries() { return std::max(gGame.PerkTypeCount, 0) + 1; }
int32_t SoldierSpellEntries() { return std::max(gGame.SpellTypeCount, 0) + 1; }

// Writes only the non-zero entries as index and value pairs: {0, 5, 0, 7} becomes the count 2,
// then (1, 5) and (3, 7). A load sizes the array from tableCount, not from the save, fills the
// rest with zeros and refuses an index beyond it.
void SerializeSparseIntArray(SerialArchive& archive, std::unique_ptr<int32_t[]>& array, int32_t& count,
                             int32_t tableCount) {
  if (!archive.IsLoading()) {
    uint32_t k = 0;
    for (int32_t i = 0; array && i < count; ++i)
      k += array[i] != 0 ? 1 : 0;
    archive.SerializeDword(k);
    for (int32_t i = 0; array && i < count; ++i) {
      if (array[i] == 0)
        continue;
      uint32_t index = static_cast<uint32_t>(i);
      archive.SerializeDword(index);
      archive.SerializeDword(array[i]);
    }
    return;
  }
  const int32_t n = std::max(tableCount, 0);
  array = std::make_unique<int32_t[]>(static_cast<size_t>(n));
  count = n;
  uint32_t k = 0;
  archive.SerializeDword(k);
  // Each entry takes 8 bytes, two dwords, so the count is checked against that size before the
  // loop trusts it.
  archive.RequireCount(k, 8, -1);
  for (uint32_t e = 0; e < k; ++e) {
    uint32_t index = 0;
    int32_t value = 0;
    archive.SerializeDword(index);
    archive.SerializeDword(value);
    if (index >= static_cast<uint32_t>(n))
      throw -5;
    array[index] = value;
  }
}

// One sequence of calls serves both directions, so its order is the saved layout. Pointers travel
// as a number plus 1, with 0 for none, and are looked up again on loading; the rule tables,
// players and towns must therefore be in place before a soldier is loaded.
void cSoldier::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  int32_t version = 1;
  archive.SerializeDword(version);
  if (loading && version < 1)
    throw -10;
  archive.SerializeString(Name);
  archive.SerializeDword(Bodu);
  archive.SerializeDword(Uroven);
  archive.SerializeDword(MaxUroven);
  archive.SerializeDword(Zkusenost);
  archive.SerializeObject(CurrentProps);
  archive.SerializeObject(BaseProps);
  archive.SerializeString(ScriptName);
  SerializeRow(archive, HeroRow, gGame.HeroTypes, gGame.HeroTypeCount);
  archive.SerializeDword(UnitKind);
  archive.SerializeDword(tag);
  SerializeRow(archive, PersonRow, gGame.PersonTypes, gGame.PersonTypeCount);
  archive.SerializeDword(NextManaTime);
  archive.SerializeDword(NextCastTime);

  uint32_t player = OwnerPlayer != nullptr ? static_cast<uint32_t>(OwnerPlayer->ID) + 1 : 0;
  archive.SerializeDword(player);
  uint32_t unit = UnitPtr != nullptr ? UnitPtr->slotIndex + 1 : 0;
  archive.SerializeDword(unit);
  uint32_t town = HomeTown != nullptr ? static_cast<uint32_t>(HomeTown->ID) + 1 : 0;
  archive.SerializeDword(town);
  if (loading) {
    OwnerPlayer = player != 0 && player <= static_cast<uint32_t>(cGame::kPlayerSlots)
                      ? gGame.PlayerAt(static_cast<int32_t>(player - 1))
                      : nullptr;
    if (player != 0 && OwnerPlayer == nullptr)
      throw -1;
    // The saved number is the slot plus 1, so kUnitTableSlots itself is still valid and means the
    // last slot. Only the slot's address is taken; the unit in it need not have been read yet.
    if (unit > static_cast<uint32_t>(kUnitTableSlots))
      throw -1;
    UnitPtr = unit != 0 ? &gWorld.objekty.units[unit - 1] : nullptr;
    HomeTown = town != 0 && town <= static_cast<uint32_t>(INT32_MAX)
                   ? RowAt(gGame.Towns, gGame.TownCount, static_cast<int32_t>(town - 1))
                   : nullptr;
    if (town != 0 && HomeTown == nullptr)
      throw -1;
    HomeTownRef = HomeTown;
  }

  SerializeBuffer(archive, TalkText);
  SerializeBuffer(archive, TalkLine);
  for (uint16_t& part : TalkColour)
    archive.SerializeWord(part);
  archive.SerializePair(TalkOffset[0], TalkOffset[1]);
  archive.SerializePair(ReservedPair[0], ReservedPair[1]);
  for (bool& flag : ReservedFlags)
    archive.SerializeBool(flag);
  archive.SerializeDword(TypAI);
  archive.SerializeObject(Work);
  SerializeSparseIntArray(archive, Perks, PerkCount, SoldierPerkEntries());
  // The three spell arrays share SpellCount, and a load overwrites the count passed in. The local
  // copy takes that change, and SpellCount is set only once all three arrays have their new size.
  int32_t spells = SpellCount;
  SerializeSparseIntArray(archive, SpellActive, spells, SoldierSpellEntries());
  spells = SpellCount;
  SerializeSparseIntArray(archive, SpellAvailable, spells, SoldierSpellEntries());
  spells = SpellCount;
  SerializeSparseIntArray(archive, SpellSaved, spells, SoldierSpellEntries());
  SpellCount = spells;
  archive.SerializeString(Face);
  archive.SerializeDword(FacePos);
  archive.SerializeDword(FaceLen);
  archive.SerializeDword(FaceFps);
  archive.SerializeDword(PendingExperience);
  if (loading) {
    if (version != 1)
      throw -10;
    ResetMembers();
  }
}

// Carries NextLifeTime, which cSoldier::Serialize leaves out, in a tagged section of its own. A
// save that ends before this section still loads, with those times left as they are.
void SerializeSoldierContinuation(SerialArchive& archive) {
  if (archive.IsLoading() && archive.Remaining() == 0)
    return;
  std::string name = "soldiers";
  archive.SerializeString(name);
  if (name != "soldiers")
    throw -2;
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (archive.IsLoading() && version != 1)
    throw -10;
  cUnit* units = gWorld.objekty.units;
  // No slot numbers are written: a load walks the same slots and skips those with flags 0, so the
  // units and their soldiers must already be loaded.
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& unit = units[slot];
    if (unit.flags == 0)
      continue;
    cSoldier* soldier = unit.soldier.Get();
    bool held = soldier != nullptr;
    archive.SerializeBool(held);
    // When saving, the two always agree; on loading, a difference means that the section is out of
    // step with the units, and every later value would land on the wrong soldier.
    if (held != (soldier != nullptr))
      throw -2;
    if (held)
      archive.SerializeDword(soldier->NextLifeTime);
  }
}

cSerializable* cSoldier::CreateInstance() { return CreateScriptInstance<cSoldier>(); }

void cSoldier::ResetMembers() {
  // The flag and the member map change together; left set, it would claim members that are no
  // longer there.
  MembersRegistered = false;
  ScriptAutomaticBodkable::ClearMembers();
}

void cSoldier::FreeArrays() {
  Perks.reset();
  SpellActive.reset();
  SpellAvailable.reset();
  SpellSaved.reset();
  // The counts drop to 0 with the arrays, so no loop or range check relies on a length whose
  // storage is gone.
  PerkCount = SpellCount = 0;
}

void cSoldier::FreeExtraBuffers() {
  TalkText.reset();
  TalkLine.reset();
}

// Rows, player, unit and town are only let go of, while the talk texts and arrays are freed. Name,
// level, experience and both property sets keep their values, so this is not a return to a newly
// made soldier.
void cSoldier::Clear() {
  HeroRow = nullptr;
  PersonRow = nullptr;
  OwnerPlayer = nullptr;
  UnitPtr = nullptr;
  HomeTown = nullptr;
  HomeTownRef = nullptr;
  FreeExtraBuffers();
  Work.Clear();
  FreeArrays();
}
