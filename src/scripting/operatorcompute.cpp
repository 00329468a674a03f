// The computations of the 21 operators by the value types of their operands, the conversions
// between numbers and texts that they use, and their error messages.
#include "scripting/operators.h"

#include "scripting/arrays.h"
#include "scripting/scripterror.h"
#include "utils/utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The dispatch number of a pair of tags, left tag × 16 + right tag. Tags outside 0..4 are no
// value and fall into no case.
constexpr uint32_t kOtherTag = 15;
// Both tags stay below 16, so the number is unique to the ordered pair: 2 and 3 give 35, while 3
// and 2 give 50. It is constexpr because the constants built from it serve as case labels.
constexpr uint32_t Pair(uint32_t left, uint32_t right) { return left * 16 + right; }
uint32_t PairOf(const ScriptConstant& left, const ScriptConstant& right) {
  // Without this bound a large right tag would spill into the left one's place: 1 and 18 would
  // give 34, the number of the pair 2 and 2.
  uint32_t l = left.type <= kValueObject ? left.type : kOtherTag;
  uint32_t r = right.type <= kValueObject ? right.type : kOtherTag;
  return Pair(l, r);
}

// The letters name the left type, then the right: String, Integer, Float, Object. A pair without a
// case of its own in an operator's switch takes the default branch there, which mostly ends in
// InvalidCombination.
constexpr uint32_t kSS = Pair(kValueString, kValueString);
constexpr uint32_t kSI = Pair(kValueString, kValueInteger);
constexpr uint32_t kSF = Pair(kValueString, kValueFloat);
constexpr uint32_t kIS = Pair(kValueInteger, kValueString);
constexpr uint32_t kII = Pair(kValueInteger, kValueInteger);
constexpr uint32_t kIF = Pair(kValueInteger, kValueFloat);
constexpr uint32_t kIO = Pair(kValueInteger, kValueObject);
constexpr uint32_t kFS = Pair(kValueFloat, kValueString);
constexpr uint32_t kFI = Pair(kValueFloat, kValueInteger);
constexpr uint32_t kFF = Pair(kValueFloat, kValueFloat);
constexpr uint32_t kOI = Pair(kValueObject, kValueInteger);
constexpr uint32_t kOO = Pair(kValueObject, kValueObject);

// Integer division and remainder are refused for a zero divisor and for the one quotient that
// does not fit, -2147483648 / -1.
bool DivisionFails(int32_t a, int32_t b) { return b == 0 || (a == INT32_MIN && b == -1); }

// Arithmetic with a Float side is done on the exact values in double precision and rounded to
// a float when the result is stored.
double AsDouble(const ScriptConstant& value) {
  // A double holds every 32-bit integer exactly, where a float would turn 16777217 into 16777216.
  // Any tag but Integer is read as a Float, so callers come here only with pairs of numbers.
  return value.type == kValueInteger ? static_cast<double>(value.intValue)
                                     : static_cast<double>(value.floatValue);
}

// Used by the And and Or operators. A text is true by having characters, so "0" is true; a NaN is
// true, since it differs from zero, and -0.0 is false. An Object is true by being present: an
// array without elements counts as true.
bool Truth(const ScriptConstant& value) {
  switch (value.type) {
  case kValueString:
    return !value.stringValue.empty();
  case kValueInteger:
    return value.intValue != 0;
  case kValueFloat:
    return value.floatValue != 0.0f;
  case kValueObject:
    return value.objectValue.Get() != nullptr;
  default:
    return false;
  }
}

// The script array an Object value holds, or null when it holds something else.
ScriptNormalArray* ArrayOf(const ScriptConstant& value) {
  // The pointer is borrowed. The operand's own reference keeps the array alive, so use it only
  // while that operand stands.
  return ScriptCast<ScriptNormalArray>(value.objectValue.Get());
}

// The pointer takes a reference of its own beside the one the new object starts with; Release
// gives that first one back, so the returned pointer is the sole owner. The order matters:
// releasing before the pointer holds the array would give up its only reference.
cRefPtr<ScriptNormalArray> NewArray() {
  cRefPtr<ScriptNormalArray> array = new ScriptNormalArray;
  array->Release();
  return array;
}

// "Neplatna kombinace argumentu operace (" L opText R ")\n" and the line information.
bool InvalidCombination(ScriptCallContext* context, int32_t position, ScriptConstant* result,
                        const ScriptConstant& left, const char* opText, const ScriptConstant& right) {
  // opText closes the left value's parenthesis and opens the right one's, as ") + (" does, so a
  // new operator must pass its text in that form.
  std::string message = "Neplatna kombinace argumentu operace (" + PrintScriptValue(left) + opText +
                        PrintScriptValue(right) + ")\n";
  ScriptRuntimeError(context, position, std::move(message), result);
  // Returning false here lets a Compute method end with a single return statement that both
  // reports the error and signals failure.
  return false;
}

// Serves both cases that DivisionFails refuses, so -2147483648 / -1 is reported with this text
// too. The operands are printed as they were given: a text used as divisor appears as that text
// and not as the number read from it.
bool DivisionByZero(ScriptCallContext* context, int32_t position, ScriptConstant* result,
                    const ScriptConstant& left, const char* opText, const ScriptConstant& right) {
  std::string message =
      "Deleni nulou pri (" + PrintScriptValue(left) + opText + PrintScriptValue(right) + ")\n";
  ScriptRuntimeError(context, position, std::move(message), result);
  return false;
}

// The prefix has to end with an opening parenthesis, because the closing one is added here.
bool InvalidOperand(ScriptCallContext* context, int32_t position, ScriptConstant* result, const char* prefix,
                    const ScriptConstant& value) {
  std::string message = prefix + PrintScriptValue(value) + ")\n";
  ScriptRuntimeError(context, position, std::move(message), result);
  return false;
}

enum class Relation { kLE, kLT, kGT, kGE, kEQ, kNEQ };

// Both arguments must have one type, so Compare converts before calling. With a NaN on either side
// only kNEQ holds.
template <typename T> bool Holds(Relation relation, const T& a, const T& b) {
  switch (relation) {
  case Relation::kLE:
    return a <= b;
  case Relation::kLT:
    return a < b;
  case Relation::kGT:
    return a > b;
  case Relation::kGE:
    return a >= b;
  case Relation::kEQ:
    return a == b;
  case Relation::kNEQ:
    return a != b;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

// Whether the relation holds between the values; false when the pair cannot be compared by it.
// Texts compare as unsigned bytes (std::string's order); numbers by IEEE rules, exactly.
bool Compare(Relation relation, const ScriptConstant& left, const ScriptConstant& right, bool* holds) {
  // The left type decides how a text and a number meet. With "10" on the left and 9 on the right,
  // the texts "10" and "9" are compared and "10" is less; with 9 on the left and "10" on the
  // right, the numbers are compared and 9 is less.
  switch (PairOf(left, right)) {
  case kSS:
    *holds = Holds(relation, left.stringValue.str(), right.stringValue.str());
    return true;
  case kSI:
    *holds = Holds(relation, left.stringValue.str(), ScriptIntToText(right.intValue));
    return true;
  // The Float is spelled with six decimals, so "1.5" is not equal to 1.5, whose text is
  // "1.500000". With the sides swapped the numbers are compared and they are equal.
  case kSF:
    *holds = Holds(relation, left.stringValue.str(), ScriptFloatToText(right.floatValue));
    return true;
  case kIS:
    *holds = Holds(relation, left.intValue, ScriptAtoi(right.stringValue));
    return true;
  case kII:
    *holds = Holds(relation, left.intValue, right.intValue);
    return true;
  case kIF:
  case kFI:
  case kFF:
    *holds = Holds(relation, AsDouble(left), AsDouble(right));
    return true;
  // The text is read in double precision and not narrowed to a float. A Float 0.5 equals "0.5",
  // but a Float 0.1 does not equal "0.1", because the widened float differs from the double
  // nearest to 0.1.
  case kFS:
    *holds = Holds(relation, static_cast<double>(left.floatValue), ScriptTextToDouble(right.stringValue));
    return true;
  default:
    break;
  }
  // What remains are pairs with an Object or with no value on some side. They have no order, so
  // the four ordering relations fail and Comparison reports them.
  bool equality = relation == Relation::kEQ || relation == Relation::kNEQ;
  if (!equality)
    return false;
  // Objects are equal by identity, not by content: two arrays with the same elements are unequal,
  // and two null Objects are equal. Two operands without a value are unequal even to each other.
  bool same = PairOf(left, right) == kOO && left.objectValue.Get() == right.objectValue.Get();
  *holds = relation == Relation::kEQ ? same : !same;
  return true;
}

bool Comparison(ScriptCallContext* context, int32_t position, ScriptConstant* result, Relation relation,
                const char* opText, const ScriptConstant& left, const ScriptConstant& right) {
  bool holds = false;
  if (!Compare(relation, left, right, &holds))
    return InvalidCombination(context, position, result, left, opText, right);
  result->SetInt(holds ? 1 : 0);
  return true;
}

enum class BitOperation { kShl, kShr, kAnd, kOr, kXor };

bool BitwiseOperation(ScriptCallContext* context, int32_t position, ScriptConstant* result,
                      BitOperation operation, const char* opText, const ScriptConstant& left,
                      const ScriptConstant& right) {
  // There is no conversion here: a text of digits or a Float is refused, unlike in the arithmetic
  // operators.
  if (PairOf(left, right) != kII)
    return InvalidCombination(context, position, result, left, opText, right);
  // The operations run on unsigned copies, so bits may move into or out of the sign position: 1
  // Shl 31 gives -2147483648.
  uint32_t a = static_cast<uint32_t>(left.intValue);
  uint32_t b = static_cast<uint32_t>(right.intValue);
  // A count of 33 shifts by 1 and a count of -1 by 31. Without the mask, C++ leaves a shift by 32
  // or more undefined.
  uint32_t distance = b & 31u; // only the low five bits of the count take part
  int32_t value = 0;
  switch (operation) {
  case BitOperation::kShl:
    value = static_cast<int32_t>(a << distance);
    break;
  case BitOperation::kShr:
    // This shift takes the signed operand and not the unsigned copy: -8 Shr 1 gives -4, where the
    // copy would give 2147483644.
    value = left.intValue >> distance; // arithmetic: the sign bit is copied
    break;
  case BitOperation::kAnd:
    value = static_cast<int32_t>(a & b);
    break;
  case BitOperation::kOr:
    value = static_cast<int32_t>(a | b);
    break;
  case BitOperation::kXor:
    value = static_cast<int32_t>(a ^ b);
    break;
  }
  result->SetInt(value);
  return true;
}

// Narrowing a double beyond the float range: within half an ulp of the largest float it rounds
// to that float, beyond to an infinity, as IEEE rounding does; spelled out, since C++ leaves it
// undefined.
float NarrowToFloat(double value) {
  const double kLargest = std::numeric_limits<float>::max();
  // The condition is written as a negated "greater" because each comparison with NaN is false;
  // this way NaN takes the plain cast instead of reaching the code for large values.
  if (!(std::fabs(value) > kLargest))
    return static_cast<float>(value);        // also NaN
  const double kOverflowAt = 0x1.ffffffp127; // the largest float plus half an ulp
  // The limit itself counts as overflow: it lies halfway between the largest float and 2 to the
  // power 128, and rounding to even goes up there. A value just under it, such as 3.4028235e38,
  // gives the largest float.
  if (std::fabs(value) >= kOverflowAt)
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
}

// Results computed in double pass through here, so that an overflowing sum, difference, product or
// quotient becomes an infinity by a defined route.
void SetFloatResult(ScriptConstant* result, double value) { result->SetFloat(NarrowToFloat(value)); }

// The decimal digits of value, "-" before a negative one, into buffer; answers the length.
size_t FormatInteger(int32_t value, char (&buffer)[16]) {
  // The longest number, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and its error code needs no test. No terminating zero is written: callers must use the
  // returned length.
  return static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer);
}

// The text of left followed by the digits of value.
void AppendInteger(ScriptConstant* result, const ScriptConstant& left, int32_t value) {
  char digits[16];
  result->SetText(ScriptText::Concat(left.stringValue, digits, FormatInteger(value, digits)));
}

} // namespace

std::string ScriptIntToText(int32_t value) {
  char buffer[16];
  return std::string(buffer, FormatInteger(value, buffer));
}

// Always six decimals and no exponent: 1.5 gives "1.500000" and 0.0000001 gives "0.000000".
std::string ScriptFloatToText(float value) {
  char buffer[64]; // the widest float, -3.4e38 with six decimals, takes 47 characters
  int length = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  // snprintf answers the length without the terminating zero, so only a length strictly below the
  // buffer size means the text is complete.
  if (length >= 0 && static_cast<size_t>(length) < sizeof buffer)
    return buffer;
  std::vector<char> wide(static_cast<size_t>(length) + 1);
  std::snprintf(wide.data(), wide.size(), "%f", static_cast<double>(value));
  return wide.data();
}

double ScriptTextToDouble(const std::string& text) {
  // The terminating zero matches none of the tests below, so each loop stops at the end without a
  // length check. A zero byte inside the text ends the number as well.
  const char* p = text.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';

  // The number in the form std::from_chars reads: digits, point, digits, "e", exponent.
  std::string number;
  int64_t magnitude = 0; // decimal exponent of the first significant digit, before the exponent part
  bool significant = false;
  int64_t integerDigits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number.push_back(*p);
    // Leading zeros are copied but not counted: "007" has one integer digit, "100" has three.
    if (*p != '0' || significant) {
      significant = true;
      ++integerDigits;
    }
  }
  bool anyDigit = !number.empty();
  // Text such as ".5" is thus handed on as "0.5".
  if (number.empty())
    number.push_back('0');
  // A point after digits is accepted on its own, as in "5."; without digits before it, a digit
  // must follow, so a lone "." is no number.
  if (*p == '.' && (anyDigit || (p[1] >= '0' && p[1] <= '9'))) {
    ++p;
    // In "5.e3" the point is left out, and the copy becomes "5e3".
    if (*p >= '0' && *p <= '9')
      number.push_back('.');
    int64_t zerosAfterPoint = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      number.push_back(*p);
      if (!significant) {
        if (*p == '0')
          ++zerosAfterPoint;
        else
          significant = true;
      }
    }
    anyDigit = true;
    // For "0.005" two zeros follow the point, so the first significant digit stands at exponent
    // -3.
    if (integerDigits == 0)
      magnitude = -(zerosAfterPoint + 1);
  }
  if (!anyDigit)
    return 0.0;
  // For "123.4" this gives 2, as in 1.234e2.
  if (integerDigits > 0)
    magnitude = integerDigits - 1;

  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    // The exponent is read through a separate pointer and counts only if it has a digit: "5e" and
    // "5e+" both give 5.
    const char* q = p + 1;
    bool negativeExponent = false;
    if (*q == '+' || *q == '-')
      negativeExponent = *q++ == '-';
    if (*q >= '0' && *q <= '9') {
      constexpr int64_t kExponentCap = 1000000000; // far beyond any double, still exact in from_chars
      int64_t exponent = 0;
      // Capping at each digit keeps the sum from overflowing, however many digits the exponent
      // has.
      for (; *q >= '0' && *q <= '9'; ++q)
        exponent = std::min<int64_t>(exponent * 10 + (*q - '0'), kExponentCap);
      if (negativeExponent)
        exponent = -exponent;
      number += 'e';
      number += std::to_string(exponent);
      magnitude += exponent;
    }
  }

  double value = 0.0;
  std::from_chars_result parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports too large and too small by the same code and leaves value untouched, so the
  // exponent of the first digit decides: "1e400" has 400 and becomes infinity, "1e-400" has -400
  // and becomes 0.
  if (parsed.ec == std::errc::result_out_of_range)
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  // Applying the sign here covers the substituted values too: "-1e400" gives negative infinity and
  // "-0" gives -0.0.
  return negative ? -value : value;
}

// Addition. A String on the left makes the operation one on texts; a number on the left reads
// a String on the right as a number of the left value's type.
bool ScriptOpAdd::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  // The order of operands matters: "7" + 5 gives the text "75", while 5 + "7" gives the Integer
  // 12.
  switch (PairOf(left, right)) {
  case kSS:
    result->SetText(ScriptText::Concat(left.stringValue, right.stringValue));
    return true;
  case kSI:
    AppendInteger(result, left, right.intValue);
    return true;
  case kSF:
    result->SetText(ScriptText::Concat(left.stringValue, ScriptFloatToText(right.floatValue)));
    return true;
  case kIS:
    result->SetInt(WrapAdd(left.intValue, ScriptAtoi(right.stringValue)));
    return true;
  case kII:
    result->SetInt(WrapAdd(left.intValue, right.intValue));
    return true;
  case kIF:
  case kFI:
  case kFF:
    SetFloatResult(result, AsDouble(left) + AsDouble(right));
    return true;
  case kFS:
    SetFloatResult(result, static_cast<double>(left.floatValue) + ScriptTextToDouble(right.stringValue));
    return true;
  // An Integer plus an array adds the number of elements: 10 and an array of three give 13. The
  // unsigned sum wraps where a signed one would be undefined. An Object that is no array leaves
  // the switch for the error below, and so does an array on the left of an Integer.
  case kIO: {
    ScriptNormalArray* array = ArrayOf(right);
    if (array == nullptr)
      break;
    result->SetInt(static_cast<int32_t>(static_cast<uint32_t>(left.intValue) + array->Count()));
    return true;
  }
  case kOO: {
    // The new array shares the element variables of both operands.
    ScriptNormalArray* first = ArrayOf(left);
    ScriptNormalArray* second = ArrayOf(right);
    if (first == nullptr || second == nullptr)
      break;
    // The sum is taken in 64 bits, so two large counts cannot wrap around and slip under the
    // limit. The check precedes the creation of the new array.
    const uint64_t count = uint64_t{first->Count()} + second->Count();
    if (count > kScriptArrayMaxCount) {
      ScriptRuntimeError(context, sourceOffset, ScriptArrayCountMessage(count), result);
      return false;
    }
    cRefPtr<ScriptNormalArray> joined = NewArray();
    // The elements go into a fresh array, so neither operand changes, and adding an array to
    // itself simply lists its elements twice.
    joined->AppendElements(*first, 0, first->Count());
    joined->AppendElements(*second, 0, second->Count());
    result->SetObject(joined);
    return true;
  }
  default:
    break;
  }
  return InvalidCombination(context, sourceOffset, result, left, ") + (", right);
}

bool ScriptOpSub::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  switch (PairOf(left, right)) {
  // Subtracting from a text appends the negated number: "ab" - 5 gives "ab-5" and "ab" - -5 gives
  // "ab5". Two texts have no case here and are refused.
  case kSI:
    AppendInteger(result, left, WrapNeg(right.intValue));
    return true;
  case kSF:
    result->SetText(ScriptText::Concat(left.stringValue, ScriptFloatToText(-right.floatValue)));
    return true;
  case kIS:
    result->SetInt(WrapSub(left.intValue, ScriptAtoi(right.stringValue)));
    return true;
  case kII:
    result->SetInt(WrapSub(left.intValue, right.intValue));
    return true;
  case kIF:
  case kFI:
  case kFF:
    SetFloatResult(result, AsDouble(left) - AsDouble(right));
    return true;
  case kFS:
    SetFloatResult(result, static_cast<double>(left.floatValue) - ScriptTextToDouble(right.stringValue));
    return true;
  case kOI: {
    // The elements below the index, then, past the one skipped, the rest; a negative index
    // skips the first element and one at or past the end skips none.
    ScriptNormalArray* array = ArrayOf(left);
    if (array == nullptr)
      break;
    const uint32_t count = array->Count();
    // The sign is tested before the cast, since a negative index would otherwise become a huge one
    // and skip nothing. With three elements, index 1 gives 1 and the second range starts at 2;
    // index 5 gives 3, and the second range starts at 4, past the end, so it must add nothing.
    const uint32_t below = right.intValue < 0 ? 0u : std::min(static_cast<uint32_t>(right.intValue), count);
    cRefPtr<ScriptNormalArray> remaining = NewArray();
    remaining->AppendElements(*array, 0, below);
    remaining->AppendElements(*array, below + 1, count);
    result->SetObject(remaining);
    return true;
  }
  default:
    break;
  }
  return InvalidCombination(context, sourceOffset, result, left, ") - (", right);
}

bool ScriptOpMul::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  // A text is accepted only on the right of a number; a String or an Object on the left is
  // refused.
  switch (PairOf(left, right)) {
  case kIS:
    result->SetInt(WrapMul(left.intValue, ScriptAtoi(right.stringValue)));
    return true;
  case kII:
    result->SetInt(WrapMul(left.intValue, right.intValue));
    return true;
  case kIF:
  case kFI:
  case kFF:
    SetFloatResult(result, AsDouble(left) * AsDouble(right));
    return true;
  case kFS:
    SetFloatResult(result, static_cast<double>(left.floatValue) * ScriptTextToDouble(right.stringValue));
    return true;
  default:
    break;
  }
  return InvalidCombination(context, sourceOffset, result, left, ") * (", right);
}

bool ScriptOpDiv::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  switch (PairOf(left, right)) {
  case kIS:
  case kII: {
    // The divisor is converted before the test, so a text that reads as zero is refused like the
    // number 0.
    int32_t divisor = right.type == kValueString ? ScriptAtoi(right.stringValue) : right.intValue;
    if (DivisionFails(left.intValue, divisor))
      return DivisionByZero(context, sourceOffset, result, left, ") / (", right);
    // The quotient is cut toward zero: -7 / 2 gives -3.
    result->SetInt(left.intValue / divisor);
    return true;
  }
  case kIF:
  case kFI:
  case kFF:
    // A zero divisor gives the IEEE infinity or NaN.
    SetFloatResult(result, AsDouble(left) / AsDouble(right));
    return true;
  // A text that is no number reads as 0, so the result is then an infinity or NaN and not an
  // error.
  case kFS:
    SetFloatResult(result, static_cast<double>(left.floatValue) / ScriptTextToDouble(right.stringValue));
    return true;
  default:
    break;
  }
  return InvalidCombination(context, sourceOffset, result, left, ") / (", right);
}

bool ScriptOpMod::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  uint32_t pair = PairOf(left, right);
  // Only an Integer on the left is accepted, with an Integer or a text on the right; a Float on
  // either side is refused.
  if (pair != kII && pair != kIS)
    return InvalidCombination(context, sourceOffset, result, left, ") % (", right);
  int32_t divisor = pair == kIS ? ScriptAtoi(right.stringValue) : right.intValue;
  if (DivisionFails(left.intValue, divisor))
    return DivisionByZero(context, sourceOffset, result, left, ") % (", right);
  // The remainder takes the sign of the left operand: -7 % 2 gives -1 and 7 % -2 gives 1.
  result->SetInt(left.intValue % divisor);
  return true;
}

bool ScriptOpShl::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  return BitwiseOperation(context, sourceOffset, result, BitOperation::kShl, ") Shl (", left, right);
}

bool ScriptOpShr::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  return BitwiseOperation(context, sourceOffset, result, BitOperation::kShr, ") Shr (", left, right);
}

bool ScriptOpBAnd::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                           const ScriptConstant& right) {
  return BitwiseOperation(context, sourceOffset, result, BitOperation::kAnd, ") BAnd (", left, right);
}

bool ScriptOpBOr::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  return BitwiseOperation(context, sourceOffset, result, BitOperation::kOr, ") BOr (", left, right);
}

bool ScriptOpBXor::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                           const ScriptConstant& right) {
  return BitwiseOperation(context, sourceOffset, result, BitOperation::kXor, ") BXor (", left, right);
}

// The logical connectives take any pair and never fail; both operands were evaluated.
bool ScriptOpAnd::Compute(ScriptCallContext*, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  // The result is the Integer 1 or 0, never one of the operands: "ab" And 5 gives 1.
  result->SetInt(Truth(left) && Truth(right) ? 1 : 0);
  return true;
}

bool ScriptOpOr::Compute(ScriptCallContext*, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  result->SetInt(Truth(left) || Truth(right) ? 1 : 0);
  return true;
}

bool ScriptOpLE::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  return Comparison(context, sourceOffset, result, Relation::kLE, ") LE (", left, right);
}

bool ScriptOpLT::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  return Comparison(context, sourceOffset, result, Relation::kLT, ") LT (", left, right);
}

bool ScriptOpGT::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  return Comparison(context, sourceOffset, result, Relation::kGT, ") GT (", left, right);
}

bool ScriptOpGE::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  return Comparison(context, sourceOffset, result, Relation::kGE, ") GE (", left, right);
}

// Equality answers every pair: those it cannot compare are unequal.
bool ScriptOpEQ::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                         const ScriptConstant& right) {
  // The operator text is needed only for a refused pair. Compare answers every pair for equality
  // and inequality, so it is never printed.
  return Comparison(context, sourceOffset, result, Relation::kEQ, "", left, right);
}

bool ScriptOpNEQ::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& left,
                          const ScriptConstant& right) {
  return Comparison(context, sourceOffset, result, Relation::kNEQ, "", left, right);
}

// Unlike And and Or, which test any value for truth, negation accepts only numbers; a String or an
// Object is an error.
bool ScriptOpNOT::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& value) {
  switch (value.type) {
  case kValueInteger:
    result->SetInt(value.intValue == 0 ? 1 : 0);
    return true;
  case kValueFloat:
    result->SetInt(value.floatValue == 0.0f ? 1 : 0); // a NaN is not zero
    return true;
  default:
    return InvalidOperand(context, sourceOffset, result, "Neplatny argument operace !~:(", value);
  }
}

bool ScriptOpNEG::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& value) {
  switch (value.type) {
  case kValueInteger:
    result->SetInt(WrapNeg(value.intValue)); // -2147483648 stays as it is
    return true;
  case kValueFloat:
    // Changing the sign is exact and stays within the float range, so no narrowing is needed. Zero
    // becomes -0.0.
    result->SetFloat(-value.floatValue);
    return true;
  default:
    return InvalidOperand(context, sourceOffset, result, "Neplatny argument operace -~:(", value);
  }
}

bool ScriptOpBNEG::Compute(ScriptCallContext* context, ScriptConstant* result, const ScriptConstant& value) {
  if (value.type != kValueInteger)
    return InvalidOperand(context, sourceOffset, result, "Neplatny argument operace ~:(", value);
  // Inverting all bits gives -x - 1: 5 becomes -6 and -1 becomes 0.
  result->SetInt(static_cast<int32_t>(~static_cast<uint32_t>(value.intValue)));
  return true;
}
