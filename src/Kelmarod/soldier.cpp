// Construction and clearing of the soldier part.
#include "Kelmarod/soldier.h"

cSoldier::cSoldier() = default;

cSoldier::~cSoldier() { ResetMembers(); }

void cSoldier::Serialize(SerialArchive&) {
  // The soldier's saved form comes with the soldier code.
  throw -10;
}

cSerializable* cSoldier::CreateInstance() { return CreateScriptInstance<cSoldier>(); }

void cSoldier::ResetMembers() {
  MembersRegistered = false;
  ScriptAutomaticBodkable::ClearMembers();
}

void cSoldier::FreeArrays() {
  Perks.reset();
  SpellActive.reset();
  SpellAvailable.reset();
  SpellSaved.reset();
  PerkCount = SpellCount = 0;
}

void cSoldier::FreeExtraBuffers() {
  TalkText.reset();
  TalkLine.reset();
}

void cSoldier::Clear() {
  HeroRow = nullptr;
  PersonRow = nullptr;
  OwnerPlayer = nullptr;
  UnitPtr = nullptr;
  HomeTown = nullptr;
  HomeTownRef = nullptr;
  FreeExtraBuffers();
  Work.Clear();
  FreeArrays();
}
