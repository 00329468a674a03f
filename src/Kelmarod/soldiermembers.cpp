// The soldier's 94 script members: the bindings to its fields, its rows and its unit, and the
// natives that read or set soldier state, switch the local command mode or give the unit the
// orders a player's click would give, through the unit order API.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/unitdesign.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <cstdlib>
#include <vector>

namespace {

// The price slot of a person type's property block.
constexpr int32_t kPersonPrice = 6;

// The order codes the natives queue.
constexpr uint8_t kOrderStep = 6;
constexpr uint8_t kOrderTurn = 12;
constexpr uint8_t kOrderPlace = 13;
// QueueCast is the one place here that queues this code. It passes the target word first and the
// cast word second.
constexpr uint8_t kOrderCast = 24;
// The cast argument of a spell: its Id in the high half, 0x1004 in the low one.
constexpr uint32_t kCastWord = 4100;
// The attack flags of an attack on a soldier.
constexpr uint32_t kSoldierAttackFlags = 64;
// The behaviour bytes that an order with its order flag clears: patrol and escort.
constexpr int32_t kPatrolByte = AICommand::kPatrolByte;
constexpr int32_t kMarkerByte = AICommand::kEscortByte;
constexpr uint32_t kDefendingMode = 4;
// SetPlayer compares the new owner's state of each spell with this value. A spell in any other
// state adds nothing to the soldier.
constexpr int32_t kMemberResearched = 3;

// The command modes of the local interface.
enum CommandMode : int32_t {
  kModeNone = 0,
  kModeMove = 1,
  kModeAttack = 2,
  kModeCast = 5,
  kModeOccupy = 7,
  kModeConvert = 8,
  kModePatrol = 9,
  kModeWork = 10,
};

// x is cut to 16 bits so that a negative or large x cannot spill into y's half. The bits of y
// above its low 16 are shifted out. Cell (5, 3) gives 0x00030005, which is 196613.
uint32_t PackedCell(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
}

// The addition cannot carry into the Id, because the shift leaves the low half empty. Spell 2
// gives 131072 + 4100 = 135172, or 0x21004.
uint32_t CastWord(int32_t spell) { return (static_cast<uint32_t>(spell) << 16) + kCastWord; }

const cSpellType* MemberSpellRow(int32_t id) { return RowAt(gGame.SpellTypes, gGame.SpellTypeCount, id); }

// The argument values, at most n of them evaluated.
struct Arguments {
  // Six is the hard limit for n, since the constructor evaluates straight into this array. The
  // largest request below is Attack's five. SelectUnit, which takes any number of arguments, uses
  // a vector instead.
  ScriptConstant values[6];
  // This has to stay declared after values. Members are initialised in declaration order, and the
  // initialiser of count writes into values, which must already be constructed.
  int32_t count = 0;

  Arguments(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments, int32_t n)
      : count(EvaluateNativeArguments(context, n, values, arguments, true)) {}
  // An Integer argument (0 when missing or of another kind).
  int32_t Int(int32_t i) const { return i < count ? ReadIntegerArg(values[i], 0) : 0; }
  // Whether argument i was given as a number or a text.
  bool IsNumber(int32_t i, int32_t* out) const { return i < count && TryReadIntegerArg(values[i], out); }
};

// The unit in a map cell: the slot its occupant field names, none for an empty or outside cell.
cUnit* CellOccupant(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  // The bounds test comes before the cell is read, so callers may pass script coordinates
  // unchecked.
  if (!map.IsInsideMap(x, y))
    return nullptr;
  // The sign of the occupant field is dropped: 12 and -12 both name slot 12. Slot 0 means that
  // nobody is there, and a number past the unit table counts as empty too.
  const int32_t slot = std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant));
  return slot > 0 && slot < kUnitTableSlots ? &gWorld.objekty.units[slot] : nullptr;
}

// Both bytes are cleared but the stored points stay. Patrol sets its byte again, while Move and
// Defend end here.
void ClearPatrol(cUnit& unit) {
  unit.behaviour.bytes[kPatrolByte] = 0;
  unit.behaviour.bytes[kMarkerByte] = 0;
}

// Pair 0 is also what the script members PocatecniPoziceX and PocatecniPoziceY are bound to, so a
// script can read and move the home cell without an order.
void SetHome(cUnit& unit, int32_t x, int32_t y) {
  unit.behaviour.pairs[0][0] = x;
  unit.behaviour.pairs[0][1] = y;
}

void SetPatrolPoint(cUnit& unit, int32_t x, int32_t y) {
  unit.behaviour.pairs[1][0] = x;
  unit.behaviour.pairs[1][1] = y;
}

// The mode belongs to the local interface and not to a soldier: the last native to set it wins,
// whichever soldier it was called on.
void SetCommandMode(int32_t mode) { gGame.Overlay.CommandMode = mode; }

// The cast order at a packed cell, with the order flag set, the order queue stopped first when
// asked.
void QueueCast(cUnit& unit, bool stopFirst, uint32_t cell, uint32_t castWord) {
  // Of the callers, only the one-argument form of Spell leaves the queue alone. The forms with a
  // target pass true.
  if (stopFirst)
    OrderStop(&unit, 2);
  unit.behaviour.SetOrderFlag(1);
  PushUnitOrder(&unit, kOrderCast, cell, castWord, 0);
}

// The one Integer result of a native that answers a number.
int32_t Answer(ScriptConstant* result, int32_t value) {
  // The value travels through result. The returned 0 is the native's own return code and is the
  // same for each native in this part.
  SetIntegerResult(result, value);
  return 0;
}

} // namespace

// The definition of a native declared with MOK_SOLDIER_NATIVE.
#define MOK_SOLDIER_NATIVE_IMPL(name)                                                                    \
  int32_t cSoldier::Native##name([[maybe_unused]] ScriptCallContext* context,                          \
                                 [[maybe_unused]] ScriptConstant* result,                              \
                                 [[maybe_unused]] const cRefPtr<ScriptExpressionList>& arguments, uint32_t)

// Binding waits for the first lookup. After ResetMembers has cleared the flag, the next lookup
// binds again with the rows and the unit of that moment.
void cSoldier::GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) {
  if (!MembersRegistered)
    RegisterMembers();
  ScriptAutomaticBodkable::GetSubobject(context, result, key);
}

// Most members are bound by address, so they follow later changes of a field but not a change of
// PersonRow or UnitPtr. Code that replaces one of those pointers must call ResetMembers, or the
// old row or unit stays bound.
void cSoldier::RegisterMembers() {
  ResetMembers();
  // The flag is set after the reset because ResetMembers clears it. In the other order each lookup
  // would bind everything again.
  MembersRegistered = true;
  int32_t* B = BaseProps.properties;
  int32_t* C = CurrentProps.properties;
  cPersonType* person = PersonRow;
  // A soldier without a person row has no race either, so the race members are left out together
  // with the person's.
  cRaceType* race = person != nullptr ? person->Race : nullptr;
  cUnit* unit = UnitPtr;
  // Members bound into a row or the unit exist only while there is one to bind to.
  RegisterValueMember(*this, "Type", ScriptConstant(1, false));
  if (person != nullptr)
    BindRowMember(this, "PersoneId", &person->Id);
  RegisterNativeMember(this, "GetPerson", &cSoldier::NativeGetPerson);
  BindRowMember(this, "Name", &Name);
  if (race != nullptr) {
    BindRowMember(this, "Race", &race->Name);
    BindRowMember(this, "IdRace", &race->Id);
  }
  BindRowMember(this, "Uroven", &Uroven);
  BindRowMember(this, "Zkusenost", &Zkusenost);
  // The table holds addresses inside this one soldier, so it cannot be made static or shared. A
  // leading C in a name mostly marks the base value and the bare name the current one:
  // CUtocneCislo is B[0], UtocneCislo is C[0]. Money and material differ: Penize and Surovina are
  // base values, APenize and ASurovina the current ones. A script's change of a current value can
  // be lost at the next RecalculateProperties, which rebuilds from the base block.
  const struct {
    MemberName name;
    int32_t* field;
  } values[] = {
      {"UtocneCislo", &C[0]},          {"ObraneCislo", &C[1]},          {"Zivotu", &C[2]},
      {"CZivotu", &B[2]},              {"Mana", &C[sProperties::kMana]},             {"CMana", &B[sProperties::kMana]},
      {"Cas", &C[3]},                  {"tag", &tag},                   {"typAI", &TypAI},
      {"UtocneCisloHuman", &C[16]},    {"UtocneCisloAnimal", &C[17]},   {"UtocneCisloMachine", &C[18]},
      {"UtocneCisloUndead", &C[19]},   {"Presnost", &C[15]},            {"Penize", &B[21]},
      {"Surovina", &B[22]},            {"APenize", &C[21]},             {"ASurovina", &C[22]},
      {"CUtocneCislo", &B[0]},         {"CObraneCislo", &B[1]},         {"CUtocneCisloHuman", &B[16]},
      {"CUtocneCisloAnimal", &B[17]},  {"CUtocneCisloMachine", &B[18]}, {"CUtocneCisloUndead", &B[19]},
      {"CCas", &B[3]},                 {"CDohled", &B[4]},              {"CPresnost", &B[15]},
      {"CMaxDostrel", &B[14]},         {"CMinDostrel", &B[13]},         {"MaxDostrel", &C[14]},
      {"MinDostrel", &C[13]},          {"Dohled", &C[4]},               {"ObraneCisloStrel", &C[20]},
      {"CObraneCisloStrel", &B[20]},
  };
  for (const auto& [name, field] : values)
    BindRowMember(this, name, field);
  // The flag is bound in the base block and with a change callback, unlike the plain fields above,
  // so it must not be moved into the table.
  BindFlagMember(this, "NoVisible", BaseProps.invisible.Storage(), &NoteSoldierChange);
  if (person != nullptr)
    BindRowMember(this, "Pohlavi", &person->pohlavi);
  BindRowMember(this, "Body", &Bodu);
  BindRowMember(this, "Face", &Face);

  // The script name and the method name need not agree: "Perks" runs NativePerk, and further down
  // "SetNewFace" runs NativeSetFace. Scripts depend on the text, so renaming a method must leave
  // it alone.
  const struct {
    MemberName name;
    ScriptNativeMethod<cSoldier> method;
  } natives[] = {
      {"GetPlayer", &cSoldier::NativeGetPlayer},
      {"SetPlayer", &cSoldier::NativeSetPlayer},
      {"Velitel", &cSoldier::NativeVelitel},
      {"SelectUnit", &cSoldier::NativeSelectUnit},
      {"Stop", &cSoldier::NativeStop},
      {"Smer", &cSoldier::NativeSmer},
      {"Move", &cSoldier::NativeMove},
      {"Cancel", &cSoldier::NativeCancel},
      {"Attack", &cSoldier::NativeAttack},
      {"Defend", &cSoldier::NativeDefend},
      {"Spell", &cSoldier::NativeSpell},
      {"Talk", &cSoldier::NativeTalk},
      {"Wait", &cSoldier::NativeWait},
      {"Calculate", &cSoldier::NativeCalculate},
      {"IsDefend", &cSoldier::NativeIsDefend},
      {"Step", &cSoldier::NativeStep},
      {"Patrol", &cSoldier::NativePatrol},
      {"Work", &cSoldier::NativeWork},
      {"Ocupation", &cSoldier::NativeOcupation},
      {"Convertion", &cSoldier::NativeConvertion},
      {"Build", &cSoldier::NativeBuild},
      {"Perks", &cSoldier::NativePerk},
      {"SetAIMode", &cSoldier::NativeSetAIMode},
      {"VDruzine", &cSoldier::NativeVDruzine},
      {"GetSoldierInMyGroup", &cSoldier::NativeGetSoldierInMyGroup},
      {"SetSoldierInMyGroup", &cSoldier::NativeSetSoldierInMyGroup},
      {"LowExperienceWithLevel", &cSoldier::NativeLowExperienceWithLevel},
      {"UseSpell", &cSoldier::NativeUseSpell},
      {"NowSpell", &cSoldier::NativeNowSpell},
      {"Reposition", &cSoldier::NativeReposition},
  };
  for (const auto& [name, method] : natives)
    RegisterNativeMember(this, name, method);

  if (unit != nullptr) {
    BindRowMember(this, "PoziceX", &unit->cellX);
    BindRowMember(this, "PoziceY", &unit->cellY);
    BindRowMember(this, "PocatecniPoziceX", &unit->behaviour.pairs[0][0]);
    BindRowMember(this, "PocatecniPoziceY", &unit->behaviour.pairs[0][1]);
  }
  if (person != nullptr)
    BindRowMember(this, "Remeslo", &person->Remeslo);
  RegisterNativeMember(this, "SetNewFace", &cSoldier::NativeSetFace);
  if (unit != nullptr) {
    BindRowMember(this, "Id", &unit->slotIndex);
    // These methods belong to cUnit. A script calls them on the soldier, but they are registered
    // with the unit as the object they run on, which is why they need a unit to exist.
    const struct {
      MemberName name;
      ScriptNativeMethod<cUnit> method;
    } unitNatives[] = {
        {"SetProperty", &cUnit::NativeSetProperty},         {"GetProperty", &cUnit::NativeGetProperty},
        {"SetImportance", &cUnit::NativeSetImportance},     {"GetTimer", &cUnit::NativeGetTimer},
        {"SetVisCicleMode", &cUnit::NativeSetVisCicleMode}, {"Damage", &cUnit::NativeDamage},
    };
    for (const auto& [name, method] : unitNatives)
      RegisterNativeMember(*this, unit, name, method);
  }
  RegisterNativeMember(this, "IsStoped", &cSoldier::NativeIsStoped);
  RegisterNativeMember(this, "SetPerk", &cSoldier::NativeSetPerk);
  RegisterNativeMember(this, "IsVisible", &cSoldier::NativeIsVisible);
  BindRowMember(this, "MaxUroven", &MaxUroven);
  // The town member holds a counted reference, refreshed from the town pointer now.
  HomeTownRef = HomeTown;
  // The member is bound to the reference and not to HomeTown. A later change of HomeTown shows to
  // scripts only after the members are registered again, and a script that assigns Town does not
  // change HomeTown here.
  BindRowMember(this, "Town", &HomeTownRef);
  SetName("cSoldier");
}

// ---- reading and setting soldier state -------------------------------------------------------

MOK_SOLDIER_NATIVE_IMPL(GetPerson) {
  SetObjectResult(result, PersonRow);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(GetPlayer) {
  // A player slot that is no longer in use is answered as the number 0, the same as no owner at
  // all, so a script can test for both at once.
  if (OwnerPlayer != nullptr && OwnerPlayer->InUse != 0)
    SetObjectResult(result, OwnerPlayer);
  else
    SetIntegerResult(result, 0);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(SetPlayer) {
  Arguments args(context, arguments, 1);
  // A wrong number of arguments leaves the object null. The cast below then gives null as well, so
  // this case ends in the same return as an object that is no player.
  cRefPtr<ScriptObject> object = args.count == 1 ? ReadObjectArg(args.values[0]) : nullptr;
  // Only a player can own a soldier; anything else leaves the owner as it is.
  auto* player = dynamic_cast<cPlayer*>(object.Get());
  cUnit* unit = UnitPtr;
  if (player == nullptr || unit == nullptr)
    return 0;
  // The sight is updated while OwnerPlayer still names the old owner, and again with true once the
  // new one is set. If the owner were changed first, the first call would work on the new owner's
  // behalf.
  unit->UpdateSight(false, -1, -1, -1, -1);
  OwnerPlayer = player;
  unit->behaviour.SetMode(1);
  unit->behaviour.SetRestoreUsePolicy(2);
  if (unit->RelationToConsole())
    unit->UpdateSight(true, -1, -1, -1, -1);
  // The new owner's researched spells of this person type become available.
  for (int32_t s = 1; s < gGame.SpellTypeCount && s < SpellCount && SpellAvailable; ++s) {
    // Entry 0 is unused, so the loop starts at 1. It is bounded by both the spell table and the
    // soldier's own array, since their sizes may differ.
    const cSpellType* row = MemberSpellRow(s);
    if (row == nullptr)
      continue;
    // Entries are only raised here and none is set back to 0, so the soldier keeps the spells it
    // had under its former owner.
    if (player->SpellStates.Get(s) == kMemberResearched && PersonRow != nullptr &&
        (PersonRow->Id == row->Id_Person1 || PersonRow->Id == row->Id_Person2))
      SpellAvailable[s] = 1;
    // For the local player an available spell is set to 2 when its row has auto_use and to 1
    // otherwise. This also covers spells the soldier brought along: a stored 2 drops to 1 when
    // auto_use is 0.
    if (player == gGame.ConsolePlayer && SpellAvailable[s] != 0)
      SpellAvailable[s] = row->auto_use != 0 ? 2 : 1;
  }
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Velitel) {
  SetObjectResult(result, HeroRow);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(SelectUnit) {
  if (UnitPtr != nullptr)
    gGame.SelectUnit(static_cast<int32_t>(UnitPtr->slotIndex), true);
  const int32_t n = arguments ? static_cast<int32_t>(arguments->Count()) : 0;
  // The number of arguments is open, so the fixed array of Arguments would not do. A missing list
  // gives n = 0 and an empty vector.
  std::vector<ScriptConstant> values(static_cast<size_t>(n));
  const int32_t count = EvaluateNativeArguments(context, n, values.data(), arguments, true);
  for (int32_t i = 0; i < count; ++i) {
    cRefPtr<ScriptObject> object = ReadObjectArg(values[static_cast<size_t>(i)]);
    // An argument that is not a cUnit object is passed over and the loop goes on, so one wrong
    // argument does not spoil the selection.
    if (const auto* unit = dynamic_cast<const cUnit*>(object.Get()); unit != nullptr)
      gGame.Overlay.AddUnit(static_cast<int32_t>(unit->slotIndex));
  }
  gGame.BuildingSelected = 0;
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Calculate) {
  // The rebuilding can kill the unit through an affector's hit, so code added after this call must
  // not rely on the unit being alive.
  RecalculateProperties();
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(IsDefend) {
  // The answer comes from the flag in the behaviour row, not from the mode number that Defend
  // sets. A soldier without a unit answers 0.
  return Answer(result, UnitPtr != nullptr && UnitPtr->behaviour.row.DefendFlag != 0 ? 1 : 0);
}

MOK_SOLDIER_NATIVE_IMPL(IsStoped) { return Answer(result, IsIdle() ? 1 : 0); }

MOK_SOLDIER_NATIVE_IMPL(IsVisible) { return Answer(result, CurrentProps.invisible != 0 ? 1 : 0); }

MOK_SOLDIER_NATIVE_IMPL(SetAIMode) {
  Arguments args(context, arguments, 1);
  if (args.count == 1)
    SetBehaviourMode(args.Int(0));
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Perk) {
  Arguments args(context, arguments, 2);
  const int32_t perk = args.Int(0);
  // The test for no arguments is needed because Int(0) then gives 0, which is a valid index and
  // would answer with the unused entry.
  if (args.count == 0 || !Perks || perk < 0 || perk >= PerkCount)
    return Answer(result, 0);
  // With two arguments the entry is written raw and then answered: Perks(4, 1) stores 1 and
  // answers 1. The perk's effects are not applied here; SetPerk does that.
  if (args.count == 2)
    Perks[perk] = args.Int(1);
  return Answer(result, Perks[perk]);
}

MOK_SOLDIER_NATIVE_IMPL(NowSpell) {
  Arguments args(context, arguments, 3);
  const int32_t spell = args.Int(0);
  if (args.count == 0 || !SpellActive || spell < 0 || spell >= SpellCount)
    return Answer(result, 0);
  if (args.count == 1)
    return Answer(result, SpellActive[spell]);
  // With two or three arguments the counter is set and the answer is 0, not the new value. 1 is
  // the value used when argument 1 cannot be read as a number. Nothing is recalculated here, so
  // the current properties follow only at the next RecalculateProperties, for instance through
  // Calculate.
  int32_t value = 1;
  args.IsNumber(1, &value);
  SpellActive[spell] = value;
  return Answer(result, 0);
}

// The three members that would name the soldier's group have nothing to answer: they make an
// emergency save.
MOK_SOLDIER_NATIVE_IMPL(VDruzine) {
  CrashSave();
  return Answer(result, 0);
}

MOK_SOLDIER_NATIVE_IMPL(GetSoldierInMyGroup) {
  CrashSave();
  return Answer(result, 0);
}

MOK_SOLDIER_NATIVE_IMPL(SetSoldierInMyGroup) {
  CrashSave();
  return Answer(result, 0);
}

// ---- the unit design: spells and perks through every computer ------------------------------

namespace {

// The interface's design record, filled from the soldier unless it already holds it.
UnitDesign& DesignOf(const cSoldier& soldier) {
  UnitDesign& design = gUnitDesign;
  // The record is shared by the whole interface. It is refilled only for a different soldier, so
  // changes already made to this soldier's design are kept, while those held for another one are
  // overwritten.
  if (!design.Holds(soldier))
    design.FromUnit(soldier);
  return design;
}

} // namespace

MOK_SOLDIER_NATIVE_IMPL(UseSpell) {
  Arguments args(context, arguments, 3);
  const int32_t spell = args.Int(0);
  cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell);
  if (args.count == 0 || row == nullptr || !SpellAvailable || spell < 0 || spell >= SpellCount)
    return Answer(result, 0);
  if (args.count >= 2) {
    // The row belongs to the spell table, so the tag changes for every soldier and not just this
    // one. A call with two arguments sets it to 0, because Int(2) answers 0 for a missing
    // argument.
    row->TAG = static_cast<uint32_t>(args.Int(2));
    UnitDesign& design = DesignOf(*this);
    if (spell < design.spellLevels.count)
      design.spellLevels.values[spell] = args.Int(1);
    design.ToTemplate();
    // The summoning spells follow the person the tag chose: half its price and its icon.
    if (spell >= 40 && spell <= 42) {
      // The tag is unsigned, so a script's -1 arrives as 4294967295. Values above INT32_MAX choose
      // no person instead of being turned back into a negative index.
      const uint32_t tag = row->TAG;
      const cPersonType* person =
          tag <= static_cast<uint32_t>(INT32_MAX)
              ? RowAt(gGame.PersonTypes, gGame.PersonTypeCount, static_cast<int32_t>(tag))
              : nullptr;
      // Without a matching person the row keeps the price and icon of the last choice.
      if (person != nullptr) {
        // The division drops the remainder: a price of 25 gives 12.
        row->Cena = person->base.properties[kPersonPrice] / 2;
        row->IkonFile = person->IkonFile;
      }
    }
  }
  // This is read last, so the answer includes whatever sending the design has done to the entry.
  return Answer(result, SpellAvailable[spell]);
}

MOK_SOLDIER_NATIVE_IMPL(SetPerk) {
  Arguments args(context, arguments, 1);
  const cPerkType* row = args.count == 1 ? RowAt(gGame.PerkTypes, gGame.PerkTypeCount, args.Int(0)) : nullptr;
  if (row == nullptr)
    return 0;
  // The record must be fetched before the points are added, since refilling it from the soldier
  // would overwrite them. With 3 points and a perk that costs 5, the total goes to 8 and paying
  // for the perk brings it back to 3.
  UnitDesign& design = DesignOf(*this);
  // The perk's price is given first, so a perk a script grants costs nothing. Applying it sends
  // the record; sending it twice would attach its aura twice.
  design.points = WrapAdd(design.points, row->cena_bodu);
  row->ApplyPerkToTemplate(*this);
  return 0;
}

// ---- the command mode of the local interface -------------------------------------------------

MOK_SOLDIER_NATIVE_IMPL(Cancel) {
  // Only the interface's mode is dropped. The orders the unit already has go on; Stop is the
  // native that ends those.
  SetCommandMode(kModeNone);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Ocupation) {
  SetCommandMode(kModeOccupy);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Convertion) {
  SetCommandMode(kModeConvert);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Build) {
  // The refusal is stored first, so each early return below answers 0 and only a started placement
  // answers 1.
  SetIntegerResult(result, 0);
  Arguments args(context, arguments, 1);
  cGameOvl& overlay = gGame.Overlay;
  // Without a readable argument the type of the last placement is used again, so a bare Build()
  // repeats it.
  int32_t type = overlay.PlacementBuildingType;
  args.IsNumber(0, &type);
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type);
  // Type 0 is let through without a row because it only clears the stored type. It returns before
  // the row is used, so the lines after that return can rely on row not being null.
  if (type != 0 && row == nullptr)
    return 0;
  overlay.PlacementBuildingType = type;
  if (type == 0)
    return 0;
  const sObjectDefinition* picture = row->ObjectDefs[3];
  // A building without that picture is placed with both sizes 0, and slot 0 stands for no builder.
  overlay.BeginBuildingPlacement(type, picture != nullptr ? picture->Size_LT : 0,
                                 picture != nullptr ? picture->Size_RT : 0, 0,
                                 UnitPtr != nullptr ? static_cast<int32_t>(UnitPtr->slotIndex) : 0);
  return Answer(result, 1);
}

// ---- orders ----------------------------------------------------------------------------------

MOK_SOLDIER_NATIVE_IMPL(Stop) {
  OrderStop(UnitPtr, 2);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Step) {
  PushUnitOrder(UnitPtr, kOrderStep, 0, 0, 0);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Smer) {
  Arguments args(context, arguments, 2);
  // Two arguments are asked for although one is used: with a limit of 1, a call with two could not
  // be told from a correct one.
  if (args.count != 1)
    return 0;
  int32_t direction = 3;
  args.IsNumber(0, &direction);
  PushUnitOrder(UnitPtr, kOrderTurn, static_cast<uint32_t>(direction), 0, 0);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Defend) {
  cUnit* unit = UnitPtr;
  if (unit == nullptr)
    return 0;
  OrderStop(unit, 2);
  unit->behaviour.SetMode(kDefendingMode);
  // Without this the patrol or escort bytes of an earlier order would stay set beside the
  // defending mode.
  ClearPatrol(*unit);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Move) {
  Arguments args(context, arguments, 3);
  cUnit* unit = UnitPtr;
  if (args.count == 0) {
    SetCommandMode(kModeMove);
    return 0;
  }
  if (unit == nullptr)
    return 0;
  // Bit 8 is tested first and overrules the others, so 9 places the unit just as 8 does. Bits 1
  // and 2 are handed to the order, and bit 4 counts only when entering a building: flags 5 there
  // give an entry byte of 1, then true and false.
  const int32_t x = args.Int(0), y = args.Int(1), flags = args.Int(2);
  if ((flags & 8) != 0) {
    // Put at the cell, whatever stands there.
    OrderStop(unit, 2);
    PushUnitOrder(unit, kOrderPlace, PackedCell(x, y), 0, 0);
    // Placing moves the home cell but leaves the patrol point as it was. Entering a building
    // changes neither.
    SetHome(*unit, x, y);
  } else if (cUnit* occupant = CellOccupant(x, y); occupant != nullptr && occupant->building != nullptr) {
    OrderEnterUnit(unit, occupant, static_cast<uint8_t>((flags >> 2) & 1), (flags & 1) != 0, (flags & 2) != 0);
  } else {
    // Here an occupant can only be something other than a building, and the order then gets 4
    // instead of 1. A cell outside the map has no occupant and also comes this way.
    OrderMoveTo(unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1, occupant != nullptr ? 4 : 1,
                (flags & 1) != 0, (flags & 2) != 0);
    SetHome(*unit, x, y);
    SetPatrolPoint(*unit, x, y);
  }
  // This applies to all three forms. The patrol point stored by a plain move therefore does not
  // start a patrol.
  ClearPatrol(*unit);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Reposition) {
  Arguments args(context, arguments, 2);
  cUnit* unit = UnitPtr;
  if (args.count == 0)
    SetCommandMode(kModeMove);
  const int32_t x = args.Int(0), y = args.Int(1);
  if (unit == nullptr)
    return Answer(result, 1);
  // A coordinate of 0 does not count as a cell, so (0, 12) goes on to the removal below just as
  // (0, 0) does.
  if (args.count == 2 && x != 0 && y != 0) {
    // The unit must fit in all eight facings. The test runs before the queue is stopped, so a
    // refused call answers 0 and leaves the present orders alone. Move with bit 8 makes no such
    // test.
    for (uint8_t facing = 0; facing < 8; ++facing)
      if (!gWorld.mapa.CanPlaceObjectAt(x, y, static_cast<int32_t>(unit->slotIndex), facing, 0, 0))
        return Answer(result, 0);
    OrderStop(unit, 2);
    PushUnitOrder(unit, kOrderPlace, PackedCell(x, y), 0, 0);
    return Answer(result, 1);
  }
  // Any other form takes the unit off the map for good.
  unit->Delete();
  unit->Remove();
  return Answer(result, 1);
}

MOK_SOLDIER_NATIVE_IMPL(Attack) {
  Arguments args(context, arguments, 5);
  if (args.count == 0) {
    SetCommandMode(kModeAttack);
    return 0;
  }
  cUnit* unit = UnitPtr;
  // "Strili" is the row's attack kind less 1; its bit 1 marks a shooter.
  const int32_t shooting = PersonRow != nullptr ? WrapSub(PersonRow->TypyUtoku, 1) : 0;
  // An attack kind of 3 gives 2, whose bit 1 is set, so the soldier attacks as a shooter with kind
  // 2. An attack kind of 2 gives 1 and so kind 1.
  const uint32_t kind = (shooting & 2) != 0 ? 2 : 1;
  const bool a = args.Int(1) != 0, b = args.Int(2) != 0;
  // The form with five arguments attacks a cell, taken from the last two. The target in argument 0
  // is not looked at, and a soldier that is no shooter gets no order.
  if (args.count == 5) {
    if (kind == 2)
      cGame::OrderAttackPosition(unit, static_cast<uint16_t>(args.Int(3)), static_cast<uint16_t>(args.Int(4)), 2,
                                 0, a, true);
    return 0;
  }
  // Four arguments fit neither form and do nothing. One to three name a target unit, with missing
  // switches read as false.
  if (args.count > 3)
    return 0;
  cRefPtr<ScriptObject> object = ReadObjectArg(args.values[0]);
  auto* target = dynamic_cast<cUnit*>(object.Get());
  if (target == nullptr)
    return 0;
  // The extra flag goes only with attacks on soldiers; a building gets 0. A unit that is neither
  // draws no order.
  if (target->soldier != nullptr)
    cGame::OrderAttackSoldier(unit, target, kind, kSoldierAttackFlags, a, b);
  else if (target->building != nullptr)
    cGame::OrderAttackBuilding(unit, target, kind, 0, a, b);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Spell) {
  // This 0 is never replaced below, so a script cannot tell from the answer whether a cast was
  // ordered.
  SetIntegerResult(result, 0);
  Arguments args(context, arguments, 3);
  cUnit* unit = UnitPtr;
  const int32_t spell = args.Int(0);
  const cSpellType* row = MemberSpellRow(spell);
  if (args.count == 0 || unit == nullptr || row == nullptr)
    return 0;
  if (args.count == 1) {
    if (spell == 0)
      return 0;
    // The mana is compared only in this form. When it falls short, nothing is queued and the
    // command mode stays as it was.
    if (row->V_CIRCLE != 0) {
      // A spell cast around the caster goes off at once when the mana is there.
      if (CurrentProps.properties[sProperties::kMana] >= row->Mana)
        QueueCast(*unit, false, PackedCell(unit->cellX, unit->cellY), CastWord(spell));
    } else {
      // The next click chooses the target.
      SetCommandMode(kModeCast);
      // The mode alone does not say who casts what, so the caster's slot and the spell are stored
      // with it.
      gGame.Overlay.SpellCaster = static_cast<int32_t>(unit->slotIndex);
      gGame.Overlay.SpellIndex = spell;
    }
    return 0;
  }
  if (args.count == 2) {
    // With two arguments the second is taken as an already packed word, so a script passes x + y *
    // 65536 here and not a single coordinate.
    QueueCast(*unit, true, static_cast<uint32_t>(args.Int(1)), CastWord(spell));
    return 0;
  }
  if (spell == 0)
    return 0;
  const int32_t x = args.Int(1);
  // y starts as a copy of x and is replaced when argument 2 can be read as a number.
  int32_t y = x;
  args.IsNumber(2, &y);
  // The expression gives the same word as CastWord, because the low half of the shifted Id is
  // empty. A change of the cast word has to be made in both places.
  QueueCast(*unit, true, PackedCell(x, y), (static_cast<uint32_t>(spell) << 16) | 0x1004);
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Patrol) {
  Arguments args(context, arguments, 2);
  cUnit* unit = UnitPtr;
  if (args.count == 0) {
    SetCommandMode(kModePatrol);
  } else if (args.count == 2 && unit != nullptr) {
    SetPatrolPoint(*unit, args.Int(0), args.Int(1));
    // The earlier home is replaced by the cell where the unit stands now. No order is queued: the
    // patrol is switched on by the byte alone, and the next Move or Defend switches it off.
    SetHome(*unit, unit->cellX, unit->cellY);
    unit->behaviour.bytes[kPatrolByte] = 1;
  }
  return 0;
}

MOK_SOLDIER_NATIVE_IMPL(Work) {
  Arguments args(context, arguments, 2);
  // One argument falls between the two forms and does nothing. With two, the work order takes them
  // as a cell without the unit's queue being touched here.
  if (args.count == 0)
    SetCommandMode(kModeWork);
  else if (args.count == 2)
    this->Work.SetAtCell(args.Int(0), args.Int(1), false);
  return 0;
}
