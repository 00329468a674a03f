// The nodes of the places of the script language: identifiers with the binding they keep,
// member access, index access and assignment, with their records and builders.
#pragma once

#include "scripting/operators.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <string>

class SerialArchive;
class ScriptVariable;

// The binding states of ScriptId::slot besides the frame slots 0, 1, ...
constexpr int32_t kIdUnbound = -2;
constexpr int32_t kIdBoundObject = -1;

// An identifier as written in the source. Its first successful evaluation binds it for good:
// to a frame slot of the running script function when the name is a parameter or local of it,
// otherwise to the object the scope chain holds under the name.
class ScriptId : public ScriptExpression {
public:
  ScriptId();
  explicit ScriptId(const std::string& identifier);
  ~ScriptId() override;

  // "ID" + text.
  std::string Describe() override;
  // Binds when still unbound (a failed lookup reports "Neplatne ID:(name)\n", answers 4 and
  // stays unbound), then yields a reference, never a content: the bound object with the
  // constant mark, or the frame variable of the slot without it. A slot outside the running
  // frame (or with no frame at all) is reported like an unknown name.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) final;
  // What Evaluate refers to, without making the reference value: binds and checks as Evaluate
  // does, then *object is the bound object (*bound true) or the frame variable of the slot. A
  // failure is reported as Evaluate reports it, into result (which may be null).
  ScriptControlCode Locate(ScriptCallContext* context, ScriptObject** object, bool* bound,
                           ScriptConstant* result);
  // The frame variable of the slot when the node is bound to one that the running frame has,
  // else null (Locate then binds or reports); the quick path of Locate.
  ScriptScriptVariable* SlotVariable(const ScriptCallContext* context) const {
    const uint32_t index = static_cast<uint32_t>(slot);
    if (slot < 0 || context->frame == nullptr || index >= context->frameSize)
      return nullptr;
    return context->frame[index].Get();
  }
  // The object the node is bound to, else null (a slot, or not bound yet).
  ScriptObject* BoundObject() const { return slot == kIdBoundObject ? boundObject.Get() : nullptr; }
  // False without evaluating anything.
  bool IsTrue(ScriptCallContext* context) override;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, u32 slot, string name, boundObject. Loading
  // refuses (-10) a slot below -2 and a binding that breaks "slot -1 exactly when an object is
  // bound".
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  int32_t slot = kIdUnbound;
  std::string name;
  cRefPtr<ScriptObject> boundObject; // set exactly while slot is kIdBoundObject
};

// Member access: object "." member. Values computed only from constant-marked sides are kept:
// each side in its own value, the whole result in the cached value.
class ScriptDeref : public ScriptCachedExpression {
public:
  ScriptDeref();
  ScriptDeref(const cRefPtr<ScriptExpression>& objectExpression,
              const cRefPtr<ScriptExpression>& memberExpression);
  ~ScriptDeref() override;

  // "Variable dereference" + text.
  std::string Describe() override;
  // The object side resolved (a String names an object of the scope's string-name table), the
  // member side as evaluated, then the object's GetSubobject. A side's failing code is answered
  // with result untouched; an object side that is no object with members is a run-time error.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, member, object (neither may be missing when
  // loading, -2); both side values are reset in both directions.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> member;
  cRefPtr<ScriptExpression> object;
  ScriptConstant objectValue; // kept value of object, valid while it carries the mark
  ScriptConstant memberValue; // kept value of member, likewise
};

// Index access: array "[" index "]", kept like member access.
class ScriptArrayAccess : public ScriptCachedExpression {
public:
  ScriptArrayAccess();
  ScriptArrayAccess(const cRefPtr<ScriptExpression>& arrayExpression,
                    const cRefPtr<ScriptExpression>& indexExpression);
  ~ScriptArrayAccess() override;

  // "Array access" + text.
  std::string Describe() override;
  // As member access without the lookup by name; the array side must be indexable, and the
  // element comes from its GetIndexedElement.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, index, array, array once more: writing puts the
  // array subtree on the stream twice, reading keeps the second copy. Both side values are
  // reset in both directions.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> index;
  cRefPtr<ScriptExpression> array;
  ScriptConstant arrayValue;
  ScriptConstant indexValue;
};

// Assignment: target ":=" value. The result is the assigned value.
class ScriptOpSet : public ScriptCachedExpression {
public:
  ScriptOpSet();
  ScriptOpSet(const cRefPtr<ScriptExpression>& targetExpression,
              const cRefPtr<ScriptExpression>& valueExpression);
  ~ScriptOpSet() override;

  // "Set op" + text.
  std::string Describe() override;
  // The target must give a reference to a variable (else the lvalue error, and value is not
  // evaluated); the value is evaluated, resolved, stored with SetValue and copied into result.
  // A target that came with the constant mark is kept in targetVariable and not evaluated
  // again; so is a resolved value with the mark, in the cached value.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, target, value (neither may be missing when
  // loading, -2); targetVariable is released in both directions.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> target;
  cRefPtr<ScriptExpression> value;
  cRefPtr<ScriptVariable> targetVariable; // never saved

private:
  // The steps of a loop set frame variables as the general path below does.
  friend class ScriptLoopProgram;
  // The variable the target refers to into *variable (kept in targetVariable when it came with
  // the mark); a nonzero code (the target's own, or the lvalue error into result) otherwise.
  ScriptControlCode FindTarget(ScriptCallContext* context, ScriptConstant* result,
                               cRefPtr<ScriptVariable>* variable);
  static void Store(ScriptCallContext* context, ScriptVariable* variable, const ScriptConstant& stored);
  // The value when it is an Integer read in place: a frame variable or an array element that
  // holds one, or an Integer operation of such operands (TryIntegerResult). False for any other
  // value, which must be evaluated.
  [[gnu::always_inline]] bool PlainInteger(ScriptCallContext* context, int32_t* out) const;
  // The general assignment once the target's variable is found: a value that is no Integer
  // operation evaluated into the kept value (AssignEvaluated), and an Integer operation read in
  // place (unless triedInPlace says that failed already) or evaluated as an operand.
  ScriptControlCode AssignValue(ScriptCallContext* context, ScriptConstant* result, ScriptVariable* variable);
  ScriptControlCode AssignOperation(ScriptCallContext* context, ScriptConstant* result, ScriptVariable* variable,
                                    bool triedInPlace);
  // The value evaluated into assigned, then StoreAssigned.
  ScriptControlCode AssignEvaluated(ScriptCallContext* context, ScriptConstant* result, ScriptVariable* variable,
                                    ScriptConstant* assigned);
  // The evaluated value resolved, stored into the variable and copied into result (and into
  // the cached value when it carries the mark).
  [[gnu::always_inline]] ScriptControlCode StoreAssigned(ScriptCallContext* context, ScriptConstant* result,
                                                         ScriptVariable* variable, ScriptConstant* assigned);
  // The value that AssignEvaluated evaluates into, and whether an evaluation of this node uses
  // it; never saved.
  ScriptConstant keptValue;
  bool keptValueInUse = false;

  // How the target and the value are read in place (ScriptClasicBinaryOperation::PlanOperand),
  // planned at the first use after their identifiers are bound and again when a node is
  // replaced.
  using PlainOperand = ScriptClasicBinaryOperation::PlainOperand;
  const PlainOperand& TargetPlan() const { return Plan(target.Get(), &targetPlan, &plannedTarget); }
  const PlainOperand& ValuePlan() const { return Plan(value.Get(), &valuePlan, &plannedValue); }
  static const PlainOperand& Plan(ScriptExpression* node, PlainOperand* plan, const ScriptExpression** planned) {
    if (node != *planned || plan->kind == PlainOperand::kUnknown) [[unlikely]] {
      *plan = ScriptClasicBinaryOperation::PlanOperand(node);
      *planned = node;
    }
    return *plan;
  }
  mutable PlainOperand targetPlan;
  mutable PlainOperand valuePlan;
  mutable const ScriptExpression* plannedTarget = nullptr;
  mutable const ScriptExpression* plannedValue = nullptr;
};

// Builders of the compiler's reduce actions; each answers a new node held by the returned
// reference alone.
cRefPtr<ScriptDeref> BuildMemberAccess(const cRefPtr<ScriptExpression>& object,
                                       const cRefPtr<ScriptExpression>& member);
cRefPtr<ScriptArrayAccess> BuildArrayAccess(const cRefPtr<ScriptExpression>& array,
                                            const cRefPtr<ScriptExpression>& index);
