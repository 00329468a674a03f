// A while or for loop read as one sequence of steps: its test, its body's statements, the ifs
// and loops nested in it, with jumps in place of the nested evaluations and the control codes
// unwound by a table of the loops. Made from the loaded tree after the loop's first pass, so the
// names inside are bound; the tree itself does not change and is not saved any differently.
#pragma once

#include "scripting/operators.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <memory>
#include <vector>

class ScriptCommand;
class ScriptOpSet;

class ScriptLoopProgram {
public:
  // The steps of the loop (a while or a for, without the for's initialisation), or null where
  // no frame runs (a loop outside a function). *complete is false where a statement inside was
  // left to the tree because a name in it is not bound yet; the loop may then be read again at
  // a later entry.
  static std::unique_ptr<ScriptLoopProgram> Build(ScriptCommand* loop, const ScriptCallContext* context,
                                                  bool* complete);

  // True while the loop's statements, expressions and bound names are the ones the steps were
  // made from, and the running frame holds a script variable in every slot the steps read.
  bool Fits(const ScriptCommand* loop, const ScriptCallContext* context) const;

  // The loop from its next test on (or, afterTest, from its body on, the test having been
  // true), as the tree runs it: the same reads, stores, results, reports and control codes.
  // Each step that meets anything but the Integers it was made for evaluates its node through
  // the tree.
  ScriptControlCode Run(ScriptCallContext* context, ScriptConstant* result, bool afterTest) const;

  // What a step does. The codes of the steps with an operation are the base plus the operation.
  enum Code : uint8_t {
    kEnd,         // the loop ended normally
    kJump,        // on to jump
    kStatement,   // the node evaluated by the tree
    kTestTry,     // the condition read as its operation's own plan reads it, else the tree
    kTestTree,    // the condition evaluated by the tree and tested
    kSetTry,      // a frame variable := an Integer operation read as its own plan reads it
    kSetRead,     // a frame variable := a frame variable or an element holding an Integer
    kElementTry,  // an element := an Integer operation read as its own plan reads it
    kElementRead, // an element := a frame variable or an element holding an Integer
    kSetValue,    // a frame variable := any other value, evaluated as the assignment evaluates it
    kInto,        // the steps up to kOut give their values to the for's condition value
    kOut,         // the steps give their values to the loop's value again
    kForTrue,     // a for without a condition: its condition value set to 1
    kForTry,      // a for's condition read as its operation's own plan reads it, else the tree
    kForTree,     // a for's condition evaluated by the tree and tested
    kSetCall,     // a frame variable := a call, made in place where it can be (EvaluateInline)
    kSetCallOp,   // a frame variable := such a call op a literal or a frame variable (in right)
    kElementSlot, // kElementRead of an element at a literal index from a frame variable
    kSetElement,  // kSetRead of a frame variable from an element at a literal index
    // kElementSlot and kSetElement at an index below 8 of an array whose frame variable no step
    // stores into, reading the array that variable held at the entry (arrayHolders).
    kElementFirst,
    kSetFirst,
    kTestOp,      // kTestOp + operation: a test of an operation of two plain operands
    kSetOp = kTestOp + 19, // kSetOp + operation: a frame variable := such an operation
    kElementOp = kSetOp + 19, // kElementOp + operation: an element := such an operation
    kForOp = kElementOp + 19, // kForOp + operation: a for's test of such an operation
    // The same steps for the common operands, read without the test of their kinds: two frame
    // variables (SS), or a frame variable left of a literal (SL).
    kTestSS = kForOp + 19,
    kTestSL = kTestSS + 19,
    kSetSS = kTestSL + 19,
    kSetSL = kSetSS + 19,
    kCodes = kSetSL + 19,
  };

  using PlainOperand = ScriptClasicBinaryOperation::PlainOperand;
  struct Step {
    // The step's code as the address Run jumps to (set at the first run), the step a jump or a
    // false test goes on with, and the one a true test goes on with.
    mutable const void* handler = nullptr;
    const Step* to = nullptr;
    const Step* onTrue = nullptr;
    uint8_t code = kEnd;
    bool loopTest = false;  // a while's test, which checks the stack first
    uint16_t unwind = 0;    // where a control code of the step starts unwinding (kNoLoop: out)
    uint32_t jump = 0;      // a test's step when false, a jump's target
    uint32_t again = 0;     // a test's step when true, where not the next (0): the loop's body
    PlainOperand left;      // the operation's operands, or the value read (in left)
    PlainOperand right;
    PlainOperand target;    // the element or frame variable set (kSlot: value is the slot)
    ScriptExpression* node = nullptr;        // the statement or the condition
    ScriptConstant* conditionValue = nullptr; // the condition's value of its if or while
  };
  // A loop of the sequence (the first is the loop itself): where a continue goes on (a while's
  // test, a for's step), where its steps end, and the loop it stands in.
  struct Loop {
    uint32_t next = 0;
    uint32_t exit = 0;
    uint16_t outer = 0;
  };
  static constexpr uint16_t kNoLoop = 0xffff;
  static constexpr uint32_t kArrayHolders = 16;

private:
  friend class ScriptLoopBuilder;
  // Every slot below frameNeeds holds a script variable. The steps read and store the slots'
  // values without testing what the slots hold: the variables stay in their slots while the
  // frame's call runs and a variable never changes its kind, so the test at the entry holds for
  // the whole run. A frame with anything else there runs the loop through the tree.
  bool FrameHoldsVariables(const ScriptCallContext* context) const;
  // Whether every assignment node of the plain store steps (those that read and store without
  // anything of the tree) stores in place now. Only the tree changes what that test reads, so
  // it holds until the first step that runs anything of the tree, and the plain steps skip it
  // while it does.
  bool AssignmentsInPlace() const;
  // Whether the operation of every kSetTry step is read by its flat steps with the planned
  // nodes in place (FlatCurrent); an operation not planned yet is planned first, as its step's
  // first read would plan it (a read has no effect). Only the tree changes the nodes, so it
  // holds until the first step that runs anything of the tree, and the kSetTry steps read their
  // operations without the test of the nodes (ReadFlat) while it does.
  bool FlatReadsCurrent(ScriptCallContext* context) const;
  // Whether every slot of integerSlots holds a plain Integer (ScriptConstant::IsPlainInteger).
  // While nothing of the tree runs, the frame's variables are stored into by the steps'
  // Integer stores alone (and by element stores into an element's variable, which is never a
  // frame's), each of which leaves a plain Integer: so the slots keep holding plain Integers,
  // and the steps' plain forms read and store them by their Integer alone, without the tests
  // of the type and of what the value holds.
  bool PlainIntegers(const ScriptCallContext* context) const;
  // Answers the step to go on with after a control code of a step, or the loop's own code in
  // *done with true.
  [[gnu::noinline]] bool Unwind(uint16_t loop, ScriptControlCode code, uint32_t* next,
                                ScriptControlCode* done) const;

  std::vector<Step> steps;
  std::vector<Loop> loops;
  // The nodes and names the steps were made from, in the order Build read them.
  std::vector<uintptr_t> shape;
  // The assignment nodes of the plain store steps.
  std::vector<const ScriptExpression*> plainStores;
  // The operations of the kSetTry steps.
  std::vector<const ScriptClasicBinaryOperation*> flatReads;
  // The frame slots (below kArrayHolders) whose arrays the kElementFirst and kSetFirst steps
  // read. No step stores into these slots' variables, so while nothing of the tree runs, the
  // array each holds at the entry is the one it holds at every step.
  std::vector<uint8_t> arrayHolders;
  // The frame slots that the steps with a plain form read or store as Integers (PlainIntegers).
  std::vector<uint32_t> integerSlots;
  uint32_t frameNeeds = 0; // the slots the steps read: highest plus one
  mutable bool prepared = false; // the steps' handlers are set
};
