// Races and building types from their tables.
#include "Kelmarod/racetypes.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/tabletext.h"
#include "SGO/sgo.h"
#include "sound/soundeffects.h"
#include "utils/utils.h"

bool TestTagBit(const cBuildingType& row, uint32_t bit) { return ((row.tag >> (bit % 32u)) & 1u) != 0; }

void RegisterBuildingTypeMembers(cBuildingType* row) {
  row->ClearMembers();
  BindRowMember(row, "Id", &row->Id);
  BindRowMember(row, "Name", &row->Name);
  if (row->Race != nullptr) {
    BindRowMember(row, "Race", &row->Race->Name);
    BindRowMember(row, "IdRace", &row->Race->Id);
  }
  BindRowMember(row, "Id_Next", &row->Id_Next);
  BindRowMember(row, "Id_Pred", &row->Id_Pred);
  BindRowMember(row, "Doba", &row->Doba);
  BindRowMember(row, "Dohled", &row->Dohled);
  BindRowMember(row, "Cena", &row->Cena);
  BindRowMember(row, "Udrzba", &row->Udrzba);
  BindRowMember(row, "Civils", &row->Civils);
  BindRowMember(row, "Zisky", &row->Zisky);
  BindRowMember(row, "Jidlo", &row->Jidlo);
  BindRowMember(row, "Zivotu", &row->Zivotu);
  BindRowMember(row, "CMana", &row->Mana);
  BindRowMember(row, "Populace", &row->Populace);
  BindRowMember(row, "DuveraLidu", &row->Duvera_Lid);
  BindRowMember(row, "ixUsedlost", &row->ixUsedlost);
  BindRowMember(row, "CenaSurovina", &row->Cena_Surov);
  BindRowMember(row, "Sloupec", &row->sloupec);
  BindRowMember(row, "Id_B_ex1", &row->Id_B_ex1);
  BindRowMember(row, "Id_B_ex2", &row->Id_B_ex2);
  BindRowMember(row, "Id_B_Nex", &row->Id_B_Nex);
  BindRowMember(row, "OnlyOne", &row->Only_One);
  BindRowMember(row, "Id_P_Build", &row->Id_P_Build);
  BindRowMember(row, "Id_B_Build1", &row->Id_B_Buil1);
  BindRowMember(row, "Id_B_Build2", &row->Id_B_Buil2);
  BindRowMember(row, "Id_B_Build3", &row->Id_B_Buil3);
  BindRowMember(row, "IkonFile", &row->IkonFile);
  BindRowMember(row, "WavFile", &row->WavFile);
  BindRowMember(row, "HintPost", &row->HintPost);
  BindRowMember(row, "tag", &row->tag);
}

std::string BuildingKeyPrefix(const cRaceType* race) {
  static const char* const kPrefixes[5] = {"lN", "lL", "lB", "lT", "lE"};
  if (race == nullptr || race->Id < 0 || race->Id > 4)
    return "l";
  return kPrefixes[race->Id];
}

void LoadRaceTypes(cGame& game) {
  ForEachTableRow("DATA/races.dbf", [&](DbfTable& table, int32_t id) {
    if (id < 0 || id >= game.RaceCount)
      return;
    cRaceType& race = game.Races[id];
    race.Id = id;
    std::string name = TableText(table, "Name");
    race.Name = TranslateName("l" + name, name, 1, "races.dbf", "Name");
    race.Id_Work = table.GetInt("Id_Work");
    race.Id_WorkBag = table.GetInt("Id_WorkBag");
    race.Smrt_zran = table.GetInt("Smrt_zran");
    race.UtoC = table.GetInt("UtoC");
    race.ObrC = table.GetInt("ObrC");
    race.Zivotu = table.GetInt("Zivotu");
    race.Cas = table.GetInt("Cas");
    race.Cena = table.GetInt("Cena");
    for (cRaceType::LevelList& level : race.BuildingsByLevel)
      level = cRaceType::LevelList();
    if (id == 3)
      race.RaceFlags |= 1u;
  });
}

namespace {

void ListForRace(cBuildingType& row) {
  if (row.Race == nullptr || row.ixUsedlost < 0 || row.ixUsedlost > 3)
    return;
  cRaceType::LevelList& level = row.Race->BuildingsByLevel[row.ixUsedlost];
  for (int32_t& id : level.ids) {
    if (id == 0) {
      id = row.Id;
      ++level.count;
      return;
    }
  }
}

} // namespace

void LoadBuildingTypes(cGame& game) {
  ForEachTableRow("DATA/building.dbf", [&](DbfTable& table, int32_t id) {
    if (id <= 0 || id >= game.BuildingTypeCount)
      return;
    cBuildingType& row = *game.BuildingTypes[id];
    row.Id = id;
    std::string name = TableText(table, "Name");
    row.Race = RaceAt(game, table.GetInt("Id_Race"), "LoadBuildingTypes");

    ApplyTextBlock(row, TranslateTextBlock(BuildingKeyPrefix(row.Race), name, "building.dbf", "Name"));

    int32_t objects[4] = {table.GetInt("ID_OBJECT1"), table.GetInt("ID_OBJECT2"), table.GetInt("ID_OBJECT3"),
                          table.GetInt("ID_OBJECT")};
    if (objects[2] == 0)
      objects[2] = objects[3];
    if (objects[1] == 0)
      objects[1] = objects[2];
    if (objects[0] == 0)
      objects[0] = objects[1];
    static const char* const kObjectColumns[4] = {"ID_OBJECT1", "ID_OBJECT2", "ID_OBJECT3", "ID_OBJECT"};
    for (int i = 0; i < 4; ++i)
      row.ObjectDefs[i] = ObjectDefinitionAt(objects[i], "LoadBuildingTypes", kObjectColumns[i]);

    row.Id_Next = table.GetInt("Id_Next");
    if (row.Id_Next >= 0 && row.Id_Next <= game.BuildingTypeCount)
      game.BuildingTypes[row.Id_Next]->Id_Pred = id;
    else
      LogIndexOutOfRange("LoadBuildingTypes", "Id_Next", row.Id_Next);

    row.use_osada = TableFlag(table, "use_osada");
    row.use_ves = TableFlag(table, "use_ves");
    row.use_mesto = TableFlag(table, "use_mesto");
    row.ixUsedlost = 0;
    if (row.use_mesto)
      row.ixUsedlost = 3;
    if (row.use_ves)
      row.ixUsedlost = 2;
    if (row.use_osada)
      row.ixUsedlost = 1;

    row.Dohled = table.GetInt("Dohled");
    row.Dostrel = table.GetInt("Dostrel");
    row.Doba = table.GetInt("Doba");
    if (row.Doba == 0)
      row.Doba = 60;
    row.Doba = WrapMul(row.Doba, 60);

    row.Zivotu = table.GetInt("Zivotu");
    row.Mana = table.GetInt("Mana");
    row.Cena = table.GetInt("Cena");
    row.Cena_Surov = table.GetInt("Cena_Surov");
    row.Cena_Mana = table.GetInt("Cena_Mana");
    row.Id_P_Build = table.GetInt("Id_P_Build");
    row.Id_B_Buil1 = table.GetInt("Id_B_Buil1");
    row.Id_B_Buil2 = table.GetInt("Id_B_Buil2");
    row.Id_B_Buil3 = table.GetInt("Id_B_Buil3");
    row.Udrzba = table.GetInt("Udrzba");
    row.Civils = table.GetInt("Civils");
    row.Zisky = table.GetInt("Zisky");
    row.Jidlo = table.GetInt("Jidlo");
    row.Vejit = TableFlag(table, "Vejit");
    row.Populace = table.GetInt("Populace");
    row.Duvera_Lid = table.GetInt("Duvera_Lid");
    row.Id_Vliv = table.GetInt("Id_Vliv");

    if (row.ObjectDefs[3] != nullptr) {
      row.DoorLT = row.ObjectDefs[3]->dvere_lt;
      row.DoorRT = row.ObjectDefs[3]->dvere_rt;
    }

    row.sloupec = table.GetInt("sloupec");
    row.Id_B_ex1 = table.GetInt("Id_B_ex1");
    row.Id_B_ex2 = table.GetInt("Id_B_ex2");
    row.Id_B_Nex = table.GetInt("Id_B_Nex");
    row.Only_One = table.GetBool("Only_One") ? 1 : 0;

    row.Xicht_Pos = table.GetInt("Xicht_Pos");
    row.Xicht_FPS = table.GetInt("Xicht_FPS");
    row.Xicht_Len = table.GetInt("Xicht_Len");
    row.Xicht_Repe = TableFlag(table, "Xicht_Repe");
    row.Na_Vode = TableFlag(table, "Na_Vode");
    row.Auto_Build = TableFlag(table, "Auto_Build");
    row.Opravovat = TableFlag(table, "Opravovat");
    row.UtoC = table.GetInt("UtoC");
    row.Dobijeni = table.GetInt("Dobijeni");
    row.Attack_Air = TableFlag(table, "Attack_Air");
    row.Id_efect = table.GetInt("Id_efect");
    row.id_U_resea = table.GetInt("id_U_resea");
    row.View_door = TableFlag(table, "View_door");

    row.IkonFile = TableText(table, "Ikon_File");
    if (row.IkonFile.empty())
      row.IkonFile = "pokus/no.bmp";

    std::string wav = TableText(table, "Wav_File");
    if (!wav.empty()) {
      row.WavFile = "Sound\\" + wav;
      if (game.SoundOn)
        LoadSoundFile(row.WavFile, row.WavFile, 0, 1, 8);
    }

    row.tag = static_cast<uint32_t>(table.GetInt("tag"));
    if ((row.tag & 1u) != 0)
      ListForRace(row);

    row.On_Click = TableText(table, "On_Click");
    if (row.On_Click.empty())
      row.On_Click = "build/build.scr";

    RegisterBuildingTypeMembers(&row);

    row.SpecialFlags = 0;
    switch (id) {
    case 43:
    case 53:
    case 90:
    case 123:
    case 140:
    case 141:
    case 144:
      row.SpecialFlags |= 1u;
      break;
    case 92:
    case 95:
      row.SpecialFlags |= 2u;
      break;
    default:
      break;
    }
    if (id == 161)
      row.tag = 1u << 31;
  });
}
