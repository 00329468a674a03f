// Stored heroes: the snapshot of a hero soldier that carries the hero from one level of a
// campaign to the next, kept by the player, by each campaign level record and by the profile.
#pragma once

#include "Kelmarod/propertymap.h"
#include "Kelmarod/propertyrecord.h"
#include "Kelmarod/sproperties.h"

#include <cstdint>
#include <string>

class cSoldier;

// One stored hero: a persistent record ("HeroInfo") and a script object with four members.
class HeroInfo : public cPropertyRecord {
public:
  // Empty name and face, numbers 0, both blocks reset, empty lists and map, Modified set, the
  // members registered.
  HeroInfo();
  ~HeroInfo() override;

  // Snapshot of the soldier; false for null. Sets Modified.
  bool HeroStore(cSoldier* soldier);
  // Copies the record onto the soldier, which then stands at full hit points with the
  // damage-over-time count cleared and fresh perk and spell arrays; false for null. Modified
  // stays as it is.
  bool HeroRestore(cSoldier* soldier);

  // Empties the member map, then GetProperty, SetProperty, StoreHeroData and RestoreHeroData.
  void RegisterMembers() override;

  bool IsModified() const { return Modified; }
  void SetModified(bool modified) { Modified = modified; }

  std::string GetTypeName() override;
  // u32 version 3 (1 to 3 read): the name, the four numbers, both blocks as embedded objects,
  // the property map; from version 2 the perk and spell ids, from version 3 the face and the
  // clip. A load registers the members again and clears Modified.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Empties the property map only.
  void Clear() override;

  std::string Name;
  int32_t Body = 0;
  int32_t Uroven = 0;
  int32_t MaxUroven = 0;
  int32_t Zkusenost = 0;
  sProperties Properties;  // the soldier's current block
  sProperties CProperties; // the soldier's base (maximum) block
  IdList PerkIds;          // ascending
  IdList SpellIds;         // ascending
  std::string Face;
  int32_t xicht_pos = 0;
  int32_t xicht_fps = 0;
  int32_t xicht_len = 0;

private:
  int32_t NativeStoreHeroData(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRestoreHeroData(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};

// The hero of an entry of a hero map, or null for a null entry or an object of another class
// (a damaged file may hold either).
HeroInfo* AsHero(const cRefPtr<ScriptObject>& entry);

// The hero of that name in a hero map. When there is none: null with existingOnly set, else a
// new record of that name, entered into the map (in place of a null entry), and created is set.
cRefPtr<HeroInfo> FindOrCreateHero(NamedObjectMap& heroes, const std::string& name, bool existingOnly,
                                   bool* created);

// The member Hero (name [, existing-only]) of the owners of hero maps: the hero as an Object
// value, Integer 0 without an argument or when there is none; marks the owner modified when a
// hero was created.
void HeroMemberNative(NamedObjectMap& heroes, bool* ownerModified, ScriptCallContext* context,
                      ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments);
