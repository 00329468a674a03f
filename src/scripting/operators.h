// Operator nodes of compiled scripts: the cached-expression base, the binary and unary bases
// with their shared evaluation and record, and the 21 operator classes.
#pragma once

#include "scripting/scriptvalue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScriptNormalArray;

class SerialArchive;
class ScriptOperand;

// An expression node that holds a script value of its own, the cached value. It is the node's
// own result slot for the truth test; it is never saved, so a loaded node starts with a
// default one.
class ScriptCachedExpression : public ScriptExpression {
public:
  ScriptCachedExpression() = default;

  // While the cached value carries the constant mark its truth is the answer. Otherwise the
  // node is evaluated into it (a failed evaluation is false), tested, and the value emptied
  // again unless the evaluation left it marked.
  bool IsTrue(ScriptCallContext* context) override;

  std::string GetTypeName() override;
  // One version byte and nothing else; every derived class writes its own record.
  void Serialize(SerialArchive& archive) override;

  ScriptConstant cachedValue;
};

// Which operation a binary operator node performs, for its evaluation of two Integer operands
// without the call of Compute. Set by the constructors of the operator classes, never saved.
enum class ScriptIntegerOperation : uint8_t {
  kNone, // a class outside the 18 operators: always Compute
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kShl,
  kShr,
  kOr,
  kAnd,
  kBOr,
  kBAnd,
  kBXor,
  kLE,
  kLT,
  kEQ,
  kNEQ,
  kGT,
  kGE,
};

// The result Compute gives for two Integers, as Compute computes it (arithmetic wraps, shift
// counts use their low five bits, >> copies the sign bit); false for the cases Compute must
// handle itself: no operation, and the divisions it refuses.
[[gnu::always_inline]] inline bool ScriptIntegerResult(ScriptIntegerOperation operation, int32_t a, int32_t b,
                                                       int32_t* out) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (operation) {
  case ScriptIntegerOperation::kNone:
    return false;
  case ScriptIntegerOperation::kAdd:
    *out = static_cast<int32_t>(ua + ub);
    return true;
  case ScriptIntegerOperation::kSub:
    *out = static_cast<int32_t>(ua - ub);
    return true;
  case ScriptIntegerOperation::kMul:
    *out = static_cast<int32_t>(ua * ub);
    return true;
  case ScriptIntegerOperation::kDiv:
  case ScriptIntegerOperation::kMod:
    if (b == 0 || (a == INT32_MIN && b == -1))
      return false;
    *out = operation == ScriptIntegerOperation::kDiv ? a / b : a % b;
    return true;
  case ScriptIntegerOperation::kShl:
    *out = static_cast<int32_t>(ua << (ub & 31u));
    return true;
  case ScriptIntegerOperation::kShr:
    *out = a >> (ub & 31u);
    return true;
  case ScriptIntegerOperation::kOr:
    *out = (a != 0 || b != 0) ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kAnd:
    *out = (a != 0 && b != 0) ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kBOr:
    *out = static_cast<int32_t>(ua | ub);
    return true;
  case ScriptIntegerOperation::kBAnd:
    *out = static_cast<int32_t>(ua & ub);
    return true;
  case ScriptIntegerOperation::kBXor:
    *out = static_cast<int32_t>(ua ^ ub);
    return true;
  case ScriptIntegerOperation::kLE:
    *out = a <= b ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kLT:
    *out = a < b ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kEQ:
    *out = a == b ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kNEQ:
    *out = a != b ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kGT:
    *out = a > b ? 1 : 0;
    return true;
  case ScriptIntegerOperation::kGE:
    *out = a >= b ? 1 : 0;
    return true;
  }
  return false;
}

// The base of the 18 binary operators: evaluation of both operands, the call of the operator's
// Compute and the record shared by all of them.
class ScriptClasicBinaryOperation : public ScriptCachedExpression {
public:
  ScriptClasicBinaryOperation();
  ScriptClasicBinaryOperation(const cRefPtr<ScriptExpression>& left, const cRefPtr<ScriptExpression>& right);

  std::string Describe() override;
  // Left operand, then right operand (a non-zero code of either is answered at once), both
  // resolved, then Compute: into the cached value when both operands carry the constant mark
  // (copied out only on success), else straight into result. 0 on success, 4 after an error.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  // Evaluate into an operand: an Integer result of two Integers is handed over as a plain
  // integer, which spares the operand a value of its own. Only for the operator classes
  // (HasIntegerOperation), which do not change Evaluate.
  // tried: TryIntegerResult has answered false in this evaluation already.
  ScriptControlCode EvaluateOperand(ScriptCallContext* context, ScriptOperand* out, bool tried = false);
  // Evaluate once TryIntegerResult has answered false in this evaluation: the same work, without
  // the second try (the reads have no effect, so the answer would be the same).
  ScriptControlCode EvaluateTried(ScriptCallContext* context, ScriptConstant* result);
  bool HasIntegerOperation() const { return integerOperation != ScriptIntegerOperation::kNone; }
  ScriptIntegerOperation IntegerOperation() const { return integerOperation; }
  // The Integer result that Evaluate would give, found without evaluating anything: true when
  // each operand is an Integer literal, a frame variable holding an Integer or such an operation
  // of them, the two do not both carry the constant mark, and the operation gives an Integer of
  // them (not a refused division). Otherwise false, and Evaluate does the work: the reads have
  // no effect, so nothing differs.
  bool TryIntegerResult(ScriptCallContext* context, int32_t* out) const { return tryInteger(this, context, out); }
  // Whether TryIntegerResult reads this operation by its flat steps now, the planned nodes in
  // place: a caller that knows the tree unchanged since may read it by ReadFlat, which is the
  // same read without the test of the planned nodes.
  bool FlatCurrent() const;
  bool ReadFlat(ScriptCallContext* context, int32_t* out) const;

  // An operand read without evaluating it, as TryIntegerResult reads its operands: an Integer
  // literal (its value and mark), a frame variable (a slot-bound identifier), an element of an
  // array held by a frame variable at an Integer literal or frame variable index (a[0], a[i]),
  // or an operation of such operands; a parenthesised operand (a list of one expression) is read
  // as its expression, without the mark. kUnknown for an identifier not yet bound (the first
  // evaluation binds it), kNone for anything that must be evaluated.
  struct PlainOperand {
    enum Kind : uint8_t { kNone, kUnknown, kLiteral, kSlot, kElement, kOperation };
    Kind kind = kNone;
    bool marked = false;
    bool indexIsSlot = false; // kElement: the index is the frame variable of slot index
    int32_t value = 0;        // the literal's Integer, the slot, or the array's slot
    int32_t index = 0;        // kElement: the index literal, or its slot
    const ScriptClasicBinaryOperation* operation = nullptr;
  };
  static PlainOperand PlanOperand(ScriptExpression* node);
  // The operand's Integer now: false where it holds anything else (a text, a float, an array,
  // nothing yet, an index outside the elements that exist), and the full evaluation does the
  // work, with whatever it creates or reports.
  static bool ReadPlain(const PlainOperand& operand, ScriptCallContext* context, int32_t* out);
  // For a kElement operand: the array that its frame variable holds now, and the index (not
  // checked against the elements); null where the variable holds no array or the index
  // variable no Integer.
  static ScriptNormalArray* PlainElementArray(const PlainOperand& operand, const ScriptCallContext* context,
                                              int32_t* index);
  // Writes the operation's result without the constant mark and answers true; after an error
  // it has reported, result holds Integer 0 and the answer is false. The operands are
  // resolved values; result may not be one of them.
  virtual bool Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                       const ScriptConstant& right) = 0;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part, the left and the right operand. Loading refuses
  // (-2) an operand that is missing or is no expression.
  void Serialize(SerialArchive& archive) override;

  cRefPtr<ScriptExpression> left;
  cRefPtr<ScriptExpression> right;

protected:
  // What Compute does with two Integers, done inline by Evaluate: the same result, computed
  // without the virtual call and the dispatch on the pair of types.
  ScriptIntegerOperation integerOperation = ScriptIntegerOperation::kNone;

private:
  template <typename Output>
  ScriptControlCode EvaluateTo(ScriptCallContext* context, Output output, bool tried = false);
  // For a left operand that is a call (ScriptFunctionCall::EvaluateInline) and a right one that
  // is a literal or a frame variable holding an Integer: kComputed with the operation's Integer
  // in *out, kRefused with the call's Integer in *out (the call was made; the division is left
  // to Compute), kNone with nothing evaluated. Out of line, so that the frame of EvaluateTo,
  // which deep trees nest, stays as small as it was.
  enum class InlineCallOperation : uint8_t { kNone, kComputed, kRefused };
  [[gnu::noinline]] InlineCallOperation CallOperation(ScriptCallContext* context, int32_t* out);

  // How TryIntegerResult reads the operands, planned at its first call after the identifiers
  // among them are bound, and planned again when an operand node is replaced or the node loaded.
  using TryInteger = bool (*)(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  enum class PlanState : uint8_t { kReady, kUnknown, kNone };
  // Plans the operands afresh and sets tryInteger: kReady with the operation's own reader
  // (RunPlan, or FlattenAndTry where an operand is an operation itself), kUnknown with
  // PlanAndTry (an identifier not yet bound), kNone with NoPlan.
  static PlanState Plan(const ScriptClasicBinaryOperation* self);
  // The first call: plans, then goes on with the reader planned.
  static bool PlanAndTry(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  static bool NoPlan(const ScriptClasicBinaryOperation*, ScriptCallContext*, int32_t*) { return false; }
  template <ScriptIntegerOperation operation>
  static bool RunPlan(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  // RunPlan for two leaf operands of known kinds (a frame variable, or a literal where the
  // other is a frame variable): the same reads without the test of each operand's kind.
  template <ScriptIntegerOperation operation, bool leftSlot, bool rightSlot>
  static bool RunLeafPlan(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  // The reader of the operation for operands of the kinds planned.
  template <ScriptIntegerOperation operation> static TryInteger PlanFor(PlainOperand::Kind l, PlainOperand::Kind r);

  // A tree of Integer operations read as one sequence of steps, leaves and operations in the
  // order the nested readers would take them, with a stack of partial results in place of the
  // reader's call for each inner operation. Each operation keeps the operands it was planned
  // with (FlatCheck, this node first): a node changed since makes the whole tree planned again.
  // A step's code: the operation's own number (1 to 18) for an operation of the two results on
  // top of the stack, one of the three leaves below, or an operation whose right operand (and
  // left one, for kFlatSlotLiteral) is a leaf read by the step itself: the base plus the
  // operation's number. The last step is kFlatEnd.
  static constexpr uint8_t kFlatSlot = 32;
  static constexpr uint8_t kFlatLiteral = 33;
  static constexpr uint8_t kFlatElement = 34;
  static constexpr uint8_t kFlatEnd = 35;
  static constexpr uint8_t kFlatWithLiteral = 64;  // top := top op value
  static constexpr uint8_t kFlatWithSlot = 96;     // top := top op the Integer of slot value
  static constexpr uint8_t kFlatSlotLiteral = 128; // push the Integer of slot value op index
  static constexpr uint8_t kFlatCodes = 160;
  struct FlatStep {
    uint8_t code = 0;
    bool indexIsSlot = false;
    int32_t value = 0;
    int32_t index = 0;
  };
  struct FlatCheck {
    const ScriptClasicBinaryOperation* node = nullptr;
    const ScriptExpression* left = nullptr;
    const ScriptExpression* right = nullptr;
  };
  struct FlatProgram {
    std::vector<FlatStep> steps;
    std::vector<FlatCheck> checks;
  };
  static constexpr size_t kFlatSteps = 48;
  static constexpr uint32_t kFlatDepth = 12;
  // Builds the steps of the tree below a node planned kReady with an operation among its
  // operands: RunFlat from then on, or the nested readers (recursivePlan) where an inner
  // operation has no plan or the tree is too large; kept for the next call where an identifier
  // inside is not bound yet.
  static bool FlattenAndTry(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  static bool RunFlat(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  // Whether the operands are the planned nodes, and the flat steps themselves (RunFlat after its
  // tests).
  static bool FlatChecksHold(const FlatProgram& program);
  static bool RunFlatSteps(const ScriptClasicBinaryOperation* self, ScriptCallContext* context, int32_t* out);
  // Appends the steps of the operand; kNone or kUnknown where it cannot be read so.
  static PlanState AppendSteps(const PlainOperand& operand, std::vector<FlatStep>& steps,
                               std::vector<FlatCheck>& checks, uint32_t depth, uint32_t level);

  mutable TryInteger tryInteger = &PlanAndTry;
  mutable TryInteger recursivePlan = &NoPlan; // the RunPlan of this operation, under FlattenAndTry
  mutable PlainOperand plainLeft;
  mutable PlainOperand plainRight;
  mutable const ScriptExpression* plannedLeft = nullptr;
  mutable const ScriptExpression* plannedRight = nullptr;
  mutable std::unique_ptr<FlatProgram> flat; // made for the root of a tree only
};

// node->Evaluate(context, value), with an Integer operation of plain operands read in place
// (TryIntegerResult): the same value, without the evaluation.
inline ScriptControlCode EvaluateReadingPlainIntegers(ScriptCallContext* context, ScriptExpression* node,
                                                      ScriptConstant* value) {
  if ((node->classes & kClassBinaryOperation) != 0) {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
    int32_t plain = 0;
    if (operation->TryIntegerResult(context, &plain)) {
      value->SetInt(plain);
      return kScriptNormal;
    }
    return operation->EvaluateTried(context, value);
  }
  return node->Evaluate(context, value);
}

// The truth of node evaluated into value, as value->IsTrue gives it after node->Evaluate (a
// non-zero code goes to *code, and the answer is false). An Integer operation of plain operands
// read in place is true when not 0 and does not touch value: the caller only tests it, and an
// Integer's truth is the one its value would have.
inline bool EvaluateTruth(ScriptCallContext* context, ScriptExpression* node, ScriptConstant* value,
                          ScriptControlCode* code) {
  *code = kScriptNormal;
  if ((node->classes & kClassBinaryOperation) != 0) {
    auto* operation = static_cast<ScriptClasicBinaryOperation*>(node);
    int32_t plain = 0;
    if (operation->TryIntegerResult(context, &plain))
      return plain != 0;
    *code = operation->EvaluateTried(context, value);
    return *code == kScriptNormal && value->Truth();
  }
  *code = node->Evaluate(context, value);
  return *code == kScriptNormal && value->Truth();
}

// The base of the 3 unary operators.
class ScriptClasicUnaryOperation : public ScriptCachedExpression {
public:
  ScriptClasicUnaryOperation();
  explicit ScriptClasicUnaryOperation(const cRefPtr<ScriptExpression>& operand);

  std::string Describe() override;
  // The operand (a non-zero code is answered at once), resolved, then Compute as the binary
  // operators do.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  virtual bool Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& value) = 0;

  std::string GetTypeName() override;
  // Two version bytes, the ScriptObject part and the operand, which may not be missing.
  void Serialize(SerialArchive& archive) override;

  cRefPtr<ScriptExpression> operand;
};

#define MOK_SCRIPT_BINARY_OPERATOR(Name, Operation)                                                          \
  class Name final : public ScriptClasicBinaryOperation {                                                    \
  public:                                                                                                    \
    Name() { integerOperation = ScriptIntegerOperation::Operation; }                                         \
    Name(const cRefPtr<ScriptExpression>& l, const cRefPtr<ScriptExpression>& r)                             \
        : ScriptClasicBinaryOperation(l, r) {                                                                \
      integerOperation = ScriptIntegerOperation::Operation;                                                  \
    }                                                                                                        \
    std::string Describe() override;                                                                         \
    bool Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,             \
                 const ScriptConstant& right) override;                                                      \
    std::string GetTypeName() override;                                                                      \
    cSerializable* CreateInstance() override;                                                                \
  }

#define MOK_SCRIPT_UNARY_OPERATOR(Name)                                                                      \
  class Name final : public ScriptClasicUnaryOperation {                                                     \
  public:                                                                                                    \
    using ScriptClasicUnaryOperation::ScriptClasicUnaryOperation;                                            \
    std::string Describe() override;                                                                         \
    bool Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& value) override;  \
    std::string GetTypeName() override;                                                                      \
    cSerializable* CreateInstance() override;                                                                \
  }

MOK_SCRIPT_BINARY_OPERATOR(ScriptOpAdd, kAdd);   // "+"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpSub, kSub);   // "-" between two operands
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpMul, kMul);   // "*"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpDiv, kDiv);   // "/"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpMod, kMod);   // "%"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpShl, kShl);   // "<<"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpShr, kShr);   // ">>"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpOr, kOr);     // "||"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpAnd, kAnd);   // "&&"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBOr, kBOr);   // "|"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBAnd, kBAnd); // "&"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBXor, kBXor); // "^"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpLE, kLE);     // "<="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpLT, kLT);     // "<"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpEQ, kEQ);     // "=="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpNEQ, kNEQ);   // "!="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpGT, kGT);     // ">"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpGE, kGE);     // ">="
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpNOT);          // "!"
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpNEG);          // "-" before one operand
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpBNEG);         // "~"

#undef MOK_SCRIPT_BINARY_OPERATOR
#undef MOK_SCRIPT_UNARY_OPERATOR

// The conversions of the operators between numbers and texts.

// Decimal digits, "-" before a negative value.
std::string ScriptIntToText(int32_t value);
// "%f" of the float widened to double: six decimals, never an exponent ("inf", "nan" as the C
// library prints them).
std::string ScriptFloatToText(float value);
// White space skipped, then an optional sign, digits, an optional point with digits and an
// optional exponent (e, E, d or D, optional sign, digits), read as far as they go; no number
// gives 0.0. Hexadecimal, "inf" and "nan" are no numbers. A magnitude beyond the double range
// gives an infinity, one below it 0.
double ScriptTextToDouble(const std::string& text);
