// The player profile: its level records and heroes, the saved form and the script members.
#include "Kelmarod/userprofile.h"

#include "Kelmarod/memberglue.h"
#include "Kelmarod/savedgame.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/serialarchive.h"

namespace {

// Holds a player's progress as level records by number and heroes by name, and lets scripts reach
// both. The natives evaluate their script arguments and hand on to the C++ methods or a shared
// hero helper, so a script lookup of a level can create a record just as a C++ one can. Creating a
// record or storing a hero sets Modified, which NeedsSaving combines with the flags of the level
// records. Name feeds both the registered script values and the saved-game paths, so it has to be
// set before either is made.
bool HoldsSeparator(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// A saved game's name is a plain file name: no folder, no drive, no climbing out.
bool IsPlainSaveName(const std::string& name) { return !HoldsSeparator(name) && name != ".."; }

ScriptConstant TextValue(const std::string& text) {
  ScriptConstant value;
  value.SetString(text);
  return value;
}

} // namespace

// An empty name or "." would place a profile's files in the PROFILES folder itself and ".." in its
// parent, so these are refused along with separators.
bool IsPlainProfileName(const std::string& name) {
  return !name.empty() && !HoldsSeparator(name) && name != "." && name != "..";
}

SingleLevelData* AsLevel(const cRefPtr<ScriptObject>& entry) {
  return dynamic_cast<SingleLevelData*>(entry.Get());
}

// Name is still empty here, so the registered copies go stale once it is set; RegisterMembers has
// to run again for scripts to see the new name.
cUserProfile::cUserProfile() { RegisterMembers(); }

cUserProfile::~cUserProfile() { ClearMembers(); }

cRefPtr<SingleLevelData> cUserProfile::GetLevel(int32_t level, bool existingOnly) {
  auto found = Levels.find(level);
  // An entry that is null or of another class counts as missing: it gives null with existingOnly
  // set, and is otherwise replaced by a new record below.
  if (found != Levels.end())
    if (SingleLevelData* record = AsLevel(found->second))
      return cRefPtr<SingleLevelData>(record);
  if (existingOnly)
    return nullptr;
  cRefPtr<SingleLevelData> record = AdoptRef(new SingleLevelData);
  record->Level = level;
  record->RegisterMembers();
  Levels[level] = record;
  Modified = true;
  return record;
}

cRefPtr<SingleLevelData> cUserProfile::FindHeroLevel(int32_t limit, const std::string& heroName) {
  cRefPtr<SingleLevelData> last;
  // The last match wins, which relies on the map being walked in rising number order. With the
  // hero in levels 1 and 5 and a limit of 4, record 1 is returned; the existing-only hero lookup
  // creates nothing.
  for (auto& [number, entry] : Levels) {
    SingleLevelData* record = AsLevel(entry);
    if (record != nullptr && number <= limit && record->GetHero(heroName, true))
      last = record;
  }
  return last;
}

cRefPtr<HeroInfo> cUserProfile::GetHero(const std::string& name, bool existingOnly) {
  bool created = false;
  // The created flag tells a new hero from a found one, so a plain lookup leaves the profile
  // unmodified.
  cRefPtr<HeroInfo> hero = FindOrCreateHero(Heroes, name, existingOnly, &created);
  if (created)
    Modified = true;
  return hero;
}

bool cUserProfile::StoreHero(const std::string& name, cSoldier* soldier) {
  cRefPtr<HeroInfo> hero = GetHero(name, true);
  if (!hero)
    return false;
  // Set before the store runs, so the profile counts as modified even when HeroStore returns
  // false.
  Modified = true;
  return hero->HeroStore(soldier);
}

bool cUserProfile::RestoreHero(const std::string& name, cSoldier* soldier) {
  cRefPtr<HeroInfo> hero = GetHero(name, true);
  return hero && hero->HeroRestore(soldier);
}

int32_t cUserProfile::MaxLevel() const {
  int32_t largest = -1;
  for (const auto& [number, entry] : Levels)
    if (number > largest)
      largest = number;
  return largest;
}

bool cUserProfile::NeedsSaving() const {
  if (Modified)
    return true;
  for (const auto& [number, entry] : Levels)
    if (SingleLevelData* record = AsLevel(entry); record != nullptr && record->IsModified())
      return true;
  return false;
}

void cUserProfile::SetLevelHeroesModified(bool modified) {
  for (auto& [number, entry] : Levels)
    if (SingleLevelData* record = AsLevel(entry))
      record->SetHeroesModified(modified);
}

bool cUserProfile::SaveGame(std::string name) {
  // Both names become parts of the path, so both are checked; a profile that has no name yet can
  // neither save nor load.
  if (!IsPlainProfileName(Name) || !IsPlainSaveName(name))
    return false;
  return WriteSavedGame("PROFILES\\" + Name + "\\" + name + ".sav");
}

bool cUserProfile::LoadGame(std::string name) {
  if (!IsPlainProfileName(Name) || !IsPlainSaveName(name))
    return false;
  return ReadSavedGame("PROFILES\\" + Name + "\\" + name + ".sav");
}

void cUserProfile::RegisterMembers() {
  ClearMembers();
  RegisterValueMember(*this, "ProfileName", TextValue(Name));
  RegisterValueMember(*this, "ProfilePath", TextValue("PROFILES\\" + Name));
  RegisterNativeMember(this, "Level", &cUserProfile::NativeLevel);
  // These two natives are inherited, so their member pointers carry the base class and the
  // template argument names it.
  RegisterNativeMember<cPropertyRecord>(this, "SetProperty", &cUserProfile::NativeSetProperty);
  RegisterNativeMember<cPropertyRecord>(this, "GetProperty", &cUserProfile::NativeGetProperty);
  RegisterNativeMember(this, "FindHeroLevel", &cUserProfile::NativeFindHeroLevel);
  RegisterNativeMember(this, "MaxLevel", &cUserProfile::NativeMaxLevel);
  RegisterNativeMember(this, "SaveGame", &cUserProfile::NativeSaveGame);
  RegisterNativeMember(this, "LoadGame", &cUserProfile::NativeLoadGame);
  RegisterNativeMember(this, "Hero", &cUserProfile::NativeHero);
}

std::string cUserProfile::GetTypeName() { return "cUserProfile"; }

void cUserProfile::Serialize(SerialArchive& archive) {
  const int32_t version = SerializeVersion(archive, 1);
  archive.SerializeString(Name);
  SerializeNumberedObjectMap(archive, Levels);
  SerializePropertyMap(archive, propertyMap);
  SerializeNamedObjectMap(archive, Heroes);
  // Comes after all the fields because registering the members again copies Name, which must
  // already be loaded.
  EndLoad(archive, version, 1);
}

cSerializable* cUserProfile::CreateInstance() { return CreateScriptInstance<cUserProfile>(); }

void cUserProfile::Clear() {
  Levels.clear();
  propertyMap.clear();
}

// ---- Script members ---------------------------------------------------------------------------

int32_t cUserProfile::NativeLevel(ScriptCallContext* context, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  if (count < 1)
    return 0;
  // With one argument the flag is false, so Level(5) creates a missing record while Level(5, 1)
  // only looks.
  const bool existingOnly = count >= 2 && ReadFlagArg(values[1]);
  if (cRefPtr<SingleLevelData> record = GetLevel(ReadIntegerArg(values[0]), existingOnly))
    *result = ScriptConstant(cRefPtr<ScriptObject>(record), false);
  return 0;
}

int32_t cUserProfile::NativeFindHeroLevel(ScriptCallContext* context, ScriptConstant* result,
                                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant values[2];
  if (EvaluateNativeArguments(context, 2, values, arguments, true) != 2)
    return 0;
  if (cRefPtr<SingleLevelData> record = FindHeroLevel(ReadIntegerArg(values[0]), ReadTextArg(values[1])))
    *result = ScriptConstant(cRefPtr<ScriptObject>(record), false);
  return 0;
}

int32_t cUserProfile::NativeMaxLevel(ScriptCallContext*, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>&, uint32_t) {
  result->AssignInt(MaxLevel());
  return 0;
}

int32_t cUserProfile::NativeSaveGame(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant name;
  if (EvaluateNativeArguments(context, 1, &name, arguments, true) == 1)
    result->AssignInt(SaveGame(ReadTextArg(name)) ? 1 : 0);
  return 0;
}

int32_t cUserProfile::NativeLoadGame(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant name;
  if (EvaluateNativeArguments(context, 1, &name, arguments, true) == 1)
    result->AssignInt(LoadGame(ReadTextArg(name)) ? 1 : 0);
  return 0;
}

int32_t cUserProfile::NativeHero(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // Modified goes along by address, as this path does not pass through GetHero.
  HeroMemberNative(Heroes, &Modified, context, result, arguments);
  return 0;
}
