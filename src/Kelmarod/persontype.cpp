// Person types from their table, their derived classes and animation sequences.
#include "Kelmarod/persontype.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/tabletext.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/utils.h"

#include <algorithm>

// The clamp keeps count within the frames array, which lets EntryAt index by count alone without
// checking the capacity again.
void cAnimSequence::SetCount(int32_t n) { count = std::clamp(n, 0, kCapacity); }

// An index outside the array is ignored. Writing a frame does not raise count, so the caller must
// also call SetCount or the frame stays out of reach.
void cAnimSequence::SetFrame(int32_t index, const AnimFrame& frame) {
  if (index >= 0 && index < kCapacity)
    frames[index] = frame;
}

// The position is cut to a whole index, so 2.9 still shows frame 2. Positions outside the sequence
// give its first or last frame; an empty sequence gives null, which callers must expect.
const AnimFrame* cAnimSequence::EntryAt(float position) const {
  if (count == 0)
    return nullptr;
  int32_t index = static_cast<int32_t>(position);
  return &frames[std::clamp(index, 0, count - 1)];
}

// Moves the caller's position and returns the frame there. With 4 frames, position 3.5 and delta
// 1.0, a looping sequence goes to 4.5, wraps to 0.5 and gives frame 0; one that does not loop
// stops at 3.0 and gives frame 3.
const AnimFrame* cAnimSequence::Advance(float& position, float delta) {
  if (count == 0)
    return nullptr;
  // A zero step leaves the position as it is, even outside the range; only the index derived from
  // it is clamped.
  if (delta == 0.0f)
    return EntryAt(position);
  position += delta;
  float length = static_cast<float>(count);
  if (loop != 0) {
    // Negative positions are lifted first because the cast below rounds toward zero and would
    // leave them negative. With 4 frames, -0.5 becomes 3.5 and so shows the last frame.
    while (position < 0.0f)
      position += length;
    position -= length * static_cast<float>(static_cast<int32_t>(position / length));
  } else {
    if (position < 0.0f)
      position = 0.0f;
    // The stop is the last frame's index, not the length, which is exactly the position from which
    // IsAtEnd holds.
    if (position > length - 1.0f)
      position = length - 1.0f;
  }
  return EntryAt(position);
}

const AnimFrame* cAnimSequence::GetFrame(float position) const { return EntryAt(position); }

bool cAnimSequence::IsAtStart(float position) const { return loop == 0 && position <= 0.0f; }

// An empty sequence that does not loop has its end at -1, so it already counts as ended at
// position 0. A looping one never ends.
bool cAnimSequence::IsAtEnd(float position) const {
  return loop == 0 && position >= static_cast<float>(count - 1);
}

// Each row gets its own empty sequences, so PersonSequences can be dereferenced before
// BuildPersonSequences has run.
cPersonType::cPersonType() {
  for (auto& entry : RelationTable)
    entry[0] = entry[1] = entry[2] = 1;
  for (cRefPtr<cAnimSequence>& sequence : PersonSequences)
    sequence = AdoptRef(new cAnimSequence);
}

cPersonType::~cPersonType() = default;

// Returns 0 when the target is in range, 1 when it is too far and 2 when it is too near. The same
// cell is too near for every type, type 2 included, since that test comes first.
int32_t cPersonType::IsInRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (x1 == x2 && y1 == y2)
    return 2;
  int32_t dx = 0, dy = 0;
  GridDelta(x1, y1, x2, y2, dx, dy);
  const float d = static_cast<float>(WrapAdd(WrapMul(dx, dx), WrapMul(dy, dy)));
  // Type 2 reaches one and a half cells, with no minimum.
  if (Id == 2)
    return d <= 2.25f ? 0 : 1;
  // The distance is still squared, so the limits are squared too and no root is taken. Both limits
  // are inclusive: with a minimum of 2 and a maximum of 5, an offset of 3 and 4 gives 25 and is in
  // range, while 1 and 1 gives 2, below 4, and is too near.
  const int32_t* p = base.properties;
  if (d < static_cast<float>(WrapMul(p[13], p[13])))
    return 2;
  return d <= static_cast<float>(WrapMul(p[14], p[14])) ? 0 : 1;
}

int32_t cPersonType::NoOpHandler4(int32_t, int32_t, int32_t, int32_t) const { return 0; }

int32_t cPersonType::NoOpHandler1(int32_t) const { return 0; }

// Clears the old members first, so a row can be registered again. The slot numbers used here must
// agree with those FillPersonRow writes.
void RegisterPersonRowMembers(cPersonType* row) {
  row->ClearMembers();
  int32_t* p = row->base.properties;
  BindRowMember(row, "Id", &row->Id);
  BindRowMember(row, "Name", &row->Name);
  // The race is looked up when the members are registered, so Race must be set by then; a row
  // without one gets neither of these members.
  if (row->Race != nullptr) {
    BindRowMember(row, "IdRace", &row->Race->Id);
    BindRowMember(row, "Race", &row->Race->Name);
  }
  BindRowMember(row, "Face", &row->Face);
  BindRowMember(row, "Type", &row->Type);
  BindRowMember(row, "Remeslo", &row->Remeslo);
  BindRowMember(row, "UtocneCislo", &p[0]);
  BindRowMember(row, "ObraneCislo", &p[1]);
  BindRowMember(row, "CZivotu", &p[2]);
  BindRowMember(row, "Cas", &p[3]);
  BindRowMember(row, "Dohled", &p[4]);
  BindRowMember(row, "Doba", &p[5]);
  BindRowMember(row, "Cena", &p[6]);
  BindRowMember(row, "CenaSurovina", &p[7]);
  BindRowMember(row, "CMana", &p[10]);
  BindRowMember(row, "MinDostrel", &p[13]);
  BindRowMember(row, "MaxDostrel", &p[14]);
  BindRowMember(row, "UtocneCisloHuman", &p[16]);
  BindRowMember(row, "UtocneCisloAnimal", &p[17]);
  BindRowMember(row, "UtocneCisloMachine", &p[18]);
  BindRowMember(row, "UtocneCisloUndead", &p[19]);
  BindRowMember(row, "ObraneCisloStrel", &p[20]);
  BindRowMember(row, "Penize", &p[21]);
  BindRowMember(row, "Surovina", &p[22]);
  BindRowMember(row, "TypyUtoku", &row->TypyUtoku);
  BindRowMember(row, "Id_Item_Arm", &row->Id_itm_arm);
  BindRowMember(row, "Id_Item_Wea", &row->Id_itm_wea);
  BindRowMember(row, "Id_Item_Shi", &row->Id_itm_shi);
  BindRowMember(row, "Sloupec", &row->Sloupec);
  BindRowMember(row, "IdBuild1", &row->Id_Build1);
  BindRowMember(row, "IdBuild2", &row->Id_Build2);
  BindRowMember(row, "IdBuild3", &row->Id_Build3);
  BindRowMember(row, "IkonFile", &row->IkonFile);
  BindRowMember(row, "tag", &row->tag);
}

void FreePersonRowBuffer(cPersonType* row) { row->On_Click.reset(); }

// Works from the row's flags, Id, Type, TypyUtoku and properties 10 and 11, so all of them must be
// filled before the call. Later tests override earlier ones, which makes their order part of the
// result.
void DerivePersonClasses(cPersonType& row) {
  row.MoveClass = 1;
  if ((row.TypyUtoku & 2) != 0) {
    if (row.Smer24)
      row.MoveClass = row.Sea_unit ? 7 : 2;
    else
      row.MoveClass = 3;
  }
  // Air_unit replaces whatever class the attack bits gave, and the listed Ids then replace the
  // general air class 4.
  if (row.Air_unit) {
    row.MoveClass = 4;
    if (row.Id == 12 || row.Id == 14 || row.Id == 6)
      row.MoveClass = 6;
    if (row.Id == 13)
      row.MoveClass = 5;
  }
  switch (row.MoveClass) {
  case 1:
    row.LayerBit = 1;
    // Typ_machi wins when both flags are set; with neither the class is 0.
    row.UpgradeClass = row.Typ_machi ? 2 : row.Typ_human ? 4 : 0;
    break;
  case 2:
    row.LayerBit = 1;
    row.UpgradeClass = 2;
    break;
  case 3:
    row.LayerBit = 1;
    row.UpgradeClass = 1;
    break;
  // The air classes assign only LayerBit; UpgradeClass keeps its earlier value unless one of the
  // two tests after the switch sets it.
  case 4:
  case 5:
  case 6:
    row.LayerBit = 2;
    break;
  case 7:
    row.LayerBit = 4;
    row.UpgradeClass = 32;
    break;
  default:
    break;
  }
  // This overrides the class from the switch, and the Type bit below overrides this one in turn: a
  // row meeting both conditions ends with 16.
  if (row.base.properties[10] != 0 && row.base.properties[11] > 0)
    row.UpgradeClass = 8;
  if ((row.Type & 1) != 0)
    row.UpgradeClass = 16;
}

namespace {

// The frame count of a group: the Anim_Count of its first definition; 0 without one.
int32_t GroupFrames(const AnimGroup& group) {
  if (group.defs[0] == nullptr)
    return 0;
  return std::max<int32_t>(group.defs[0]->Anim_Count, 0);
}

// Frames beyond the capacity are dropped. A group without definitions sets the count to 0, so the
// sequence yields null frames.
void FillFromGroup(cAnimSequence& sequence, AnimGroup& group) {
  int32_t frames = std::min(GroupFrames(group), cAnimSequence::kCapacity);
  for (int32_t i = 0; i < frames; ++i)
    sequence.SetFrame(i, {i, &group, 0});
  sequence.SetCount(frames);
}

} // namespace

// Fresh objects replace the old sequences, so no frame, count or loop setting survives from an
// earlier build. The row's AnimGroups must be set before this.
void BuildPersonSequences(cPersonType& row) {
  for (cRefPtr<cAnimSequence>& sequence : row.PersonSequences)
    sequence = AdoptRef(new cAnimSequence);
  AnimGroup& stand = row.AnimGroups[kAnimStand];
  auto sequence = [&](int i) -> cAnimSequence& { return *row.PersonSequences[i]; };

  // Without a standing group, sequences 0, 1, 2, 8 and 9 stay empty, but those of the other groups
  // are still built.
  if (stand.defs[0] == nullptr) {
    LogWrite("mok.log",
             "persontype.cpp BuildPersonSequences chybi skupina stani " + std::to_string(row.Id) + "\n");
  } else {
    int32_t standFrames = GroupFrames(stand);
    sequence(0).SetFrame(0, {0, &stand, 0});
    sequence(0).SetCount(1);

    // Sequence 1 runs forward and then back, leaving out both end frames on the way back so that
    // neither is doubled when it repeats. Four frames give 0, 1, 2, 3, 2, 1 and a count of 6; one
    // or two frames add nothing on the way back.
    int32_t written = 0;
    for (int32_t i = 0; i < standFrames && written < cAnimSequence::kCapacity; ++i)
      sequence(1).SetFrame(written++, {i, &stand, 0});
    for (int32_t i = standFrames - 2; i >= 1 && written < cAnimSequence::kCapacity; --i)
      sequence(1).SetFrame(written++, {i, &stand, 0});
    sequence(1).SetCount(written);

    FillFromGroup(sequence(2), stand);

    const int32_t forward[4] = {1, 2, 3, 0};
    for (int32_t i = 0; i < 4; ++i)
      sequence(9).SetFrame(i, {forward[i], &stand, 0});
    sequence(9).SetCount(4);
    // The reverse order of the frames, with the third value of the entry 1 on the first three and
    // 0 on the final frame 0.
    const int32_t back[4] = {3, 2, 1, 0};
    for (int32_t i = 0; i < 4; ++i)
      sequence(8).SetFrame(i, {back[i], &stand, i < 3 ? 1 : 0});
    sequence(8).SetCount(4);
  }

  FillFromGroup(sequence(3), row.AnimGroups[kAnimWalk]);
  // For these Ids sequence 3 is set to loop, so Advance wraps it instead of holding its last
  // frame.
  if (row.mava_kridl) {
    switch (row.Id) {
    case 37:
    case 12:
    case 13:
    case 14:
    case 6:
    case 19:
      sequence(3).SetLoop(1);
      break;
    default:
      break;
    }
  }
  FillFromGroup(sequence(4), row.AnimGroups[kAnimAttack]);
  // An air unit's sequence 5 stays empty even if its row names a defence group.
  if (!row.Air_unit)
    FillFromGroup(sequence(5), row.AnimGroups[kAnimDefence]);
  FillFromGroup(sequence(6), row.AnimGroups[kAnimSpecial]);
  FillFromGroup(sequence(7), row.AnimGroups[kAnimDeath]);
}

namespace {

// Takes eight consecutive definitions starting at first: 40 gives 40 to 47. The group is emptied
// beforehand, so a first of 0 or a refused one leaves no definitions, which GroupFrames reads as
// no frames.
void SetGroup(AnimGroup& group, int32_t first, const char* column) {
  group = AnimGroup();
  if (first == 0)
    return;
  // The highest start allowed is kDefinitions - 8, whose eighth entry is the last of the table.
  if (first < 0 || first > cObjekty::kDefinitions - 8) {
    LogIndexOutOfRange("LoadPersonTypes", column, first);
    return;
  }
  for (int32_t i = 0; i < 8; ++i)
    group.defs[i] = &gWorld.objekty.definitions[first + i];
}

// The order matters: the classes are derived after the flags and properties, the sequences are
// built after the animation groups, and the members are registered at the end.
void FillPersonRow(cGame& game, cPersonType& row, DbfTable& table, int32_t id) {
  int32_t* p = row.base.properties;
  row.Id = id;
  std::string name = TableText(table, "Name");
  row.Name = TranslateName("l" + name, "l" + name, 0, "person.dbf", "Name");

  // One table text serves three lookups, under the prefixes l, lh and ls. Remeslo has to be
  // translated before ShortName, which is passed it as an argument.
  std::string trade = TableText(table, "Remeslo");
  row.Remeslo = TranslateName("l" + trade, "l" + trade, 1, "person.dbf", "Remeslo");
  row.HintPost = TranslateName("lh" + trade, "", 0, "", "");
  row.ShortName = TranslateName("ls" + trade, row.Remeslo, 0, "", "");
  row.Name = RemoveChar(row.Name, '&');
  SetHotKey(row.ShortName, row.HotKey);

  row.Race = RaceAt(game, table.GetInt("Id_Race"), "LoadPersonTypes");
  row.TypyUtoku = table.GetInt("Strili");
  row.balistika = WrapAdd(table.GetInt("balistika"), 1);
  row.Type = table.GetInt("Type");
  row.Air_unit = TableFlag(table, "Air_unit");
  row.Sea_unit = TableFlag(table, "Sea_unit");

  p[0] = table.GetInt("UtoC");
  p[1] = table.GetInt("ObrC");
  p[2] = table.GetInt("Zivotu");
  p[10] = table.GetInt("Mana");
  p[11] = WrapMul(table.GetInt("Doba_Many"), 60);
  p[12] = WrapMul(table.GetInt("Doba_Spell"), 60);
  p[16] = table.GetInt("UtoC_Human");
  p[17] = table.GetInt("UtoC_Anima");
  p[18] = table.GetInt("UtoC_Machi");
  p[19] = table.GetInt("UtoC_Undea");
  p[20] = table.GetInt("ObrC_Strel");
  // A zero here is replaced by 1, so no row is loaded with a zero in this slot.
  if (p[2] == 0)
    p[2] = 1;

  p[3] = table.GetInt("Cas");
  if (p[3] == 0)
    p[3] = 33;
  p[24] = WrapMul(table.GetInt("Doba_Zivot"), 60);
  p[5] = table.GetInt("Doba");
  // The default goes in before the scaling, so a zero in the table ends as 3600 and a 5 as 300.
  if (p[5] == 0)
    p[5] = 60;
  p[5] = WrapMul(p[5], 60);

  p[21] = table.GetInt("Penize");
  p[22] = table.GetInt("Surovina");
  p[23] = table.GetInt("Dobijeni");
  row.Dobijeni2 = table.GetInt("Dobijeni");
  p[6] = table.GetInt("Cena");
  p[7] = table.GetInt("Cena_Surov");
  p[8] = table.GetInt("Jidlo");
  p[9] = table.GetInt("Nosnost");
  p[4] = table.GetInt("Dohled");
  p[13] = table.GetInt("min_dostr");
  p[14] = table.GetInt("Max_dostr");
  p[15] = table.GetInt("presnost");

  row.base.invisible = TableFlag(table, "NoVisible");
  row.base.poisonDamage = table.GetInt("Poison_Dmg");
  row.Id_Vliv = table.GetInt("Id_Vliv");
  row.Id_Perk = table.GetInt("Id_Perk");
  row.Smer24 = TableFlag(table, "Smer24");
  row.Mrtvola = TableFlag(table, "Mrtvola");
  row.chuze2 = TableFlag(table, "chuze2");
  row.spec_zbran = TableFlag(table, "spec_zbran");
  row.Smer_smrti = table.GetInt("Smer_smrti");
  row.Size_up = table.GetInt("Size_up");
  row.Size_down = table.GetInt("Size_down");
  row.Size_width = table.GetInt("Size_width");

  row.Faze_Chu = table.GetInt("Faze_Chu");
  row.Doba_Chu = table.GetInt("Doba_Chu");
  row.Faze_Obr = table.GetInt("Faze_Obr");
  row.Doba_Obr = table.GetInt("Doba_Obr");
  row.Faze_Pos = table.GetInt("Faze_Pos");
  row.Doba_Pos = table.GetInt("Doba_Pos");
  row.Faze_Smr = table.GetInt("Faze_Smr");
  row.Doba_Smr = table.GetInt("Doba_Smr");
  row.Faze_Spe = table.GetInt("Faze_Spe");
  row.Doba_Spe = table.GetInt("Doba_Spe");
  row.Faze_Uto = table.GetInt("Faze_Uto");
  row.Doba_Uto = table.GetInt("Doba_Uto");

  row.Typ_human = TableFlag(table, "Typ_human");
  row.Typ_machi = TableFlag(table, "Typ_machi");
  row.Typ_anima = TableFlag(table, "Typ_anima");
  row.Typ_undea = TableFlag(table, "Typ_undea");
  row.Id_itm_arm = table.GetInt("Id_itm_arm");
  row.Id_itm_wea = table.GetInt("Id_itm_wea");
  row.Id_itm_shi = table.GetInt("Id_itm_shi");

  // The added 1 turns the table value into bits: 0 becomes 1, 1 becomes 2 and 2 becomes 3.
  // DerivePersonClasses tests bit 2, so the last two pass and the first does not.
  row.TypyUtoku = WrapAdd(table.GetInt("Strili"), 1);
  row.Faze_Utoku = table.GetInt("Faze_Utoku");
  row.Faze_obran = table.GetInt("Faze_obran");
  row.mava_kridl = TableFlag(table, "mava_kridl");
  row.pohlavi = table.GetBool("pohlavi") ? 1 : 0;

  row.sid_attack = table.GetInt("sid_attack");
  row.sid_move = table.GetInt("sid_move");
  row.sid_work = table.GetInt("sid_work");
  row.Sid_Ack = table.GetInt("Sid_Ack");
  row.Sid_Smrt = table.GetInt("Sid_Smrt");
  row.Sid_Fight = table.GetInt("Sid_Fight");
  row.Sid_Angry = table.GetInt("Sid_Angry");
  row.Sid_Create = table.GetInt("Sid_Create");

  row.ata_Ground = TableFlag(table, "ata_Ground");
  row.ata_Air = TableFlag(table, "ata_Air");
  row.ata_Sea = TableFlag(table, "ata_Sea");
  row.ata_Build = TableFlag(table, "ata_Build");
  // Uses the same bits as LayerBit: ground 1, air 2, sea 4. A row that has the ground and sea
  // flags gets 5.
  row.AttackLayers = (row.ata_Ground ? 1 : 0) | (row.ata_Air ? 2 : 0) | (row.ata_Sea ? 4 : 0);

  row.Id_Build1 = table.GetInt("Id_Build1");
  row.Id_Build2 = table.GetInt("Id_Build2");
  row.Id_Build3 = table.GetInt("Id_Build3");
  row.Sloupec = table.GetInt("Sloupec");
  row.Xicht_Pos = table.GetInt("Xicht_Pos");
  row.Xicht_FPS = table.GetInt("Xicht_FPS");
  row.Xicht_Len = table.GetInt("Xicht_Len");
  row.vKasarnach = TableFlag(table, "vKasarnach");
  row.id_U_resea = table.GetInt("id_U_resea");
  row.not_r_utok = TableFlag(table, "not_r_utok");
  row.not_a_utok = TableFlag(table, "not_a_utok");

  DerivePersonClasses(row);

  // A column's place in this list is its group's index in AnimGroups, so the order must agree with
  // the kAnim constants that BuildPersonSequences uses.
  static const char* const kGroupColumns[6] = {"Id_obj_chu", "Id_obj_obr", "Id_obj_pos",
                                               "Id_obj_smr", "Id_obj_spe", "Id_obj_uto"};
  for (AnimGroup& group : row.AnimGroups)
    group = AnimGroup();
  for (int32_t g = 0; g < 6; ++g)
    SetGroup(row.AnimGroups[g], table.GetInt(kGroupColumns[g]), kGroupColumns[g]);

  std::string icon = TableText(table, "Ikon_File");
  // An unnamed icon and one whose file is absent both fall back to the same picture.
  if (icon.empty() || !FileExists("pictures/" + icon))
    icon = "no.bmp";
  row.IkonFile = icon;
  row.Face = icon;

  BuildPersonSequences(row);

  std::string click = TableText(table, "On_Click");
  // Null stands for a row without click text, so an empty string is never stored.
  if (!click.empty())
    row.On_Click = std::make_unique<std::string>(click);
  else
    row.On_Click.reset();

  RegisterPersonRowMembers(&row);
}

} // namespace

void LoadPersonTypes(cGame& game) {
  ForEachTableRow("DATA/person.dbf", [&](DbfTable& table, int32_t id) {
    // Slot 0 is not filled from the table, and ids beyond the row array are skipped without a log
    // entry.
    if (id <= 0 || id >= game.PersonTypeCount)
      return;
    FillPersonRow(game, *game.PersonTypes[id], table, id);
  });
  if (game.PersonTypeCount >= 220)
    game.PersonTypes[220] = game.PersonTypes[28];
  else
    LogWrite("mok.log", "persontype.cpp LoadPersonTypes tabulka nema slot 220, alias na typ 28 vynechan\n");
}
