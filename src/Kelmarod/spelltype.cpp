// Spell rows from their table.
#include "Kelmarod/spelltype.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/tabletext.h"
#include "SGO/sgo.h"
#include "utils/utils.h"

// Fills the spell table's rows from the database file and answers questions about them.
// LoadSpellTypes writes each row in place, then derives its cast experience, creates its behaviour
// and binds its named members. At run time CanCastSpell hands the decision to that behaviour,
// while SpellCanAffectUnit judges a single unit by distance, relation and person type from the
// flags loaded here. Both work on the units of the shared gWorld and gGame state, so the table has
// to be loaded first.
cSpellType::cSpellType() = default;
cSpellType::~cSpellType() = default;

// Binds names to the addresses of the row's own fields, so the row must stay where it is while the
// bindings are in use. Some names differ from their fields: "Race" reaches Rasy and "vCircle"
// reaches V_CIRCLE.
void RegisterSpellRowMembers(cSpellType* row) {
  row->ClearMembers();
  BindRowMember(row, "Uroven", &row->Uroven);
  BindRowMember(row, "Race", &row->Rasy);
  BindRowMember(row, "Name", &row->Name);
  BindRowMember(row, "IkonFile", &row->IkonFile);
  BindRowMember(row, "Id", &row->Id);
  BindRowMember(row, "Mana", &row->Mana);
  BindRowMember(row, "vCircle", &row->V_CIRCLE);
  BindRowMember(row, "Sloupec", &row->Sloupec);
}

bool cSpellType::CanCastSpell(int32_t x, int32_t y, int32_t casterSlot, int32_t targetSlot) {
  cUnit* units = gWorld.objekty.units;
  const auto inTable = [](int32_t slot) { return slot >= 0 && slot < cObjekty::kUnitSlots; };
  // Slot 0 means no unit: as caster it refuses the cast, as target it passes and selects the cast
  // at x, y.
  if (casterSlot == 0 || !inTable(casterSlot) || !inTable(targetSlot) || Behaviour == nullptr)
    return false;
  cUnit* caster = &units[casterSlot];
  const int32_t check = targetSlot == 0 ? Behaviour->CanCastAtPosition(caster, MapCoord{x, y})
                                        : Behaviour->CanCastOnUnit(caster, &units[targetSlot]);
  // Only kCastBadTarget refuses; any other answer of the behaviour counts as castable here.
  return check != kCastBadTarget;
}

// The result stays squared, so a limit must be squared too: deltas of 3 and 4 give 25. A unit with
// a building is measured from the building's position, not from its own cell.
int32_t SpellAreaDistance2(const cUnit& unit, int32_t x, int32_t y) {
  int32_t ux = unit.cellX, uy = unit.cellY;
  if (unit.building != nullptr) {
    ux = unit.building->position[0];
    uy = unit.building->position[1];
  }
  int32_t a = 0, b = 0;
  GridDelta(ux, uy, x, y, a, b);
  return WrapAdd(WrapMul(a, a), WrapMul(b, b));
}

bool cSpellType::SpellCanAffectUnit(int32_t x, int32_t y, const cUnit* caster, const cUnit* unit,
                                    int32_t maxDistance2) const {
  if (caster == nullptr || unit == nullptr || !caster->IsAlive() || !unit->IsAlive() || unit->soldier == nullptr)
    return false;
  if (static_cast<float>(SpellAreaDistance2(*unit, x, y)) > static_cast<float>(maxDistance2))
    return false;
  const int32_t relation = gGame.GetRelationUnits(caster, unit);
  // A neutral unit is refused whatever the flags say; P_PLAYER admits allied units and P_ENEMY
  // hostile ones.
  if ((P_PLAYER == 0 && relation == kRelationAllied) || (P_ENEMY == 0 && relation == kRelationHostile) ||
      relation == kRelationNeutral)
    return false;
  const cPersonType* person = unit->soldier->PersonRow;
  if (person == nullptr || person->Air_unit != 0)
    return false;
  // Each type the person has needs its flag, so an undead humanoid needs both P_HUMANOID and
  // P_UNDEATH. A person with none of the types passes.
  if ((P_HUMANOID == 0 && person->Typ_human != 0) || (P_ANIMAL == 0 && person->Typ_anima != 0) ||
      (P_MACHINE == 0 && person->Typ_machi != 0))
    return false;
  return P_UNDEATH != 0 || person->Typ_undea == 0;
}

// The listed ids and all ids above 42 earn a quarter of the mana, cut to a whole number: 30 mana
// gives 7. Other ids earn 0.
int32_t SpellCastExperience(int32_t id, int32_t mana) {
  switch (id) {
  case 1:
  case 2:
  case 7:
  case 10:
  case 12:
  case 14:
  case 20:
  case 21:
    break;
  default:
    if (id <= 42)
      return 0;
    break;
  }
  return static_cast<int32_t>(static_cast<float>(mana) * 0.25f);
}

namespace {

// An effect definition named by a column; 0 leaves the pointer, an index outside the table
// gives none.
void SetEffect(sEffectDefinition*& effect, int32_t index, const char* column) {
  if (index == 0)
    return;
  if (index < 0 || index >= cEfects::kCapacity) {
    LogIndexOutOfRange("LoadSpellTypes", column, index);
    effect = nullptr;
    return;
  }
  // The row only borrows this address; EndSpellShot compares it with a shot's definition by
  // pointer.
  effect = &gWorld.efects.definitions[index];
}

} // namespace

void LoadSpellTypes(cGame& game) {
  ForEachTableRow("DATA/spell.dbf", [&](DbfTable& table, int32_t id) {
    // Row 0 is never filled, and the row objects must exist before loading.
    if (id <= 0 || id >= game.SpellTypeCount)
      return;
    cSpellType& row = *game.SpellTypes[id];
    row.Id = id;
    ApplyTextBlock(row, TranslateTextBlock("l", TableText(table, "Name"), "spell.dbf", "Name"));
    row.IkonFile = TableText(table, "Ikon_File");
    if (row.IkonFile.empty())
      row.IkonFile = "skeleton.bmp";
    SetEffect(row.ShotEffect, table.GetInt("ID_SHOT"), "ID_SHOT");
    SetEffect(row.TargetEffect, table.GetInt("ID_TARGET"), "ID_TARGET");
    row.DOSTREL = table.GetInt("DOSTREL");
    row.Mana = table.GetInt("Mana");
    row.Cena = table.GetInt("Cena");
    row.Cena_Surov = table.GetInt("Cena_Surov");
    // The column is stored times 60, so 5 becomes 300.
    row.Doba = WrapMul(table.GetInt("Doba"), 60);
    row.V_ONE = TableFlag(table, "V_ONE");
    row.V_CIRCLE = table.GetInt("V_CIRCLE");
    row.V_S_CIRCLE = table.GetInt("V_S_CIRCLE");
    row.P_PLAYER = TableFlag(table, "P_PLAYER");
    row.P_ENEMY = TableFlag(table, "P_ENEMY");
    row.P_HUMANOID = TableFlag(table, "P_HUMANOID");
    row.P_ANIMAL = TableFlag(table, "P_ANIMAL");
    row.P_MACHINE = TableFlag(table, "P_MACHINE");
    row.P_UNDEATH = TableFlag(table, "P_UNDEATH");
    row.U_UTOC = table.GetInt("U_UTOC");
    row.U_OBRC = table.GetInt("U_OBRC");
    row.U_RYCH = table.GetInt("U_RYCH");
    row.U_ZIVOTU = table.GetInt("U_ZIVOTU");
    row.U_NOVISIBL = TableFlag(table, "U_NOVISIBL");
    row.TAG = static_cast<uint32_t>(table.GetInt("TAG"));
    row.Id_Person1 = table.GetInt("Id_Person1");
    row.Id_Person2 = table.GetInt("Id_Person2");
    row.Id_Person3 = table.GetInt("Id_Person3");
    row.Uroven = table.GetInt("Uroven");
    row.Rasy = table.GetInt("Rasy");
    row.Attack = table.GetInt("Attack");
    row.Sid_male = table.GetInt("Sid_male");
    row.Sid_female = table.GetInt("Sid_female");
    row.auto_use = table.GetBool("auto_use") ? 1 : 0;
    row.Sloupec = table.GetInt("Sloupec");
    row.interier_n = TableFlag(table, "interier_n");
    row.cena_bodu = table.GetInt("cena_bodu");
    // Needs row.Mana, read above.
    row.CastExperience = SpellCastExperience(id, row.Mana);
    row.Behaviour = CreateSpellBehaviour(&row, id);
    RegisterSpellRowMembers(&row);
  });
}
