// The soldier part of a person unit: person type, name, level and experience, base and current
// property blocks, mana and spell state, speech and the work order; levelling, the rebuilding of
// the current values, healing, wounds, visibility and the saved form. The script members come
// with their own code.
#pragma once

#include "Kelmarod/sproperties.h"
#include "Kelmarod/work.h"
#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <memory>
#include <string>

class cHeroType;
class cPersonType;
class cPlayer;
class cTown;
class cUnit;

// The report of an invisible soldier becoming half visible to the local player.
inline constexpr int32_t kReportHalfVisible = 11;

// The experience threshold of a level; 0 for a level the table does not have.
int32_t GetExperienceForLevel(int32_t level);

class cSoldier : public ScriptAutomaticBodkable {
public:
  cSoldier();
  ~cSoldier() override;

  std::string GetTypeName() override { return "cSoldier"; }
  // Version 1 and the record's fields: rows, player, unit and town as their number + 1, the
  // talk buffers by length, the work order, the perk and spell arrays in sparse form. Version 0
  // fails at once and any other after the fields (-10); a row, player, unit or town that the
  // game does not have, or a talk text above 64 KiB, fails the load as damage (-1).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Forgets the rows, the player, the unit and the town, releases the town reference and the
  // speech buffers, clears the work order and releases the four arrays.
  void Clear() override;
  // Clears MembersRegistered and empties the member map.
  void ClearMembers() override { ResetMembers(); }
  void ResetMembers();
  // Releases the per-perk and per-spell arrays.
  void FreeArrays();
  // Releases the two speech buffers.
  void FreeExtraBuffers();

  // Applies the level rule to the current experience: at most one level per call, none past the
  // last row of the experience table or above the level cap; then recalculates.
  void LevelUp();
  // Rebuilds the current values from the base values, the unit's affectors and the active
  // spells, then the unit's light-scaled sight; stops when an affector's hit kills the unit.
  void RecalculateProperties();
  // Multiplies the current attack, defence and action time by the percentages of a spell row,
  // times times; nothing for a spell the table does not have.
  void ApplySpellModifiers(int32_t spell, int32_t times);
  // Heals a third of the maximum lives and shows the healing at the unit's cell; false when
  // nothing was healed (a machine, or full lives).
  bool HealThird();
  // Adds to the damage-taken counter of humans and animals; a counter already above 0 takes half.
  void AddDamageTaken(int32_t amount);
  // 255 seen, 127 half seen (an invisible soldier to an ally), 0 unseen, or the visibility
  // override of the current values for a player that is not allied.
  uint8_t GetVisibilityFor(int32_t player) const;
  // True when the unit has no pending order and no running or queued command other than code 0.
  bool IsIdle() const;
  // The behaviour mode of the unit's computer-control block.
  void SetBehaviourMode(int32_t mode);
  // The active-spell counter of a spell; 0 outside the array.
  int32_t SpellActiveCount(int32_t spell) const;

  std::string Name;
  std::string ScriptName;
  std::string Face;
  int32_t FacePos = 0;
  int32_t FaceFps = 0;
  int32_t FaceLen = 0;
  cHeroType* HeroRow = nullptr;
  int32_t Bodu = 0;
  int32_t Uroven = 0;
  int32_t Zkusenost = 0;
  int32_t PendingExperience = -1;
  int32_t MaxUroven = 0;
  sProperties CurrentProps;
  sProperties BaseProps;
  int32_t NextManaTime = 0;
  int32_t NextCastTime = 0;
  int32_t NextLifeTime = 0;
  cPlayer* OwnerPlayer = nullptr;
  cPersonType* PersonRow = nullptr;
  cUnit* UnitPtr = nullptr;
  cTown* HomeTown = nullptr;
  cRefPtr<cRefCounted> HomeTownRef;
  std::unique_ptr<std::string> TalkText;
  std::unique_ptr<std::string> TalkLine;
  uint16_t TalkColour[3] = {255, 255, 255};
  int32_t TalkOffset[2] = {};
  int32_t ReservedPair[2] = {};
  bool ReservedFlags[3] = {};
  // The arrays, sized by the perk and the spell table, with their counts.
  std::unique_ptr<int32_t[]> Perks;
  int32_t PerkCount = 0;
  std::unique_ptr<int32_t[]> SpellActive;
  std::unique_ptr<int32_t[]> SpellAvailable;
  std::unique_ptr<int32_t[]> SpellSaved;
  int32_t SpellCount = 0;
  int32_t tag = 0;
  int32_t UnitKind = 0;
  int32_t TypAI = 0;
  cWork Work;
  bool MembersRegistered = false;
};

// One per-perk or per-spell array in sparse form: u32 k, then k pairs of index and value for the
// non-zero entries in ascending order. Loading makes tableCount zeroed entries; an index outside
// them throws -5.
void SerializeSparseIntArray(SerialArchive& archive, std::unique_ptr<int32_t[]>& array, int32_t& count,
                             int32_t tableCount);
