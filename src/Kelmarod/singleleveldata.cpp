// Campaign level records: their heroes, flags, saved form and script members.
#include "Kelmarod/singleleveldata.h"

#include "Kelmarod/memberglue.h"
#include "utils/serialarchive.h"

// While the constructor runs, Level is still 0, so the script member Level starts as 0 until the
// members are registered again.
SingleLevelData::SingleLevelData() { RegisterMembers(); }

SingleLevelData::~SingleLevelData() { ClearMembers(); }

cRefPtr<HeroInfo> SingleLevelData::GetHero(const std::string& name, bool existingOnly) {
  bool created = false;
  cRefPtr<HeroInfo> hero = FindOrCreateHero(Heroes, name, existingOnly, &created);
  // Only a hero made by this call marks the record; finding an existing one leaves Modified as it
  // was.
  if (created)
    Modified = true;
  return hero;
}

void SingleLevelData::SetHeroesModified(bool modified) {
  for (auto& [name, entry] : Heroes)
    if (HeroInfo* hero = AsHero(entry))
      hero->SetModified(modified);
}

bool SingleLevelData::IsModified() const {
  if (Modified)
    return true;
  for (const auto& [name, entry] : Heroes)
    if (HeroInfo* hero = AsHero(entry); hero != nullptr && hero->IsModified())
      return true;
  return false;
}

bool SingleLevelData::StoreHero(const std::string& name, cSoldier* soldier) {
  // With existingOnly set, a store cannot add a hero, so an unknown name leaves both Heroes and
  // Modified untouched. For a known name the record is marked before HeroStore runs, whatever that
  // answers.
  cRefPtr<HeroInfo> hero = GetHero(name, true);
  if (!hero)
    return false;
  Modified = true;
  return hero->HeroStore(soldier);
}

bool SingleLevelData::RestoreHero(const std::string& name, cSoldier* soldier) {
  cRefPtr<HeroInfo> hero = GetHero(name, true);
  return hero && hero->HeroRestore(soldier);
}

void SingleLevelData::RegisterMembers() {
  // Emptying the map first lets this run again on a live record, which is how the copied Level
  // value gets refreshed.
  ClearMembers();
  RegisterValueMember(*this, "Level", ScriptConstant(Level, false));
  RegisterNativeMember(this, "Hero", &SingleLevelData::NativeHero);
  RegisterNativeMember<cPropertyRecord>(this, "SetProperty", &SingleLevelData::NativeSetProperty);
  RegisterNativeMember<cPropertyRecord>(this, "GetProperty", &SingleLevelData::NativeGetProperty);
}

std::string SingleLevelData::GetTypeName() { return "SingleLevelData"; }

void SingleLevelData::Serialize(SerialArchive& archive) {
  // The order of these calls is the saved layout, shared by saving and loading; a field moved here
  // would misread existing saves.
  const int32_t version = SerializeVersion(archive, 1);
  archive.SerializeDword(Level);
  SerializeNamedObjectMap(archive, Heroes);
  SerializePropertyMap(archive, propertyMap);
  EndLoad(archive, version, 1);
}

cSerializable* SingleLevelData::CreateInstance() { return CreateScriptInstance<SingleLevelData>(); }

// Level, Modified and the script members keep their values.
void SingleLevelData::Clear() {
  Heroes.clear();
  propertyMap.clear();
}

int32_t SingleLevelData::NativeHero(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  HeroMemberNative(Heroes, &Modified, context, result, arguments);
  return 0;
}
