// The player profile: campaign progress as level records by number, profile-wide heroes and the
// values the scripts keep for the player. The profile list owns the profiles and keeps them on
// the disk; a profile's folder also holds the player's saved games.
#pragma once

#include "Kelmarod/heroinfo.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/propertyrecord.h"
#include "Kelmarod/singleleveldata.h"

#include <cstdint>
#include <string>

class cSoldier;

// Whether a name may stand for one folder or file of a profile: not empty, no '\', '/' or
// ':', and neither "." nor "..".
bool IsPlainProfileName(const std::string& name);

// One profile: persistent ("cUserProfile") and script-visible.
class cUserProfile : public cPropertyRecord {
public:
  // An empty name, no records, no properties, no heroes, Modified set, the members registered.
  cUserProfile();
  ~cUserProfile() override;

  // The level record of that number; when there is none, null with existingOnly set, else a
  // new record of that number (its Level member reads it), which marks the profile modified.
  cRefPtr<SingleLevelData> GetLevel(int32_t level, bool existingOnly);
  // The record of the highest number not above the limit that holds the hero; null when none.
  cRefPtr<SingleLevelData> FindHeroLevel(int32_t limit, const std::string& heroName);
  // The profile-wide hero of that name, as SingleLevelData::GetHero on the profile's heroes.
  cRefPtr<HeroInfo> GetHero(const std::string& name, bool existingOnly);
  bool StoreHero(const std::string& name, cSoldier* soldier);
  bool RestoreHero(const std::string& name, cSoldier* soldier);
  // The largest level number, -1 without records.
  int32_t MaxLevel() const;
  // Its own flag, or that of a level record or of a hero of one; the profile-wide heroes do not
  // count. This is what the exit save writes by.
  bool NeedsSaving() const;
  // Clears the flags of the heroes of every level record.
  void SetLevelHeroesModified(bool modified);

  // The running game saved into or read from the file "<save name>.sav" of the profile's
  // folder (savedgame.h); false for a name that is not a plain file name.
  bool SaveGame(std::string name);
  bool LoadGame(std::string name);

  // Empties the member map, then ProfileName and ProfilePath (copies of the name as it is
  // now) and the natives Level, SetProperty, GetProperty, FindHeroLevel, MaxLevel, SaveGame,
  // LoadGame and Hero.
  void RegisterMembers() override;

  std::string GetTypeName() override;
  // u32 version 1, the name, the level records by number, the property map, the heroes by name.
  // A load registers the members again and clears Modified.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Empties the level records and the property map; the heroes stay.
  void Clear() override;

  std::string Name;
  NumberedObjectMap Levels; // SingleLevelData records by level number
  NamedObjectMap Heroes;    // profile-wide HeroInfo records by hero name

private:
  int32_t NativeLevel(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeFindHeroLevel(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeMaxLevel(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSaveGame(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeLoadGame(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeHero(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};

// The level record of an entry of a level map, or null for a null entry or another class.
SingleLevelData* AsLevel(const cRefPtr<ScriptObject>& entry);
