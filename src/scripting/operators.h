// Operator nodes of compiled scripts: the cached-expression base, the binary and unary bases
// with their shared evaluation and record, and the 21 operator classes.
#pragma once

#include "scripting/scriptvalue.h"

#include <cstdint>
#include <string>

class SerialArchive;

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
};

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

#define MOK_SCRIPT_BINARY_OPERATOR(Name)                                                                     \
  class Name final : public ScriptClasicBinaryOperation {                                                    \
  public:                                                                                                    \
    using ScriptClasicBinaryOperation::ScriptClasicBinaryOperation;                                          \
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

MOK_SCRIPT_BINARY_OPERATOR(ScriptOpAdd);  // "+"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpSub);  // "-" between two operands
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpMul);  // "*"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpDiv);  // "/"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpMod);  // "%"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpShl);  // "<<"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpShr);  // ">>"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpOr);   // "||"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpAnd);  // "&&"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBOr);  // "|"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBAnd); // "&"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpBXor); // "^"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpLE);   // "<="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpLT);   // "<"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpEQ);   // "=="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpNEQ);  // "!="
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpGT);   // ">"
MOK_SCRIPT_BINARY_OPERATOR(ScriptOpGE);   // ">="
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpNOT);   // "!"
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpNEG);   // "-" before one operand
MOK_SCRIPT_UNARY_OPERATOR(ScriptOpBNEG);  // "~"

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
