// Hero and item types from their tables.
#include "Kelmarod/herotype.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/tabletext.h"
#include "utils/dataarchive.h"
#include "utils/utils.h"

// The script receives the person row object itself, or Integer 0 when the hero has no person type.
int32_t cHeroType::NativeGetPerson(ScriptCallContext*, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>&, uint32_t) {
  if (Person != nullptr)
    result->SetObject(Person);
  else
    result->SetInt(0);
  return 0;
}

// The members are bound to the addresses of fields, some of them in the race and person rows. Race
// and Person must therefore be set before the call, and a later change of either pointer needs
// another call.
void RegisterHeroRowMembers(cHeroType* row) {
  row->ClearMembers();
  row->RegisterScriptMember(
      cRefPtr<ScriptObject>(MemberId("GetPerson")),
      AdoptRef<ScriptObject>(new ScriptNativeFunctionNoCount(row, &cHeroType::NativeGetPerson, 0)));
  BindRowMember(row, "Name", &row->Name);
  BindRowMember(row, "Face", &row->Face);
  if (row->Race != nullptr)
    BindRowMember(row, "Race", &row->Race->Name);
  // These numbers live in the person row, so hero rows that name the same person type share them.
  // Without a person the names are not bound at all.
  if (row->Person != nullptr) {
    BindRowMember(row, "UtocneCislo", &row->Person->base.properties[0]);
    BindRowMember(row, "ObraneCislo", &row->Person->base.properties[1]);
    BindRowMember(row, "CZivotu", &row->Person->base.properties[2]);
    BindRowMember(row, "Cas", &row->Person->base.properties[3]);
  }
  BindRowMember(row, "Druzina", &row->Druzina);
  BindRowMember(row, "Cena", &row->Cena);
  if (row->Person != nullptr)
    BindRowMember(row, "Pohlavi", &row->Person->pohlavi);
}

void cItemType::RegisterMembers() {
  cItemType* row = this;
  row->ClearMembers();
  BindRowMember(row, "Name", &row->Name);
  // An item without a race gets neither of these two members.
  if (row->Race != nullptr) {
    BindRowMember(row, "Race", &row->Race->Name);
    BindRowMember(row, "IdRace", &row->Race->Id);
  }
  BindRowMember(row, "Ruce", &row->ruce);
  BindRowMember(row, "Id", &row->Id);
  // Script names and field names differ from here on. CAS_MOVE, CAS_DEFE and CENA_surov are loaded
  // but have no script member.
  BindRowMember(row, "UtocneCislo", &row->UtoC);
  BindRowMember(row, "ObraneCislo", &row->OBRC);
  BindRowMember(row, "Cas", &row->CAS);
  BindRowMember(row, "CasAtak", &row->CAS_ATAK);
  BindRowMember(row, "Dohled", &row->DOHLED);
  BindRowMember(row, "Cena", &row->CENA);
  BindRowMember(row, "UtocneCisloHuman", &row->Utoc_human);
  BindRowMember(row, "UtocneCisloAnimal", &row->Utoc_anima);
  BindRowMember(row, "UtocneCisloMachine", &row->Utoc_machi);
  BindRowMember(row, "UtocneCisloUndead", &row->Utoc_undea);
  BindRowMember(row, "ObraneCisloStrel", &row->OBRC_strel);
  BindRowMember(row, "IkonFile", &row->IkonFile);
  BindRowMember(row, "tag", &row->Tag);
}

// Resetting an empty pointer does nothing, so a repeated call is harmless.
void FreeHeroRowBuffer(cHeroType* row) { row->On_Click.reset(); }

void ReadNumberList(const std::string& text, int32_t* out, int32_t capacity) {
  // The position in the text and the number of stored entries are counted apart, since reading
  // goes on after the array is full.
  for (int32_t n = 1, stored = 0;; ++n) {
    // A 0 ends the list whether it stands in the text or is the result for a position past the
    // end. For "3,7,0,9" the loop stores 3 and 7, stops at n = 3 and never reads the 9.
    int32_t value = GetNthNumber(text.c_str(), n, 0);
    if (value == 0)
      return;
    // With a capacity of 20 the 21st number is still read but dropped, so nothing is written past
    // the array.
    if (stored < capacity)
      out[stored++] = value;
  }
}

void LoadHeroTypes(cGame& game) {
  ForEachTableRow("DATA/hero.dbf", [&](DbfTable& table, int32_t id) {
    // Id 0 and ids beyond the sized table are skipped, so the table must have its size and its row
    // objects before this runs.
    if (id <= 0 || id >= game.HeroTypeCount)
      return;
    cHeroType& row = *game.HeroTypes[id];
    row.Id = id;
    row.Loaded = 1;
    ApplyTextBlock(row, TranslateTextBlock("l", TableText(table, "Name"), "hero.dbf", "Name"));
    row.Race = RaceAt(game, table.GetInt("Id_Race"), "LoadHeroTypes");

    int32_t person = table.GetInt("Id_Persone");
    if (person >= 0 && person <= game.PersonTypeCount) {
      row.Person = game.PersonTypes[person].Get();
      // The link goes both ways; when several heroes name one person type, it points to the hero
      // read last.
      row.Person->HeroRow = &row;
      row.Person->base.properties[5] = 10800;
      row.Person->base.properties[6] = 500;
      row.Person->base.properties[7] = 0;
    } else {
      row.Person = nullptr;
      LogIndexOutOfRange("LoadHeroTypes", "Id_Persone", person);
    }

    row.Druzina = table.GetInt("Druzina");
    row.Cena = table.GetInt("Cena");
    ReadNumberList(TableText(table, "id_perk_no"), row.Perks, cHeroType::kPerkCount);
    ReadNumberList(TableText(table, "id_spel_no"), row.Spells, cHeroType::kSpellCount);

    // The hero's own picture wins only if its file exists. An empty name or a missing file falls
    // back to the person's face, which is empty when there is no person.
    std::string head = TableText(table, "file_head");
    std::string personFace = row.Person != nullptr ? row.Person->Face : std::string();
    if (head.empty())
      row.Face = personFace;
    else if (FileExists("PICTURES/" + head))
      row.Face = "PICTURES/" + head;
    else
      row.Face = personFace;

    // A null On_Click stands for no script, so an empty column also drops a text left from an
    // earlier load.
    std::string click = TableText(table, "On_Click");
    if (!click.empty())
      row.On_Click = std::make_unique<std::string>(click);
    else
      row.On_Click.reset();

    // This comes last because it follows the Race and Person pointers set above.
    RegisterHeroRowMembers(&row);
  });
}

// Rows are matched by id as in LoadHeroTypes, and id 0 is likewise left untouched.
void LoadItemTypes(cGame& game) {
  ForEachTableRow("DATA/items.dbf", [&](DbfTable& table, int32_t id) {
    if (id <= 0 || id >= game.ItemTypeCount)
      return;
    cItemType& row = *game.ItemTypes[id];
    row.Id = id;
    ApplyTextBlock(row, TranslateTextBlock("l", TableText(table, "Name"), "items.dbf", "Name"));
    row.ruce = table.GetInt("ruce");
    row.Race = RaceAt(game, table.GetInt("Id_Race"), "LoadItemTypes");
    row.UtoC = table.GetInt("UtoC");
    row.Utoc_human = table.GetInt("Utoc_human");
    row.Utoc_anima = table.GetInt("Utoc_anima");
    row.Utoc_machi = table.GetInt("Utoc_machi");
    row.Utoc_undea = table.GetInt("Utoc_undea");
    row.OBRC = table.GetInt("OBRC");
    row.OBRC_strel = table.GetInt("OBRC_strel");
    row.CAS = table.GetInt("CAS");
    row.CAS_MOVE = table.GetInt("CAS_MOVE");
    row.CAS_ATAK = table.GetInt("CAS_ATAK");
    row.CAS_DEFE = table.GetInt("CAS_DEFE");
    row.DOHLED = table.GetInt("DOHLED");
    row.CENA = table.GetInt("CENA");
    row.CENA_surov = table.GetInt("CENA_surov");
    // The cast keeps the bit pattern, so a table value of -1 becomes a tag with all 32 bits set.
    row.Tag = static_cast<uint32_t>(table.GetInt("Tag"));
    row.IkonFile = TableText(table, "IKON_FILE");
    row.text = TableText(table, "text");
    // Binding waits until Race is set, since the race members are taken from that row.
    row.RegisterMembers();
  });
}
