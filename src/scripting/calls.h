// Calls of the script language: the call node, the reading of native arguments, calls of script
// functions by name from the program, and expressions packed with their scope and script to be
// run later (the GUI's callbacks).
#pragma once

#include "scripting/scriptvalue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

class SerialArchive;
class ScriptExpressionList;
class ScriptFunction;
class ScriptFunctionsMap;
class ScriptMemoryManager;
class ScriptScript;
class ScriptScriptFunction;

// A call: function expression "(" arguments ")". It calls script functions and natives alike
// through ScriptFunction::Call. A function that came with the constant mark (a name bound in the
// scope chain) is kept for the next evaluation, which uses it without evaluating the function
// expression and then lets it go.
class ScriptFunctionCall : public ScriptExpression {
public:
  ScriptFunctionCall();
  ~ScriptFunctionCall() override;

  // "Function call" + text.
  std::string Describe() override;
  // Finds the function (a value that is no function object is the run-time error "Objekt na
  // leve strane od () neni funkce ale ...", Integer 0, code 4) and calls it with the node's
  // arguments; the result's mark is cleared and the function's code answered.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  // The node evaluated into a value of its own: false after a nonzero code, else its truth.
  bool IsTrue(ScriptCallContext* context) override;
  // The Integer that Evaluate gives without the mark, where the call is made in place (a
  // function whose body is one return of a parameter or an Integer operation of parameters and
  // literals, with Integer arguments read in place): the callee found, kept and let go as
  // Evaluate does it. False, with nothing evaluated, wherever Evaluate must run.
  bool EvaluateInline(ScriptCallContext* context, int32_t* out);
  // False once the callee last planned was found not to be called in place: a hint for the
  // callers that try EvaluateInline before Evaluate (which tries it itself in any case).
  bool MayEvaluateInline() const { return !inlineRefused; }
  // As Evaluate, but hands the function already evaluated values (consecutive, ended by the
  // first unspecified one; null for none). Only script functions take values: for a native
  // the answer is 4, with no report and result untouched.
  virtual ScriptControlCode CallWithValues(ScriptCallContext* context, ScriptConstant* result,
                                           const ScriptConstant* values);
  // As Evaluate with the given argument list (may be null) in place of the node's own.
  virtual ScriptControlCode CallWithArguments(ScriptCallContext* context, ScriptConstant* result,
                                              const cRefPtr<ScriptExpressionList>& argumentList);

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, function (object pointer), functionExpression,
  // arguments; then functionValue is reset, in both directions. Loading refuses (-2) a missing
  // function expression and children of the wrong class.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptFunction> function;             // the function kept from the last evaluation
  cRefPtr<ScriptExpression> functionExpression; // the expression left of "("
  cRefPtr<ScriptExpressionList> arguments;      // null when the call has none
  // Receives the value of functionExpression while the function is looked for; emptied again
  // once the function is taken out of it.
  ScriptConstant functionValue;

private:
  // The function to call into *callee, and whether the node keeps it afterwards; a nonzero
  // code (the expression's own, or the not-a-function error) ends the call.
  ScriptControlCode FindFunction(ScriptCallContext* context, ScriptConstant* result,
                                 cRefPtr<ScriptFunction>* callee, bool* keep);
  void LetGo(const cRefPtr<ScriptFunction>& callee, bool keep);

  // The call of a script function whose body is one return of a parameter or of an Integer
  // operation of parameters and literals, with each argument an Integer read in place (a frame
  // variable, a literal, an element or an Integer operation of such): the result computed from
  // the arguments' Integers without running the call, and the function's kept frame left reset
  // as the call leaves it. Nothing of the script runs in such a call, so nothing can tell the
  // two apart. False, with nothing read or written, wherever the call must run: another callee
  // or body, an argument that is no Integer now, a refused operation, a recursive or too deep
  // call, a frame not made yet.
public:
  struct InlineCall;

private:
  // The call's Integer into *out; *whole tells that the call returns a parameter, which it
  // copies whole into its result (an operation's result is set as an Integer alone).
  bool CallInline(ScriptCallContext* context, ScriptScriptFunction* callee, int32_t* out, bool* whole);
  // The script function Evaluate calls without the general search (null for any other callee),
  // kept in function as Evaluate keeps it (*keep).
  ScriptFunction* DirectCallee(bool* keep);
  // Plans the call of callee afresh; false where it cannot be made in place.
  bool PlanInline(ScriptScriptFunction* callee);
  void ForgetInline();
  std::unique_ptr<InlineCall> inlineCall; // the plan, for the callee last planned; never saved
  bool inlineRefused = false;             // the plan says the callee's calls run

  // The call of a script function whose body is made of ifs and returns over Integers (its
  // parameters, literals, Integer operations and calls of such functions, fib's kind), run with
  // frames of Integers in place of frames of variables: every call below it is made the same
  // way, and nothing of the script runs, so nothing can tell the two apart. The kept functions of
  // the call nodes it passes are noted as each evaluation would keep and let go of them, and set
  // so once the call has returned. Wherever the general call might differ (an argument that is
  // no Integer, any other statement or operand, a refused division, the call-depth limit, a
  // stack that might run low, a function with initial values) nothing is changed: kSkipped
  // where only this call's arguments were no Integers, kRefused where the callee's calls run
  // the general way from this node on.
public:
  struct IntegerRun;
  enum class IntegerOutcome : uint8_t { kMade, kSkipped, kRefused };

private:
  IntegerOutcome CallIntegers(ScriptCallContext* context, ScriptScriptFunction* callee, int32_t* out, bool* whole);
  uint64_t integerRunStamp = 0;  // the run of CallIntegers that last noted this node
  bool integerRunKept = false;   // as that run has it: the node keeps its function
  bool integerRunRefused = false; // the calls of this node run the general way; never saved
};

// The builders of the compiler's call rules. Each answers a new node held by the returned
// reference alone: function null, the function expression set, and the arguments only when the
// list holds an expression.
cRefPtr<ScriptFunctionCall> BuildCallWithArgs(const cRefPtr<ScriptExpression>& functionExpression,
                                              const cRefPtr<ScriptExpressionList>& argumentList);
cRefPtr<ScriptFunctionCall> BuildCallNoArgs(const cRefPtr<ScriptExpression>& functionExpression);

// How a native reads its arguments: evaluates at most maxCount argument expressions of the
// list, in order, into values[0], values[1], ... and answers how many it evaluated (0 for a
// null list or a maxCount of 0 or less). Expressions past maxCount are never evaluated, and the
// codes of the evaluations are not looked at. With dereference set each value is resolved
// (ResolveConstantReference): variables give their values, literal nodes their copies.
int32_t EvaluateNativeArguments(ScriptCallContext* context, int32_t maxCount, ScriptConstant* values,
                                const cRefPtr<ScriptExpressionList>& arguments, bool dereference);

// Runs a script function at the top level: a context with no running function and no frame,
// the given scope and script; answers the function's code.
ScriptControlCode InvokeScriptFunction(ScriptScriptFunction* function, ScriptConstant* result,
                                       const ScriptConstant* values, ScriptMemoryManager* scope,
                                       ScriptScript* script);

// Calls the script function of the map named name with the values (as CallWithValues takes
// them). A name the map lacks (or a null map) is reported as "Funkce \"name\" neexistuje\n",
// under the script's source path, without line information; the result becomes Integer 0, the
// emergency save follows, and the answer is 4.
ScriptControlCode CallScriptFunction(ScriptFunctionsMap* functions, const std::string& name,
                                     ScriptConstant* result, const ScriptConstant* values,
                                     ScriptMemoryManager* scope, ScriptScript* script);

// How CallScriptFunction learns the source path of a script: the script class registers a
// lookup; while none is registered (or it answers false) the report carries an empty name.
using ScriptPathLookup = bool (*)(const ScriptScript* script, std::string* path);
// Installs a lookup (null removes it) and returns the previous one.
ScriptPathLookup SetScriptPathLookup(ScriptPathLookup lookup);

// An expression packed with the scope and the script it belongs to, run later from outside
// any script evaluation. Each operation runs in a fresh context: no running function, no
// frame, scope as the global scope, script as the running script. It is not an expression
// node and has no prototype: its record is one version byte.
class ScriptEncapsulatedExpression : public ScriptObject {
public:
  ScriptEncapsulatedExpression();
  // The script is held counted; S is the script class (a ScriptObject).
  template <typename S>
  ScriptEncapsulatedExpression(const cRefPtr<ScriptExpression>& packed, ScriptMemoryManager* globalScope,
                               S* owner)
      : ScriptEncapsulatedExpression() {
    static_assert(std::is_base_of_v<ScriptObject, S>, "the script is a script object");
    expression = packed;
    scope = globalScope;
    script = owner;
    scriptHold = owner;
  }
  ~ScriptEncapsulatedExpression() override;

  // "Encapsulated expression" + text.
  std::string Describe() override;
  // Evaluate into a value of its own, which is dropped.
  virtual ScriptControlCode Execute();
  // The expression into result (0 and result untouched without one). The object holds a
  // reference to itself meanwhile, so it outlives an evaluation that drops every other one.
  virtual ScriptControlCode Evaluate(ScriptConstant* result);
  // Hands on to the call node's CallWithValues; 0 without an expression, 4 (no report) when
  // the expression is no call node.
  virtual ScriptControlCode CallWithValues(ScriptConstant* result, const ScriptConstant* values);
  // Hands on to the call node's CallWithArguments; 0 without an expression and when the
  // expression is no call node.
  virtual ScriptControlCode CallWithArguments(ScriptConstant* result,
                                              const cRefPtr<ScriptExpressionList>& argumentList);

  // The same operations under the interpreter's names.
  ScriptControlCode Run() { return Execute(); }
  ScriptControlCode EvaluateInto(ScriptConstant* result) { return Evaluate(result); }
  ScriptControlCode ForwardScriptCall(ScriptConstant* result, const ScriptConstant* values) {
    return CallWithValues(result, values);
  }
  ScriptControlCode ForwardCall(ScriptConstant* result, const cRefPtr<ScriptExpressionList>& argumentList) {
    return CallWithArguments(result, argumentList);
  }

  std::string GetTypeName() override;
  // One version byte and nothing else, not even the ScriptObject part.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> expression; // may be null
  ScriptMemoryManager* scope = nullptr; // not owned
  ScriptScript* script = nullptr;       // the running script of the fresh context
  cRefPtr<ScriptObject> scriptHold;     // the counted reference that keeps script alive

private:
  ScriptCallContext FreshContext() const;
};
