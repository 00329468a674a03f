// The building-type member table.
#include "scripting/members.h"

#include "scripting/memberids.h"
#include "scripting/nativevariable.h"

// Binds the fields of a building row to script names, so that a script reading or writing such a
// name works on the field itself. Each binding is a ScriptNativeVariable holding the field's raw
// address, and the field's C++ type picks the conversion. The row must therefore stay where it is
// while its member map is in use.
cBuildingType::cBuildingType() = default;

cBuildingType::~cBuildingType() = default;

namespace {

// Registers a new bound variable over the field; the map entry holds the only reference.
template <typename Field> void Bind(cBuildingType* row, ScriptNonspecId* id, Field* field) {
  // The new object carries a reference from its creation and the smart pointer adds one, so the
  // Release leaves the local pointer's alone.
  cRefPtr<ScriptObject> variable = new ScriptNativeVariable(field);
  variable->Release();
  row->RegisterScriptMember(cRefPtr<ScriptObject>(id), variable);
}

} // namespace

void cBuildingType::RegisterBuildingTypeMembers() {
  // Emptying first lets the method run again after race changes; otherwise Race and IdRace could
  // stay bound to the former race row.
  ClearMembers();
  Bind(this, MemberId("Name"), &name);
  // The bound address lies in the race row, so a script write to Race shows in every building type
  // sharing that row.
  if (race)
    Bind(this, MemberId("Race"), &race->name);
  Bind(this, MemberId("Id"), &Id);
  if (race)
    Bind(this, MemberId("IdRace"), &race->Id);
  Bind(this, MemberId("Id_Next"), &Id_Next);
  Bind(this, MemberId("Id_Pred"), &Id_Pred);
  Bind(this, MemberId("Doba"), &Doba);
  Bind(this, MemberId("Dohled"), &Dohled);
  Bind(this, MemberId("Cena"), &Cena);
  Bind(this, MemberId("Udrzba"), &Udrzba);
  Bind(this, MemberId("Civils"), &Civils);
  Bind(this, MemberId("Zisky"), &Zisky);
  Bind(this, MemberId("Jidlo"), &Jidlo);
  Bind(this, MemberId("Zivotu"), &Zivotu);
  // Script names can differ from field names, here CMana for Mana; scripts depend on the quoted
  // one.
  Bind(this, MemberId("CMana"), &Mana);
  Bind(this, MemberId("Populace"), &Populace);
  Bind(this, MemberId("DuveraLidu"), &Duvera_Lid);
  Bind(this, MemberId("ixUsedlost"), &settlementClass);
  Bind(this, MemberId("CenaSurovina"), &Cena_Surov);
  Bind(this, MemberId("Sloupec"), &sloupec);
  Bind(this, MemberId("Id_B_ex1"), &Id_B_ex1);
  Bind(this, MemberId("Id_B_ex2"), &Id_B_ex2);
  Bind(this, MemberId("Id_B_Nex"), &Id_B_Nex);
  Bind(this, MemberId("OnlyOne"), &Only_One);
  Bind(this, MemberId("Id_P_Build"), &Id_P_Build);
  Bind(this, MemberId("Id_B_Build1"), &Id_B_Buil1);
  Bind(this, MemberId("Id_B_Build2"), &Id_B_Buil2);
  Bind(this, MemberId("Id_B_Build3"), &Id_B_Buil3);
  Bind(this, MemberId("IkonFile"), &iconFile);
  Bind(this, MemberId("WavFile"), &soundFile);
  Bind(this, MemberId("HintPost"), &hint);
  Bind(this, MemberId("tag"), &tag);
}

bool cBuildingType::TestTagBit(uint32_t bit) const {
  // With tag 5, bit 34 becomes 2 and gives true, bit 33 becomes 1 and gives false.
  return ((static_cast<uint32_t>(tag) >> (bit % 32u)) & 1u) != 0;
}
