// Statement nodes of compiled scripts: the expression list (statement blocks and argument
// lists), if, while, for, return, break and continue, and the two lists that live only while a
// function definition is reduced. Their evaluation and the builders the compiler calls.
#pragma once

#include "platform/stackguard.h"
#include "scripting/namemaps.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptvalue.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

class SerialArchive;
class ScriptLoopProgram;

// An ordered list of expression nodes: the statement block of every braced body and the
// argument list of every call. No element is null.
class ScriptExpressionList : public ScriptExpression {
public:
  ScriptExpressionList();
  // A list holding the one expression (the rule of a single argument or statement).
  explicit ScriptExpressionList(const cRefPtr<ScriptExpression>& element);
  ~ScriptExpressionList() override;

  // The compiler's lists are right-recursive: each new element goes to the front.
  void Prepend(const cRefPtr<ScriptExpression>& element);
  void Append(const cRefPtr<ScriptExpression>& element);
  size_t Count() const { return elements.size(); }
  bool IsEmpty() const { return elements.empty(); }

  std::string Describe() override;
  // The elements first to last, each into result; the first non-zero code ends the list and is
  // answered. The constant mark of result is cleared in every case; an empty list leaves result
  // as it was but for the mark. Final and inline: the bodies of loops, branches and functions
  // run their statements without a call of their own.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) final {
    if (platform::StackIsLow()) [[unlikely]]
      return StackExhausted(context, result);
    for (cRefPtr<ScriptExpression>& element : elements) {
      if (!element)
        continue;
      const ScriptControlCode code = element->Evaluate(context, result);
      if (code != kScriptNormal) {
        result->mark = 0;
        return code;
      }
    }
    result->mark = 0;
    return kScriptNormal;
  }
  // The list evaluated into a value of its own: false after code 4, else the value's truth.
  bool IsTrue(ScriptCallContext* context) override;

  std::string GetTypeName() override;
  // Version byte 1, the ScriptObject part, then the elements (u32 count, each reference).
  // Loading refuses (-2) an element that is missing or is no expression.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  ScriptExpressionRefList elements;

private:
  // The report of a stack too low to go on, at the list's position.
  [[gnu::noinline, gnu::cold]] ScriptControlCode StackExhausted(ScriptCallContext* context, ScriptConstant* result);
};

// The parameter names of one function definition, in source order. Exists only while the
// compiler reduces the definition.
class ScriptStringList : public ScriptObject {
public:
  ScriptStringList();
  explicit ScriptStringList(const std::string& name);
  ~ScriptStringList() override;

  void Prepend(const std::string& name);

  // Keeps the description of ScriptObject ("Script object").
  std::string GetTypeName() override;
  // Version byte 1, the ScriptObject part, then the names (u32 count, each string).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  std::list<std::string> names;
};

// A function body split into its local declarations and its statement block. Exists only while
// the compiler reduces the definition.
class ScriptTmp1 : public ScriptObject {
public:
  ScriptTmp1();
  // locals may be null (a body that declares nothing).
  ScriptTmp1(const cRefPtr<ScriptVariablesMap>& locals, const cRefPtr<ScriptExpressionList>& statements);
  ~ScriptTmp1() override;

  std::string Describe() override;
  std::string GetTypeName() override;
  // Version byte 1, the ScriptObject part, locals, statements. Loading refuses (-2) a child of
  // another class; both may be null.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptVariablesMap> locals;
  cRefPtr<ScriptExpressionList> statements;
};

// What the six statement classes share: a statement answers true without evaluating anything,
// and its record opens with two version bytes.
class ScriptCommand : public ScriptExpression {
public:
  bool IsTrue(ScriptCallContext* context) override;

  std::string GetTypeName() override;
  // The two version bytes and the ScriptObject part; each class adds its references.
  void Serialize(SerialArchive& archive) override;
};

// The steps a loop runs as (ScriptLoopProgram): made after a first pass through the tree, run
// while the tree and the frame still fit them, made again where they were left incomplete
// (a name inside not bound yet) while builds are left; never saved.
class ScriptLoopSteps {
public:
  ScriptLoopSteps();
  ~ScriptLoopSteps();
  // After a test of the loop that was true: true, with the loop's code, when the steps ran
  // the rest of the loop from its body on. A loop entered and left at its first test costs no
  // more than that test.
  bool Run(ScriptCommand* loop, ScriptCallContext* context, ScriptConstant* result, ScriptControlCode* code);
  // After a pass through the tree: true, with the loop's code, when steps were made and ran the
  // rest of the loop from its next test.
  bool Continue(ScriptCommand* loop, ScriptCallContext* context, ScriptConstant* result, ScriptControlCode* code);
  // The node was loaded: its steps are made afresh.
  void Forget();

private:
  ScriptControlCode RunProgram(ScriptCallContext* context, ScriptConstant* result, bool afterTest);
  std::unique_ptr<ScriptLoopProgram> program;
  bool complete = false;
  uint8_t builds = 0; // made this often; at most kBuilds
  uint32_t runs = 0;  // runs of the steps in progress (a recursion runs them again)
  static constexpr uint8_t kBuilds = 4;
};

// if (condition) thenList else elseList. Empty blocks are held as null.
class ScriptCommandIf final : public ScriptCommand {
public:
  ScriptCommandIf();
  ~ScriptCommandIf() override;

  std::string Describe() override;
  // The condition into conditionValue (a non-zero code is answered at once), then the branch
  // its truth picks into result; the mark of result is cleared and the branch's code answered
  // (0 when no branch ran).
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // The frame, condition, thenList, elseList; conditionValue is reset. Loading refuses (-2) a
  // missing condition and children of the wrong class.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> condition;
  cRefPtr<ScriptExpressionList> thenList;
  cRefPtr<ScriptExpressionList> elseList;
  ScriptConstant conditionValue; // the condition's value, never saved
};

// while (condition) body.
class ScriptCommandWhile final : public ScriptCommand {
public:
  ScriptCommandWhile();
  ~ScriptCommandWhile() override;

  std::string Describe() override;
  // Tests the condition before each iteration (a non-zero code from it is answered at once).
  // From the body, break ends the loop with 0, return is answered, and continue and errors go
  // on with the next test.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // The frame, condition, body; conditionValue is reset. Loading refuses (-2) a missing
  // condition and children of the wrong class.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> condition;
  cRefPtr<ScriptExpressionList> body;
  ScriptConstant conditionValue;

private:
  ScriptLoopSteps steps;
};

// for (init; condition; step) body. The compiler never leaves a header part null (an empty part
// is the Integer constant 1); a loaded node may, and a null part is skipped, a null condition
// counting as true.
class ScriptCommandFor final : public ScriptCommand {
public:
  ScriptCommandFor();
  ~ScriptCommandFor() override;

  std::string Describe() override;
  // init, then the loop of condition, body, step, all header parts into conditionValue; codes
  // from the body travel as in while, a non-zero code of a header part is answered at once.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  // The frame, init, condition, step, body; conditionValue is reset. Loading refuses (-2)
  // children of the wrong class; null parts are allowed.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> init;
  cRefPtr<ScriptExpression> condition;
  cRefPtr<ScriptExpression> step;
  cRefPtr<ScriptExpressionList> body;
  ScriptConstant conditionValue;

private:
  ScriptLoopSteps steps;
};

// return expression.
class ScriptCommandReturn final : public ScriptCommand {
public:
  ScriptCommandReturn();
  explicit ScriptCommandReturn(const cRefPtr<ScriptExpression>& expression);
  ~ScriptCommandReturn() override;

  std::string Describe() override;
  // The expression into the running function's result value (a non-zero code is answered at
  // once), resolved, copied into result without the mark; answers 3. Where no script function
  // is running there is no result value to fill: that is a run-time error (code 4).
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  // What Evaluate does once it has the result value: the expression (which must be there) into
  // target, resolved; answers the expression's non-zero code, else 3. A call whose body is this
  // one statement runs it so, without the copy into the body's value that the call drops.
  ScriptControlCode ReturnInto(ScriptCallContext* context, ScriptConstant* target);

  std::string GetTypeName() override;
  // The frame and the expression, which may not be missing when loading (-2).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  cRefPtr<ScriptExpression> expression;
};

class ScriptCommandBreak final : public ScriptCommand {
public:
  ScriptCommandBreak();
  ~ScriptCommandBreak() override;

  std::string Describe() override;
  // Answers 1 and leaves result alone.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;
};

class ScriptCommandContinue final : public ScriptCommand {
public:
  ScriptCommandContinue();
  ~ScriptCommandContinue() override;

  std::string Describe() override;
  // Answers 2 and leaves result alone.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;

  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;
};

// Builders of the compiler's reduce actions. Each answers a new node held by the returned
// reference alone. A block list is stored only when it holds an element; an empty or null list
// leaves the field null. The header parts of for are stored unchanged.
cRefPtr<ScriptCommandIf> BuildIf(const cRefPtr<ScriptExpression>& condition,
                                 const cRefPtr<ScriptExpressionList>& thenList);
cRefPtr<ScriptCommandIf> BuildIfElse(const cRefPtr<ScriptExpression>& condition,
                                     const cRefPtr<ScriptExpressionList>& thenList,
                                     const cRefPtr<ScriptExpressionList>& elseList);
cRefPtr<ScriptCommandWhile> BuildWhile(const cRefPtr<ScriptExpression>& condition,
                                       const cRefPtr<ScriptExpressionList>& bodyList);
cRefPtr<ScriptCommandFor> BuildFor(const cRefPtr<ScriptExpression>& init,
                                   const cRefPtr<ScriptExpression>& condition,
                                   const cRefPtr<ScriptExpression>& step,
                                   const cRefPtr<ScriptExpressionList>& bodyList);
