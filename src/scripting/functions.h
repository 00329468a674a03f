// Functions and variables of the script language: the callable base, functions defined in a
// script with their frames and call sequence, script variables, and the function builders.
#pragma once

#include "scripting/scriptrecord.h"
#include "scripting/scriptvalue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SerialArchive;
class ScriptExpressionList;
class ScriptStringList;
class ScriptVariablesMap;

// The deepest nesting of script-function calls (over all functions together) that a call may
// reach; the call that would go deeper is a run-time error (code 4). It keeps runaway recursion
// of a script within the program's own stack.
constexpr uint32_t kScriptCallDepthLimit = 1000;

// The number of script-function calls in progress on the script thread (scripts run on one
// thread); only the call sequence changes it.
extern uint32_t gScriptCallNesting;
inline uint32_t ScriptCallNesting() { return gScriptCallNesting; }

// What a call node can call: a function written in a script (kind code 16) and the native
// function wrappers (kind code 17) alike.
class ScriptFunction : public ScriptObject {
public:
  ScriptFunction() { classes |= kClassFunction; }

  // Calls with the argument expressions of arguments (null: none), evaluated as the callee
  // decides, writes the function's result into result and answers a control code.
  virtual ScriptControlCode Call(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments) = 0;

  // "ScriptFunction"; the record is the ScriptObject part alone.
  std::string GetTypeName() override;
};

// Name to frame slot; bytewise order of the names.
using ScriptSlotMap = std::map<std::string, uint32_t>;

// A function defined in a script. A call works in a frame of fresh variables, one per slot:
// the outermost call in the frame kept by the function, each recursive call in one of its own.
class ScriptScriptFunction : public ScriptFunction {
public:
  // No name, no slots, no body (the prototype, CreateInstance).
  ScriptScriptFunction();
  // The function of a definition without parameters and statements.
  explicit ScriptScriptFunction(const std::string& functionName);
  ~ScriptScriptFunction() override;

  // "Script function" + text.
  std::string Describe() override;

  // One call with argument expressions: each of the first parameterCount arguments is
  // evaluated in the caller's context straight into its slot and resolved there; surplus
  // arguments are not evaluated, missing ones leave their slot unspecified. Then the local
  // initialisers, then the body in the function's own frame. result receives what a return
  // statement writes and is otherwise left as handed in. Answers 4 when an argument, an
  // initialiser or the body answered 4 (an argument or initialiser code 1-3 is answered as
  // well), otherwise 0.
  ScriptControlCode Call(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments) override;
  // The same call with argument values already evaluated: values points to consecutive values
  // ended by the first unspecified one (null: no arguments); they are copied into the slots.
  virtual ScriptControlCode CallWithValues(ScriptCallContext* context, ScriptConstant* result,
                                           const ScriptConstant* values);

  // The number of variables in each frame: the highest slot handed out (parameters, locals and
  // initialisers) plus one, and at least parameterCount. Repeated names leave unused slots, so
  // this may exceed slotMap.size(); no slot of the function reaches it.
  uint32_t FrameSize() const { return frameSize; }
  // Recomputes FrameSize from slotMap, parameterCount and initialValues and drops the kept
  // frame; the builders and loading call it, and so must code that fills those fields itself.
  void UpdateFrameSize();

  std::string GetTypeName() override;
  // No version byte of its own: the ScriptObject part, name, body (object pointer), slotMap,
  // parameterCount, initialValues. Loading refuses (-10) slots that no built function can have
  // and a body or initialiser of the wrong class (-2); a loaded function has no call running
  // and no kept frame.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  std::string name;
  // The caller's result value while a call runs (a return statement writes into it); not owned.
  ScriptConstant* resultValue = nullptr;
  cRefPtr<ScriptExpressionList> body; // null when the body has no statement
  ScriptSlotMap slotMap;              // every parameter and local name with its slot
  uint32_t parameterCount = 0;        // parameter names in the definition, repeats included
  uint32_t callDepth = 0;             // calls of this function in progress
  // The frame of the outermost call: made by the first call, kept with its values reset.
  std::vector<cRefPtr<ScriptScriptVariable>> cachedFrame;
  // {slot, expression} per local with an initial value, in the byte order of the locals' names.
  ScriptIndexedExpressionList initialValues;

private:
  using Frame = std::vector<cRefPtr<ScriptScriptVariable>>;
  // A recursive call's frame with the value its body's statements evaluate into and drop.
  struct RecursionFrame {
    Frame variables;
    ScriptConstant bodyValue;
  };

  // The call sequence, with argument expressions (Source ScriptExpressionList, may be null) or
  // with values already evaluated (Source ScriptConstant, as CallWithValues takes them), each in
  // a body of its own.
  template <typename Source>
  ScriptControlCode RunCall(ScriptCallContext* context, ScriptConstant* result, const Source* arguments);
  // The frame of the recursive call at nesting index (0 for the first call inside the
  // outermost one) made, or given size fresh variables; the call itself takes a frame that is
  // ready without it.
  [[gnu::noinline]] RecursionFrame& TakeRecursionFrame(uint32_t index, uint32_t size);
  // The report of a call beyond kScriptCallDepthLimit.
  [[gnu::noinline, gnu::cold]] ScriptControlCode CallTooDeep(ScriptCallContext* context, ScriptConstant* result);

  uint32_t frameSize = 0;
  // Frames of recursive calls, one per nesting depth, kept from call to call with their values
  // reset: a recursive call would otherwise make a frame and its variables every time. Each
  // one is a block of its own, so that frames in use stay where they are while deeper ones
  // are added.
  std::vector<std::unique_ptr<RecursionFrame>> recursionFrames;
  // What the body's statements of the outermost call evaluate into, and drop: kept, so that a
  // call does not make and destroy a value object each time. A recursive call, which runs
  // while the outermost one still uses it, uses its frame's.
  ScriptConstant outermostBodyValue;
};

// The base of variables: what an assignment can store into and an identifier can stand for.
class ScriptVariable : public ScriptExpression {
public:
  ScriptVariable() { classes |= kClassVariable; }

  // Stores a copy of value (type, mark, payload) into the variable.
  virtual void SetValue(ScriptCallContext* context, const ScriptConstant* value) = 0;

  std::string GetTypeName() override;
  // Version byte, the ScriptExpression part, u32 flags, string name.
  void Serialize(SerialArchive& archive) override;
  // No variable is made as a plain ScriptVariable: null.
  cSerializable* CreateInstance() override;

  uint32_t flags = 0; // the specifier code of the declaration (1 persistent, 2 shared)
  ScriptText name;    // shared: every array element and frame slot is a variable
};

// A variable declared in a script, a frame slot of a call or an element of a script array; it
// holds its value itself.
class ScriptScriptVariable : public ScriptVariable {
public:
  ScriptScriptVariable();
  // A declaration: specifier code, name, and the expression after ":=" (may be null).
  ScriptScriptVariable(uint32_t specifierFlags, const std::string& variableName,
                       const cRefPtr<ScriptExpression>& initial);
  ~ScriptScriptVariable() override;

  // Variables are made by the million as array elements, so they come from a pool of their
  // size instead of a heap block each (in builds with the pooled allocator; the sanitizer builds
  // give each one its own block, so that every use after release is still caught).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // "Script variable" + text.
  std::string Describe() override;
  // Copies value into result (type, mark, payload) and clears the result's mark. An
  // unspecified value is reported as the read of an uninitialised variable (the result stays
  // unspecified); answers 0 in every case.
  // Final, as SetValue: the interpreter reads and writes the value of script variables in place.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) final;
  // The truth of value.
  bool IsTrue(ScriptCallContext* context) override;
  // Type and mark copied, then the payload of the type with the other payload fields cleared;
  // an unspecified value changes only type and mark.
  void SetValue(ScriptCallContext*, const ScriptConstant* newValue) final {
    if (newValue != &value)
      value = *newValue;
  }
  // Evaluates initialValue (when set) into value and clears the mark; the code is ignored and
  // nothing is resolved.
  void ApplyInitialValue(ScriptCallContext* context);

  std::string GetTypeName() override;
  // Three version bytes, the ScriptObject part, flags, name, value (embedded ScriptConstant),
  // initialValue.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  ScriptConstant value;
  cRefPtr<ScriptExpression> initialValue;
};

// The builders of function definitions. Parameters take slots 0, 1, ... in list order, the
// locals the following slots in the byte order of their names; a local with an initial value
// adds {slot, expression} to initialValues. A repeated name keeps its first slot (the slot
// counter still advances, so later names keep their positions) and is reported with the texts
// "Duplicitni jmeno parametru " / "Duplicitni jmeno parametru nebo lokalni promene " + name +
// " funkce " + function name, under an empty script name, followed by the emergency save; the
// function is built all the same. The body is stored only when it holds a statement. locals and
// statements may be null. Each answers the new function held by the returned reference alone.
cRefPtr<ScriptScriptFunction> BuildFunctionWithParams(const std::string& name,
                                                      const cRefPtr<ScriptStringList>& parameters,
                                                      const cRefPtr<ScriptVariablesMap>& locals,
                                                      const cRefPtr<ScriptExpressionList>& statements);
cRefPtr<ScriptScriptFunction> BuildFunctionNoParams(const std::string& name,
                                                    const cRefPtr<ScriptVariablesMap>& locals,
                                                    const cRefPtr<ScriptExpressionList>& statements);
cRefPtr<ScriptScriptFunction> BuildFunctionWithParamsNoBody(const std::string& name,
                                                            const cRefPtr<ScriptStringList>& parameters);
