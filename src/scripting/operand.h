// Operands of operators and statements: evaluated first and resolved later, as the language
// demands, without copying the values of variables and literals that are read where they are.
#pragma once

#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/reference.h"
#include "scripting/scriptvalue.h"

#include <new>

// The language resolves operands (ResolveConstantReference) only after all of an operation's
// operands have been evaluated, so that x + (x := 5) reads x after the assignment. Evaluate
// takes the place of the node's Evaluate and Resolve that of the resolution; Value is then the
// resolved value and Marked its constant mark.
//
// An identifier of a script variable holding a text or a number, and a literal node, are not
// copied: the operand reads the variable or the node in place when it is resolved. That is
// exact because the variable lives in its frame or its scope for the whole operation, and
// ScriptId, ScriptConstant and ScriptScriptVariable do not let derived classes change how they
// evaluate. Everything else is evaluated into a value of the operand's own, made only then.
class ScriptOperand {
public:
  ScriptOperand() noexcept {}
  ScriptOperand(const ScriptOperand&) = delete;
  ScriptOperand& operator=(const ScriptOperand&) = delete;
  ~ScriptOperand() {
    if (mOwned)
      mOwn.~ScriptConstant();
  }

  // node->Evaluate, answering its code; a failure leaves the operand with an Integer 0 of its
  // own. node may not be null. The two in-place cases are tested here, inline, since every
  // operand of every operator comes this way.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptExpression* node) {
    const uint32_t classes = node->classes;
    if ((classes & kClassConstant) != 0) {
      auto* literal = static_cast<ScriptConstant*>(node);
      if (literal->type != kValueObject) {
        mValue = literal;
        mMark = literal->mark != 0;
        return kScriptNormal;
      }
    } else if ((classes & kClassId) != 0) {
      ScriptScriptVariable* variable = static_cast<ScriptId*>(node)->SlotVariable(context);
      if (variable != nullptr && variable->kindCode == kKindScriptVariable) {
        mVariable = variable;
        return kScriptNormal;
      }
      return EvaluateId(context, static_cast<ScriptId*>(node));
    }
    return EvaluateOwn(context, node);
  }

  // ResolveConstantReference on the evaluated operand.
  void Resolve(ScriptCallContext* context) {
    if (mInteger)
      return; // an operation's Integer result, no reference
    if (mVariable != nullptr) {
      const ScriptConstant& value = mVariable->value;
      if (value.type == kValueInteger || value.type == kValueString || value.type == kValueFloat) {
        mValue = &value; // as a read of the variable gives it: without the mark
        mMark = false;
        return;
      }
      // Unspecified (reported by the read), a reference or an unknown tag: the full rule.
      Own().SetObject(mVariable);
      mValue = &mOwn;
    }
    if (mValue == &mOwn && mOwned) {
      // A reference to a script variable holding a text or a number (an array element, say)
      // is read in place as well; the operand's own value keeps the variable alive.
      if (const ScriptScriptVariable* held = HeldVariable()) {
        mValue = &held->value;
        mMark = false;
        return;
      }
      ResolveConstantReference(context, &mOwn);
      mMark = mOwn.mark != 0;
    }
  }

  // A resolved operand that reads target in place is copied first, so that a computation
  // into target does not read what it writes.
  void Detach(const ScriptConstant* target) {
    if (mInteger || mValue != target || mValue == &mOwn)
      return;
    Own() = *mValue;
    mOwn.mark = mMark ? 1 : 0;
    mValue = &mOwn;
  }

  // The resolved value. An integer handed over by an operation becomes the value that the
  // operation would have written: a fresh one, SetInt.
  const ScriptConstant& Value() {
    if (mInteger) {
      Own().SetInt(mIntegerValue);
      mValue = &mOwn;
      mInteger = false;
    }
    return *mValue;
  }
  bool Marked() const { return mMark; }
  // Whether the resolved value is an Integer, and its number.
  bool IntegerValue(int32_t* out) const {
    if (mInteger) {
      *out = mIntegerValue;
      return true;
    }
    if (mValue->type != kValueInteger)
      return false;
    *out = mValue->intValue;
    return true;
  }
  // Whether the operand holds an integer handed over by an operation (not a value), and its
  // number.
  bool HandedInteger(int32_t* out) const {
    *out = mIntegerValue;
    return mInteger;
  }

  // For ScriptClasicBinaryOperation::EvaluateOperand: the operand's own value, made now, as the
  // place of the result; or the result as an integer (no mark, no reference).
  ScriptConstant* OwnValue() {
    mValue = &Own();
    return &mOwn;
  }
  void SetInteger(int32_t value) {
    mInteger = true;
    mIntegerValue = value;
    mMark = false;
  }

private:
  // An identifier that is not a slot of the running frame: bound in the scope chain, binding
  // now, or failing.
  ScriptControlCode EvaluateId(ScriptCallContext* context, ScriptId* id);
  // Any other node, into the operand's own value.
  ScriptControlCode EvaluateOwn(ScriptCallContext* context, ScriptExpression* node);

  // The script variable that the own value refers to, when its value is a text or a number.
  const ScriptScriptVariable* HeldVariable() const {
    if (mOwn.type != kValueObject || !mOwn.objectValue)
      return nullptr;
    const ScriptObject* object = mOwn.objectValue.Get();
    if (object->kindCode != kKindScriptVariable || (object->classes & kClassScriptVariable) == 0)
      return nullptr;
    const auto* variable = static_cast<const ScriptScriptVariable*>(object);
    const uint32_t type = variable->value.type;
    if (type != kValueInteger && type != kValueString && type != kValueFloat)
      return nullptr;
    return variable;
  }

  ScriptConstant& Own() {
    if (!mOwned) {
      new (&mOwn) ScriptConstant;
      mOwned = true;
    }
    return mOwn;
  }

  const ScriptConstant* mValue = nullptr;
  ScriptScriptVariable* mVariable = nullptr; // the variable named, until resolved
  int32_t mIntegerValue = 0;
  bool mInteger = false; // holds mIntegerValue in place of a value
  bool mMark = false;
  bool mOwned = false;
  union {
    ScriptConstant mOwn;
  };
};
