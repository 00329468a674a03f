// The member identifiers: the whole table against its list by member tables, the key lists of the
// classes, entry into a scope, the identifier record, and member access from a script tree.
#include "scripting/memberids.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/bodkable.h"
#include "scripting/identifiers.h"
#include "scripting/nativevariable.h"
#include "scripting/operators.h"
#include "scripting/prototypes.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"
#include "utils/appservices.h"

#include <cinttypes>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace memberids_tests {

using namespace scripttest;

namespace {

// The expected table in the form it is kept by hand: the script names in construction order, the
// entries built from another name, and the identifiers grouped by the member tables using them.
struct Expected {
  using enum MemberTable;

  // A name's position here is its identity for the whole test file: kOrder[i] is compared with
  // MemberIdAt(i). Inserting a name anywhere but at the end moves the later ones, so the table,
  // the positions in kRenamed and the index of the last entry, 265, must change with it.
  static constexpr std::string_view kOrder[] = {
      "AddNewPaper",
      "AddButton",
      "AddScrollBar",
      "AddEdit",
      "GetText",
      "AddMovie",
      "MapLittle",
      "FaceRect",
      "View",
      "ReView",
      "ScrollBar",
      "RenameText",
      "Destroy",
      "OnExit",
      "AddGroup",
      "Text",
      "AddScrollbar",
      "Delete",
      "Clear",
      "Width",
      "Height",
      "Name",
      "Race",
      "IdRace",
      "Spell",
      "Talk",
      "Wait",
      "Uroven",
      "Zkusenost",
      "SelectUnit",
      "UtocneCislo",
      "ObraneCislo",
      "Zivotu",
      "CZivotu",
      "Mana",
      "CMana",
      "Cas",
      "CasAtak",
      "CasMove",
      "CasDefe",
      "Jidlo",
      "Type",
      "PocetLidi",
      "PocetLidiF",
      "PenizeF",
      "Penize",
      "DuveraLidu",
      "Dane",
      "BydlicichLidi",
      "ZivenychLidi",
      "Ruce",
      "TypyUtoku",
      "Stop",
      "Smer",
      "Move",
      "Attack",
      "Defend",
      "MoveTo",
      "Radnice",
      "NewUnit",
      "NewVelitel",
      "Build",
      "Velitel",
      "PersoneId",
      "Postavena",
      "Town",
      "PoziceX",
      "PoziceY",
      "Id",
      "Count",
      "CountMax",
      "Release",
      "Face",
      "Druzina",
      "VDruzine",
      "GetSoldierInMyGroup",
      "SetSoldierInMyGroup",
      "Cena",
      "HrdinaVeMeste",
      "NajmiHrdinu",
      "ixUsedlost",
      "Id_Next",
      "Id_Pred",
      "ChangeBuild",
      "GetCivilBuld",
      "VeVystavbe",
      "Poskozeni",
      "Doba",
      "Dohled",
      "Udrzba",
      "Civils",
      "Populace",
      "Zisky",
      "Sloupec",
      "Id_B_ex1",
      "Id_B_ex2",
      "Id_B_Nex",
      "OnlyOne",
      "IkonFile",
      "WavFile",
      "HintPost",
      "HintOver",
      "tag",
      "Key",
      "Procent",
      "GetUnit",
      "GetTimer",
      "GetPlayer",
      "SetPlayer",
      "GetPerson",
      "Id_Item_Arm",
      "Id_Item_Wea",
      "Id_Item_Shi",
      "GetBuild",
      "ExistujeBudova",
      "VelitelEscape",
      "LowExperienceWithLevel",
      "IdBuild1",
      "IdBuild2",
      "IdBuild3",
      "Vybuch",
      "rsBuild",
      "rsPerson",
      "rsItem",
      "rsSpell",
      "rsUpgrade",
      "Povaha",
      "Surovina",
      "typAI",
      "SetAIMode",
      "UtocneCisloHuman",
      "UtocneCisloAnimal",
      "UtocneCisloMachine",
      "UtocneCisloUndead",
      "Id_U_ex1",
      "Id_U_ex2",
      "NatezilSuroviny",
      "NatezilZlata",
      "PostavilDomu",
      "VycvicilJednotek",
      "ZabilJednotek",
      "ZborilDomu",
      "MneZabiliJednotek",
      "MneZboriliDomu",
      "Presnost",
      "CUtocneCislo",
      "CObraneCislo",
      "CUtocneCisloHuman",
      "CUtocneCisloAnimal",
      "CUtocneCisloMachine",
      "CUtocneCisloUndead",
      "CCas",
      "CDohled",
      "CPresnost",
      "Body",
      "GetHint",
      "Calculate",
      "CreateProfile",
      "DeleteProfile",
      "SaveProfile",
      "ProfileName",
      "Level",
      "Hero",
      "GetProperty",
      "SetProperty",
      "StoreHeroData",
      "RestoreHeroData",
      "FindHeroLevel",
      "MaxLevel",
      "ProfilePath",
      "SaveGame",
      "LoadGame",
      "Research",
      "Patrol",
      "Work",
      "Ocupation",
      "Convertion",
      "SetTarget",
      "Domu",
      "Perks",
      "IdPerson1",
      "IdPerson2",
      "UseSpell",
      "NowSpell",
      "GetProductionQuene",
      "SetProductionQuene",
      "UpgradeTown",
      "Imortal",
      "AIEnabled",
      "GetTown",
      "SetTown",
      "CenaSurovina",
      "BuildWall",
      "ScrollBarMax",
      "SetImportance",
      "Cancel",
      "IsDefend",
      "Reposition",
      "SetVisCicleMode",
      "Smrt",
      "APenize",
      "ASurovina",
      "IsStoped",
      "PocatecniPoziceX",
      "PocatecniPoziceY",
      "SetKsichtis",
      "Step",
      "Remeslo",
      "SetNewFace",
      "MaximumUnits",
      "MaximumDelniku",
      "MaximumBuildings",
      "MaxDostrel",
      "MinDostrel",
      "CMaxDostrel",
      "CMinDostrel",
      "pUtocneCislo",
      "pObraneCislo",
      "pZivotu",
      "pCas",
      "pDohled",
      "pMana",
      "pPresnost",
      "pUtocneCisloHuman",
      "pUtocneCisloAnimal",
      "pUtocneCisloMachine",
      "pUtocneCisloUndead",
      "bUtocneCislo",
      "bObraneCislo",
      "bZivotu",
      "bCas",
      "bDohled",
      "bMana",
      "bUtocneCisloHuman",
      "bUtocneCisloAnimal",
      "bUtocneCisloMachine",
      "bUtocneCisloUndead",
      "NotForShotUnit",
      "IdItem",
      "IdSpell",
      "IdBuild",
      "IdPerson",
      "vCircle",
      "pObraneCisloStrel",
      "bObraneCisloStrel",
      "ObraneCisloStrel",
      "CObraneCisloStrel",
      "SetPerk",
      "Id_P_Build",
      "Id_B_Build1",
      "Id_B_Build2",
      "Id_B_Build3",
      "SetOkraj",
      "MaskaRasyVerbovanychHrdinu",
      "MaxUroven",
      "ProbudCampaignHrdiny",
      "DokonciBudovu",
      "NoVisible",
      "Pohlavi",
      "SetAttackNoMove",
      "Damage",
      "IsVisible",
      "SpecVeto",
      "ComputerId",
      "SetColor",
      "GetProfileName",
  };

  // One entry whose object is built from a name other than the one scripts use. Names missing from
  // this list use the same text for both.
  struct Renamed {
    // Counts from 1, while kOrder is indexed from 0: order 69 is kOrder[68], "Id".
    size_t order; // from 1
    std::string_view scriptName;
    std::string_view constructionName;
  };
  // Orders and script names must both agree with kOrder, which the first table test checks entry
  // by entry. ConstructionName uses the order alone, so a wrong position would give the other name
  // to a neighbour.
  static constexpr Renamed kRenamed[] = {
      {64, "PersoneId", "PersoneID"},
      {67, "PoziceX", "PosX"},
      {68, "PoziceY", "PosY"},
      {69, "Id", "ID"},
      {129, "typAI", "TypAI"},
      {155, "Body", "Bodu"},
      {171, "SaveGame", "SaveMap"},
      {172, "LoadGame", "LoadMap"},
      {180, "Perks", "Perk"},
      {204, "PocatecniPoziceX", "PocatecniPosX"},
      {205, "PocatecniPoziceY", "PocatecniPosY"},
      {209, "SetNewFace", "SetFace"},
      {210, "MaximumUnits", "MaxUnitsCount"},
      {211, "MaximumDelniku", "MaxWorkersCount"},
      {212, "MaximumBuildings", "MaxHousesCount"},
      {244, "pObraneCisloStrel", "pObrCStrel"},
      {245, "bObraneCisloStrel", "bObrCStrel"},
      {246, "ObraneCisloStrel", "ObrCStrel"},
      {247, "CObraneCisloStrel", "CObrCStrel"},
      {263, "SpecVeto", "SecVeto"},
  };

  // States the full set of tables for its names, not a part of it: a name may stand in one group,
  // and the tables listed there must equal the tables of its row. Adding a member to one more
  // class therefore means moving its name to the group with that exact set.
  struct Group {
    std::vector<MemberTable> tables;
    std::vector<std::string_view> names;
  };
  // The last group has an empty table list. Its six names still need identifiers and global names,
  // but their table mask is 0 and no key list may contain them.
  static inline const std::vector<Group> kGroups = {
      {{cUnit, cSoldier, cHouse, cTown, cPlayer, cBuildingType, cPersonType, cHeroType, cItemType, cSpellType,
        cUpgradeType, cPerkType},
       {"Name"}},
      {{cUnit, cSoldier, cHouse, cTown, cPlayer, cGameTimer, cBuildingType, cPersonType, cItemType,
        cUpgradeType, cPerkType},
       {"tag"}},
      {{cUnit, cSoldier, cHouse, cTown, cPlayer, cBuildingType, cPersonType, cItemType, cSpellType,
        cUpgradeType, cPerkType},
       {"Id"}},
      {{cUnit, cSoldier, cHouse, cPlayer, cBuildingType, cPersonType, cHeroType, cItemType, cSpellType,
        cPerkType},
       {"Race"}},
      {{cUnit, cSoldier, cHouse, cPlayer, cBuildingType, cPersonType, cItemType}, {"IdRace"}},
      {{cUnit, cSoldier, cHouse, cPlayer, HeroInfo, SingleLevelData, cUserProfile},
       {"GetProperty", "SetProperty"}},
      {{cUnit, cSoldier, cHouse, cPlayer, cPersonType, cUpgradeType}, {"Penize", "Surovina"}},
      {{cUnit, cSoldier, cPlayer, cPersonType, cHeroType, cItemType}, {"UtocneCislo", "ObraneCislo", "Cas"}},
      {{cUnit, cSoldier, cHouse, cPlayer, cBuildingType}, {"Zivotu"}},
      {{cUnit, cSoldier, cHouse, cBuildingType, cPersonType}, {"CMana"}},
      {{cUnit, cSoldier, cHouse, cPersonType, cHeroType}, {"CZivotu"}},
      {{cUnit, cSoldier, cHouse, cPersonType, cUpgradeType}, {"Type"}},
      {{cUnit, cSoldier, cBuildingType, cPersonType, cItemType}, {"Dohled"}},
      {{cBuildingType, cPersonType, cHeroType, cItemType, cUpgradeType}, {"Cena"}},
      {{cBuildingType, cPersonType, cItemType, cSpellType, cUpgradeType}, {"IkonFile"}},
      {{cUnit, cSoldier, cHouse, cTown}, {"GetPlayer"}},
      {{cUnit, cSoldier, cHouse, cPlayer}, {"SetVisCicleMode"}},
      {{cUnit, cSoldier, cHouse, cSpellType}, {"Mana"}},
      {{cUnit, cSoldier, cHouse, Paper2}, {"PoziceX", "PoziceY"}},
      {{cUnit, cSoldier, cPersonType, cHeroType}, {"Face"}},
      {{cUnit, cSoldier, cPersonType, cItemType},
       {"UtocneCisloHuman", "UtocneCisloAnimal", "UtocneCisloMachine", "UtocneCisloUndead",
        "ObraneCisloStrel"}},
      {{cUnit, cSoldier, cPersonType, cUpgradeType}, {"MaxDostrel"}},
      {{cUnit, cSoldier, cSpellType, cPerkType}, {"Uroven"}},
      {{cUnit, cHouse, cTown, cBuildingType}, {"ixUsedlost"}},
      {{cBuildingType, cPersonType, cSpellType, cUpgradeType}, {"Sloupec"}},
      {{cUnit, cSoldier, cHouse},
       {"SelectUnit", "Velitel", "Town", "GetSoldierInMyGroup", "SetSoldierInMyGroup", "GetTimer",
        "SetImportance", "Damage"}},
      {{cUnit, cSoldier, cTown}, {"Build", "SetPlayer"}},
      {{cUnit, cSoldier, cPersonType}, {"Remeslo", "MinDostrel"}},
      {{cUnit, cSoldier, cHeroType}, {"GetPerson", "Pohlavi"}},
      {{cUnit, cHouse, cBuildingType}, {"WavFile"}},
      {{cPlayer, SingleLevelData, cUserProfile}, {"Hero"}},
      {{cBuildingType, cPersonType, cUpgradeType}, {"Doba", "CenaSurovina"}},
      {{cUnit, cSoldier},
       {"Spell",
        "Talk",
        "Wait",
        "Zkusenost",
        "Stop",
        "Smer",
        "Move",
        "Attack",
        "Defend",
        "PersoneId",
        "VDruzine",
        "LowExperienceWithLevel",
        "typAI",
        "SetAIMode",
        "CUtocneCislo",
        "CObraneCislo",
        "CUtocneCisloHuman",
        "CUtocneCisloAnimal",
        "CUtocneCisloMachine",
        "CUtocneCisloUndead",
        "CCas",
        "CDohled",
        "CPresnost",
        "Body",
        "Calculate",
        "Patrol",
        "Work",
        "Ocupation",
        "Convertion",
        "Perks",
        "UseSpell",
        "NowSpell",
        "Cancel",
        "IsDefend",
        "Reposition",
        "APenize",
        "ASurovina",
        "IsStoped",
        "PocatecniPoziceX",
        "PocatecniPoziceY",
        "Step",
        "SetNewFace",
        "CMaxDostrel",
        "CMinDostrel",
        "CObraneCisloStrel",
        "SetPerk",
        "MaxUroven",
        "NoVisible",
        "IsVisible"}},
      {{cUnit, cHouse},
       {"NewUnit", "NewVelitel", "ChangeBuild", "VeVystavbe", "Poskozeni", "GetBuild", "VelitelEscape",
        "Vybuch", "SetTarget", "GetProductionQuene", "SetProductionQuene", "GetTown", "SetTown",
        "DokonciBudovu"}},
      {{cUnit, cPlayer}, {"AIEnabled"}},
      {{cTown, cPlayer}, {"ExistujeBudova"}},
      {{cTown, cBuildingType}, {"DuveraLidu"}},
      {{cPlayer, cBuildingType}, {"Populace"}},
      {{cGameTimer, Profiles}, {"Count"}},
      {{cGameTimer, Paper2}, {"Text", "Release"}},
      {{cBuildingType, cUpgradeType}, {"Id_B_ex1"}},
      {{cBuildingType, cPerkType}, {"OnlyOne"}},
      {{cPersonType, cUpgradeType}, {"IdBuild1", "IdBuild2", "IdBuild3"}},
      {{cUpgradeType, cPerkType},
       {"pPresnost", "bUtocneCislo", "bObraneCislo", "bZivotu", "bCas", "bDohled", "bMana",
        "bUtocneCisloHuman", "bUtocneCisloAnimal", "bUtocneCisloMachine", "bUtocneCisloUndead"}},
      {{SingleLevelData, cUserProfile}, {"Level"}},
      {{cUnit}, {"MoveTo", "Imortal", "Smrt", "SetAttackNoMove"}},
      {{cSoldier}, {"Presnost"}},
      {{cTown},
       {"PocetLidi", "PocetLidiF", "PenizeF", "Dane", "BydlicichLidi", "ZivenychLidi", "Radnice",
        "HrdinaVeMeste", "NajmiHrdinu", "GetCivilBuld", "UpgradeTown"}},
      {{cPlayer},
       {"rsBuild",
        "rsPerson",
        "rsItem",
        "rsSpell",
        "rsUpgrade",
        "Povaha",
        "NatezilSuroviny",
        "NatezilZlata",
        "PostavilDomu",
        "VycvicilJednotek",
        "ZabilJednotek",
        "ZborilDomu",
        "MneZabiliJednotek",
        "MneZboriliDomu",
        "Domu",
        "BuildWall",
        "MaximumUnits",
        "MaximumDelniku",
        "MaximumBuildings",
        "MaskaRasyVerbovanychHrdinu",
        "ProbudCampaignHrdiny",
        "SpecVeto",
        "ComputerId",
        "SetColor",
        "GetProfileName"}},
      {{cGameTimer}, {"CountMax", "Key", "Procent", "GetUnit"}},
      {{cBuildingType},
       {"Jidlo", "Id_Next", "Id_Pred", "Udrzba", "Civils", "Zisky", "Id_B_ex2", "Id_B_Nex", "HintPost",
        "Id_P_Build", "Id_B_Build1", "Id_B_Build2", "Id_B_Build3"}},
      {{cPersonType}, {"TypyUtoku", "Id_Item_Arm", "Id_Item_Wea", "Id_Item_Shi"}},
      {{cHeroType}, {"Druzina"}},
      {{cItemType}, {"CasAtak", "Ruce"}},
      {{cSpellType}, {"vCircle"}},
      {{cUpgradeType}, {"Id_U_ex1", "Id_U_ex2", "Research", "IdItem", "IdSpell", "IdBuild", "IdPerson"}},
      {{cPerkType},
       {"GetHint", "pUtocneCislo", "pObraneCislo", "pZivotu", "pCas", "pDohled", "pMana", "pUtocneCisloHuman",
        "pUtocneCisloAnimal", "pUtocneCisloMachine", "pUtocneCisloUndead", "NotForShotUnit",
        "pObraneCisloStrel", "bObraneCisloStrel"}},
      {{HeroInfo}, {"StoreHeroData", "RestoreHeroData"}},
      {{cUserProfile}, {"ProfileName", "FindHeroLevel", "MaxLevel", "ProfilePath", "SaveGame", "LoadGame"}},
      {{Profiles}, {"CreateProfile", "DeleteProfile", "SaveProfile"}},
      {{Paper2}, {"AddNewPaper", "AddButton", "AddScrollBar", "AddEdit",      "GetText",   "AddMovie",
                  "MapLittle",   "FaceRect",  "View",         "ReView",       "ScrollBar", "RenameText",
                  "Destroy",     "OnExit",    "AddGroup",     "AddScrollbar", "Delete",    "Clear",
                  "Width",       "Height",    "ScrollBarMax", "SetKsichtis",  "SetOkraj"}},
      {{}, {"CasMove", "CasDefe", "Postavena", "HintOver", "IdPerson1", "IdPerson2"}},
  };

  // The expected length of one key list. It is written down separately from kGroups, so a name put
  // into a wrong group and the same mistake in the table would still disagree with the total.
  struct Count {
    MemberTable table;
    size_t keys;
  };
  // The totals follow from the groups. cGameTimer, for example, gets tag, Count, Text and Release
  // from shared groups and CountMax, Key, Procent and GetUnit from its own, which makes 8.
  // HeroInfo gets GetProperty and SetProperty plus its own two, which makes 4.
  static constexpr Count kCounts[] = {
      {cUnit, 114},       {cSoldier, 94},      {cHouse, 42},      {cTown, 20},     {cPlayer, 43},
      {cGameTimer, 8},    {cBuildingType, 32}, {cPersonType, 35}, {cHeroType, 11}, {cItemType, 18},
      {cSpellType, 8},    {cUpgradeType, 34},  {cPerkType, 31},   {HeroInfo, 4},   {SingleLevelData, 4},
      {cUserProfile, 10}, {Profiles, 4},       {Paper2, 27},
  };
};

// Takes an index from 0 and adds 1 before comparing it with the list. Index 68 matches order 69
// and gives "ID"; index 0 matches no entry and falls through to the script name "AddNewPaper".
std::string ConstructionName(size_t index) {
  for (const Expected::Renamed& renamed : Expected::kRenamed)
    if (renamed.order == index + 1)
      return std::string(renamed.constructionName);
  // The index is not checked here, so callers must stay below the size of kOrder.
  return std::string(Expected::kOrder[index]);
}

// One reference is the resting state of an identifier, with no scope, object or value holding it.
// The identifiers are shared by the tests, so a reference left behind by one test would show up in
// the counts of the next.
void ExpectAllCountsAtOne() {
  for (size_t i = 0; i < kMemberIdCount; ++i)
    EXPECT_EQ(MemberIdAt(i)->RefCount(), 1u) << Expected::kOrder[i];
}

TEST(MemberIdTable, EveryIdentifierHasItsNamesObjectAndFrame) {
  // This has to be fatal: the loop below runs to kMemberIdCount and reads kOrder with the same
  // index, so a shorter list would be read past its end.
  ASSERT_EQ(kMemberIdCount, std::size(Expected::kOrder));
  ASSERT_EQ(std::size(Expected::kRenamed), 20u);
  // Three sets detect repeats, since insert reports false for an element already present. Script
  // names can be kept as views into the static rows, but the construction names need their own
  // strings, because the local string they come from ends with each pass of the loop.
  std::set<std::string_view> scriptNames;
  std::set<std::string> constructionNames;
  std::set<const ScriptNonspecId*> objects;
  for (size_t i = 0; i < kMemberIdCount; ++i) {
    SCOPED_TRACE(Expected::kOrder[i]);
    const MemberIdRow& row = MemberIdTable::kRows[i];
    // Worked out from the expected lists and not from the row, so the row and the object are both
    // compared with an independent value.
    const std::string constructed = ConstructionName(i);
    EXPECT_EQ(row.scriptName, Expected::kOrder[i]);
    EXPECT_EQ(row.constructionName, constructed);
    EXPECT_TRUE(scriptNames.insert(row.scriptName).second) << "script name twice";
    EXPECT_TRUE(constructionNames.insert(constructed).second) << "construction name twice";

    ScriptNonspecId* id = MemberIdAt(i);
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(objects.insert(id).second) << "one object per entry";
    // The object shows its construction name, in parentheses. For the script name "Id" the text is
    // "(ID)" and the description "Nonspecified id(ID)".
    EXPECT_EQ(id->text, "(" + constructed + ")");
    EXPECT_EQ(id->Describe(), "Nonspecified id(" + constructed + ")");
    EXPECT_EQ(id->kindCode, uint32_t{kKindNonspecId});
    EXPECT_EQ(id->flags, 0u);
    EXPECT_EQ(id->sourceOffset, -1);
    EXPECT_EQ(id->GetTypeName(), "ScriptNonspecId");
    EXPECT_EQ(id->RefCount(), 1u);
  }
  // The index just past the end gives null, which lets a caller walk the table until nothing comes
  // back.
  EXPECT_EQ(MemberIdAt(kMemberIdCount), nullptr);

  // The renamed entries sit where the list says, and the compile-time names reach the same objects.
  for (const Expected::Renamed& renamed : Expected::kRenamed)
    EXPECT_EQ(Expected::kOrder[renamed.order - 1], renamed.scriptName);
  // The first and the last entry pin both ends of the table: with 266 names the last index is 265.
  EXPECT_EQ(MemberId("AddNewPaper"), MemberIdAt(0));
  EXPECT_EQ(MemberId("GetProfileName"), MemberIdAt(265));
  // The lookup goes by script name, while the description shows the construction name. These three
  // would fail if the lookup used the wrong one of the two names.
  EXPECT_EQ(MemberId("Id")->Describe(), "Nonspecified id(ID)");
  EXPECT_EQ(MemberId("Body")->Describe(), "Nonspecified id(Bodu)");
  EXPECT_EQ(MemberId("SaveGame")->Describe(), "Nonspecified id(SaveMap)");
  EXPECT_NE(MemberId("AddScrollBar"), MemberId("AddScrollbar")) << "names differ in case only";
}

// Turns each group into a bit mask and compares it with the row for equality, so a table too many
// fails just like a missing one.
TEST(MemberIdTable, EachIdentifierIsKeyOfExactlyTheTablesItsGroupNames) {
  std::set<std::string_view> grouped;
  for (const Expected::Group& group : Expected::kGroups) {
    // Each table sets the bit at its own enum value. There are 18 tables, so 32 bits are enough,
    // and the group without tables leaves 0.
    uint32_t tables = 0;
    for (MemberTable table : group.tables)
      tables |= uint32_t{1} << static_cast<uint32_t>(table);
    for (std::string_view name : group.names) {
      EXPECT_TRUE(grouped.insert(name).second) << name << " in two groups";
      // A plain search by script name. The pointer stays null for a name the table lacks, and the
      // fatal check below then stops the test before the row is read.
      const MemberIdRow* row = nullptr;
      for (const MemberIdRow& candidate : MemberIdTable::kRows)
        if (candidate.scriptName == name)
          row = &candidate;
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(row->tables, tables) << name;
    }
  }
  // The size check closes the proof. Each grouped name was found in the table and none came twice,
  // so reaching kMemberIdCount distinct names means that no identifier was left out.
  EXPECT_EQ(grouped.size(), kMemberIdCount) << "every identifier belongs to one group";
}

TEST(MemberIdTable, KeyListsHoldTheirClassesIdentifiersInOrder) {
  // Together with the loop this requires one expected count per table. A new table without an
  // entry in kCounts stops the test here.
  ASSERT_EQ(std::size(Expected::kCounts), kMemberTableCount);
  for (const Expected::Count& count : Expected::kCounts) {
    const auto table = count.table;
    SCOPED_TRACE(static_cast<int>(table));
    const std::span<ScriptNonspecId* const> keys = MemberKeys(table);
    EXPECT_EQ(keys.size(), count.keys);
    EXPECT_EQ(MemberKeyCount(table), count.keys);
    // The cursor moves forward and is not reset between keys. The keys of Profiles sit at indexes
    // 69, 157, 158 and 159, so it passes them in one sweep. A key that is repeated or out of order
    // lies behind the cursor, which then runs to the end and fails the check below.
    size_t next = 0; // keys follow the construction order
    for (ScriptNonspecId* key : keys) {
      while (next < kMemberIdCount && MemberIdAt(next) != key)
        ++next;
      ASSERT_LT(next, kMemberIdCount) << key->text << " out of order or unknown";
      // The cursor now stands on the row of this key, so the row's own table mask can be compared
      // with the list the key was found in.
      EXPECT_TRUE(MemberIdTable::kRows[next].In(table)) << key->text;
      // Steps past the matched row; without this a key listed twice in a row would match the same
      // row again.
      ++next;
    }
  }
  // A table number one past the last valid one gives an empty list.
  EXPECT_TRUE(MemberKeys(static_cast<MemberTable>(kMemberTableCount)).empty());

  // Shared keys are the same object in every list; the six unused ones are in none.
  auto holders = [](ScriptNonspecId* id) {
    // Compares object addresses, not names, over all the tables. An equal name on a second object
    // would not count, so the result shows real sharing.
    size_t n = 0;
    for (size_t t = 0; t < kMemberTableCount; ++t)
      for (ScriptNonspecId* key : MemberKeys(static_cast<MemberTable>(t)))
        n += key == id ? 1 : 0;
    return n;
  };
  // The expected numbers are the lengths of the table lists in kGroups: 12 tables for Name,
  // cGameTimer and Profiles for Count, cGameTimer and Paper2 for Text.
  EXPECT_EQ(holders(MemberId("Name")), 12u);
  EXPECT_EQ(holders(MemberId("Count")), 2u);
  EXPECT_EQ(holders(MemberId("Text")), 2u);
  for (ScriptNonspecId* unused : {MemberId("CasMove"), MemberId("CasDefe"), MemberId("Postavena"),
                                  MemberId("HintOver"), MemberId("IdPerson1"), MemberId("IdPerson2")})
    EXPECT_EQ(holders(unused), 0u) << unused->text;
}

// Covers three cases: an empty scope, a scope that already has the identifiers, and a scope where
// another object took one of the names first. The return value counts the names really added: 266,
// 0 and 265.
TEST(MemberIdTable, RegistrationEntersEveryScriptNameOnceUnderItsObject) {
  {
    ScriptMemoryManager scope;
    EXPECT_EQ(RegisterScriptMemberIds(&scope), 266u);
    EXPECT_EQ(scope.names.size(), 266u);
    for (size_t i = 0; i < kMemberIdCount; ++i) {
      // Declared inside the loop so that its reference is dropped on each pass. A pointer kept
      // alive here would raise the count of an identifier above the 2 expected further down.
      cRefPtr<ScriptObject> found;
      scope.FindName(found, std::string(Expected::kOrder[i]));
      EXPECT_EQ(found.Get(), MemberIdAt(i)) << Expected::kOrder[i];
    }
    // A construction name that differs from the script name is no global name.
    for (const Expected::Renamed& renamed : Expected::kRenamed) {
      // Here the lookup has to leave the pointer null. "PosX" is such a name: scripts reach that
      // identifier as "PoziceX".
      cRefPtr<ScriptObject> found;
      scope.FindName(found, std::string(renamed.constructionName));
      EXPECT_EQ(found.Get(), nullptr) << renamed.constructionName;
    }
    // The scope holds one reference each: the second entries of DuveraLidu, Populace and Domu
    // took none, and registering again adds nothing.
    for (size_t i = 0; i < kMemberIdCount; ++i)
      EXPECT_EQ(MemberIdAt(i)->RefCount(), 2u) << Expected::kOrder[i];
    // A repeated registration finds the names taken and reports 0. The count of Domu staying at 2
    // shows that the refused entries kept no reference.
    EXPECT_EQ(RegisterScriptMemberIds(&scope), 0u);
    EXPECT_EQ(MemberId("Domu")->RefCount(), 2u);
  }
  // The scope of the block above has been destroyed by now, and its destructor must have given
  // back the references it held.
  ExpectAllCountsAtOne();

  // A name the scope already holds keeps its first entry.
  ScriptMemoryManager scope;
  // Any script object can occupy a name. A Probe is used so that the lookup below can tell it from
  // the identifier by its address.
  auto probe = Adopt<ScriptObject>(new Probe);
  scope.AddName("Zivotu", probe);
  EXPECT_EQ(RegisterScriptMemberIds(&scope), 265u);
  cRefPtr<ScriptObject> found;
  scope.FindName(found, "Zivotu");
  EXPECT_EQ(found.Get(), probe.Get());
  // The identifier was turned away from the scope, so it is still at its resting count while the
  // other 265 stand at 2.
  EXPECT_EQ(MemberId("Zivotu")->RefCount(), 1u);
  found = nullptr;
  // This second scope is still alive at the final check, so its names are cleared by hand; the
  // scope above could rely on its destructor.
  scope.ClearNames();
  ExpectAllCountsAtOne();
}

// Saving writes the class name and a version byte, with no text, offset or kind. Reading such a
// record through an object reference has to fail, because no prototype answers to the class name.
TEST(MemberIdTable, IdentifierRecordIsItsClassNameAndVersionAndNeverReadsBack) {
  ScriptNonspecId* id = MemberId("Id");
  ArchiveRunner runner;
  // The pointer is saved through a base class variable, and this route puts the class name in
  // front of the version byte.
  cSerializable* pointer = id;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { a.SerializeObjectPtr(pointer); }),
            Str("ScriptNonspecId") + Bytes({1}));

  // Serialize is called on the object directly, so the stream starts at the version byte without a
  // class name. Version 1 loads with result 1; 0 and 2 both end in -10, so the version must match
  // exactly and an older one is refused too.
  EXPECT_EQ(runner.Load(Bytes({1}), {}, [&](SerialArchive& a) { id->Serialize(a); }), 1);
  for (int version : {0, 2})
    EXPECT_EQ(runner.Load(Bytes({version}), {}, [&](SerialArchive& a) { id->Serialize(a); }), -10) << version;
  EXPECT_EQ(id->text, "(ID)") << "loading passes no field";
  EXPECT_EQ(id->kindCode, uint32_t{kKindNonspecId});

  // Not even the full prototype registry knows the class.
  std::vector<cSerializable*> prototypes;
  // Offers the whole registry to the loader, so the failure below comes from the class being
  // absent there and not from a short list in the test.
  for (size_t i = 0; i < kScriptPrototypeCount; ++i)
    prototypes.push_back(ScriptPrototype(i));
  // Starts empty and must stay empty after the failed load, with no half-made object left in it.
  cRefPtr<ScriptObject> loaded;
  EXPECT_EQ(runner.Load(Str("ScriptNonspecId") + Bytes({1}), prototypes,
                        [&](SerialArchive& a) { SerializeObjectRef(a, loaded); }),
            -2);
  EXPECT_EQ(loaded.Get(), nullptr);

  // A made instance has the class's frame, no text and count 0.
  auto* fresh = static_cast<ScriptNonspecId*>(id->CreateInstance());
  // A count of 0 means that nobody owns the new instance. The test therefore returns it through
  // DestroyInstance and doesn't read it afterwards.
  EXPECT_EQ(fresh->RefCount(), 0u);
  EXPECT_EQ(fresh->text, "");
  EXPECT_EQ(fresh->Describe(), "Nonspecified id");
  EXPECT_EQ(fresh->kindCode, uint32_t{kKindNonspecId});
  EXPECT_EQ(fresh->sourceOffset, -1);
  id->DestroyInstance(fresh);
  // With an empty name the parentheses are dropped as well, so the description is the bare class
  // wording and not "Nonspecified id()".
  EXPECT_EQ(ScriptNonspecId("").Describe(), "Nonspecified id");
  ExpectAllCountsAtOne();
}

// ---------------------------------------------------------------------------------------------
// Member access from a script

std::vector<std::string> gReports;

// Collects the text of a message box and answers OK at once, so a script error can be checked
// without a window waiting for input. Caption and flags are not recorded.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void IgnoreSave(const char*) {}

// Builds the expression for a name in a script. Nothing is looked up until it is evaluated, so an
// unknown name can be built here and fails later.
cRefPtr<ScriptExpression> Id(const std::string& name) { return Adopt<ScriptExpression>(new ScriptId(name)); }

// Rebuilds how an error report prints an object. The address is different from run to run, so the
// expected text must be composed at run time. It is printed in upper-case hexadecimal without a
// prefix, and 32 characters leave ample room for a 64-bit address.
std::string Printed(ScriptObject* object) {
  char address[32];
  std::snprintf(address, sizeof address, "%" PRIXPTR, reinterpret_cast<uintptr_t>(object));
  return std::string("Objekt: ") + address + " Typ:" + object->Describe();
}

// Two scopes are linked: the identifiers go into gScriptGlobals, the test objects into the
// fixture's own scope, whose parent is gScriptGlobals. A script name is looked up from the inner
// scope, so one expression can find both the object and the member name.
struct MemberAccessTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptMemoryManager scope{&gScriptGlobals};
  ScriptCallContext context;
  // The three fields are bound to members by address and start with different values, so a read
  // that reaches the wrong object gives the wrong number.
  int32_t lives = 30;
  int32_t timers = 4;
  int32_t profiles = 7;

  // The globals outlive a single test, so they are emptied before registration; one leftover name
  // would be refused and the count would fall short of 266. The message sinks are replaced first,
  // so that whatever follows reports to the test.
  void SetUp() override {
    gReports.clear();
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return true; }, &IgnoreSave});
    gScriptGlobals.ClearNames();
    ASSERT_EQ(RegisterScriptMemberIds(&gScriptGlobals), 266u);
    context.scope = &scope;
  }
  // Empties the scopes while the bound fields still exist, and puts the previous sinks back last,
  // so that output during the clean-up doesn't reach them.
  void TearDown() override {
    scope.ClearNames();
    gScriptGlobals.ClearNames();
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  // A script-visible object of the tests with one member bound to a field.
  cRefPtr<ScriptAutomaticBodkable> Object(const std::string& name, ScriptNonspecId* key, int32_t* field) {
    // The identifier object itself is the key of the member, and the native variable works on the
    // caller's field through its address. The field must outlive the object. The scope and the
    // returned pointer both hold the object, so both have to let go before the key's count can
    // fall back.
    auto object = Adopt(new ScriptAutomaticBodkable);
    object->RegisterScriptMember(key, Adopt<ScriptObject>(new ScriptNativeVariable(field)));
    scope.AddName(name, object.Get());
    return object;
  }

  // objectName.memberName as the compiler builds it, evaluated and resolved.
  ScriptControlCode Read(const std::string& objectName, const std::string& memberName,
                         ScriptConstant* value) {
    // The member side is an ordinary name expression: evaluating it through the scopes gives the
    // identifier, and the object on the left is then searched for that key.
    ScriptDeref access(Id(objectName), Id(memberName));
    ScriptControlCode code = access.Evaluate(&context, value);
    // A successful access may give a reference to the native variable instead of its number, so it
    // is resolved before the caller looks at the value. After an error there is nothing to
    // resolve, and the code is passed on.
    if (code == kScriptNormal)
      ResolveConstantReference(&context, value);
    return code;
  }
};

TEST_F(MemberAccessTest, MemberNameFindsTheIdentifierAndTheObjectDecidesTheMember) {
  {
    // The objects, the value and the expressions live in this inner block. They must be gone
    // before the identifier counts are checked, since an object holds its key and a value can hold
    // an identifier.
    auto unit = Object("obj", MemberId("Zivotu"), &lives);
    auto timer = Object("timer", MemberId("Count"), &timers);
    auto list = Object("list", MemberId("Count"), &profiles);

    ScriptConstant value;
    ASSERT_EQ(Read("obj", "Zivotu", &value), kScriptNormal);
    EXPECT_EQ(value.type, uint32_t{kValueInteger});
    EXPECT_EQ(value.intValue, 30);
    // Both objects use the same Count identifier as key. The results 4 and 7 show that the member
    // is chosen by the object and not by the name alone.
    ASSERT_EQ(Read("timer", "Count", &value), kScriptNormal);
    EXPECT_EQ(value.intValue, 4);
    ASSERT_EQ(Read("list", "Count", &value), kScriptNormal);
    EXPECT_EQ(value.intValue, 7);

    // obj.Zivotu := 12 writes the field through the same key.
    ScriptOpSet set(BuildMemberAccess(Id("obj"), Id("Zivotu")),
                    Adopt<ScriptExpression>(new ScriptConstant(12, true)));
    // The assignment goes through the reference to the bound field, so lives changes from 30 to 12
    // in the fixture itself and not in a copy.
    ASSERT_EQ(set.Evaluate(&context, &value), kScriptNormal);
    EXPECT_EQ(lives, 12);

    // Named outside an access, the member name is the identifier object itself.
    ASSERT_EQ(Id("Zivotu")->Evaluate(&context, &value), kScriptNormal);
    EXPECT_EQ(value.objectValue.Get(), MemberId("Zivotu"));
    EXPECT_TRUE(gReports.empty());
  }
  // The inner scope releases the objects with their keys, and the globals release one reference
  // per identifier. Both steps are needed to get back to a count of 1.
  scope.ClearNames();
  gScriptGlobals.ClearNames();
  ExpectAllCountsAtOne();
}

// Separates two failures: a name that is known but not a member of this object, and a name that is
// not known at all.
TEST_F(MemberAccessTest, IdentifierTheObjectLacksIsAnUnknownMember) {
  {
    auto unit = Object("obj", MemberId("Zivotu"), &lives);
    // The lookup reports an unknown member and answers Integer 0, and the access goes on; an
    // unknown name ends the access.
    struct Case {
      const char* member;
      ScriptControlCode code;
      std::string report;
    };
    // The list is built while the test runs because two of the reports contain the address of an
    // identifier.
    const Case cases[] = {
        // A global name, but no member table holds it.
        {"CasMove", kScriptNormal,
         "Neznamy subobjekt \"" + Printed(MemberId("CasMove")) + "\" objektu \"Bodkable\"\n"},
        // A member of other classes.
        {"Penize", kScriptNormal,
         "Neznamy subobjekt \"" + Printed(MemberId("Penize")) + "\" objektu \"Bodkable\"\n"},
        // A construction name is no name at all.
        {"ID", kScriptError, "Neplatne ID:(ID)\n"},
    };
    for (const Case& c : cases) {
      // Reports are collected in a global list, so it is emptied for each case; the comparison at
      // the end expects exactly one message.
      gReports.clear();
      ScriptConstant value;
      EXPECT_EQ(Read("obj", c.member, &value), c.code) << c.member;
      if (c.code == kScriptNormal) {
        // The answer is a real Integer 0, so a script that reads a missing member carries on with
        // a number.
        EXPECT_EQ(value.type, uint32_t{kValueInteger}) << c.member;
        EXPECT_EQ(value.intValue, 0) << c.member;
      }
      EXPECT_EQ(gReports, std::vector<std::string>{c.report}) << c.member;
    }
  }
  scope.ClearNames();
  gScriptGlobals.ClearNames();
  ExpectAllCountsAtOne();
}

} // namespace

}  // namespace memberids_tests
