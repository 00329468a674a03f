// Member identifiers and the building-type member table.
#include "scripting/members.h"

#include "scripting/nativevariable.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"

// --- ScriptNonspecId ---------------------------------------------------------------------------

ScriptNonspecId::ScriptNonspecId(const std::string& constructionName) {
  kindCode = kKindNonspecId;
  SetName(constructionName);
}

ScriptNonspecId::~ScriptNonspecId() = default;

std::string ScriptNonspecId::Describe() { return "Nonspecified id" + text; }

std::string ScriptNonspecId::GetTypeName() { return "ScriptNonspecId"; }

void ScriptNonspecId::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

cSerializable* ScriptNonspecId::CreateInstance() { return CreateScriptInstance<ScriptNonspecId>(); }

// --- Building-type identifiers -----------------------------------------------------------------

namespace {

ScriptNonspecId gIdName("Name");
ScriptNonspecId gIdRace("Race");
ScriptNonspecId gIdId("ID");
ScriptNonspecId gIdIdRace("IdRace");
ScriptNonspecId gIdIdNext("Id_Next");
ScriptNonspecId gIdIdPred("Id_Pred");
ScriptNonspecId gIdDoba("Doba");
ScriptNonspecId gIdDohled("Dohled");
ScriptNonspecId gIdCena("Cena");
ScriptNonspecId gIdUdrzba("Udrzba");
ScriptNonspecId gIdCivils("Civils");
ScriptNonspecId gIdZisky("Zisky");
ScriptNonspecId gIdJidlo("Jidlo");
ScriptNonspecId gIdZivotu("Zivotu");
ScriptNonspecId gIdCMana("CMana");
ScriptNonspecId gIdPopulace("Populace");
ScriptNonspecId gIdDuveraLidu("DuveraLidu");
ScriptNonspecId gIdIxUsedlost("ixUsedlost");
ScriptNonspecId gIdCenaSurovina("CenaSurovina");
ScriptNonspecId gIdSloupec("Sloupec");
ScriptNonspecId gIdIdBEx1("Id_B_ex1");
ScriptNonspecId gIdIdBEx2("Id_B_ex2");
ScriptNonspecId gIdIdBNex("Id_B_Nex");
ScriptNonspecId gIdOnlyOne("OnlyOne");
ScriptNonspecId gIdIdPBuild("Id_P_Build");
ScriptNonspecId gIdIdBBuild1("Id_B_Build1");
ScriptNonspecId gIdIdBBuild2("Id_B_Build2");
ScriptNonspecId gIdIdBBuild3("Id_B_Build3");
ScriptNonspecId gIdIkonFile("IkonFile");
ScriptNonspecId gIdWavFile("WavFile");
ScriptNonspecId gIdHintPost("HintPost");
ScriptNonspecId gIdTag("tag");

} // namespace

const std::vector<ScriptMemberIdEntry>& BuildingTypeMemberIds() {
  static const std::vector<ScriptMemberIdEntry> ids = {
      {"Name", &gIdName},
      {"Race", &gIdRace},
      {"Id", &gIdId},
      {"IdRace", &gIdIdRace},
      {"Id_Next", &gIdIdNext},
      {"Id_Pred", &gIdIdPred},
      {"Doba", &gIdDoba},
      {"Dohled", &gIdDohled},
      {"Cena", &gIdCena},
      {"Udrzba", &gIdUdrzba},
      {"Civils", &gIdCivils},
      {"Zisky", &gIdZisky},
      {"Jidlo", &gIdJidlo},
      {"Zivotu", &gIdZivotu},
      {"CMana", &gIdCMana},
      {"Populace", &gIdPopulace},
      {"DuveraLidu", &gIdDuveraLidu},
      {"ixUsedlost", &gIdIxUsedlost},
      {"CenaSurovina", &gIdCenaSurovina},
      {"Sloupec", &gIdSloupec},
      {"Id_B_ex1", &gIdIdBEx1},
      {"Id_B_ex2", &gIdIdBEx2},
      {"Id_B_Nex", &gIdIdBNex},
      {"OnlyOne", &gIdOnlyOne},
      {"Id_P_Build", &gIdIdPBuild},
      {"Id_B_Build1", &gIdIdBBuild1},
      {"Id_B_Build2", &gIdIdBBuild2},
      {"Id_B_Build3", &gIdIdBBuild3},
      {"IkonFile", &gIdIkonFile},
      {"WavFile", &gIdWavFile},
      {"HintPost", &gIdHintPost},
      {"tag", &gIdTag},
  };
  return ids;
}

ScriptNonspecId* FindBuildingTypeMemberId(const std::string& scriptName) {
  for (const ScriptMemberIdEntry& entry : BuildingTypeMemberIds())
    if (scriptName == entry.scriptName)
      return entry.identifier;
  return nullptr;
}

uint32_t RegisterBuildingTypeMemberIds(ScriptMemoryManager* scope) {
  uint32_t entered = 0;
  for (const ScriptMemberIdEntry& entry : BuildingTypeMemberIds())
    if (scope->AddName(entry.scriptName, cRefPtr<ScriptObject>(entry.identifier)))
      ++entered;
  return entered;
}

// --- cBuildingType -----------------------------------------------------------------------------

cBuildingType::cBuildingType() = default;

cBuildingType::~cBuildingType() = default;

namespace {

// Registers a new bound variable over the field; the map entry holds the only reference.
template <typename Field> void Bind(cBuildingType* row, ScriptNonspecId* id, Field* field) {
  cRefPtr<ScriptObject> variable = new ScriptNativeVariable(field);
  variable->Release();
  row->RegisterScriptMember(cRefPtr<ScriptObject>(id), variable);
}

} // namespace

void cBuildingType::RegisterBuildingTypeMembers() {
  ClearMembers();
  Bind(this, &gIdName, &name);
  if (race)
    Bind(this, &gIdRace, &race->name);
  Bind(this, &gIdId, &Id);
  if (race)
    Bind(this, &gIdIdRace, &race->Id);
  Bind(this, &gIdIdNext, &Id_Next);
  Bind(this, &gIdIdPred, &Id_Pred);
  Bind(this, &gIdDoba, &Doba);
  Bind(this, &gIdDohled, &Dohled);
  Bind(this, &gIdCena, &Cena);
  Bind(this, &gIdUdrzba, &Udrzba);
  Bind(this, &gIdCivils, &Civils);
  Bind(this, &gIdZisky, &Zisky);
  Bind(this, &gIdJidlo, &Jidlo);
  Bind(this, &gIdZivotu, &Zivotu);
  Bind(this, &gIdCMana, &Mana);
  Bind(this, &gIdPopulace, &Populace);
  Bind(this, &gIdDuveraLidu, &Duvera_Lid);
  Bind(this, &gIdIxUsedlost, &settlementClass);
  Bind(this, &gIdCenaSurovina, &Cena_Surov);
  Bind(this, &gIdSloupec, &sloupec);
  Bind(this, &gIdIdBEx1, &Id_B_ex1);
  Bind(this, &gIdIdBEx2, &Id_B_ex2);
  Bind(this, &gIdIdBNex, &Id_B_Nex);
  Bind(this, &gIdOnlyOne, &Only_One);
  Bind(this, &gIdIdPBuild, &Id_P_Build);
  Bind(this, &gIdIdBBuild1, &Id_B_Buil1);
  Bind(this, &gIdIdBBuild2, &Id_B_Buil2);
  Bind(this, &gIdIdBBuild3, &Id_B_Buil3);
  Bind(this, &gIdIkonFile, &iconFile);
  Bind(this, &gIdWavFile, &soundFile);
  Bind(this, &gIdHintPost, &hint);
  Bind(this, &gIdTag, &tag);
}

bool cBuildingType::TestTagBit(uint32_t bit) const {
  return ((static_cast<uint32_t>(tag) >> (bit % 32u)) & 1u) != 0;
}
