// Campaign level records: per level that a player reached, the heroes as they stood at its end
// and the values the campaign scripts keep for it. A profile holds one per level number.
#pragma once

#include "Kelmarod/heroinfo.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/propertyrecord.h"

#include <cstdint>
#include <string>

class cSoldier;

// One level record: persistent ("SingleLevelData") and script-visible.
class SingleLevelData : public cPropertyRecord {
public:
  // Level 0, no heroes, an empty property map, Modified set, the members registered.
  SingleLevelData();
  ~SingleLevelData() override;

  // The hero of that name; when there is none, null with existingOnly set, else a new hero of
  // that name entered into Heroes, which marks the record modified.
  cRefPtr<HeroInfo> GetHero(const std::string& name, bool existingOnly);
  // Sets Modified of every hero; the record's own flag stays.
  void SetHeroesModified(bool modified);
  // The record's own flag or that of any of its heroes.
  bool IsModified() const;
  // HeroStore or HeroRestore of the hero of that name; false when the record has none. A store
  // marks the record modified.
  bool StoreHero(const std::string& name, cSoldier* soldier);
  bool RestoreHero(const std::string& name, cSoldier* soldier);

  // Empties the member map, then Level (the number as it is now, a copy), Hero, SetProperty
  // and GetProperty.
  void RegisterMembers() override;

  std::string GetTypeName() override;
  // u32 version 1, the level, the heroes by name, the property map. A load registers the
  // members again and clears Modified.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Empties the heroes and the property map.
  void Clear() override;

  int32_t Level = 0;
  NamedObjectMap Heroes; // HeroInfo records by hero name

private:
  int32_t NativeHero(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};
