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
  // own. node may not be null.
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
      ScriptObject* object = nullptr;
      bool bound = false;
      ScriptControlCode code = static_cast<ScriptId*>(node)->Locate(context, &object, &bound, &Own());
      if (code != kScriptNormal) {
        mValue = &mOwn;
        return code;
      }
      if (object->kindCode == kKindScriptVariable && (object->classes & kClassScriptVariable) != 0) {
        mVariable = static_cast<ScriptScriptVariable*>(object);
        return kScriptNormal;
      }
      Own().SetObject(object);
      mOwn.mark = bound ? 1 : 0;
      mValue = &mOwn;
      return kScriptNormal;
    }
    mValue = &Own();
    return node->Evaluate(context, &mOwn);
  }

  // ResolveConstantReference on the evaluated operand.
  void Resolve(ScriptCallContext* context) {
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
      ResolveConstantReference(context, &mOwn);
      mMark = mOwn.mark != 0;
    }
  }

  // A resolved operand that reads target in place is copied first, so that a computation
  // into target does not read what it writes.
  void Detach(const ScriptConstant* target) {
    if (mValue != target || mValue == &mOwn)
      return;
    Own() = *mValue;
    mOwn.mark = mMark ? 1 : 0;
    mValue = &mOwn;
  }

  const ScriptConstant& Value() const { return *mValue; }
  bool Marked() const { return mMark; }

private:
  ScriptConstant& Own() {
    if (!mOwned) {
      new (&mOwn) ScriptConstant;
      mOwned = true;
    }
    return mOwn;
  }

  const ScriptConstant* mValue = nullptr;
  ScriptScriptVariable* mVariable = nullptr; // the variable named, until resolved
  bool mMark = false;
  bool mOwned = false;
  union {
    ScriptConstant mOwn;
  };
};
