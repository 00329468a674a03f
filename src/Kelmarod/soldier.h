// The soldier part of a person unit: person type, name, level and experience, base and current
// property blocks, mana and spell state, speech and the work order. Levelling, recalculation,
// persistence and the script members come with their own code; this is the record.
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

class cSoldier : public ScriptAutomaticBodkable {
public:
  cSoldier();
  ~cSoldier() override;

  std::string GetTypeName() override { return "cSoldier"; }
  // Version 1 and the record's fields: rows, player, unit and town as their number + 1, the
  // talk buffers by length, the work order, the perk and spell arrays in sparse form. A row,
  // player, unit or town that the game does not have fails the load (-10).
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
