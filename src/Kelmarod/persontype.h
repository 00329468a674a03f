// Person types: every kind of unit that walks, flies or sails, a row of "DATA/person.dbf", with
// the movement and upgrade classes derived from its columns and the animation sequences built
// from its map-object definitions.
#pragma once

#include "Kelmarod/sproperties.h"
#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <memory>
#include <string>

class cGame;
class cHeroType;
struct cRaceType;
struct sObjectDefinition;

// One direction set of an animation: eight consecutive object definitions.
struct AnimGroup {
  sObjectDefinition* defs[8] = {};
};

// One state of a sequence: the frame index, the direction set, the flag (the facing offset
// that a unit adds to its direction) and a definition of its own that overrides the set.
struct AnimFrame {
  int32_t frame = 0;
  AnimGroup* group = nullptr;
  int32_t flag = 0;
  sObjectDefinition* definition = nullptr;
};

// A played sequence of frames; the caller owns the play position.
class cAnimSequence : public cRefCounted {
public:
  static constexpr int32_t kCapacity = 32;

  ~cAnimSequence() override = default;
  // Moves the position by delta (wrapping when looping, clamped otherwise) and gives the frame
  // there; delta 0 only reads. None for an empty sequence.
  virtual const AnimFrame* Advance(float& position, float delta);
  virtual const AnimFrame* GetFrame(float position) const;
  virtual bool IsAtStart(float position) const;
  virtual bool IsAtEnd(float position) const;
  virtual float GetLength() const { return static_cast<float>(count); }

  // At most kCapacity; a negative count is 0.
  void SetCount(int32_t n);
  void SetFrame(int32_t index, const AnimFrame& frame);
  void SetLoop(uint8_t flag) { loop = flag; }

  AnimFrame frames[kCapacity];
  int32_t count = 0;
  uint8_t loop = 0;

private:
  // The entry at the truncated position, kept inside the filled entries.
  const AnimFrame* EntryAt(float position) const;
};

// The six animation groups, in the order of their columns.
enum PersonAnimGroup : int32_t {
  kAnimWalk = 0,    // "Id_obj_chu"
  kAnimDefence = 1, // "Id_obj_obr"
  kAnimStand = 2,   // "Id_obj_pos"
  kAnimDeath = 3,   // "Id_obj_smr"
  kAnimSpecial = 4, // "Id_obj_spe"
  kAnimAttack = 5,  // "Id_obj_uto"
};

class cPersonType : public ScriptAutomaticBodkable {
public:
  static constexpr int32_t kSequenceCount = 11;

  cPersonType();
  ~cPersonType() override;

  // The range class of the target cell (x2, y2) seen from (x1, y1): 0 within the attack range,
  // 1 too far, 2 too near or the same cell. Both range ends belong to the range.
  int32_t IsInRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // A step cost between a cell and its neighbour, and a cost of a code; both always 0.
  int32_t NoOpHandler4(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  int32_t NoOpHandler1(int32_t code) const;

  int32_t Id = 0;
  std::string Name;
  std::string HintPost;
  std::string ShortName;
  int32_t HotKey = 0;
  std::string Face;
  std::string IkonFile;
  std::string Remeslo;
  cRaceType* Race = nullptr;
  sProperties base;
  uint32_t tag = 0;
  int32_t Type = 0;
  std::unique_ptr<std::string> On_Click;
  uint8_t chuze2 = 0;
  cHeroType* HeroRow = nullptr;
  cRefPtr<cAnimSequence> PersonSequences[kSequenceCount];
  AnimGroup AnimGroups[6];
  int32_t RelationTable[256][3];
  int32_t Faze_Chu = 0, Faze_Obr = 0, Faze_Pos = 0, Faze_Smr = 0, Faze_Spe = 0, Faze_Uto = 0;
  int32_t Doba_Chu = 0, Doba_Obr = 0, Doba_Pos = 0, Doba_Smr = 0, Doba_Spe = 0, Doba_Uto = 0;
  int32_t Faze_Utoku = 0, Faze_obran = 0;
  int32_t Sloupec = 0;
  int32_t Id_itm_arm = 0, Id_itm_wea = 0, Id_itm_shi = 0;
  int32_t TypyUtoku = 0;
  int32_t Dobijeni2 = 70;
  int32_t Preset10 = 10;
  int32_t Size_up = 0, Size_down = 0, Size_width = 0;
  int32_t ReservedWord = 0;
  uint8_t spec_zbran = 0;
  int32_t Smer_smrti = 0;
  uint8_t Smer24 = 0, Mrtvola = 0, Air_unit = 0, Sea_unit = 0;
  uint8_t ata_Ground = 0, ata_Air = 0, ata_Sea = 0, ata_Build = 0;
  uint8_t Typ_human = 0, Typ_machi = 0, Typ_anima = 0, Typ_undea = 0;
  uint8_t mava_kridl = 0, vKasarnach = 0;
  int32_t id_U_resea = 0, Id_Vliv = 0, Id_Perk = 0;
  int32_t MoveClass = 0;
  int32_t LayerBit = 0;
  int32_t AttackLayers = 0;
  int32_t UpgradeClass = 0;
  int32_t balistika = 1;
  int32_t Id_Build1 = 0, Id_Build2 = 0, Id_Build3 = 0;
  int32_t pohlavi = 0;
  int32_t sid_attack = 0, sid_move = 0, sid_work = 0, Sid_Ack = 0, Sid_Smrt = 0, Sid_Fight = 0,
          Sid_Create = 0, Sid_Angry = 0;
  int32_t Xicht_Pos = 0, Xicht_FPS = 0, Xicht_Len = 0;
  // The computer player's tallies of the damage the type's soldiers dealt and took.
  int32_t DamageDealtByType = 0;
  int32_t DamageTakenByType = 0;
  uint8_t not_r_utok = 0, not_a_utok = 0;
};

// Empties the member map and binds the person type's script members.
void RegisterPersonRowMembers(cPersonType* row);
// Frees the row's click-script copy.
void FreePersonRowBuffer(cPersonType* row);

// The movement class, layer and upgrade class that the row's columns give.
void DerivePersonClasses(cPersonType& row);
// Fills the eleven sequences from the animation groups.
void BuildPersonSequences(cPersonType& row);

// Fills the sized person table from "DATA/person.dbf", then makes slot 220 an alias of slot 28.
void LoadPersonTypes(cGame& game);
