// Member identifiers: the class ScriptNonspecId, whose static objects are the keys of every member
// table, and the table of all 266 of them with the member tables that use each.
#pragma once

#include "scripting/scriptobject.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

class ScriptMemoryManager;

// A member identifier: one static object per member name, compared by address only. It is no
// expression; scripts reach it by its script name in the global scope.
class ScriptNonspecId : public ScriptObject {
public:
  // Kind code 9, text "(" + construction name + ")" (empty for an empty name).
  explicit ScriptNonspecId(const std::string& constructionName = "");
  ~ScriptNonspecId() override;

  // "Nonspecified id" + text.
  std::string Describe() override;

  std::string GetTypeName() override;
  // One version byte and nothing else (another loaded value throws -10).
  void Serialize(SerialArchive& archive) override;
  // An identifier with an empty name, count 0. No prototype registry holds the class, so no
  // loaded identifier can ever stand for a member.
  cSerializable* CreateInstance() override;
};

// The script-visible classes whose member tables are keyed by identifiers.
enum class MemberTable : uint8_t {
  cUnit,
  cSoldier,
  cHouse,
  cTown,
  cPlayer,
  cGameTimer,
  cBuildingType,
  cPersonType,
  cHeroType,
  cItemType,
  cSpellType,
  cUpgradeType,
  cPerkType,
  HeroInfo,
  SingleLevelData,
  cUserProfile,
  Profiles,
  Paper2,
};
inline constexpr size_t kMemberTableCount = 18;

// One identifier: the name scripts write, the name its text is built from, and the member tables
// that hold it as a key (bit n for MemberTable n).
struct MemberIdRow {
  constexpr MemberIdRow(std::string_view name, std::initializer_list<MemberTable> inTables)
      : MemberIdRow(name, name, inTables) {}
  constexpr MemberIdRow(std::string_view name, std::string_view constructedAs,
                        std::initializer_list<MemberTable> inTables)
      : scriptName(name), constructionName(constructedAs) {
    for (MemberTable table : inTables)
      tables |= uint32_t{1} << static_cast<uint32_t>(table);
  }
  constexpr bool In(MemberTable table) const { return (tables >> static_cast<uint32_t>(table) & 1u) != 0; }

  std::string_view scriptName;
  std::string_view constructionName;
  uint32_t tables = 0;
};

// Every member identifier, in construction order. Twenty are built from a name other than their
// script name; six are global names that no member table holds.
struct MemberIdTable {
  using enum MemberTable;
  static constexpr MemberIdRow kRows[] = {
      {"AddNewPaper", {Paper2}},
      {"AddButton", {Paper2}},
      {"AddScrollBar", {Paper2}},
      {"AddEdit", {Paper2}},
      {"GetText", {Paper2}},
      {"AddMovie", {Paper2}},
      {"MapLittle", {Paper2}},
      {"FaceRect", {Paper2}},
      {"View", {Paper2}},
      {"ReView", {Paper2}},
      {"ScrollBar", {Paper2}},
      {"RenameText", {Paper2}},
      {"Destroy", {Paper2}},
      {"OnExit", {Paper2}},
      {"AddGroup", {Paper2}},
      {"Text", {cGameTimer, Paper2}},
      {"AddScrollbar", {Paper2}},
      {"Delete", {Paper2}},
      {"Clear", {Paper2}},
      {"Width", {Paper2}},
      {"Height", {Paper2}},
      {"Name",
       {cUnit, cSoldier, cHouse, cTown, cPlayer, cBuildingType, cPersonType, cHeroType, cItemType, cSpellType,
        cUpgradeType, cPerkType}},
      {"Race",
       {cUnit, cSoldier, cHouse, cPlayer, cBuildingType, cPersonType, cHeroType, cItemType, cSpellType,
        cPerkType}},
      {"IdRace", {cUnit, cSoldier, cHouse, cPlayer, cBuildingType, cPersonType, cItemType}},
      {"Spell", {cUnit, cSoldier}},
      {"Talk", {cUnit, cSoldier}},
      {"Wait", {cUnit, cSoldier}},
      {"Uroven", {cUnit, cSoldier, cSpellType, cPerkType}},
      {"Zkusenost", {cUnit, cSoldier}},
      {"SelectUnit", {cUnit, cSoldier, cHouse}},
      {"UtocneCislo", {cUnit, cSoldier, cPlayer, cPersonType, cHeroType, cItemType}},
      {"ObraneCislo", {cUnit, cSoldier, cPlayer, cPersonType, cHeroType, cItemType}},
      {"Zivotu", {cUnit, cSoldier, cHouse, cPlayer, cBuildingType}},
      {"CZivotu", {cUnit, cSoldier, cHouse, cPersonType, cHeroType}},
      {"Mana", {cUnit, cSoldier, cHouse, cSpellType}},
      {"CMana", {cUnit, cSoldier, cHouse, cBuildingType, cPersonType}},
      {"Cas", {cUnit, cSoldier, cPlayer, cPersonType, cHeroType, cItemType}},
      {"CasAtak", {cItemType}},
      {"CasMove", {}},
      {"CasDefe", {}},
      {"Jidlo", {cBuildingType}},
      {"Type", {cUnit, cSoldier, cHouse, cPersonType, cUpgradeType}},
      {"PocetLidi", {cTown}},
      {"PocetLidiF", {cTown}},
      {"PenizeF", {cTown}},
      {"Penize", {cUnit, cSoldier, cHouse, cPlayer, cPersonType, cUpgradeType}},
      {"DuveraLidu", {cTown, cBuildingType}},
      {"Dane", {cTown}},
      {"BydlicichLidi", {cTown}},
      {"ZivenychLidi", {cTown}},
      {"Ruce", {cItemType}},
      {"TypyUtoku", {cPersonType}},
      {"Stop", {cUnit, cSoldier}},
      {"Smer", {cUnit, cSoldier}},
      {"Move", {cUnit, cSoldier}},
      {"Attack", {cUnit, cSoldier}},
      {"Defend", {cUnit, cSoldier}},
      {"MoveTo", {cUnit}},
      {"Radnice", {cTown}},
      {"NewUnit", {cUnit, cHouse}},
      {"NewVelitel", {cUnit, cHouse}},
      {"Build", {cUnit, cSoldier, cTown}},
      {"Velitel", {cUnit, cSoldier, cHouse}},
      {"PersoneId", "PersoneID", {cUnit, cSoldier}},
      {"Postavena", {}},
      {"Town", {cUnit, cSoldier, cHouse}},
      {"PoziceX", "PosX", {cUnit, cSoldier, cHouse, Paper2}},
      {"PoziceY", "PosY", {cUnit, cSoldier, cHouse, Paper2}},
      {"Id",
       "ID",
       {cUnit, cSoldier, cHouse, cTown, cPlayer, cBuildingType, cPersonType, cItemType, cSpellType,
        cUpgradeType, cPerkType}},
      {"Count", {cGameTimer, Profiles}},
      {"CountMax", {cGameTimer}},
      {"Release", {cGameTimer, Paper2}},
      {"Face", {cUnit, cSoldier, cPersonType, cHeroType}},
      {"Druzina", {cHeroType}},
      {"VDruzine", {cUnit, cSoldier}},
      {"GetSoldierInMyGroup", {cUnit, cSoldier, cHouse}},
      {"SetSoldierInMyGroup", {cUnit, cSoldier, cHouse}},
      {"Cena", {cBuildingType, cPersonType, cHeroType, cItemType, cUpgradeType}},
      {"HrdinaVeMeste", {cTown}},
      {"NajmiHrdinu", {cTown}},
      {"ixUsedlost", {cUnit, cHouse, cTown, cBuildingType}},
      {"Id_Next", {cBuildingType}},
      {"Id_Pred", {cBuildingType}},
      {"ChangeBuild", {cUnit, cHouse}},
      {"GetCivilBuld", {cTown}},
      {"VeVystavbe", {cUnit, cHouse}},
      {"Poskozeni", {cUnit, cHouse}},
      {"Doba", {cBuildingType, cPersonType, cUpgradeType}},
      {"Dohled", {cUnit, cSoldier, cBuildingType, cPersonType, cItemType}},
      {"Udrzba", {cBuildingType}},
      {"Civils", {cBuildingType}},
      {"Populace", {cPlayer, cBuildingType}},
      {"Zisky", {cBuildingType}},
      {"Sloupec", {cBuildingType, cPersonType, cSpellType, cUpgradeType}},
      {"Id_B_ex1", {cBuildingType, cUpgradeType}},
      {"Id_B_ex2", {cBuildingType}},
      {"Id_B_Nex", {cBuildingType}},
      {"OnlyOne", {cBuildingType, cPerkType}},
      {"IkonFile", {cBuildingType, cPersonType, cItemType, cSpellType, cUpgradeType}},
      {"WavFile", {cUnit, cHouse, cBuildingType}},
      {"HintPost", {cBuildingType}},
      {"HintOver", {}},
      {"tag",
       {cUnit, cSoldier, cHouse, cTown, cPlayer, cGameTimer, cBuildingType, cPersonType, cItemType,
        cUpgradeType, cPerkType}},
      {"Key", {cGameTimer}},
      {"Procent", {cGameTimer}},
      {"GetUnit", {cGameTimer}},
      {"GetTimer", {cUnit, cSoldier, cHouse}},
      {"GetPlayer", {cUnit, cSoldier, cHouse, cTown}},
      {"SetPlayer", {cUnit, cSoldier, cTown}},
      {"GetPerson", {cUnit, cSoldier, cHeroType}},
      {"Id_Item_Arm", {cPersonType}},
      {"Id_Item_Wea", {cPersonType}},
      {"Id_Item_Shi", {cPersonType}},
      {"GetBuild", {cUnit, cHouse}},
      {"ExistujeBudova", {cTown, cPlayer}},
      {"VelitelEscape", {cUnit, cHouse}},
      {"LowExperienceWithLevel", {cUnit, cSoldier}},
      {"IdBuild1", {cPersonType, cUpgradeType}},
      {"IdBuild2", {cPersonType, cUpgradeType}},
      {"IdBuild3", {cPersonType, cUpgradeType}},
      {"Vybuch", {cUnit, cHouse}},
      {"rsBuild", {cPlayer}},
      {"rsPerson", {cPlayer}},
      {"rsItem", {cPlayer}},
      {"rsSpell", {cPlayer}},
      {"rsUpgrade", {cPlayer}},
      {"Povaha", {cPlayer}},
      {"Surovina", {cUnit, cSoldier, cHouse, cPlayer, cPersonType, cUpgradeType}},
      {"typAI", "TypAI", {cUnit, cSoldier}},
      {"SetAIMode", {cUnit, cSoldier}},
      {"UtocneCisloHuman", {cUnit, cSoldier, cPersonType, cItemType}},
      {"UtocneCisloAnimal", {cUnit, cSoldier, cPersonType, cItemType}},
      {"UtocneCisloMachine", {cUnit, cSoldier, cPersonType, cItemType}},
      {"UtocneCisloUndead", {cUnit, cSoldier, cPersonType, cItemType}},
      {"Id_U_ex1", {cUpgradeType}},
      {"Id_U_ex2", {cUpgradeType}},
      {"NatezilSuroviny", {cPlayer}},
      {"NatezilZlata", {cPlayer}},
      {"PostavilDomu", {cPlayer}},
      {"VycvicilJednotek", {cPlayer}},
      {"ZabilJednotek", {cPlayer}},
      {"ZborilDomu", {cPlayer}},
      {"MneZabiliJednotek", {cPlayer}},
      {"MneZboriliDomu", {cPlayer}},
      {"Presnost", {cSoldier}},
      {"CUtocneCislo", {cUnit, cSoldier}},
      {"CObraneCislo", {cUnit, cSoldier}},
      {"CUtocneCisloHuman", {cUnit, cSoldier}},
      {"CUtocneCisloAnimal", {cUnit, cSoldier}},
      {"CUtocneCisloMachine", {cUnit, cSoldier}},
      {"CUtocneCisloUndead", {cUnit, cSoldier}},
      {"CCas", {cUnit, cSoldier}},
      {"CDohled", {cUnit, cSoldier}},
      {"CPresnost", {cUnit, cSoldier}},
      {"Body", "Bodu", {cUnit, cSoldier}},
      {"GetHint", {cPerkType}},
      {"Calculate", {cUnit, cSoldier}},
      {"CreateProfile", {Profiles}},
      {"DeleteProfile", {Profiles}},
      {"SaveProfile", {Profiles}},
      {"ProfileName", {cUserProfile}},
      {"Level", {SingleLevelData, cUserProfile}},
      {"Hero", {cPlayer, SingleLevelData, cUserProfile}},
      {"GetProperty", {cUnit, cSoldier, cHouse, cPlayer, HeroInfo, SingleLevelData, cUserProfile}},
      {"SetProperty", {cUnit, cSoldier, cHouse, cPlayer, HeroInfo, SingleLevelData, cUserProfile}},
      {"StoreHeroData", {HeroInfo}},
      {"RestoreHeroData", {HeroInfo}},
      {"FindHeroLevel", {cUserProfile}},
      {"MaxLevel", {cUserProfile}},
      {"ProfilePath", {cUserProfile}},
      {"SaveGame", "SaveMap", {cUserProfile}},
      {"LoadGame", "LoadMap", {cUserProfile}},
      {"Research", {cUpgradeType}},
      {"Patrol", {cUnit, cSoldier}},
      {"Work", {cUnit, cSoldier}},
      {"Ocupation", {cUnit, cSoldier}},
      {"Convertion", {cUnit, cSoldier}},
      {"SetTarget", {cUnit, cHouse}},
      {"Domu", {cPlayer}},
      {"Perks", "Perk", {cUnit, cSoldier}},
      {"IdPerson1", {}},
      {"IdPerson2", {}},
      {"UseSpell", {cUnit, cSoldier}},
      {"NowSpell", {cUnit, cSoldier}},
      {"GetProductionQuene", {cUnit, cHouse}},
      {"SetProductionQuene", {cUnit, cHouse}},
      {"UpgradeTown", {cTown}},
      {"Imortal", {cUnit}},
      {"AIEnabled", {cUnit, cPlayer}},
      {"GetTown", {cUnit, cHouse}},
      {"SetTown", {cUnit, cHouse}},
      {"CenaSurovina", {cBuildingType, cPersonType, cUpgradeType}},
      {"BuildWall", {cPlayer}},
      {"ScrollBarMax", {Paper2}},
      {"SetImportance", {cUnit, cSoldier, cHouse}},
      {"Cancel", {cUnit, cSoldier}},
      {"IsDefend", {cUnit, cSoldier}},
      {"Reposition", {cUnit, cSoldier}},
      {"SetVisCicleMode", {cUnit, cSoldier, cHouse, cPlayer}},
      {"Smrt", {cUnit}},
      {"APenize", {cUnit, cSoldier}},
      {"ASurovina", {cUnit, cSoldier}},
      {"IsStoped", {cUnit, cSoldier}},
      {"PocatecniPoziceX", "PocatecniPosX", {cUnit, cSoldier}},
      {"PocatecniPoziceY", "PocatecniPosY", {cUnit, cSoldier}},
      {"SetKsichtis", {Paper2}},
      {"Step", {cUnit, cSoldier}},
      {"Remeslo", {cUnit, cSoldier, cPersonType}},
      {"SetNewFace", "SetFace", {cUnit, cSoldier}},
      {"MaximumUnits", "MaxUnitsCount", {cPlayer}},
      {"MaximumDelniku", "MaxWorkersCount", {cPlayer}},
      {"MaximumBuildings", "MaxHousesCount", {cPlayer}},
      {"MaxDostrel", {cUnit, cSoldier, cPersonType, cUpgradeType}},
      {"MinDostrel", {cUnit, cSoldier, cPersonType}},
      {"CMaxDostrel", {cUnit, cSoldier}},
      {"CMinDostrel", {cUnit, cSoldier}},
      {"pUtocneCislo", {cPerkType}},
      {"pObraneCislo", {cPerkType}},
      {"pZivotu", {cPerkType}},
      {"pCas", {cPerkType}},
      {"pDohled", {cPerkType}},
      {"pMana", {cPerkType}},
      {"pPresnost", {cUpgradeType, cPerkType}},
      {"pUtocneCisloHuman", {cPerkType}},
      {"pUtocneCisloAnimal", {cPerkType}},
      {"pUtocneCisloMachine", {cPerkType}},
      {"pUtocneCisloUndead", {cPerkType}},
      {"bUtocneCislo", {cUpgradeType, cPerkType}},
      {"bObraneCislo", {cUpgradeType, cPerkType}},
      {"bZivotu", {cUpgradeType, cPerkType}},
      {"bCas", {cUpgradeType, cPerkType}},
      {"bDohled", {cUpgradeType, cPerkType}},
      {"bMana", {cUpgradeType, cPerkType}},
      {"bUtocneCisloHuman", {cUpgradeType, cPerkType}},
      {"bUtocneCisloAnimal", {cUpgradeType, cPerkType}},
      {"bUtocneCisloMachine", {cUpgradeType, cPerkType}},
      {"bUtocneCisloUndead", {cUpgradeType, cPerkType}},
      {"NotForShotUnit", {cPerkType}},
      {"IdItem", {cUpgradeType}},
      {"IdSpell", {cUpgradeType}},
      {"IdBuild", {cUpgradeType}},
      {"IdPerson", {cUpgradeType}},
      {"vCircle", {cSpellType}},
      {"pObraneCisloStrel", "pObrCStrel", {cPerkType}},
      {"bObraneCisloStrel", "bObrCStrel", {cPerkType}},
      {"ObraneCisloStrel", "ObrCStrel", {cUnit, cSoldier, cPersonType, cItemType}},
      {"CObraneCisloStrel", "CObrCStrel", {cUnit, cSoldier}},
      {"SetPerk", {cUnit, cSoldier}},
      {"Id_P_Build", {cBuildingType}},
      {"Id_B_Build1", {cBuildingType}},
      {"Id_B_Build2", {cBuildingType}},
      {"Id_B_Build3", {cBuildingType}},
      {"SetOkraj", {Paper2}},
      {"MaskaRasyVerbovanychHrdinu", {cPlayer}},
      {"MaxUroven", {cUnit, cSoldier}},
      {"ProbudCampaignHrdiny", {cPlayer}},
      {"DokonciBudovu", {cUnit, cHouse}},
      {"NoVisible", {cUnit, cSoldier}},
      {"Pohlavi", {cUnit, cSoldier, cHeroType}},
      {"SetAttackNoMove", {cUnit}},
      {"Damage", {cUnit, cSoldier, cHouse}},
      {"IsVisible", {cUnit, cSoldier}},
      {"SpecVeto", "SecVeto", {cPlayer}},
      {"ComputerId", {cPlayer}},
      {"SetColor", {cPlayer}},
      {"GetProfileName", {cPlayer}},
  };
};
inline constexpr size_t kMemberIdCount = std::size(MemberIdTable::kRows);

// How many identifiers the member table of a class holds.
constexpr size_t MemberKeyCount(MemberTable table) {
  size_t count = 0;
  for (const MemberIdRow& row : MemberIdTable::kRows)
    count += row.In(table) ? 1 : 0;
  return count;
}

// An identifier named by its script name and resolved when compiling: a name the table lacks does
// not compile, and at run time only the position in the table remains.
class MemberName {
public:
  consteval MemberName(const char* scriptName) : mIndex(IndexOf(scriptName)) {}
  constexpr size_t Index() const { return mIndex; }

private:
  static consteval uint16_t IndexOf(std::string_view scriptName) {
    for (size_t i = 0; i < kMemberIdCount; ++i)
      if (MemberIdTable::kRows[i].scriptName == scriptName)
        return static_cast<uint16_t>(i);
    throw "no member identifier has this script name";
  }

  uint16_t mIndex;
};

// The static identifier of a script name, as in MemberId("Zivotu"). It keeps the reference of its
// construction for the whole run and is never destroyed.
ScriptNonspecId* MemberId(MemberName name);
// The identifier at a position of the construction order (from 0); null past the end.
ScriptNonspecId* MemberIdAt(size_t index);
// The keys of a class's member table, in construction order.
std::span<ScriptNonspecId* const> MemberKeys(MemberTable table);

// Enters every identifier into the scope under its script name: 269 entries for 266 names, since
// "DuveraLidu", "Populace" and "Domu" are entered twice with the same object. A name already in
// the scope keeps its entry. Answers how many names were entered. RegisterScriptGlobals does
// this for gScriptGlobals at start-up.
uint32_t RegisterScriptMemberIds(ScriptMemoryManager* scope);
