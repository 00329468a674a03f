// Stored heroes: the snapshot and its restoration onto a soldier, the saved form and the four
// script members.
#include "Kelmarod/heroinfo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <memory>

namespace {

// The unit slots that the hero members search for a unit.
constexpr int kSearchedUnitSlots = 1000;

// The ids of the non-zero entries of a soldier's array, over the rows of its table.
void CollectIds(const int32_t* flags, int32_t count, int32_t rows, IdList& ids) {
  // Clearing first makes a repeated snapshot replace the old list, and the upward walk leaves the
  // ids ascending without duplicates.
  ids.clear();
  // The smaller of the two sizes bounds the walk, so neither the array nor the table is overrun:
  // with 40 entries and 30 rows, ids 0 to 29 are looked at. A null array gives an empty list.
  const int32_t n = flags != nullptr ? std::min(count, rows) : 0;
  for (int32_t i = 0; i < n; ++i)
    if (flags[i] != 0)
      ids.push_back(i);
}

// A zeroed array of the table's rows with entry 1 for every listed id that the table has.
std::unique_ptr<int32_t[]> MarkIds(const IdList& ids, int32_t rows) {
  // make_unique zeroes the entries, so an unlisted id reads as 0. With 0 rows the result is an
  // empty array, not null.
  auto flags = std::make_unique<int32_t[]>(static_cast<size_t>(rows));
  // The ids may come from a saved record, so one that is negative or past the table is skipped. A
  // duplicate just sets the same 1 again.
  for (int32_t id : ids)
    if (id >= 0 && id < rows)
      flags[static_cast<size_t>(id)] = 1;
  return flags;
}

// The array resized to the rows, keeping the entries both sizes have; null stays null.
void Resize(std::unique_ptr<int32_t[]>& array, int32_t oldCount, int32_t rows) {
  if (!array || oldCount == rows)
    return;
  auto resized = std::make_unique<int32_t[]>(static_cast<size_t>(rows));
  // Growing from 10 to 12 copies ten entries and leaves 10 and 11 at zero; shrinking from 12 to 10
  // drops the last two.
  std::copy_n(array.get(), std::min(oldCount, rows), resized.get());
  array = std::move(resized);
}

// The soldier part of the unit that the value names, found among the unit slots by address.
cSoldier* SoldierOfUnitValue(const ScriptConstant& value) {
  if (value.type != kValueObject || !value.objectValue)
    return nullptr;
  // Both sides are compared as ScriptObject pointers, so only identity counts. The result is also
  // null for a unit that has no soldier part, which the callers treat like a unit not found.
  for (int i = 0; i < kSearchedUnitSlots; ++i)
    if (static_cast<ScriptObject*>(&gWorld.objekty.units[i]) == value.objectValue.Get())
      return gWorld.objekty.units[i].soldier;
  return nullptr;
}

// The rows of the game's perk and spell tables, by which a soldier's arrays are sized.
int32_t PerkTableRows() { return std::max(gGame.PerkTypeCount, 0); }
// A negative count becomes 0 here, because MarkIds and Resize cast the rows to size_t, where a
// negative number would turn into a huge size.
int32_t SpellTableRows() { return std::max(gGame.SpellTypeCount, 0); }

} // namespace

// ---- HeroInfo ---------------------------------------------------------------------------------

HeroInfo::HeroInfo() { RegisterMembers(); }

HeroInfo::~HeroInfo() { ClearMembers(); }

// Plain values are copied one to one, while the perk and spell arrays are reduced to id lists, so
// the record does not depend on the size of the soldier's arrays.
bool HeroInfo::HeroStore(cSoldier* soldier) {
  if (soldier == nullptr)
    return false;
  Name = soldier->Name;
  Body = soldier->Bodu;
  Uroven = soldier->Uroven;
  MaxUroven = soldier->MaxUroven;
  Zkusenost = soldier->Zkusenost;
  Properties = soldier->CurrentProps;
  CProperties = soldier->BaseProps;
  Face = soldier->Face;
  xicht_pos = soldier->FacePos;
  xicht_fps = soldier->FaceFps;
  xicht_len = soldier->FaceLen;
  // Only the fact that an entry is non-zero survives: a perk entry of 3 is stored as its id and
  // comes back from HeroRestore as 1.
  CollectIds(soldier->Perks.get(), soldier->PerkCount, PerkTableRows(), PerkIds);
  CollectIds(soldier->SpellAvailable.get(), soldier->SpellCount, SpellTableRows(), SpellIds);
  Modified = true;
  return true;
}

// The steps build on each other: the stored blocks go in first, some current values are then reset
// from the base block, and the arrays are rebuilt last for the present table sizes.
bool HeroInfo::HeroRestore(cSoldier* soldier) {
  if (soldier == nullptr)
    return false;
  soldier->Name = Name;
  soldier->Bodu = Body;
  soldier->Uroven = Uroven;
  soldier->MaxUroven = MaxUroven;
  soldier->Zkusenost = Zkusenost;
  soldier->CurrentProps = Properties;
  soldier->BaseProps = CProperties;
  soldier->Face = Face;
  soldier->FacePos = xicht_pos;
  soldier->FaceFps = xicht_fps;
  soldier->FaceLen = xicht_len;

  // Both references point into the soldier, so these lines must follow the two block copies above;
  // earlier they would read the soldier's old base values and then be overwritten.
  sProperties& current = soldier->CurrentProps;
  const sProperties& base = soldier->BaseProps;
  current.invisible = base.invisible;
  current.visibilityOverride = base.visibilityOverride;
  current.bleeding = 0;
  // Entry 2 holds the hit points: a hero stored with 12 of 50 comes back with 50.
  current.properties[2] = base.properties[2];

  const int32_t perkRows = PerkTableRows();
  // The array is replaced, not merged, so a perk the soldier had but the record does not list is
  // gone afterwards.
  soldier->Perks = MarkIds(PerkIds, perkRows);
  soldier->PerkCount = perkRows;
  // The three spell arrays share one count, so the other two follow the new size.
  const int32_t spellRows = SpellTableRows();
  // Both calls need the old SpellCount to know how much to copy, so the count may change only
  // after them. Unlike SpellAvailable, these two arrays keep the soldier's own entries.
  Resize(soldier->SpellActive, soldier->SpellCount, spellRows);
  Resize(soldier->SpellSaved, soldier->SpellCount, spellRows);
  soldier->SpellAvailable = MarkIds(SpellIds, spellRows);
  soldier->SpellCount = spellRows;
  return true;
}

// Clearing first lets this run again on the same object without leaving earlier registrations
// behind. The first two members are bound as members of the base class cPropertyRecord.
void HeroInfo::RegisterMembers() {
  ClearMembers();
  RegisterNativeMember<cPropertyRecord>(this, "GetProperty", &HeroInfo::NativeGetProperty);
  RegisterNativeMember<cPropertyRecord>(this, "SetProperty", &HeroInfo::NativeSetProperty);
  RegisterNativeMember(this, "StoreHeroData", &HeroInfo::NativeStoreHeroData);
  RegisterNativeMember(this, "RestoreHeroData", &HeroInfo::NativeRestoreHeroData);
}

std::string HeroInfo::GetTypeName() { return "HeroInfo"; }

// One sequence of calls both writes and reads, so their order is the file format. A new field
// belongs at the end, under a higher version number.
void HeroInfo::Serialize(SerialArchive& archive) {
  const int32_t version = SerializeVersion(archive, 3);
  const bool loading = archive.IsLoading() != 0;
  archive.SerializeString(Name);
  archive.SerializeDword(Body);
  archive.SerializeDword(Uroven);
  archive.SerializeDword(MaxUroven);
  archive.SerializeDword(Zkusenost);
  archive.SerializeObject(Properties);
  archive.SerializeObject(CProperties);
  SerializePropertyMap(archive, propertyMap);
  // An older record lacks these fields, and without the reset an object that is loaded again would
  // keep its previous values. A version 1 record ends with the property map, so it leaves them all
  // empty or 0.
  if (loading) {
    PerkIds.clear();
    SpellIds.clear();
    Face.clear();
    xicht_pos = xicht_fps = xicht_len = 0;
  }
  if (version >= 2) {
    SerializeIdList(archive, PerkIds);
    SerializeIdList(archive, SpellIds);
  }
  if (version >= 3) {
    archive.SerializeString(Face);
    archive.SerializeDword(xicht_pos);
    archive.SerializeDword(xicht_fps);
    archive.SerializeDword(xicht_len);
  }
  EndLoad(archive, version, 3);
}

cSerializable* HeroInfo::CreateInstance() { return CreateScriptInstance<HeroInfo>(); }

void HeroInfo::Clear() { propertyMap.clear(); }

// The script result is set to 0 first, so a missing argument, a value that is no unit and a unit
// without a soldier all yield 0; only a completed snapshot yields 1.
int32_t HeroInfo::NativeStoreHeroData(ScriptCallContext* context, ScriptConstant* result,
                                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant unit;
  if (EvaluateNativeArguments(context, 1, &unit, arguments, true) == 1)
    if (cSoldier* soldier = SoldierOfUnitValue(unit))
      result->AssignInt(HeroStore(soldier) ? 1 : 0);
  return 0;
}

int32_t HeroInfo::NativeRestoreHeroData(ScriptCallContext* context, ScriptConstant* result,
                                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant unit;
  if (EvaluateNativeArguments(context, 1, &unit, arguments, true) == 1)
    if (cSoldier* soldier = SoldierOfUnitValue(unit))
      result->AssignInt(HeroRestore(soldier) ? 1 : 0);
  return 0;
}

// ---- Hero maps --------------------------------------------------------------------------------

HeroInfo* AsHero(const cRefPtr<ScriptObject>& entry) { return dynamic_cast<HeroInfo*>(entry.Get()); }

cRefPtr<HeroInfo> FindOrCreateHero(NamedObjectMap& heroes, const std::string& name, bool existingOnly,
                                   bool* created) {
  *created = false;
  auto found = heroes.find(name);
  // An entry that is null or of another class falls through and counts as missing, so a creating
  // call replaces it.
  if (found != heroes.end())
    if (HeroInfo* hero = AsHero(found->second))
      return cRefPtr<HeroInfo>(hero);
  if (existingOnly)
    return nullptr;
  cRefPtr<HeroInfo> hero = AdoptRef(new HeroInfo);
  hero->Name = name;
  // The map and the caller share this one object, so later changes to the returned hero show in
  // the map.
  heroes[name] = hero;
  *created = true;
  return hero;
}

void HeroMemberNative(NamedObjectMap& heroes, bool* ownerModified, ScriptCallContext* context,
                      ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments) {
  result->AssignInt(0);
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  // The result is already Integer 0, so leaving here needs no further work.
  if (count < 1)
    return;
  // The second value is read only when it was given. With the name alone a missing hero is
  // created; with a true flag added the call only looks it up.
  const bool existingOnly = count >= 2 && ReadFlagArg(values[1]);
  bool created = false;
  cRefPtr<HeroInfo> hero = FindOrCreateHero(heroes, ReadTextArg(values[0]), existingOnly, &created);
  if (created)
    *ownerModified = true;
  if (hero)
    *result = ScriptConstant(cRefPtr<ScriptObject>(hero), false);
}
