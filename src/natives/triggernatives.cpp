// The trigger natives over the one trigger manager.
#include "natives/triggernatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "natives/searchtriggers.h"
#include "natives/triggerkinds.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

namespace {

// Both the size of the value array and the limit given to the evaluation, so the two must stay
// equal. The longest layout, kind 2, reads up to position 14.
constexpr int32_t kMaxArguments = 20;

// The arguments of one CreateTrigger call; a position past the given ones is unspecified.
struct TriggerArguments {
  ScriptConstant values[kMaxArguments];
  int32_t count = 0;

  // None of the readers here compares the position with count, so a position must stay below
  // kMaxArguments.
  const ScriptConstant& operator[](int32_t i) const { return values[i]; }
  int32_t Number(int32_t i, int32_t fallback = 0) const { return ReadIntegerArg(values[i], fallback); }
  bool Flag(int32_t i, bool fallback) const { return ReadFlagArg(values[i], fallback); }
  // The object of the class an Object position expects; an object of another class, or any
  // other value, is none.
  template <typename T> T* Object(int32_t i) const {
    // The value's type is tested before its object is read. The cast then gives null for an object
    // of another class, so callers have one null test for every wrong argument.
    return values[i].type == kValueObject ? dynamic_cast<T*>(values[i].objectValue.Get()) : nullptr;
  }
};

// Triggers keep a player by number rather than by pointer; 0 stands for no player.
int32_t PlayerIndex(const cPlayer* player) { return player != nullptr ? player->ID : 0; }

// The kinds 5 to 13 take the full layout (the id and the value first in the call) at one count.
bool FullLayout(int32_t kind, int32_t count) {
  // Each entry is the seven common arguments plus the kind's own ones: kind 5 has two flags, so 9,
  // and kind 9 has one tag, so 8.
  static constexpr int32_t kFullCount[] = {9, 10, 10, 10, 8, 8, 8, 8, 8};
  // The range of the kind is tested first, because kind - 5 is the index into the table.
  return kind >= 5 && kind <= 13 && count == kFullCount[kind - 5];
}

// The trigger of the kind with its own fields from the arguments; null for no such kind, or for
// a killed-hero trigger whose slot holds no hero (after the emergency save).
cRefPtr<Trigger> MakeTrigger(int32_t kind, const TriggerArguments& a) {
  // In a full call position 6 is the value and the kind's own arguments start at 7; otherwise they
  // start at 6. Kind 6 with 10 arguments thus reads its player at 7 and its flags at 8 and 9, and
  // with 9 arguments at 6, 7 and 8.
  const bool full = FullLayout(kind, a.count);
  // Where the kind arguments start.
  const int32_t k = full ? 7 : 6;
  switch (kind) {
  case 1: {
    cRefPtr<UnitDestroyedTrigger> t = AdoptRef(new UnitDestroyedTrigger);
    // If position 7 holds no unit the handle stays empty, and UnitGone then reports true at its
    // first test.
    t->unit = a.Object<cUnit>(7);
    return cRefPtr<Trigger>(t.Get());
  }
  case 2: {
    cRefPtr<PersonUnitInRange> t = AdoptRef(new PersonUnitInRange);
    t->mode = a.Number(7);
    t->radius = a.Number(8);
    t->centre = a.Object<cUnit>(9);
    t->pointX = a.Number(10);
    t->pointY = a.Number(11);
    // The handle and the slot are set together or not at all, so without a unit here both keep
    // their defaults.
    if (cUnit* specific = a.Object<cUnit>(12)) {
      t->specific = specific;
      t->specificSlot = static_cast<int32_t>(specific->slotIndex);
    }
    const cPersonType* type = a.Object<cPersonType>(13);
    t->personType = type != nullptr ? type->Id : 0;
    t->player = PlayerIndex(a.Object<cPlayer>(14));
    return cRefPtr<Trigger>(t.Get());
  }
  case 3: {
    cRefPtr<BuildingInMap> t = AdoptRef(new BuildingInMap);
    t->mode = a.Number(7);
    const cBuildingType* type = a.Object<cBuildingType>(8);
    t->buildingType = type != nullptr ? type->Id : 0;
    t->player = PlayerIndex(a.Object<cPlayer>(9));
    return cRefPtr<Trigger>(t.Get());
  }
  case 4:
    return AdoptRef<Trigger>(new ConsolePlayerFailed);
  case 5: {
    cRefPtr<DestroyAllEnemyHouse> t = AdoptRef(new DestroyAllEnemyHouse);
    // The call gives soldiers before buildings, the reverse of the order of the fields in the
    // class.
    t->soldiers = a.Flag(k, true);
    t->buildings = a.Flag(k + 1, true);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 6: {
    cRefPtr<DestroyPlayerEnemyUnit> t = AdoptRef(new DestroyPlayerEnemyUnit);
    // The player comes as a number here, while kinds 2 and 3 expect a player object and take its
    // ID.
    t->player = a.Number(k);
    t->soldiers = a.Flag(k + 1, true);
    t->buildings = a.Flag(k + 2, true);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 7: {
    cRefPtr<UnitsPlayerSeePoint> t = AdoptRef(new UnitsPlayerSeePoint);
    t->player = a.Number(k);
    t->x = a.Number(k + 1);
    t->y = a.Number(k + 2);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 8: {
    cRefPtr<UnitTagSeePoint> t = AdoptRef(new UnitTagSeePoint);
    t->tag = a.Number(k);
    t->x = a.Number(k + 1);
    t->y = a.Number(k + 2);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 9: {
    cRefPtr<DestroyEachUnitOnTAG> t = AdoptRef(new DestroyEachUnitOnTAG);
    t->tag = a.Number(k);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 10: {
    const int32_t slot = a.Number(k);
    // The range test keeps the index inside the unit table, and slot 0 counts as no unit. The next
    // test goes from unit to soldier to hero row in that order, since each step reads through the
    // one before.
    const cUnit* hero = slot > 0 && slot < cObjekty::kUnitSlots ? &gWorld.objekty.units[slot] : nullptr;
    if (hero == nullptr || hero->soldier == nullptr || hero->soldier->HeroRow == nullptr) {
      // The script names no hero: nothing to watch.
      CrashSave();
      return nullptr;
    }
    cRefPtr<KilledHero> t = AdoptRef(new KilledHero);
    // The slot, hero id and owner are copied now, because the unit may no longer be there when the
    // trigger is tested.
    t->heroSlot = slot;
    t->hero = hero->soldier->HeroRow->Id;
    t->owner = PlayerIndex(hero->GetOwner());
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 11: {
    cRefPtr<CreateNewSoldier> t = AdoptRef(new CreateNewSoldier);
    t->player = a.Number(k);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 12: {
    cRefPtr<IsSoldiersTagStop> t = AdoptRef(new IsSoldiersTagStop);
    t->tag = a.Number(k);
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 13: {
    cRefPtr<IsPlayerChangeMany> t = AdoptRef(new IsPlayerChangeMany);
    t->player = a.Number(k);
    // Needs the player set just above. It takes the present sums as the starting point; from the
    // initial zeros, the first test would report a change for a player who merely owns something.
    t->SeeNow();
    t->fullCall = full;
    return cRefPtr<Trigger>(t.Get());
  }
  case 14: {
    cRefPtr<DestroyUnit> t = AdoptRef(new DestroyUnit);
    // FullLayout is false for kind 14, so its own arguments have fixed places from 6 on.
    t->player = a.Number(6);
    t->tag = a.Number(7);
    t->each = a.Flag(8, false);
    return cRefPtr<Trigger>(t.Get());
  }
  default:
    return nullptr;
  }
}

} // namespace

int32_t NativeCreateTrigger(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  TriggerArguments a;
  a.count = EvaluateNativeArguments(context, kMaxArguments, a.values, arguments, true);
  const int32_t kind = a.Number(1);
  // The kinds with one argument list only.
  static constexpr int32_t kExactCount[] = {8, 15, 10};
  // The counts follow from the last position each kind reads: 7, 14 and 9. A mismatch only makes
  // the save; the trigger is still built from the values there are.
  if (kind >= 1 && kind <= 3 && a.count != kExactCount[kind - 1])
    CrashSave();
  cRefPtr<Trigger> trigger = MakeTrigger(kind, a);
  if (!trigger) {
    SetIntegerResult(result, 0);
    return 0;
  }
  trigger->id = static_cast<uint32_t>(a.Number(0));
  trigger->flags = static_cast<uint32_t>(a.Number(2));
  const int32_t count = a.Number(3);
  // Unlimited is stored as -1, so a 0 from the script is turned into it; other counts, such as 3,
  // are kept as given.
  trigger->count = count == 0 ? -1 : count;
  trigger->scriptFile = ReadTextArg(a[4]);
  // Without a context or a script there is no name to take, and the file stays empty.
  if (trigger->scriptFile.empty() && context != nullptr && context->script != nullptr)
    trigger->scriptFile = context->script->name;
  trigger->function = ReadTextArg(a[5]);
  trigger->value = a[6];
  // The trigger is added only after its common fields are filled, and the serial is read for the
  // result after that.
  gTriggerManager.Add(trigger);
  // The serial is never 0 and unique among the triggers that exist.
  SetIntegerResult(result, static_cast<int32_t>(trigger->serial));
  return 0;
}

int32_t NativeEnableTrigger(ScriptCallContext* context, ScriptConstant*,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (NativeArgumentCount(arguments) != 2)
    CrashSave();
  ScriptConstant values[2];
  EvaluateNativeArguments(context, 2, values, arguments, true);
  // The id is the script's own number, the first argument of CreateTrigger, and not the serial
  // that CreateTrigger returned.
  gTriggerManager.Enable(static_cast<uint32_t>(ReadIntegerArg(values[0])), ReadFlagArg(values[1]));
  return 0;
}

int32_t NativeDeleteTrigger(ScriptCallContext* context, ScriptConstant*,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (NativeArgumentCount(arguments) != 1)
    CrashSave();
  ScriptConstant value;
  EvaluateNativeArguments(context, 1, &value, arguments, true);
  // As in EnableTrigger, this takes the script's id and not the returned serial.
  gTriggerManager.Delete(static_cast<uint32_t>(ReadIntegerArg(value)));
  return 0;
}

int32_t NativeEnableTriggers(ScriptCallContext* context, ScriptConstant*,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (NativeArgumentCount(arguments) != 1)
    CrashSave();
  ScriptConstant value;
  EvaluateNativeArguments(context, 1, &value, arguments, true);
  gTriggerManager.EnableAll(ReadFlagArg(value));
  return 0;
}

int32_t NativeDeleteTriggers(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // The argument list is not evaluated here, so expressions written in the call have no effect.
  gTriggerManager.Clear();
  return 0;
}
