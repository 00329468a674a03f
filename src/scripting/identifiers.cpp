// Identifiers and their binding, member and index access with their kept values, assignment,
// the records of the four classes and the access builders.
#include "scripting/identifiers.h"

#include "platform/stackguard.h"
#include "scripting/arrays.h"
#include "scripting/bodkable.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/operand.h"
#include "scripting/operators.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptscope.h"
#include "utils/serialarchive.h"

#include <cstdint>
#include <utility>

namespace {

template <typename T> cRefPtr<T> NewNode(T* node) {
  cRefPtr<T> ref = node;
  node->Release();
  return ref;
}

ScriptControlCode UnknownId(ScriptCallContext* context, int32_t position, const std::string& name,
                            ScriptConstant* result) {
  return ScriptRuntimeError(context, position, "Neplatne ID:(" + name + ")\n", result);
}

// The object of an Object value when it has the flag and the member operations, else null.
ScriptMemberObject* MemberObjectOf(const ScriptConstant& value, uint32_t flag) {
  if (value.type != kValueObject || !value.objectValue || (value.objectValue->flags & flag) == 0)
    return nullptr;
  return ScriptCast<ScriptMemberObject>(value.objectValue.Get());
}

// One side of an access node into out: the kept value when it carries the mark, else the
// child's value (resolved for the left side), kept when it carries the mark. A nonzero code
// from the child is answered as it is.
ScriptControlCode TakeSide(ScriptCallContext* context, ScriptExpression* child, ScriptConstant* kept,
                           bool resolve, ScriptConstant* out) {
  if (kept->mark) {
    *out = *kept;
    return kScriptNormal;
  }
  if (child == nullptr)
    return kScriptNormal; // only a prototype or a misused node: out stays unspecified
  ScriptControlCode code = child->Evaluate(context, out);
  if (code != kScriptNormal)
    return code;
  if (resolve)
    ResolveConstantReference(context, out);
  return kScriptNormal;
}

// Whether a result computed from these sides may be kept for good. A marked reference to a
// variable on the right (a global name used as key or index) is a constant binding, but the
// object reads the variable's current content, so such a result may change.
bool ConstantSides(const ScriptConstant& left, const ScriptConstant& right) {
  if (!left.mark || !right.mark)
    return false;
  if (right.type != kValueObject || !right.objectValue)
    return true;
  const uint32_t kind = right.objectValue->kindCode;
  return kind != kKindScriptVariable && kind != kKindNativeVariable;
}

void KeepIfMarked(const ScriptConstant& value, ScriptConstant* kept) {
  if (value.mark)
    *kept = value;
}

// The truth test of a cached-expression node evaluates it into its own cached value. The
// access nodes evaluate into a value of their own then, so the cached value can only become
// marked by the constant rule itself.
template <typename Access>
ScriptControlCode EvaluateAccess(ScriptConstant* cachedValue, ScriptConstant* result, Access access) {
  if (cachedValue->mark) {
    *result = *cachedValue;
    return kScriptNormal;
  }
  if (result != cachedValue)
    return access(result);
  ScriptConstant out;
  ScriptControlCode code = access(&out);
  if (!cachedValue->mark) {
    *cachedValue = out;
    cachedValue->mark = 0;
  }
  return code;
}

} // namespace

// --- ScriptId ----------------------------------------------------------------------------------

ScriptId::ScriptId() {
  kindCode = kKindId;
  classes |= kClassId;
}

ScriptId::ScriptId(const std::string& identifier) : ScriptId() { name = identifier; }

ScriptId::~ScriptId() = default;

std::string ScriptId::Describe() { return "ID" + text; }

ScriptControlCode ScriptId::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  ScriptObject* object = nullptr;
  bool bound = false;
  ScriptControlCode code = Locate(context, &object, &bound, result);
  if (code != kScriptNormal)
    return code;
  result->SetObject(object);
  result->mark = bound ? 1 : 0;
  return kScriptNormal;
}

ScriptControlCode ScriptId::Locate(ScriptCallContext* context, ScriptObject** object, bool* bound,
                                   ScriptConstant* result) {
  if (slot == kIdBoundObject && !boundObject)
    slot = kIdUnbound; // a node misused after its object was taken away binds again
  if (slot == kIdUnbound) {
    // Locals first, so a parameter hides a global of the same spelling.
    if (const ScriptScriptFunction* function = context->function) {
      auto local = function->slotMap.find(name);
      if (local != function->slotMap.end() && local->second <= uint32_t{INT32_MAX})
        slot = static_cast<int32_t>(local->second);
    }
    if (slot == kIdUnbound) {
      if (context->scope)
        context->scope->FindName(boundObject, name);
      if (!boundObject)
        return UnknownId(context, sourceOffset, name, result);
      slot = kIdBoundObject;
    }
  }
  if (slot == kIdBoundObject) {
    *object = boundObject.Get();
    *bound = true;
    return kScriptNormal;
  }
  // A slot is checked against the frame it meets: a node bound in one function can meet a
  // frame of another size (or none, in a packed callback), and a loaded slot is data.
  const uint32_t index = static_cast<uint32_t>(slot);
  if (context->frame == nullptr || index >= context->frameSize || !context->frame[index])
    return UnknownId(context, sourceOffset, name, result);
  *object = context->frame[index].Get();
  *bound = false;
  return kScriptNormal;
}

bool ScriptId::IsTrue(ScriptCallContext*) { return false; }

std::string ScriptId::GetTypeName() { return "ScriptId"; }

void ScriptId::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  if (!archive.IsLoading() && slot == kIdBoundObject) {
    // A node bound to a named object is written unbound, by its name alone, and binds again on
    // its first evaluation after loading. Written with the object, every bound node would carry
    // a full copy of it (the format has no back-references): a loaded node would then work on a
    // copy instead of the script's own variable, and initialisers that name each other in a
    // chain would double the file with every line.
    int32_t unbound = kIdUnbound;
    cRefPtr<ScriptObject> none;
    archive.SerializeDword(unbound);
    archive.SerializeString(name);
    SerializeObjectRef(archive, none);
    return;
  }
  archive.SerializeDword(slot);
  archive.SerializeString(name);
  SerializeObjectRef(archive, boundObject);
  if (archive.IsLoading() &&
      (slot < kIdUnbound || (slot == kIdBoundObject) != static_cast<bool>(boundObject)))
    throw -10;
}

cSerializable* ScriptId::CreateInstance() { return CreateScriptInstance<ScriptId>(); }

// --- ScriptDeref -------------------------------------------------------------------------------

ScriptDeref::ScriptDeref() { kindCode = kKindDeref; }

ScriptDeref::ScriptDeref(const cRefPtr<ScriptExpression>& objectExpression,
                         const cRefPtr<ScriptExpression>& memberExpression)
    : ScriptDeref() {
  object = objectExpression;
  member = memberExpression;
}

ScriptDeref::~ScriptDeref() = default;

std::string ScriptDeref::Describe() { return "Variable dereference" + text; }

ScriptControlCode ScriptDeref::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  return EvaluateAccess(&cachedValue, result, [&](ScriptConstant* out) {
    ScriptConstant left;
    ScriptControlCode code = TakeSide(context, object.Get(), &objectValue, true, &left);
    if (code != kScriptNormal)
      return code;
    if (left.type == kValueString) {
      // A text on the left names an object of the string-name tables along the scope chain.
      cRefPtr<ScriptObject> named;
      if (context->scope)
        context->scope->FindStringName(named, left.stringValue);
      if (!named)
        return ScriptRuntimeError(context, sourceOffset,
                                  "Nenalezen objekt jmenem \"" + left.stringValue + "\"\n", out);
      left.SetObject(named);
    }
    KeepIfMarked(left, &objectValue);

    ScriptConstant right;
    code = TakeSide(context, member.Get(), &memberValue, false, &right);
    if (code != kScriptNormal)
      return code;
    KeepIfMarked(right, &memberValue);

    ScriptMemberObject* target = MemberObjectOf(left, kScriptFlagMembers);
    if (target == nullptr)
      return ScriptRuntimeError(context, sourceOffset,
                                "Objekt na leve strane neni struktura ale " + PrintScriptValue(left) + "\n",
                                out);
    // The lookup may resolve the key in place, so the marks are read first.
    const bool constant = ConstantSides(left, right);
    target->GetSubobject(context, out, &right);
    if (constant) {
      out->mark = 1;
      cachedValue = *out;
    }
    return kScriptNormal;
  });
}

std::string ScriptDeref::GetTypeName() { return "ScriptDeref"; }

void ScriptDeref::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, member, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpression>(archive, object, ScriptRefRule::kRequired);
  objectValue.Reset();
  memberValue.Reset();
}

cSerializable* ScriptDeref::CreateInstance() { return CreateScriptInstance<ScriptDeref>(); }

// --- ScriptArrayAccess -------------------------------------------------------------------------

ScriptArrayAccess::ScriptArrayAccess() {
  kindCode = kKindArrayAccess;
  classes |= kClassArrayAccess;
}

ScriptArrayAccess::ScriptArrayAccess(const cRefPtr<ScriptExpression>& arrayExpression,
                                     const cRefPtr<ScriptExpression>& indexExpression)
    : ScriptArrayAccess() {
  array = arrayExpression;
  index = indexExpression;
}

ScriptArrayAccess::~ScriptArrayAccess() = default;

std::string ScriptArrayAccess::Describe() { return "Array access" + text; }

ScriptControlCode ScriptArrayAccess::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  return EvaluateAccess(&cachedValue, result, [&](ScriptConstant* out) {
    ScriptConstant left;
    ScriptControlCode code = TakeSide(context, array.Get(), &arrayValue, true, &left);
    if (code != kScriptNormal)
      return code;
    KeepIfMarked(left, &arrayValue);

    ScriptConstant right;
    code = TakeSide(context, index.Get(), &indexValue, false, &right);
    if (code != kScriptNormal)
      return code;
    KeepIfMarked(right, &indexValue);

    ScriptMemberObject* target = MemberObjectOf(left, kScriptFlagIndexable);
    if (target == nullptr)
      return ScriptRuntimeError(context, sourceOffset,
                                "Objekt na leve strane [] neni pole ale " + PrintScriptValue(left) + "\n",
                                out);
    const bool constant = ConstantSides(left, right);
    target->GetIndexedElement(context, out, &right);
    if (constant) {
      out->mark = 1;
      cachedValue = *out;
    }
    return kScriptNormal;
  });
}

std::string ScriptArrayAccess::GetTypeName() { return "ScriptArrayAccess"; }

void ScriptArrayAccess::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, index, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpression>(archive, array, ScriptRefRule::kRequired);
  // The array subtree travels twice; loading keeps the second copy.
  SerializeTypedRef<ScriptExpression>(archive, array, ScriptRefRule::kRequired);
  arrayValue.Reset();
  indexValue.Reset();
}

cSerializable* ScriptArrayAccess::CreateInstance() { return CreateScriptInstance<ScriptArrayAccess>(); }

// --- ScriptOpSet -------------------------------------------------------------------------------

ScriptOpSet::ScriptOpSet() {
  kindCode = kKindOpSet;
  classes |= kClassOpSet;
}

ScriptOpSet::ScriptOpSet(const cRefPtr<ScriptExpression>& targetExpression,
                         const cRefPtr<ScriptExpression>& valueExpression)
    : ScriptOpSet() {
  target = targetExpression;
  value = valueExpression;
}

ScriptOpSet::~ScriptOpSet() = default;

std::string ScriptOpSet::Describe() { return "Set op" + text; }

inline bool ScriptOpSet::PlainInteger(ScriptCallContext* context, int32_t* out) const {
  using Plain = ScriptClasicBinaryOperation;
  if ((value->classes & kClassBinaryOperation) != 0) {
    const auto* operation = static_cast<const Plain*>(value.Get());
    return operation->HasIntegerOperation() && operation->TryIntegerResult(context, out);
  }
  if ((value->classes & (kClassId | kClassArrayAccess)) == 0)
    return false;
  const Plain::PlainOperand& plain = ValuePlan();
  return (plain.kind == Plain::PlainOperand::kSlot || plain.kind == Plain::PlainOperand::kElement) &&
         Plain::ReadPlain(plain, context, out);
}

inline ScriptControlCode ScriptOpSet::StoreAssigned(ScriptCallContext* context, ScriptConstant* result,
                                                    ScriptVariable* variable, ScriptConstant* assigned) {
  ResolveConstantReference(context, assigned);
  Store(context, variable, *assigned);
  *result = *assigned;
  if (assigned->mark)
    cachedValue = *assigned;
  return kScriptNormal;
}

ScriptControlCode ScriptOpSet::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  if (platform::StackIsLow())
    return ScriptStackExhausted(context, sourceOffset, result);
  // The commonest assignment first: a frame variable set to an Integer operation of operands
  // read in place. It is what the general path below does for it (the Integer stored and
  // answered without the mark, which clears the other payload fields), without its tests. An
  // operation that cannot be read in place goes on below with the variable found here.
  ScriptVariable* variable = nullptr;
  bool triedInPlace = false;
  if (!targetVariable && target && value && !cachedValue.mark &&
      (target->classes & kClassId) != 0 && (value->classes & kClassBinaryOperation) != 0) {
    ScriptScriptVariable* slot = static_cast<ScriptId*>(target.Get())->SlotVariable(context);
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(value.Get());
    if (slot != nullptr && slot->kindCode == kKindScriptVariable && operation->HasIntegerOperation()) {
      int32_t integer = 0;
      if (operation->TryIntegerResult(context, &integer)) {
        slot->value.AssignInt(integer);
        result->AssignInt(integer);
        return kScriptNormal;
      }
      variable = slot;
      triedInPlace = true;
    }
  }
  // a[i] of an array held by a frame variable, at an Integer index of 0 or more, set to an
  // Integer read in place (a frame variable, an element, an Integer operation of such operands):
  // the element made where it does not exist yet and the Integer stored without the mark, as
  // the general path below does, but in the array's slot itself while nobody refers to the
  // element. The reads have no effect, so reading the value before the target is found (and
  // the array grown) reads the same; any other value takes the general path.
  if (variable == nullptr && !targetVariable && target && value && !cachedValue.mark &&
      (target->classes & kClassArrayAccess) != 0) {
    using Plain = ScriptClasicBinaryOperation;
    const Plain::PlainOperand& plain = TargetPlan();
    int32_t index = 0;
    ScriptNormalArray* array =
        plain.kind == Plain::PlainOperand::kElement ? Plain::PlainElementArray(plain, context, &index) : nullptr;
    int32_t integer = 0;
    if (array != nullptr && index >= 0 && PlainInteger(context, &integer) && array->StoreInteger(index, integer)) {
      result->AssignInt(integer);
      return kScriptNormal;
    }
  }
  // A target without the mark (a frame variable, an array element) lives in this local only,
  // so a nested evaluation of the same node (recursion) finds its own target. A frame variable
  // is taken as it is: its frame holds it for the whole assignment, as it does for an operand.
  cRefPtr<ScriptVariable> held = targetVariable;
  if (variable != nullptr) {
    // the frame variable found above
  } else if (held) {
    variable = held.Get();
  } else {
    if (target && (target->classes & kClassId) != 0) {
      ScriptScriptVariable* slot = static_cast<ScriptId*>(target.Get())->SlotVariable(context);
      if (slot != nullptr && slot->kindCode == kKindScriptVariable)
        variable = slot;
    } else if (target && (target->classes & kClassArrayAccess) != 0) {
      // a[i] of an array held by a frame variable, at an Integer index of 0 or more: the element
      // that the array access would find (made where it does not exist yet), held here as the
      // full path holds it, since the value may drop the array.
      using Plain = ScriptClasicBinaryOperation;
      const Plain::PlainOperand& plain = TargetPlan();
      int32_t index = 0;
      ScriptNormalArray* array =
          plain.kind == Plain::PlainOperand::kElement ? Plain::PlainElementArray(plain, context, &index) : nullptr;
      if (array != nullptr && index >= 0) {
        held = array->ElementAt(index);
        variable = held.Get();
      }
    }
    if (variable == nullptr) {
      ScriptControlCode code = FindTarget(context, result, &held);
      if (code != kScriptNormal)
        return code;
      variable = held.Get();
    }
  }

  // A frame variable or an existing array element holding an Integer copied into a script
  // variable: what the full path below does (the read gives the Integer without the mark, the
  // store and the result take it as an unmarked Integer, which clears their other fields),
  // without the reference it would make.
  if (value && (value->classes & (kClassId | kClassArrayAccess)) != 0 &&
      (variable->classes & kClassScriptVariable) != 0 && !cachedValue.mark) {
    int32_t integer = 0;
    if (PlainInteger(context, &integer)) {
      static_cast<ScriptScriptVariable*>(variable)->value.AssignInt(integer);
      result->AssignInt(integer);
      return kScriptNormal;
    }
  }

  if (cachedValue.mark) {
    Store(context, variable, cachedValue);
    *result = cachedValue;
    return kScriptNormal;
  }
  // The value is computed in a value of its own and kept in the cached value only when it
  // carries the mark; otherwise the cached value stays unspecified, as if reset after each
  // assignment, and a nested evaluation of this node cannot overwrite a value in progress.
  // An operator's Integer result comes as a plain integer and is stored as such.
  if (!value || (value->classes & kClassBinaryOperation) == 0 ||
      !static_cast<ScriptClasicBinaryOperation*>(value.Get())->HasIntegerOperation()) {
    // Any other value is evaluated into the node's kept value while no other evaluation of this
    // node uses it (a nested one, in a recursion, has a value of its own), so that an assignment
    // does not make and destroy a value object each time.
    return AssignValue(context, result, variable);
  }
  return AssignOperation(context, result, variable, triedInPlace);
}

ScriptControlCode ScriptOpSet::AssignValue(ScriptCallContext* context, ScriptConstant* result,
                                           ScriptVariable* variable) {
  if (keptValueInUse) {
    ScriptConstant own;
    return AssignEvaluated(context, result, variable, &own);
  }
  keptValueInUse = true;
  ScriptControlCode code;
  if (value && (value->classes & kClassFunctionCall) != 0 && (variable->classes & kClassScriptVariable) != 0) {
    // A call, the commonest other value: its result comes without the mark, so an Integer is
    // stored and answered as it stands, and anything else as the general path stores it.
    code = static_cast<ScriptFunctionCall*>(value.Get())->ScriptFunctionCall::Evaluate(context, &keptValue);
    if (code == kScriptNormal) {
      if (keptValue.type == kValueInteger) {
        static_cast<ScriptScriptVariable*>(variable)->value.AssignInt(keptValue.intValue);
        result->AssignInt(keptValue.intValue);
      } else {
        code = StoreAssigned(context, result, variable, &keptValue);
      }
    }
  } else {
    code = AssignEvaluated(context, result, variable, &keptValue);
  }
  keptValue.Reset();
  keptValueInUse = false;
  return code;
}

ScriptControlCode ScriptOpSet::AssignOperation(ScriptCallContext* context, ScriptConstant* result,
                                               ScriptVariable* variable, bool triedInPlace) {
  ScriptOperand computed;
  ScriptConstant* assigned = nullptr;
  {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(value.Get());
    auto storeInteger = [&](int32_t integer) __attribute__((always_inline)) {
      if ((variable->classes & kClassScriptVariable) != 0) {
        static_cast<ScriptScriptVariable*>(variable)->value.AssignInt(integer);
      } else {
        ScriptConstant stored(integer, false);
        variable->SetValue(context, &stored);
      }
      result->AssignInt(integer);
    };
    // The Integer the evaluation below would hand over, read without it where it can be.
    int32_t integer = 0;
    if (!triedInPlace && operation->TryIntegerResult(context, &integer)) {
      storeInteger(integer);
      return kScriptNormal;
    }
    // Tried just above, or by the caller when it says so.
    ScriptControlCode code = operation->EvaluateOperand(context, &computed, true);
    if (code != kScriptNormal)
      return code;
    if (computed.HandedInteger(&integer)) {
      storeInteger(integer);
      return kScriptNormal;
    }
    assigned = computed.OwnValue();
  }
  return StoreAssigned(context, result, variable, assigned);
}

ScriptControlCode ScriptOpSet::AssignEvaluated(ScriptCallContext* context, ScriptConstant* result,
                                               ScriptVariable* variable, ScriptConstant* assigned) {
  if (value) {
    ScriptControlCode code = value->Evaluate(context, assigned);
    if (code != kScriptNormal)
      return code;
  }
  return StoreAssigned(context, result, variable, assigned);
}


ScriptControlCode ScriptOpSet::FindTarget(ScriptCallContext* context, ScriptConstant* result,
                                          cRefPtr<ScriptVariable>* variable) {
  // The target's value: a reference to a variable, with the mark when the name is bound in the
  // scope chain. An identifier is located without making the value, which only an error needs.
  ScriptConstant targetValue;
  ScriptObject* object = nullptr;
  bool marked = false;
  if (target && (target->classes & kClassId) != 0) {
    auto* id = static_cast<ScriptId*>(target.Get());
    object = id->SlotVariable(context);
    if (object == nullptr) {
      ScriptControlCode code = id->Locate(context, &object, &marked, &targetValue);
      if (code != kScriptNormal)
        return code;
    }
  } else if (target) {
    ScriptControlCode code = target->Evaluate(context, &targetValue);
    if (code != kScriptNormal)
      return code;
    if (targetValue.type == kValueObject)
      object = targetValue.objectValue.Get();
    marked = targetValue.mark != 0;
  }
  const uint32_t kind = object != nullptr ? object->kindCode : uint32_t{kKindObject};
  if (kind == kKindScriptVariable || kind == kKindNativeVariable)
    *variable = ScriptCast<ScriptVariable>(object);
  if (!*variable) {
    if (object != nullptr && targetValue.type != kValueObject) {
      targetValue.SetObject(object);
      targetValue.mark = marked ? 1 : 0;
    }
    return ScriptRuntimeError(context, sourceOffset,
                              "Hodnota " + PrintScriptValue(targetValue) + " neni lvalue v operaci set\n",
                              result);
  }
  if (marked)
    targetVariable = *variable;
  return kScriptNormal;
}

void ScriptOpSet::Store(ScriptCallContext* context, ScriptVariable* variable, const ScriptConstant& stored) {
  // Script variables, the common target, are written without a virtual call.
  if ((variable->classes & kClassScriptVariable) != 0)
    static_cast<ScriptScriptVariable*>(variable)->SetValue(context, &stored);
  else
    variable->SetValue(context, &stored);
}

std::string ScriptOpSet::GetTypeName() { return "ScriptOpSet"; }

void ScriptOpSet::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  SerializeTypedRef<ScriptExpression>(archive, target, ScriptRefRule::kRequired);
  SerializeTypedRef<ScriptExpression>(archive, value, ScriptRefRule::kRequired);
  targetVariable = nullptr;
  // A loaded node may stand where an old one stood: both are planned again.
  plannedTarget = nullptr;
  plannedValue = nullptr;
}

cSerializable* ScriptOpSet::CreateInstance() { return CreateScriptInstance<ScriptOpSet>(); }

// --- Builders ----------------------------------------------------------------------------------

cRefPtr<ScriptDeref> BuildMemberAccess(const cRefPtr<ScriptExpression>& object,
                                       const cRefPtr<ScriptExpression>& member) {
  return NewNode(new ScriptDeref(object, member));
}

cRefPtr<ScriptArrayAccess> BuildArrayAccess(const cRefPtr<ScriptExpression>& array,
                                            const cRefPtr<ScriptExpression>& index) {
  return NewNode(new ScriptArrayAccess(array, index));
}
