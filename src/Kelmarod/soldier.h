// The soldier part of a person unit: person type, name, level and experience, base and current
// property blocks, mana and spell state, speech and the work order; levelling, the rebuilding of
// the current values, healing, wounds, visibility and the saved form; the script members with
// their order natives (soldiermembers.cpp) and speech, faces and behaviour scripts
// (soldierspeech.cpp).
#pragma once

#include "Kelmarod/sproperties.h"
#include "Kelmarod/work.h"
#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <memory>
#include <string>

struct GameTimer;

class cHeroType;
class cPersonType;
class cPlayer;
class cTown;
class cUnit;

// The report of an invisible soldier becoming half visible to the local player.
inline constexpr int32_t kReportHalfVisible = 11;

// The experience threshold of a level; 0 for a level the table does not have.
int32_t GetExperienceForLevel(int32_t level);
// The threshold a soldier of the level works toward: that of the next level, or at the table's
// last level (or past it) the level's own, so that nothing reads beyond the table.
int32_t GetNextLevelThreshold(int32_t level);

// What a soldier's speech needs of the libraries above the game: laying the mark-up sentence out
// at a width with the desktop's common font (the laid-out text, its size added to the outs), and
// the in-game desktop's report line with its hold field. The GUI's install sets the layout; the
// in-game interface the report line. Unset: the sentence stays as it is with no size, and there
// is no report line.
struct SpeechServices {
  std::string (*layoutText)(const std::string& markup, int32_t width, int32_t* widthOut,
                            int32_t* heightOut) = nullptr;
  void (*setReportLine)(const std::string& text) = nullptr;
  bool (*reportLineHeld)() = nullptr;
};
extern SpeechServices gSpeechServices;

// The end timer of a speech on the game clock: the soldier of the unit whose slot the timer
// carries stops showing its sentence, and the report line is emptied unless it is held.
void TalkExpired(GameTimer* timer);
// The main loop's Enter during a stopped game: every live soldier's speech ends at once (its end
// timer stopped, its sentence freed) and the world's speech voice stops.
void CutRunningSpeeches();
// The main loop's end of the speeches that wait for their voice: once the speech-wait flag is
// set and the world's speech stream has stopped or is gone, every live soldier stops showing
// its sentence and the flag is cleared.
void EndSpeechesAfterVoice();

// The common signature of a soldier's script natives.
#define MOK_SOLDIER_NATIVE(name)                                                                         \
  int32_t Native##name(ScriptCallContext* context, ScriptConstant* result,                              \
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord)

class cSoldier : public ScriptAutomaticBodkable {
public:
  cSoldier();
  ~cSoldier() override;
  // Records come from a pool of their own (see RecordPool).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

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
  // The member lookup: binds the members first when they are not bound.
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;
  // Clears MembersRegistered and empties the member map.
  void ClearMembers() override { ResetMembers(); }
  void ResetMembers();
  // Binds the 94 script members to the soldier, its rows and its unit as they are now.
  void RegisterMembers();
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
  uint8_t GetVisibilityFor(int32_t player) const {
    // Only an invisible soldier or one with an override is seen by some players and not others.
    if (CurrentProps.invisible == 0 && CurrentProps.visibilityOverride == 0)
      return 255;
    return VisibilityByRelation(player);
  }
  // GetVisibilityFor of an invisible soldier or one with an override, by its owner's relation.
  uint8_t VisibilityByRelation(int32_t player) const;
  // True when the unit has no pending order and no running or queued command other than code 0.
  bool IsIdle() const;
  // The behaviour mode of the unit's computer-control block.
  void SetBehaviourMode(int32_t mode);
  // The active-spell counter of a spell; 0 outside the array.
  int32_t SpellActiveCount(int32_t spell) const;

  // Speaks a sentence (with a voice file and a duration in ms; 0 estimates it from the text).
  void Talk(const std::string& text, std::string voice, int32_t duration);
  // Looks the face clip up by file name in "DATA/ksichtis.dbf", else among the person icons.
  void SetFace(const std::string& name);
  // Calls the behaviour function that Wait named, once, in the map's script.
  void RunAIScript();
  // Runs "main" of the click script of the hero row, else of the person row.
  void RunScriptMain();

  // The script natives: members 3 to 92 but those of the unit.
  MOK_SOLDIER_NATIVE(GetPerson);
  MOK_SOLDIER_NATIVE(GetPlayer);
  MOK_SOLDIER_NATIVE(SetPlayer);
  MOK_SOLDIER_NATIVE(Velitel);
  MOK_SOLDIER_NATIVE(SelectUnit);
  MOK_SOLDIER_NATIVE(Stop);
  MOK_SOLDIER_NATIVE(Smer);
  MOK_SOLDIER_NATIVE(Move);
  MOK_SOLDIER_NATIVE(Cancel);
  MOK_SOLDIER_NATIVE(Attack);
  MOK_SOLDIER_NATIVE(Defend);
  MOK_SOLDIER_NATIVE(Spell);
  MOK_SOLDIER_NATIVE(Talk);
  MOK_SOLDIER_NATIVE(Wait);
  MOK_SOLDIER_NATIVE(Calculate);
  MOK_SOLDIER_NATIVE(IsDefend);
  MOK_SOLDIER_NATIVE(Step);
  MOK_SOLDIER_NATIVE(Patrol);
  MOK_SOLDIER_NATIVE(Work);
  MOK_SOLDIER_NATIVE(Ocupation);
  MOK_SOLDIER_NATIVE(Convertion);
  MOK_SOLDIER_NATIVE(Build);
  MOK_SOLDIER_NATIVE(Perk);
  MOK_SOLDIER_NATIVE(SetAIMode);
  MOK_SOLDIER_NATIVE(VDruzine);
  MOK_SOLDIER_NATIVE(GetSoldierInMyGroup);
  MOK_SOLDIER_NATIVE(SetSoldierInMyGroup);
  MOK_SOLDIER_NATIVE(LowExperienceWithLevel);
  MOK_SOLDIER_NATIVE(UseSpell);
  MOK_SOLDIER_NATIVE(NowSpell);
  MOK_SOLDIER_NATIVE(Reposition);
  MOK_SOLDIER_NATIVE(SetFace);
  MOK_SOLDIER_NATIVE(IsStoped);
  MOK_SOLDIER_NATIVE(SetPerk);
  MOK_SOLDIER_NATIVE(IsVisible);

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
  // The pass of the unit effects visits every listed soldier each game minute and, for most of
  // them, only finds that nothing is due: both next times, the hit points and the mana period
  // (the first twelve values of the current block) share one aligned cache line for that test.
  alignas(64) int32_t NextManaTime = 0;
  int32_t NextLifeTime = 0;
  sProperties CurrentProps;
  // The owner and the person row share the line of the current block's end (its invisibility
  // and visibility override): the computer player's candidate test reads the owner and the
  // invisibility of every soldier it is offered, its scoring the invisibility and the person row.
  NotedField<cPlayer*> OwnerPlayer = nullptr;
  cPersonType* PersonRow = nullptr;
  sProperties BaseProps;
  // The mana that a hero of hero row 13 gains for each human it kills (the damage code adds it);
  // no table column sets it and the saved form leaves it out.
  int32_t ManaPerKill = 0;
  int32_t NextCastTime = 0;
  cUnit* UnitPtr = nullptr;
  cTown* HomeTown = nullptr;
  cRefPtr<ScriptObject> HomeTownRef;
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

#undef MOK_SOLDIER_NATIVE

// The entries of a soldier's perk array and of each of its three spell arrays: one per row of the
// table (its count + 1 rows, indexed by Id, entry 0 unused), a new soldier's and a loaded one's
// alike (the loops over a soldier's spells run over its entries).
int32_t SoldierPerkEntries();
int32_t SoldierSpellEntries();

// One per-perk or per-spell array in sparse form: u32 k, then k pairs of index and value for the
// non-zero entries in ascending order. Loading makes tableCount zeroed entries; an index outside
// them throws -5.
void SerializeSparseIntArray(SerialArchive& archive, std::unique_ptr<int32_t[]>& array, int32_t& count,
                             int32_t tableCount);

// After the saved game's continuation, a block of its own: what the soldiers' saved form leaves
// out and a loaded game needs to go on as the game that was saved, for now the time of each
// living soldier's next hit-point change (an aura or a spell that changes the hit-point period
// makes it count). A file that ends before the block (written before it existed) keeps what the
// load set. Written and read in the order of the unit slots.
void SerializeSoldierContinuation(SerialArchive& archive);
