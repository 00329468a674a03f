// Upgrade, perk, influence and restoration rows from their tables.
#include "Kelmarod/upgrade.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/tabletext.h"
#include "utils/utils.h"

#include <initializer_list>

namespace {

// Fills the rows of four game tables from their database files and, for upgrades and perks, binds
// the fields that scripts can reach. Each loader passes LoadRows a path, a row count, the array of
// rows and a fill function; LoadRows picks the row by its Id, sets the Id and text, then lets the
// fill function copy the columns, mostly through ReadInts. The row objects must exist before a
// loader runs, because LoadRows dereferences the array slots and creates nothing. Upgrade and perk
// rows register their script members as the last step of the fill, restoration rows end with an
// empty member map, and influence rows leave theirs untouched.
template <typename Row> struct IntColumn {
  const char* name;
  int32_t Row::*member;
};

// Reads the integer columns into their members, in the order given.
template <typename Row>
void ReadInts(DbfTable& table, Row& row, std::initializer_list<IntColumn<Row>> columns) {
  // Member access binds tighter than the member-pointer operator, so the assignment below means
  // row.*(column.member). Every member here is an int32_t, so pairing a column name with the wrong
  // field still compiles; flags, bytes, unsigned values and scaled values have to be read outside
  // this helper.
  for (const IntColumn<Row>& column : columns)
    row.*column.member = table.GetInt(column.name);
}

// The rows of one table with Id > 0, each given its text block first.
template <typename Row, typename Fill>
void LoadRows(const char* path, const char* file, int32_t count, std::unique_ptr<cRefPtr<Row>[]>& rows,
              Fill fill) {
  ForEachTableRow(path, [&](DbfTable& table, int32_t id) {
    // The test must come before the array is indexed. With a count of 50 the Ids 1 to 49 are
    // loaded, while 0, negative Ids and 50 or more are skipped without an error. If two records
    // share an Id, the later one is written over the same row.
    if (id <= 0 || id >= count)
      return;
    Row& row = *rows[id];
    row.Id = id;
    // The text goes in before the fill function runs, so a field that both of them set ends up
    // with the value from the fill function.
    ApplyTextBlock(row, TranslateTextBlock("l", TableText(table, "Name"), file, "Name"));
    fill(table, row);
  });
}

} // namespace

// Clearing first lets a row be registered again without keeping earlier entries. Each binding gets
// the address of a field in this particular row, so every row needs its own call. The quoted names
// are what scripts use and often differ from both field and column, so renaming a field must leave
// them alone. Some loaded fields, such as Id_Vliv, Id_Perk and Poison_dmg, are not bound here.
void RegisterUpgradeRowMembers(cUpgradeType* row) {
  row->ClearMembers();
  BindRowMember(row, "Name", &row->Name);
  BindRowMember(row, "IkonFile", &row->IkonFile);
  BindRowMember(row, "Id", &row->Id);
  BindRowMember(row, "Cena", &row->Cena);
  BindRowMember(row, "CenaSurovina", &row->Cena_surov);
  // Scripts see the scaled value, not the column: LoadUpgradeTypes has already multiplied it by
  // 60, so 2 in the table reads as 120.
  BindRowMember(row, "Doba", &row->Doba);
  BindRowMember(row, "Sloupec", &row->Sloupec);
  BindRowMember(row, "IdBuild1", &row->Id_Build1);
  BindRowMember(row, "IdBuild2", &row->Id_Build2);
  BindRowMember(row, "IdBuild3", &row->Id_Build3);
  BindRowMember(row, "Id_U_ex1", &row->Id_U_ex1);
  BindRowMember(row, "Id_U_ex2", &row->Id_U_ex2);
  BindRowMember(row, "Id_B_ex1", &row->Id_B_ex);
  RegisterNativeMember(row, "Research", &cUpgradeType::NativeResearch);
  BindRowMember(row, "bUtocneCislo", &row->bUtoC);
  BindRowMember(row, "bUtocneCisloHuman", &row->bUtoC_huma);
  BindRowMember(row, "bUtocneCisloAnimal", &row->bUtoC_anim);
  BindRowMember(row, "bUtocneCisloMachine", &row->bUtoC_mach);
  BindRowMember(row, "bUtocneCisloUndead", &row->bUtoC_unde);
  BindRowMember(row, "bObraneCislo", &row->bObrC);
  BindRowMember(row, "bCas", &row->bCas);
  BindRowMember(row, "bDohled", &row->bDohled);
  BindRowMember(row, "pPresnost", &row->pPresnost);
  BindRowMember(row, "bZivotu", &row->bZivotu);
  BindRowMember(row, "MaxDostrel", &row->bDostrel);
  BindRowMember(row, "bMana", &row->bmana);
  // This and the next member are bound to the Bag_ fields; the price fields are bound further up
  // as Cena and CenaSurovina.
  BindRowMember(row, "Penize", &row->Bag_Penize);
  BindRowMember(row, "Surovina", &row->Bag_Surovi);
  BindRowMember(row, "Type", &row->Id_Class);
  BindRowMember(row, "IdItem", &row->Id_Item);
  BindRowMember(row, "IdPerson", &row->Id_Persone);
  BindRowMember(row, "IdSpell", &row->Id_Spell);
  BindRowMember(row, "IdBuild", &row->Id_Build);
  // This is the one unsigned field among the bindings of this row.
  BindRowMember(row, "tag", &row->tag);
}

// Works like the upgrade registration, but the same script name can lead to a differently spelled
// field: bUtocneCislo is bUtoc here and bUtoC in an upgrade row. Many bonuses come in two forms
// that must not be swapped, one with the prefix p and one with b. IkonFile, cena_bodu, Id_Vliv,
// poison_dmg and id_ex_perk are loaded but not bound here.
void RegisterPerkRowMembers(cPerkType* row) {
  row->ClearMembers();
  BindRowMember(row, "Name", &row->Name);
  BindRowMember(row, "Id", &row->Id);
  BindRowMember(row, "Uroven", &row->Uroven);
  BindRowMember(row, "Race", &row->Rasy);
  BindRowMember(row, "tag", &row->tag);
  // An int32_t that the loader sets to exactly 0 or 1, as it does for the field behind
  // NotForShotUnit.
  BindRowMember(row, "OnlyOne", &row->Only_one);
  RegisterNativeMember(row, "GetHint", &cPerkType::NativeGetHint);
  BindRowMember(row, "pUtocneCislo", &row->pUtoC);
  BindRowMember(row, "pObraneCislo", &row->pObrC);
  BindRowMember(row, "pZivotu", &row->pZivotu);
  BindRowMember(row, "pCas", &row->pCas);
  BindRowMember(row, "pDohled", &row->pDohled);
  BindRowMember(row, "pMana", &row->pMana);
  BindRowMember(row, "pPresnost", &row->pPresnost);
  BindRowMember(row, "pUtocneCisloHuman", &row->pUtoC_Huma);
  BindRowMember(row, "pUtocneCisloAnimal", &row->pUtoC_Anim);
  BindRowMember(row, "pUtocneCisloMachine", &row->pUtoC_Mach);
  BindRowMember(row, "pUtocneCisloUndead", &row->pUtoC_Unde);
  BindRowMember(row, "bUtocneCislo", &row->bUtoc);
  BindRowMember(row, "bObraneCislo", &row->bObrC);
  BindRowMember(row, "bZivotu", &row->bZivotu);
  BindRowMember(row, "bCas", &row->bCas);
  BindRowMember(row, "bDohled", &row->bDohled);
  BindRowMember(row, "bMana", &row->bMana);
  BindRowMember(row, "bUtocneCisloHuman", &row->bUtoC_Huma);
  BindRowMember(row, "bUtocneCisloAnimal", &row->bUtoC_Anim);
  BindRowMember(row, "bUtocneCisloMachine", &row->bUtoC_Mach);
  BindRowMember(row, "bUtocneCisloUndead", &row->bUtoC_Unde);
  BindRowMember(row, "NotForShotUnit", &row->not_shots);
  BindRowMember(row, "pObraneCisloStrel", &row->pObrC_Stre);
  BindRowMember(row, "bObraneCisloStrel", &row->bObrC_Stre);
}

void LoadUpgradeTypes(cGame& game) {
  using U = cUpgradeType;
  LoadRows("DATA/upgrade.dbf", "upgrade.dbf", game.UpgradeTypeCount, game.UpgradeTypes,
           [](DbfTable& table, U& row) {
             row.IkonFile = TableText(table, "Ikon_File");
             // Stored as 60 times the column, so 3 in the table becomes 180. That is why it is
             // read here and not in the lists below, which store a column unchanged.
             row.Doba = WrapMul(table.GetInt("Doba"), 60);
             ReadInts<U>(table, row,
                         {{"Cena", &U::Cena},
                          {"Cena_surov", &U::Cena_surov},
                          {"Sloupec", &U::Sloupec},
                          {"Id_Build1", &U::Id_Build1},
                          {"Id_Build2", &U::Id_Build2},
                          {"Id_Build3", &U::Id_Build3}});
             // The field is unsigned and cannot go through ReadInts. The cast keeps the bit
             // pattern, so a column value of -1 becomes 4294967295 and a set top bit survives.
             row.tag = static_cast<uint32_t>(table.GetInt("tag"));
             ReadInts<U>(table, row, {{"Id_U_ex1", &U::Id_U_ex1},     {"Id_U_ex2", &U::Id_U_ex2},
                                      {"Id_idx_ex", &U::Id_idx_ex},   {"Id_B_ex", &U::Id_B_ex},
                                      {"Id_Item", &U::Id_Item},       {"Id_Persone", &U::Id_Persone},
                                      {"Id_Spell", &U::Id_Spell},     {"Id_Build", &U::Id_Build},
                                      {"Id_Class", &U::Id_Class},     {"bUtoC", &U::bUtoC},
                                      {"bUtoC_huma", &U::bUtoC_huma}, {"bUtoC_anim", &U::bUtoC_anim},
                                      {"bUtoC_mach", &U::bUtoC_mach}, {"bUtoC_unde", &U::bUtoC_unde},
                                      {"bObrC", &U::bObrC},           {"bCas", &U::bCas},
                                      {"bDohled", &U::bDohled},       {"pPresnost", &U::pPresnost},
                                      {"bZivotu", &U::bZivotu},       {"bDostrel", &U::bDostrel},
                                      {"bmana", &U::bmana},           {"bPopulace", &U::bPopulace},
                                      {"bObrC_stre", &U::bObrC_stre}, {"pUtoC", &U::pUtoC},
                                      {"pUtoC_Huma", &U::pUtoC_Huma}, {"pUtoC_Anim", &U::pUtoC_Anim},
                                      {"pUtoC_Mach", &U::pUtoC_Mach}, {"pUtoC_Unde", &U::pUtoC_Unde},
                                      {"pObrC", &U::pObrC},           {"pCas", &U::pCas},
                                      {"pDohled", &U::pDohled},       {"pZivotu", &U::pZivotu},
                                      {"pDostrel", &U::pDostrel},     {"pMana", &U::pMana},
                                      {"pObrC_stre", &U::pObrC_stre}, {"Poison_dmg", &U::Poison_dmg},
                                      {"Id_Vliv", &U::Id_Vliv}});
             // A uint8_t field, which an int32_t member pointer cannot address, so it stands
             // between two integer lists.
             row.NoVisible = TableFlag(table, "NoVisible");
             ReadInts<U>(table, row,
                         {{"Id_U_Out1", &U::Id_U_Out1},
                          {"Id_U_Out2", &U::Id_U_Out2},
                          {"Id_U_Out3", &U::Id_U_Out3},
                          {"Bag_Penize", &U::Bag_Penize},
                          {"Bag_Surovi", &U::Bag_Surovi},
                          {"to_Id_B", &U::to_Id_B},
                          {"BDoba_Zivo", &U::BDoba_Zivo},
                          {"BDoba_Many", &U::BDoba_Many},
                          {"Id_Perk", &U::Id_Perk}});
             // Runs only for rows that have a record in the table. If no record carries Id 7, row
             // 7 keeps its default values and this loader binds no members for it.
             RegisterUpgradeRowMembers(&row);
           });
}

void LoadPerkTypes(cGame& game) {
  using P = cPerkType;
  LoadRows("DATA/perks.dbf", "perks.dbf", game.PerkTypeCount, game.PerkTypes, [](DbfTable& table, P& row) {
    row.IkonFile = TableText(table, "Ikon_File");
    ReadInts<P>(table, row,
                {{"pUtoC", &P::pUtoC},
                 {"pObrC", &P::pObrC},
                 {"pZivotu", &P::pZivotu},
                 {"pCas", &P::pCas},
                 {"pDohled", &P::pDohled},
                 {"pMana", &P::pMana},
                 {"pPresnost", &P::pPresnost},
                 {"pUtoC_Huma", &P::pUtoC_Huma},
                 {"pUtoC_Anim", &P::pUtoC_Anim},
                 {"pUtoC_Mach", &P::pUtoC_Mach},
                 {"pUtoC_Unde", &P::pUtoC_Unde},
                 {"bUtoc", &P::bUtoc},
                 {"bObrC", &P::bObrC},
                 {"bZivotu", &P::bZivotu},
                 {"bCas", &P::bCas},
                 {"bDohled", &P::bDohled},
                 {"bMana", &P::bMana},
                 {"bUtoC_Huma", &P::bUtoC_Huma},
                 {"bUtoC_Anim", &P::bUtoC_Anim},
                 {"bUtoC_Mach", &P::bUtoC_Mach},
                 {"bUtoC_Unde", &P::bUtoC_Unde},
                 {"Uroven", &P::Uroven},
                 {"Rasy", &P::Rasy}});
    // Both flags are held as int32_t because they are bound as script members next to the other
    // numbers, so the boolean is turned into 1 or 0 explicitly.
    row.Only_one = table.GetBool("Only_one") ? 1 : 0;
    row.not_shots = table.GetBool("not_shots") ? 1 : 0;
    // The column value of cena_bodu replaces the member's default of 3, which therefore remains
    // only in rows without a record.
    ReadInts<P>(table, row,
                {{"bObrC_Stre", &P::bObrC_Stre},
                 {"pObrC_Stre", &P::pObrC_Stre},
                 {"Id_Vliv", &P::Id_Vliv},
                 {"poison_dmg", &P::poison_dmg},
                 {"id_ex_perk", &P::id_ex_perk},
                 {"cena_bodu", &P::cena_bodu}});
    RegisterPerkRowMembers(&row);
  });
}

void LoadVlivTypes(cGame& game) {
  using V = cVlivType;
  LoadRows("DATA/Vliv.dbf", "Vliv.dbf", game.VlivTypeCount, game.VlivTypes, [](DbfTable& table, V& row) {
    row.IkonFile = TableText(table, "Ikon_File");
    row.Dosah = table.GetInt("Dosah");
    // The six use_ flags are single bytes, so each is read as a flag and not through ReadInts.
    row.use_you = TableFlag(table, "use_you");
    row.use_enemy = TableFlag(table, "use_enemy");
    row.use_human = TableFlag(table, "use_human");
    row.use_animal = TableFlag(table, "use_animal");
    row.use_machin = TableFlag(table, "use_machin");
    row.use_undead = TableFlag(table, "use_undead");
    ReadInts<V>(table, row,
                {{"bUtoc", &V::bUtoc},
                 {"bUtoC_Huma", &V::bUtoC_Huma},
                 {"bUtoC_Anim", &V::bUtoC_Anim},
                 {"bUtoC_Mach", &V::bUtoC_Mach},
                 {"bUtoC_Unde", &V::bUtoC_Unde},
                 {"bObrC", &V::bObrC},
                 {"bObrC_Stre", &V::bObrC_Stre}});
    // These two are stored as 60 times the column, so 5 becomes 300. The pDoba_ fields below are
    // stored as read, and so are BDoba_Zivo and BDoba_Many of an upgrade row.
    row.bDoba_Zivo = WrapMul(table.GetInt("bDoba_Zivo"), 60);
    row.bDoba_Many = WrapMul(table.GetInt("bDoba_Many"), 60);
    ReadInts<V>(table, row,
                {{"bCas", &V::bCas},
                 {"pUtoc", &V::pUtoc},
                 {"pUtoC_Huma", &V::pUtoC_Huma},
                 {"pUtoC_Anim", &V::pUtoC_Anim},
                 {"pUtoC_Mach", &V::pUtoC_Mach},
                 {"pUtoC_Unde", &V::pUtoC_Unde},
                 {"pObrC", &V::pObrC},
                 {"pObrC_Stre", &V::pObrC_Stre},
                 {"pCas", &V::pCas},
                 {"pDoba_Zivo", &V::pDoba_Zivo},
                 {"pDoba_Mana", &V::pDoba_Mana}});
    // The casts keep the low eight bits of each colour column: 255 stays 255, 256 becomes 0 and -1
    // becomes 255.
    row.Color_R = static_cast<uint8_t>(table.GetInt("Color_R"));
    row.Color_G = static_cast<uint8_t>(table.GetInt("Color_G"));
    row.Color_B = static_cast<uint8_t>(table.GetInt("Color_B"));
    row.NoVisible = TableFlag(table, "NoVisible");
    row.Detector = TableFlag(table, "Detector");
  });
}

void LoadRestoreTypes(cGame& game) {
  using R = cRestoreType;
  LoadRows("DATA/restore.dbf", "restore.dbf", game.RestoreTypeCount, game.RestoreTypes,
           [](DbfTable& table, R& row) {
             // Doba stays in minutes here, unlike the scaled Doba of an upgrade row. The
             // restoration code converts it later, so multiplying it here would apply the factor
             // twice.
             ReadInts<R>(table, row,
                         {{"Cena", &R::Cena},
                          {"Cena_Surov", &R::Cena_Surov},
                          {"Doba", &R::Doba},
                          {"Sloupec", &R::Sloupec},
                          {"Id_spell", &R::Id_spell},
                          {"Id_Person", &R::Id_Person},
                          {"Id_Build", &R::Id_Build},
                          {"Get_Penize", &R::Get_Penize},
                          {"Get_Surovi", &R::Get_Surovi},
                          {"Id_Build1", &R::Id_Build1},
                          {"Id_Build2", &R::Id_Build2},
                          {"Id_Build3", &R::Id_Build3},
                          {"Id_Person1", &R::Id_Person1}});
             row.Auto_Run = TableFlag(table, "Auto_Run");
             row.IkonFile = TableText(table, "Ikon_File");
             // One particular icon path is replaced by another after it has been read. The
             // comparison is exact, including letter case and the mix of slashes; the doubled
             // backslash in the source is a single one in the string.
             if (row.IkonFile == "../script/ikony\\tezba-zelezo.bmp")
               row.IkonFile = "../script/ikony\\zelezo.bmp";
             // Nothing is bound afterwards, so a loaded restoration row has an empty script member
             // map.
             row.ClearMembers();
           });
}
