// Operator nodes: the class table, the records, evaluation and the truth test, and the
// computation of every operator by value-type pair with its conversions and error texts.
#include "scripting/operators.h"

#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/arrays.h"
#include "scripting/functions.h"
#include "scripting/scripterror.h"
#include "utils/appservices.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace operators_tests {

using namespace scripttest;

namespace {

// ---------------------------------------------------------------------------------------------
// Values and nodes

ScriptConstant U() { return ScriptConstant(); }
ScriptConstant O(ScriptObject* object) { return ScriptConstant(cRefPtr<ScriptObject>(object), false); }
// Takes the value by copy, so the argument stays unmarked. When every operand of an operator
// carries the mark, the operator computes into its cachedValue first, which several tests below
// depend on.
ScriptConstant Marked(ScriptConstant value) {
  value.mark = 1;
  return value;
}

// A literal node (kind code 12) holding the value.
ScriptConstant* NewConstant(const ScriptConstant& value) {
  // The assignment carries the mark over too: Literal(Marked(I(7))) gives a marked node,
  // Literal(I(7)) a plain one.
  auto* node = new ScriptConstant;
  *node = value;
  return node;
}
cRefPtr<ScriptExpression> Literal(const ScriptConstant& value) {
  return Adopt<ScriptExpression>(NewConstant(value));
}

// NaN is unequal to itself, so an expected NaN needs the separate test in SameValue.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// An operand that answers a fixed value and code and counts its evaluations.
class Operand : public ScriptExpression {
public:
  Operand(ScriptConstant v, ScriptControlCode c = kScriptNormal) : value(std::move(v)), code(c) {}
  // The value is written whatever the code is, so an operand set to fail still delivers one. A
  // caller that ignored the code would go on computing with it.
  ScriptControlCode Evaluate(ScriptCallContext*, ScriptConstant* result) override {
    ++evaluations;
    *result = value;
    return code;
  }
  // Ignores the value and counts nothing; an operator that asked this instead of Evaluate would
  // fail the checks on evaluations.
  bool IsTrue(ScriptCallContext*) override { return false; }
  ScriptConstant value;
  ScriptControlCode code;
  int evaluations = 0;
};

// A script array holding the element variables.
cRefPtr<ScriptNormalArray> MakeArray(const std::vector<cRefPtr<ScriptScriptVariable>>& elements) {
  // The array holds references to the given variables, not copies, so tests can recognise elements
  // by pointer. Null entries are taken as they are.
  cRefPtr<ScriptNormalArray> array = Adopt(new ScriptNormalArray);
  array->elements.assign(elements.begin(), elements.end());
  return array;
}

// ---------------------------------------------------------------------------------------------
// The 21 classes

struct OperatorRow {
  const char* typeName;
  const char* label;
  bool binary;
  // Gives a raw new node. The caller has to take ownership, by Adopt or, as the registry of the
  // record tests does, by unique_ptr.
  std::function<ScriptCachedExpression*()> make;
};

// Whether an operator is binary comes from its base class and is not typed in by hand, so the
// casts that depend on it match the real type.
template <typename T> OperatorRow Row(const char* typeName, const char* label) {
  return {typeName, label, std::is_base_of_v<ScriptClasicBinaryOperation, T>, [] { return new T(); }};
}

const std::vector<OperatorRow>& Operators() {
  // Built once on first use and kept for the whole run, so the reference that FindOperator returns
  // stays valid.
  static const std::vector<OperatorRow> rows = {
      Row<ScriptOpAdd>("ScriptOpAdd", "Binop Add"),    Row<ScriptOpSub>("ScriptOpSub", "Binop Sub"),
      Row<ScriptOpMul>("ScriptOpMul", "Binop Mul"),    Row<ScriptOpDiv>("ScriptOpDiv", "Binop Div"),
      Row<ScriptOpMod>("ScriptOpMod", "Binop Mod"),    Row<ScriptOpShl>("ScriptOpShl", "Binop Shl"),
      Row<ScriptOpShr>("ScriptOpShr", "Binop Shr"),    Row<ScriptOpOr>("ScriptOpOr", "Binop Or"),
      Row<ScriptOpAnd>("ScriptOpAnd", "Binop And"),    Row<ScriptOpBOr>("ScriptOpBOr", "Binop BOr"),
      Row<ScriptOpBAnd>("ScriptOpBAnd", "Binop BAnd"), Row<ScriptOpBXor>("ScriptOpBXor", "Binop BXor"),
      Row<ScriptOpLE>("ScriptOpLE", "Binop LE"),       Row<ScriptOpLT>("ScriptOpLT", "Binop LT"),
      Row<ScriptOpEQ>("ScriptOpEQ", "Binop EQ"),       Row<ScriptOpNEQ>("ScriptOpNEQ", "Binop NEQ"),
      Row<ScriptOpGT>("ScriptOpGT", "Binop GT"),       Row<ScriptOpGE>("ScriptOpGE", "Binop GE"),
      Row<ScriptOpNOT>("ScriptOpNOT", "Unop NOT"),     Row<ScriptOpNEG>("ScriptOpNEG", "Unop NEG"),
      Row<ScriptOpBNEG>("ScriptOpBNEG", "Unop BNEG"),
  };
  return rows;
}

const OperatorRow& FindOperator(const std::string& typeName) {
  for (const OperatorRow& row : Operators())
    if (typeName == row.typeName)
      return row;
  // A misspelt name in the case table ends the test with an exception instead of quietly dropping
  // the case.
  throw std::runtime_error("no operator " + typeName);
}

// ---------------------------------------------------------------------------------------------
// Error capture: every report's text, every emergency save, and a running script with a source.

std::vector<std::string> gReports;
int gSaves = 0;

int CaptureBox(const char* text, const char*, uint32_t) {
  gReports.push_back(text);
  return platform::kIdOk;
}

struct FakeScript {
  const char* source;
};
// The pointer really addresses a FakeScript that the test put into the context, so the cast goes
// back to the true type. While this lookup is installed, a context must not carry a real script.
bool LookupFake(const ScriptScript* script, const char** source, std::string* name) {
  *source = reinterpret_cast<const FakeScript*>(script)->source;
  *name = "test.scr";
  return true;
}

struct OperatorsTest : testing::Test {
  fixtures::TempDirectory dir; // scripterr.log lands here
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    previousBox = platform::SetMessageBoxSink(&CaptureBox);
    // A report is expected to set off one emergency save; the first callback answers true and the
    // second counts them.
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
    // A static counter shared by all tests, and other tests destroy probes too, so it has to start
    // from zero.
    Probe::sDestroyed = 0;
  }
  void TearDown() override {
    // Done for every test, although only one installs a lookup, so that an ASSERT that leaves that
    // test early cannot leak it into the next one.
    SetScriptSourceLookup(nullptr);
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
  }
};

TEST_F(OperatorsTest, EveryClassHasItsKindCodeLabelAndTypeName) {
  for (const OperatorRow& row : Operators()) {
    SCOPED_TRACE(row.typeName);
    cRefPtr<ScriptCachedExpression> node = Adopt(row.make());
    EXPECT_EQ(node->RefCount(), 1u);
    EXPECT_EQ(node->kindCode, row.binary ? 20u : 21u);
    EXPECT_EQ(node->GetTypeName(), row.typeName);
    EXPECT_EQ(node->Describe(), row.label);
    EXPECT_EQ(node->sourceOffset, -1);
    // A new node has computed nothing yet; its cached value is unspecified, though it is a
    // ScriptConstant object in its own right with kind code 12.
    EXPECT_EQ(node->cachedValue.type, kValueUnspecified);
    EXPECT_EQ(node->cachedValue.kindCode, 12u);
    node->SetName("x");
    EXPECT_EQ(node->Describe(), std::string(row.label) + "(x)");

    // The prototype's CreateInstance gives a fresh node of the same class with no reference.
    cSerializable* created = node->CreateInstance();
    // CreateInstance promises only a cSerializable, so the cast also checks that the new object
    // really is an expression node.
    auto* instance = dynamic_cast<ScriptCachedExpression*>(created);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetTypeName(), row.typeName);
    EXPECT_EQ(instance->RefCount(), 0u);
    EXPECT_EQ(instance->Describe(), row.label);
    // The instance has a count of 0 and nobody owns it, so it is given back through
    // DestroyInstance rather than by releasing a reference.
    node->DestroyInstance(created);
  }

  // The bases answer with their own names and labels.
  ScriptOpAdd add;
  // The qualified calls bypass virtual dispatch and reach the base versions, which the derived
  // classes override.
  EXPECT_EQ(add.ScriptClasicBinaryOperation::GetTypeName(), "ScriptClasicBinaryOperation");
  EXPECT_EQ(add.ScriptClasicBinaryOperation::Describe(), "Binary op");
  EXPECT_EQ(add.ScriptCachedExpression::GetTypeName(), "ScriptCachedExpression");
  EXPECT_EQ(add.ScriptCachedExpression::Describe(), "Script object");
  ScriptOpNOT negation;
  EXPECT_EQ(negation.ScriptClasicUnaryOperation::GetTypeName(), "ScriptClasicUnaryOperation");
  EXPECT_EQ(negation.ScriptClasicUnaryOperation::Describe(), "Unary op");
  // An abstract base creates a plain ScriptObject.
  cSerializable* plain = add.ScriptClasicBinaryOperation::CreateInstance();
  EXPECT_EQ(plain->GetTypeName(), "ScriptObject");
  add.DestroyInstance(plain);
}

TEST_F(OperatorsTest, ConstructionTakesOneReferenceOfEachOperandAndDestructionReleasesIt) {
  cRefPtr<ScriptExpression> left = Literal(I(1));
  cRefPtr<ScriptExpression> right = Literal(I(2));
  {
    // On the stack, so the end of the block destroys it and releases both operands before the
    // final counts are checked.
    ScriptOpSub sub(left, right);
    EXPECT_EQ(sub.kindCode, 20u);
    EXPECT_EQ(sub.left.Get(), left.Get());
    EXPECT_EQ(sub.right.Get(), right.Get());
    EXPECT_EQ(left->RefCount(), 2u);
    EXPECT_EQ(right->RefCount(), 2u);
    cRefPtr<ScriptExpression> negated = Adopt<ScriptExpression>(new ScriptOpNEG(right));
    EXPECT_EQ(negated->kindCode, 21u);
    // The three holders of the second operand are the local pointer, the subtraction and the
    // negation.
    EXPECT_EQ(right->RefCount(), 3u);
  }
  EXPECT_EQ(left->RefCount(), 1u);
  EXPECT_EQ(right->RefCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Records

struct OperatorRecordTest : OperatorsTest {
  ArchiveRunner runner;
  ScriptConstant constantPrototype;
  Probe probePrototype;
  std::vector<std::unique_ptr<ScriptCachedExpression>> prototypes;

  std::vector<cSerializable*> Registry() {
    // The prototypes are made once per test and owned by the fixture. The list itself is rebuilt
    // on each call and holds plain pointers, which stay valid as long as the fixture lives.
    if (prototypes.empty())
      for (const OperatorRow& row : Operators())
        prototypes.emplace_back(row.make());
    std::vector<cSerializable*> registry = {&constantPrototype, &probePrototype};
    for (auto& p : prototypes)
      registry.push_back(p.get());
    return registry;
  }

  // Taken by value because SerializeExpressionRef works on a reference in both directions; saving
  // thus passes a copy of the pointer, while LoadRef passes the caller's own pointer to be filled.
  std::string SaveRef(cRefPtr<ScriptExpression> node) {
    return runner.Save([&](SerialArchive& ar) { SerializeExpressionRef(ar, node); });
  }
  // Gives 1 when the record was read. The tests below expect -1 for a record cut short, -2 for a
  // refused operand and -10 for a wrong version byte.
  int LoadRef(const std::string& bytes, cRefPtr<ScriptExpression>* node) {
    return runner.Load(bytes, Registry(), [&](SerialArchive& ar) { SerializeExpressionRef(ar, *node); });
  }
};

// The bytes of a marked Integer literal: class name, two version bytes, the object part with kind
// code 12, then the fields of the value. The text fields of other kinds do not appear.
std::string IntRecord(int32_t value, int32_t offset = -1) {
  return Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(offset, 12) + U32(1) + U32(2) + U32(value);
}

TEST_F(OperatorRecordTest, ABinaryRecordIsTwoVersionBytesTheObjectPartAndBothOperands) {
  cRefPtr<ScriptExpression> node =
      Adopt<ScriptExpression>(new ScriptOpGE(Literal(Marked(I(4))), Literal(Marked(I(5)))));
  // Set after construction, to show that the offset travels in the object part; the operands keep
  // their default of -1.
  node->sourceOffset = 17;
  EXPECT_EQ(SaveRef(node),
            Str("ScriptOpGE") + Bytes({1, 1}) + ObjectPart(17, 20) + IntRecord(4) + IntRecord(5));

  cRefPtr<ScriptExpression> unary = Adopt<ScriptExpression>(new ScriptOpBNEG(Literal(Marked(I(4)))));
  EXPECT_EQ(SaveRef(unary), Str("ScriptOpBNEG") + Bytes({1, 1}) + ObjectPart(-1, 21) + IntRecord(4));
}

TEST_F(OperatorRecordTest, WriteReadWriteGivesTheSameBytesForEveryClass) {
  for (const OperatorRow& row : Operators()) {
    SCOPED_TRACE(row.typeName);
    cRefPtr<ScriptCachedExpression> node = Adopt(row.make());
    if (auto* binary = dynamic_cast<ScriptClasicBinaryOperation*>(node.Get())) {
      binary->left = Literal(Marked(I(3)));
      binary->right = Literal(S("r"));
    } else {
      // Every class in the table is either binary or unary, so after the failed dynamic_cast the
      // static_cast is valid.
      static_cast<ScriptClasicUnaryOperation*>(node.Get())->operand = Literal(Marked(F(1.5f)));
    }
    node->sourceOffset = 42;
    node->SetName("n");
    node->cachedValue = Marked(I(99)); // never saved
    std::string first = SaveRef(node);

    cRefPtr<ScriptExpression> loaded;
    ASSERT_EQ(LoadRef(first, &loaded), 1);
    auto* copy = dynamic_cast<ScriptCachedExpression*>(loaded.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeName(), row.typeName);
    // Loading leaves no stray reference: the pointer that was filled is the only holder.
    EXPECT_EQ(copy->RefCount(), 1u);
    EXPECT_EQ(copy->sourceOffset, 42);
    EXPECT_EQ(copy->kindCode, row.binary ? 20u : 21u);
    // The name set before saving comes back in the text field, in its parentheses.
    EXPECT_EQ(copy->text, "(n)");
    EXPECT_EQ(copy->cachedValue.type, kValueUnspecified);
    EXPECT_EQ(copy->cachedValue.mark, 0);
    if (auto* binary = dynamic_cast<ScriptClasicBinaryOperation*>(copy)) {
      auto* l = dynamic_cast<ScriptConstant*>(binary->left.Get());
      auto* r = dynamic_cast<ScriptConstant*>(binary->right.Get());
      ASSERT_TRUE(l && r);
      EXPECT_EQ(l->intValue, 3);
      EXPECT_EQ(l->mark, 1);
      EXPECT_EQ(r->stringValue, "r");
    } else {
      auto* o = dynamic_cast<ScriptConstant*>(static_cast<ScriptClasicUnaryOperation*>(copy)->operand.Get());
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->floatValue, 1.5f);
    }
    // Comparing the bytes of a second save also covers fields that are not checked one by one
    // above.
    EXPECT_EQ(SaveRef(loaded), first);
  }
}

TEST_F(OperatorRecordTest, AVersionByteOtherThanOneAtAnyLevelThrowsMinusTen) {
  cRefPtr<ScriptExpression> node = Adopt<ScriptExpression>(new ScriptOpMul(Literal(I(1)), Literal(I(2))));
  const std::string good = SaveRef(node);
  // The record starts with the class name, so its length is the position of the first version
  // byte.
  const size_t header = Str("ScriptOpMul").size();
  // Skips the node's two version bytes, its object part and the name of the left operand, and so
  // lands on that operand's first version byte.
  const size_t leftRecord = header + 2 + ObjectPart(-1, 20).size() + Str("ScriptConstant").size();
  // Both operands have the same layout and size, so one whole record further lies the same byte of
  // the right one. IntRecord describes a marked literal and this one is plain, but only the length
  // is used.
  const size_t rightRecord = leftRecord + IntRecord(1).size();
  // first and second version byte of the node, its ScriptObject part, the operands' bytes
  const size_t positions[] = {header, header + 1, header + 2, leftRecord, leftRecord + 2, rightRecord + 1};
  for (size_t position : positions) {
    // The two neighbours of the valid version 1.
    for (int bad : {0, 2}) {
      std::string bytes = good;
      bytes[position] = static_cast<char>(bad);
      cRefPtr<ScriptExpression> loaded;
      EXPECT_EQ(LoadRef(bytes, &loaded), -10) << "byte " << position << " = " << bad;
      // A failed load must not hand out a half-read node.
      EXPECT_EQ(loaded.Get(), nullptr);
    }
  }
  cRefPtr<ScriptExpression> unary = Adopt<ScriptExpression>(new ScriptOpNOT(Literal(I(1))));
  std::string bytes = SaveRef(unary);
  // One byte past the name is the second version byte, so a unary node checks both levels as well.
  bytes[Str("ScriptOpNOT").size() + 1] = 2;
  cRefPtr<ScriptExpression> loaded;
  EXPECT_EQ(LoadRef(bytes, &loaded), -10);
}

TEST_F(OperatorRecordTest, AMissingOperandOrOneThatIsNoExpressionIsRefused) {
  // A complete addition up to its operands; each case below appends different operand records to
  // it.
  const std::string frame = Str("ScriptOpAdd") + Bytes({1, 1}) + ObjectPart(-1, 20);
  const std::string probe = Str("Probe") + Bytes({1}) + ObjectPart(-1, 0);
  cRefPtr<ScriptExpression> loaded;
  // Two good operands load, which shows that the refusals below come from the operand that was
  // exchanged and not from the shared start.
  EXPECT_EQ(LoadRef(frame + IntRecord(1) + IntRecord(2), &loaded), 1);
  EXPECT_EQ(LoadRef(frame + Str("") + IntRecord(2), &loaded), -2);
  EXPECT_EQ(LoadRef(frame + IntRecord(1) + Str(""), &loaded), -2);
  EXPECT_EQ(LoadRef(frame + IntRecord(1) + probe, &loaded), -2);
  // Probe is a registered class, so the object was created before it turned out to be no
  // expression. The count shows that it was destroyed and not leaked.
  EXPECT_EQ(Probe::sDestroyed, 1);
  // Emptied by hand, so that the null check further down shows that the later failing loads put
  // nothing there.
  loaded = nullptr;
  EXPECT_EQ(LoadRef(frame + IntRecord(1) + Str("Unknown") + Bytes({1}), &loaded), -2);
  EXPECT_EQ(LoadRef(Str("ScriptOpNEG") + Bytes({1, 1}) + ObjectPart(-1, 21) + Str(""), &loaded), -2);
  EXPECT_EQ(loaded.Get(), nullptr);
  // A record cut short is -1.
  EXPECT_EQ(LoadRef(frame + IntRecord(1), &loaded), -1);
}

// ---------------------------------------------------------------------------------------------
// Evaluation and the truth test

TEST_F(OperatorsTest, OperandsAreEvaluatedLeftFirstAndResolved) {
  // The left operand yields a literal node held as an object, the right one an empty reference.
  cRefPtr<ScriptObject> literal = Adopt<ScriptObject>(NewConstant(Marked(I(40))));
  // Neither operand answers a number directly. The left one resolves to the literal's 40, the
  // empty reference on the right counts as 0, and the sum is 40.
  auto left = Adopt(new Operand(ScriptConstant(literal, false)));
  auto right = Adopt(new Operand(ScriptConstant(cRefPtr<ScriptObject>(), false)));
  ScriptOpAdd add(left, right);
  ScriptConstant result = Marked(S("old"));
  EXPECT_EQ(add.Evaluate(nullptr, &result), kScriptNormal);
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 40);
  EXPECT_EQ(result.mark, 0);

  // A failing left operand ends the evaluation before the right one runs.
  left->code = kScriptError;
  result = S("keep");
  EXPECT_EQ(add.Evaluate(nullptr, &result), kScriptError);
  // The counters run on from the first evaluation: the left operand was asked a second time, the
  // right one was not.
  EXPECT_EQ(left->evaluations, 2);
  EXPECT_EQ(right->evaluations, 1);
  EXPECT_EQ(result.stringValue, "keep");
  // The right operand's code is passed on just as well, whatever it is.
  left->code = kScriptNormal;
  right->code = kScriptBreak;
  EXPECT_EQ(add.Evaluate(nullptr, &result), kScriptBreak);
  // A code from an operand is only handed upwards. The operator adds no report of its own, because
  // the operand is the place where the error was noticed.
  EXPECT_TRUE(gReports.empty());
}

// A tree of Integer operations is read in place as a whole; an operand replaced anywhere in it
// afterwards, by another Integer, a float or another subtree, is what the next evaluation reads.
TEST_F(OperatorsTest, ANestedIntegerTreeReadsItsOperandsAsTheyStandNow) {
  auto inner = Adopt<ScriptClasicBinaryOperation>(new ScriptOpAdd(Literal(I(2)), Literal(I(3))));
  // inner is held both here and by the product, so a change made through the local pointer changes
  // the tree.
  auto root = Adopt<ScriptClasicBinaryOperation>(new ScriptOpMul(inner, Literal(I(4))));
  // Each evaluation gets a new result holding a text, so a value left over from the round before
  // cannot pass for a fresh one.
  auto evaluate = [&]() {
    ScriptConstant result = S("old");
    EXPECT_EQ(root->Evaluate(nullptr, &result), kScriptNormal);
    return result;
  };
  for (int round = 0; round < 2; ++round) { // planned, then read as planned
    ScriptConstant result = evaluate();
    EXPECT_EQ(result.type, kValueInteger);
    EXPECT_EQ(result.intValue, 20);
  }
  // (2 + 10) * 4 = 48. Evaluated twice, so that both the first reading after the change and the
  // repeated one are covered.
  inner->right = Literal(I(10));
  EXPECT_EQ(evaluate().intValue, 48);
  EXPECT_EQ(evaluate().intValue, 48);
  // A float deep in the tree turns the whole result into a Float: (1.5 + 10) * 4 = 46.
  inner->left = Literal(F(1.5f));
  ScriptConstant result = evaluate();
  EXPECT_EQ(result.type, kValueFloat);
  EXPECT_EQ(result.floatValue, 46.0f);
  // The inner node replaced (and freed), then its replacement changed in turn.
  auto other = Adopt<ScriptClasicBinaryOperation>(new ScriptOpSub(Literal(I(9)), Literal(I(2))));
  // This drops the product's reference to the first inner node and the next statement the last
  // one, so the node is freed while the product lives on. Anything still pointing at it would be
  // read afterwards: (9 - 2) * 4 = 28.
  root->left = other;
  inner = nullptr;
  EXPECT_EQ(evaluate().intValue, 28);
  // The replacement has to be followed just as the first node was: (-1 - 2) * 4 = -12.
  other->left = Literal(I(-1));
  EXPECT_EQ(evaluate().intValue, -12);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(OperatorsTest, AFailureWithTwoLiteralOperandsLeavesTheCallersValueAsItWas) {
  ScriptOpDiv literalDivision(Literal(Marked(I(7))), Literal(Marked(I(0))));
  ScriptConstant result = S("keep");
  EXPECT_EQ(literalDivision.Evaluate(nullptr, &result), kScriptError);
  // Both operands are marked, so the failed division wrote its Integer 0 into the cached value and
  // the caller's text was not touched.
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(literalDivision.cachedValue.type, kValueInteger);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "Deleni nulou pri (Integer: 7) / (Integer: 0)\n");
  EXPECT_EQ(gSaves, 1);

  // With one plain operand the caller's value becomes Integer 0.
  ScriptOpDiv division(Literal(Marked(I(7))), Literal(I(0)));
  EXPECT_EQ(division.Evaluate(nullptr, &result), kScriptError);
  // Here the result was computed straight into the caller's value, so the text "keep" from above
  // is gone.
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 0);

  // Success through the cached value still delivers an unmarked result.
  ScriptOpMul product(Literal(Marked(I(6))), Literal(Marked(I(7))));
  EXPECT_EQ(product.Evaluate(nullptr, &result), kScriptNormal);
  EXPECT_EQ(result.intValue, 42);
  EXPECT_EQ(result.mark, 0);

  // A unary operator has a single operand, so one mark is enough to take the way through the
  // cached value.
  ScriptOpNEG negation(Literal(Marked(S("a"))));
  result = I(5);
  EXPECT_EQ(negation.Evaluate(nullptr, &result), kScriptError);
  EXPECT_EQ(result.intValue, 5);
  ScriptOpNEG plainNegation(Literal(F(2.5f)));
  EXPECT_EQ(plainNegation.Evaluate(nullptr, &result), kScriptNormal);
  EXPECT_EQ(result.floatValue, -2.5f);
}

TEST_F(OperatorsTest, EveryTruthTestComputesAfreshAndEmptiesTheCachedValue) {
  auto left = Adopt(new Operand(I(2)));
  auto right = Adopt(new Operand(Marked(I(2))));
  ScriptOpEQ equal(left, right);
  EXPECT_TRUE(equal.IsTrue(nullptr));
  EXPECT_TRUE(equal.IsTrue(nullptr));
  // Two truth tests, two evaluations of each operand: nothing is remembered between them.
  EXPECT_EQ(left->evaluations, 2);
  EXPECT_EQ(right->evaluations, 2);
  EXPECT_EQ(equal.cachedValue.type, kValueUnspecified);

  // A changed operand has to show at once; a kept result of the earlier comparison would still say
  // true.
  right->value = I(3);
  EXPECT_FALSE(equal.IsTrue(nullptr));

  // Literal operands go through the cached value too, and still leave nothing behind.
  ScriptOpLT less(Literal(Marked(I(1))), Literal(Marked(I(2))));
  EXPECT_TRUE(less.IsTrue(nullptr));
  EXPECT_EQ(less.cachedValue.type, kValueUnspecified);

  // A failed evaluation is false, whatever the reported result.
  ScriptOpNOT invalid(Literal(S("x")));
  EXPECT_FALSE(invalid.IsTrue(nullptr));
  EXPECT_EQ(gReports.size(), 1u);
  // The operand delivers a true value along with an error code. Going by the values alone, 1 && 1
  // would be true; the code decides.
  ScriptOpAnd failing(Adopt(new Operand(I(1), kScriptError)), Literal(I(1)));
  EXPECT_FALSE(failing.IsTrue(nullptr));
}

TEST_F(OperatorsTest, ANodeWithoutOperandsReportsInsteadOfCrashing) {
  ScriptOpAdd add;
  ScriptOpBNEG complement;
  ScriptConstant result = S("x");
  EXPECT_EQ(add.Evaluate(nullptr, &result), kScriptError);
  // The text is replaced by an Integer, as after any failure that writes straight into the
  // caller's value.
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(complement.Evaluate(nullptr, &result), kScriptError);
  EXPECT_FALSE(add.IsTrue(nullptr));
  // One report for each evaluation and one for the truth test, which evaluates the node too.
  ASSERT_EQ(gReports.size(), 3u);
  EXPECT_EQ(gReports[0], "Chybi operand operace\n");
}

TEST_F(OperatorsTest, ErrorsCarryTheLineOfTheOperatorInTheRunningScript) {
  SetScriptSourceLookup(&LookupFake);
  FakeScript script{"a := 1;\nb := \"x\" * 2;\n"};
  ScriptCallContext context;
  // Only the address matters here: the lookup installed above turns it back into the FakeScript
  // and reads the source from it.
  context.script = reinterpret_cast<ScriptScript*>(&script);
  ScriptOpMul product(Literal(Marked(S("x"))), Literal(Marked(I(2))));
  product.sourceOffset = 17; // the "*"
  ScriptConstant result;
  EXPECT_EQ(product.Evaluate(&context, &result), kScriptError);
  ASSERT_EQ(gReports.size(), 1u);
  // Checks the line number as a plain text of its own, since the full comparison below builds its
  // expected ending with AppendLineInfo and would not notice a wrong line there.
  EXPECT_NE(gReports[0].find("\nNa radku:2\n"), std::string::npos);
  EXPECT_EQ(gReports[0], "Neplatna kombinace argumentu operace (String: \"x\") * (Integer: 2)\n" +
                             AppendLineInfo(script.source, 17));
  // Without a running script the message has no line information.
  EXPECT_EQ(product.Evaluate(nullptr, &result), kScriptError);
  EXPECT_EQ(gReports[1], "Neplatna kombinace argumentu operace (String: \"x\") * (Integer: 2)\n");
}

// ---------------------------------------------------------------------------------------------
// Compute by value-type pair

struct ComputeCase {
  const char* op;
  ScriptConstant left;
  ScriptConstant right; // unused by the unary operators
  ScriptConstant expected;
  std::string error; // empty: no error expected
};

ComputeCase Ok(const char* op, ScriptConstant l, ScriptConstant r, ScriptConstant expected) {
  return {op, std::move(l), std::move(r), std::move(expected), ""};
}
// A failed computation is expected to leave an Integer 0 in the result, so the expected value is
// the same for every error case.
ComputeCase Err(const char* op, ScriptConstant l, ScriptConstant r, std::string error) {
  return {op, std::move(l), std::move(r), I(0), std::move(error)};
}
// The right side is filled with an unspecified value, which the unary branch of the test does not
// pass on.
ComputeCase Ok1(const char* op, ScriptConstant v, ScriptConstant expected) {
  return Ok(op, std::move(v), U(), std::move(expected));
}
ComputeCase Err1(const char* op, ScriptConstant v, std::string error) {
  return Err(op, std::move(v), U(), std::move(error));
}

// op brings the inner brackets along: ") + (" between the texts "s" and 5 gives (String: "s") +
// (Integer: 5). Used mainly where an operand is an object, whose printed text the table does not
// spell out.
std::string Combination(const ScriptConstant& l, const char* op, const ScriptConstant& r) {
  return "Neplatna kombinace argumentu operace (" + PrintScriptValue(l) + op + PrintScriptValue(r) + ")\n";
}

::testing::AssertionResult SameValue(const ScriptConstant& actual, const ScriptConstant& expected) {
  // The type is compared first, because it decides which of the value's fields counts.
  if (actual.type != expected.type)
    return ::testing::AssertionFailure() << "type " << actual.type << " expected " << expected.type << " ("
                                         << PrintScriptValue(actual) << ")";
  bool same = true;
  switch (expected.type) {
  case kValueString:
    same = actual.stringValue == expected.stringValue;
    break;
  case kValueInteger:
    same = actual.intValue == expected.intValue;
    break;
  case kValueFloat:
    // Two NaN count as the same here. The sign is compared too, since 0.0 == -0.0 holds and the
    // negation of 0.0 could otherwise not be told from no negation.
    same = (std::isnan(actual.floatValue) && std::isnan(expected.floatValue)) ||
           (actual.floatValue == expected.floatValue &&
            std::signbit(actual.floatValue) == std::signbit(expected.floatValue));
    break;
  case kValueObject:
    // Objects are the same only if they are one object; their contents are not compared.
    same = actual.objectValue.Get() == expected.objectValue.Get();
    break;
  default:
    break;
  }
  if (!same)
    return ::testing::AssertionFailure()
           << PrintScriptValue(actual) << " expected " << PrintScriptValue(expected);
  // Checked for every case: a computed result that kept the mark of a literal would be taken for a
  // constant by the operator above it.
  if (actual.mark != 0)
    return ::testing::AssertionFailure() << "the result carries the constant mark";
  return ::testing::AssertionSuccess();
}

TEST_F(OperatorsTest, EveryOperatorOverTheValueTypePairs) {
  cRefPtr<ScriptObject> object = Adopt<ScriptObject>(new Probe);
  // A second object of the same class, so that a comparison by kind instead of by identity gives a
  // wrong answer.
  cRefPtr<ScriptObject> other = Adopt<ScriptObject>(new Probe);
  ScriptConstant obj = O(object.Get());
  ScriptConstant unknown;
  // A type number that no value kind uses; it prints as "Nespravny typ" and must end in an error
  // or a fixed answer, not in the reading of some field.
  unknown.type = 9;
  const ScriptConstant a = S("a");

  // The left operand picks the rule: "3" + 5 is the text "35", 5 + "3" the number 8. For the same
  // reason "5.0" == 5 compares texts and is false, while 5 == "5.0" is true. Shift counts use
  // their low five bits: 33 acts as 1, -1 as 31 and 36 as 4, so 256 Shr 36 is 16. 16777217 has no
  // exact float, so adding 0.0 gives 16777216, but the comparison with 16777216.0 is made exactly
  // and says greater. Integer overflow wraps: 65536 * 65536 is 0.
  const std::vector<ComputeCase> cases = {
      // + : texts on a String left side, numbers otherwise
      Ok("ScriptOpAdd", S("abc"), S("def"), S("abcdef")),
      Ok("ScriptOpAdd", S("abc"), I(5), S("abc5")),
      Ok("ScriptOpAdd", S("n"), I(INT_MIN), S("n-2147483648")),
      Ok("ScriptOpAdd", S("x"), F(1.5f), S("x1.500000")),
      Ok("ScriptOpAdd", S("x"), F(-0.1f), S("x-0.100000")),
      Ok("ScriptOpAdd", S(""), I(7), S("7")),
      Ok("ScriptOpAdd", S("3"), I(5), S("35")),
      Ok("ScriptOpAdd", I(5), S("3"), I(8)),
      Ok("ScriptOpAdd", I(5), S("3xyz"), I(8)),
      Ok("ScriptOpAdd", I(5), S("xyz"), I(5)),
      Ok("ScriptOpAdd", I(5), S(" \t\n-2"), I(3)),
      Ok("ScriptOpAdd", I(1), S("0x10"), I(1)),
      Ok("ScriptOpAdd", I(0), S("4294967297"), I(1)), // digits accumulate modulo 2^32
      Ok("ScriptOpAdd", I(INT_MAX), I(1), I(INT_MIN)),
      Ok("ScriptOpAdd", I(2), F(0.5f), F(2.5f)),
      Ok("ScriptOpAdd", F(0.5f), I(2), F(2.5f)),
      Ok("ScriptOpAdd", F(1.5f), F(2.25f), F(3.75f)),
      Ok("ScriptOpAdd", I(16777217), F(0.0f), F(16777216.0f)), // rounded when stored
      Ok("ScriptOpAdd", F(3e38f), F(3e38f), F(kInf)),
      Ok("ScriptOpAdd", F(2.5f), S("1e1"), F(12.5f)),
      Ok("ScriptOpAdd", F(1.0f), S("2d1"), F(21.0f)),
      Ok("ScriptOpAdd", F(1.0f), S("0x10"), F(1.0f)),
      Ok("ScriptOpAdd", F(1.0f), S("inf"), F(1.0f)),
      Ok("ScriptOpAdd", F(1.0f), S("nan"), F(1.0f)),
      Ok("ScriptOpAdd", F(1.0f), S(".5"), F(1.5f)),
      Ok("ScriptOpAdd", F(0.0f), S("1e400"), F(kInf)),
      Err("ScriptOpAdd", U(), I(1), "Neplatna kombinace argumentu operace (Neuvedeny typ) + (Integer: 1)\n"),
      Err("ScriptOpAdd", S("s"), obj, Combination(S("s"), ") + (", obj)),
      Err("ScriptOpAdd", I(1), obj, Combination(I(1), ") + (", obj)), // an object that is no array
      Err("ScriptOpAdd", obj, obj, Combination(obj, ") + (", obj)),
      Err("ScriptOpAdd", F(1.0f), obj, Combination(F(1.0f), ") + (", obj)),
      Err("ScriptOpAdd", obj, S("s"), Combination(obj, ") + (", S("s"))),
      Err("ScriptOpAdd", unknown, I(1),
          "Neplatna kombinace argumentu operace (Nespravny typ) + (Integer: 1)\n"),

      // -
      Ok("ScriptOpSub", S("abc"), I(5), S("abc-5")),
      Ok("ScriptOpSub", S("abc"), I(-5), S("abc5")),
      Ok("ScriptOpSub", S("a"), I(INT_MIN), S("a-2147483648")),
      Ok("ScriptOpSub", S("x"), F(1.5f), S("x-1.500000")),
      Ok("ScriptOpSub", I(INT_MIN), I(1), I(INT_MAX)),
      Ok("ScriptOpSub", I(10), S("4"), I(6)),
      Ok("ScriptOpSub", I(1), F(0.5f), F(0.5f)),
      Ok("ScriptOpSub", F(1.5f), S("0.25"), F(1.25f)),
      Err("ScriptOpSub", S("a"), S("b"),
          "Neplatna kombinace argumentu operace (String: \"a\") - (String: \"b\")\n"),
      Err("ScriptOpSub", I(1), obj, Combination(I(1), ") - (", obj)),
      Err("ScriptOpSub", obj, I(1), Combination(obj, ") - (", I(1))), // no array

      // *
      Ok("ScriptOpMul", I(65536), I(65536), I(0)),
      Ok("ScriptOpMul", I(-3), I(INT_MAX), I(-2147483645)),
      Ok("ScriptOpMul", I(3), S("4"), I(12)),
      Ok("ScriptOpMul", F(1.5f), I(2), F(3.0f)),
      Ok("ScriptOpMul", F(2.0f), S("1.5"), F(3.0f)),
      Err("ScriptOpMul", S("a"), I(2),
          "Neplatna kombinace argumentu operace (String: \"a\") * (Integer: 2)\n"),
      Err("ScriptOpMul", S("a"), S("b"),
          "Neplatna kombinace argumentu operace (String: \"a\") * (String: \"b\")\n"),

      // /
      Ok("ScriptOpDiv", I(-7), I(2), I(-3)),
      Ok("ScriptOpDiv", I(9), S("3"), I(3)),
      Ok("ScriptOpDiv", I(INT_MIN), I(1), I(INT_MIN)),
      Ok("ScriptOpDiv", I(1), F(0.0f), F(kInf)),
      Ok("ScriptOpDiv", I(-1), F(0.0f), F(-kInf)),
      Ok("ScriptOpDiv", F(0.0f), F(0.0f), F(kNaN)),
      Ok("ScriptOpDiv", F(1.0f), S("4"), F(0.25f)),
      Ok("ScriptOpDiv", F(1.0f), S("zero"), F(kInf)),
      Err("ScriptOpDiv", I(7), I(0), "Deleni nulou pri (Integer: 7) / (Integer: 0)\n"),
      Err("ScriptOpDiv", I(7), S("abc"), "Deleni nulou pri (Integer: 7) / (String: \"abc\")\n"),
      Err("ScriptOpDiv", I(INT_MIN), I(-1), "Deleni nulou pri (Integer: -2147483648) / (Integer: -1)\n"),
      Err("ScriptOpDiv", S("6"), I(2),
          "Neplatna kombinace argumentu operace (String: \"6\") / (Integer: 2)\n"),

      // %
      Ok("ScriptOpMod", I(-7), I(2), I(-1)),
      Ok("ScriptOpMod", I(7), I(-2), I(1)),
      Ok("ScriptOpMod", I(7), S("4"), I(3)),
      Err("ScriptOpMod", I(7), I(0), "Deleni nulou pri (Integer: 7) % (Integer: 0)\n"),
      Err("ScriptOpMod", I(INT_MIN), S("-1"), "Deleni nulou pri (Integer: -2147483648) % (String: \"-1\")\n"),
      Err("ScriptOpMod", F(1.5f), I(2),
          "Neplatna kombinace argumentu operace (Float: 1.500000) % (Integer: 2)\n"),
      Err("ScriptOpMod", I(1), F(2.0f),
          "Neplatna kombinace argumentu operace (Integer: 1) % (Float: 2.000000)\n"),

      // shifts and bit operations: Integer with Integer only, the count modulo 32
      Ok("ScriptOpShl", I(1), I(33), I(2)),
      Ok("ScriptOpShl", I(1), I(32), I(1)),
      Ok("ScriptOpShl", I(1), I(-1), I(INT_MIN)),
      Ok("ScriptOpShl", I(-1), I(4), I(-16)),
      Ok("ScriptOpShr", I(-8), I(1), I(-4)),
      Ok("ScriptOpShr", I(INT_MIN), I(63), I(-1)),
      Ok("ScriptOpShr", I(256), I(36), I(16)),
      Ok("ScriptOpBAnd", I(12), I(10), I(8)),
      Ok("ScriptOpBOr", I(12), I(10), I(14)),
      Ok("ScriptOpBXor", I(12), I(-1), I(-13)),
      Err("ScriptOpShl", F(1.5f), I(1),
          "Neplatna kombinace argumentu operace (Float: 1.500000) Shl (Integer: 1)\n"),
      Err("ScriptOpShr", I(1), S("1"),
          "Neplatna kombinace argumentu operace (Integer: 1) Shr (String: \"1\")\n"),
      Err("ScriptOpBAnd", S("1"), I(1),
          "Neplatna kombinace argumentu operace (String: \"1\") BAnd (Integer: 1)\n"),
      Err("ScriptOpBOr", I(1), U(),
          "Neplatna kombinace argumentu operace (Integer: 1) BOr (Neuvedeny typ)\n"),
      Err("ScriptOpBXor", I(1), F(1.0f),
          "Neplatna kombinace argumentu operace (Integer: 1) BXor (Float: 1.000000)\n"),

      // comparisons: texts as unsigned bytes, numbers exactly
      Ok("ScriptOpEQ", S("abc"), S("abc"), I(1)),
      Ok("ScriptOpEQ", S("abc"), S("ABC"), I(0)),
      Ok("ScriptOpLT", S("ab"), S("abc"), I(1)),
      Ok("ScriptOpGT", S("9"), S("10"), I(1)),
      Ok("ScriptOpGT", S("\xe9"), S("z"), I(1)),
      Ok("ScriptOpLT", S("10"), I(9), I(1)),
      Ok("ScriptOpLT", I(10), S("9"), I(0)),
      Ok("ScriptOpEQ", S("5"), I(5), I(1)),
      Ok("ScriptOpEQ", S("5.0"), I(5), I(0)),
      Ok("ScriptOpEQ", I(5), S("5.0"), I(1)),
      Ok("ScriptOpEQ", S("1.500000"), F(1.5f), I(1)),
      Ok("ScriptOpEQ", F(1.5f), S("1.5"), I(1)),
      Ok("ScriptOpEQ", F(0.1f), S("0.1"), I(0)),
      Ok("ScriptOpEQ", I(16777217), F(16777216.0f), I(0)),
      Ok("ScriptOpGT", I(16777217), F(16777216.0f), I(1)),
      Ok("ScriptOpEQ", F(kNaN), F(kNaN), I(0)),
      Ok("ScriptOpNEQ", F(kNaN), F(kNaN), I(1)),
      Ok("ScriptOpLE", F(kNaN), F(kNaN), I(0)),
      Ok("ScriptOpGE", I(1), F(kNaN), I(0)),
      Ok("ScriptOpLE", I(2), I(2), I(1)),
      Ok("ScriptOpLE", I(3), I(2), I(0)),
      Ok("ScriptOpLT", I(-1), I(0), I(1)),
      Ok("ScriptOpGE", I(INT_MIN), I(INT_MAX), I(0)),
      Ok("ScriptOpGE", F(2.0f), I(2), I(1)),
      Ok("ScriptOpGT", F(2.5f), S("2.4"), I(1)),
      Ok("ScriptOpNEQ", I(2), I(2), I(0)),
      Ok("ScriptOpEQ", obj, O(object.Get()), I(1)),
      Ok("ScriptOpEQ", obj, O(other.Get()), I(0)),
      Ok("ScriptOpNEQ", obj, O(other.Get()), I(1)),
      Ok("ScriptOpEQ", obj, S("s"), I(0)),
      Ok("ScriptOpNEQ", obj, I(5), I(1)),
      Ok("ScriptOpEQ", U(), U(), I(0)),
      Ok("ScriptOpNEQ", U(), U(), I(1)),
      Ok("ScriptOpEQ", unknown, unknown, I(0)),
      Err("ScriptOpLT", S("a"), obj, Combination(S("a"), ") LT (", obj)),
      Err("ScriptOpLE", obj, obj, Combination(obj, ") LE (", obj)),
      Err("ScriptOpGT", U(), I(1), "Neplatna kombinace argumentu operace (Neuvedeny typ) GT (Integer: 1)\n"),
      Err("ScriptOpGE", I(1), obj, Combination(I(1), ") GE (", obj)),

      // && and ||: any pair, both sides' truth
      Ok("ScriptOpAnd", U(), U(), I(0)),
      Ok("ScriptOpAnd", S("0"), F(kNaN), I(1)),
      Ok("ScriptOpAnd", obj, I(0), I(0)),
      Ok("ScriptOpAnd", unknown, I(1), I(0)),
      Ok("ScriptOpOr", S(""), I(0), I(0)),
      Ok("ScriptOpOr", F(0.0f), obj, I(1)),
      Ok("ScriptOpOr", I(2), U(), I(1)),

      // unary operators
      Ok1("ScriptOpNOT", I(0), I(1)),
      Ok1("ScriptOpNOT", I(7), I(0)),
      Ok1("ScriptOpNOT", F(0.0f), I(1)),
      Ok1("ScriptOpNOT", F(-0.0f), I(1)),
      Ok1("ScriptOpNOT", F(kNaN), I(0)),
      Err1("ScriptOpNOT", S(""), "Neplatny argument operace !~:(String: \"\")\n"),
      Err1("ScriptOpNOT", U(), "Neplatny argument operace !~:(Neuvedeny typ)\n"),
      Err1("ScriptOpNOT", obj, "Neplatny argument operace !~:(" + PrintScriptValue(obj) + ")\n"),
      Ok1("ScriptOpNEG", I(5), I(-5)),
      Ok1("ScriptOpNEG", I(INT_MIN), I(INT_MIN)),
      Ok1("ScriptOpNEG", F(1.5f), F(-1.5f)),
      Ok1("ScriptOpNEG", F(0.0f), F(-0.0f)),
      Err1("ScriptOpNEG", a, "Neplatny argument operace -~:(String: \"a\")\n"),
      Err1("ScriptOpNEG", obj, "Neplatny argument operace -~:(" + PrintScriptValue(obj) + ")\n"),
      Ok1("ScriptOpBNEG", I(0), I(-1)),
      Ok1("ScriptOpBNEG", I(INT_MIN), I(INT_MAX)),
      Err1("ScriptOpBNEG", F(1.0f), "Neplatny argument operace ~:(Float: 1.000000)\n"),
      Err1("ScriptOpBNEG", U(), "Neplatny argument operace ~:(Neuvedeny typ)\n"),
  };

  for (const ComputeCase& c : cases) {
    const OperatorRow& row = FindOperator(c.op);
    SCOPED_TRACE(std::string(c.op) + " " + PrintScriptValue(c.left) + " / " + PrintScriptValue(c.right));
    // Emptied for each case, because the number of reports and saves is checked per case.
    gReports.clear();
    gSaves = 0;
    // A new node for each case keeps anything cached by one pair away from the next.
    cRefPtr<ScriptCachedExpression> node = Adopt(row.make());
    // Seeded with a marked text, so a Compute that forgets to write the result or to clear the
    // mark is caught by SameValue.
    ScriptConstant result = Marked(S("stale"));
    // Compute is called directly with the two values, so the node needs no operands and nothing is
    // resolved or cached on the way. The null context keeps line information out of the messages.
    bool ok = row.binary
                  ? static_cast<ScriptClasicBinaryOperation*>(node.Get())
                        ->Compute(nullptr, &result, c.left, c.right)
                  : static_cast<ScriptClasicUnaryOperation*>(node.Get())->Compute(nullptr, &result, c.left);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_TRUE(SameValue(result, c.expected));
    if (c.error.empty()) {
      EXPECT_TRUE(gReports.empty());
      EXPECT_EQ(gSaves, 0);
    } else {
      ASSERT_EQ(gReports.size(), 1u);
      EXPECT_EQ(gReports[0], c.error);
      // One failure means one report and one save; a second one would point to an error handled at
      // two levels.
      EXPECT_EQ(gSaves, 1);
    }
  }
}

TEST_F(OperatorsTest, ArrayArithmeticSharesTheElementsAndNeverChangesItsOperands) {
  // Their values do not matter. The tests follow the variables by pointer to see which elements an
  // array got and in what order.
  std::vector<cRefPtr<ScriptScriptVariable>> three;
  for (int i = 0; i < 3; ++i)
    three.push_back(Adopt(new ScriptScriptVariable));
  cRefPtr<ScriptNormalArray> array = MakeArray(three);
  cRefPtr<ScriptNormalArray> empty = MakeArray({});
  ScriptConstant a = O(array.Get());
  ScriptConstant result;

  // Copies the references out, so they outlive the next overwriting of result. An ASSERT cannot be
  // used in a lambda that returns a value, so a result that is no array fails an EXPECT and gives
  // an empty list, which the size checks then reject.
  auto elementsOf = [](const ScriptConstant& value) {
    EXPECT_EQ(value.type, kValueObject);
    auto* joined = ScriptCast<ScriptNormalArray>(value.objectValue.Get());
    EXPECT_NE(joined, nullptr);
    return joined
               ? std::vector<cRefPtr<ScriptScriptVariable>>(joined->elements.begin(), joined->elements.end())
               : std::vector<cRefPtr<ScriptScriptVariable>>{};
  };

  ScriptOpAdd add;
  // A number on the left adds the element count: 10 + 3 = 13.
  ASSERT_TRUE(add.Compute(nullptr, &result, I(10), a));
  EXPECT_TRUE(SameValue(result, I(13)));
  // The count is added with the usual wrapping: INT_MAX + 3 gives INT_MIN + 2.
  ASSERT_TRUE(add.Compute(nullptr, &result, I(INT_MAX), a));
  EXPECT_TRUE(SameValue(result, I(INT_MIN + 2)));

  // The same array on both sides is the hard case for an in-place append, which would grow its own
  // source. Six elements, the three variables twice over, are expected.
  ASSERT_TRUE(add.Compute(nullptr, &result, a, a));
  std::vector<cRefPtr<ScriptScriptVariable>> doubled = elementsOf(result);
  ASSERT_EQ(doubled.size(), 6u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(doubled[i].Get(), three[i % 3].Get());
  EXPECT_NE(result.objectValue.Get(), array.Get());
  EXPECT_EQ(result.mark, 0);
  // The list in doubled holds the elements and not the array, so result is the only holder.
  EXPECT_EQ(result.objectValue->RefCount(), 1u); // held by the result alone

  // A null slot (an element nobody reached) stays a null slot in the joined array.
  cRefPtr<ScriptNormalArray> holey = MakeArray({nullptr, three[0]});
  ASSERT_TRUE(add.Compute(nullptr, &result, O(holey.Get()), O(empty.Get())));
  std::vector<cRefPtr<ScriptScriptVariable>> copied = elementsOf(result);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].Get(), nullptr);
  EXPECT_EQ(copied[1].Get(), three[0].Get());

  ScriptOpSub sub;
  // Each row gives the index subtracted and the positions that remain. An index at or past the
  // end, 3 or 100, removes nothing; a negative one, even INT_MIN, removes the first element.
  const std::pair<int32_t, std::vector<int>> removals[] = {
      {0, {1, 2}},      {1, {0, 2}},  {2, {0, 1}},       {3, {0, 1, 2}},
      {100, {0, 1, 2}}, {-1, {1, 2}}, {INT_MIN, {1, 2}},
  };
  for (const auto& [index, kept] : removals) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(sub.Compute(nullptr, &result, a, I(index)));
    std::vector<cRefPtr<ScriptScriptVariable>> left = elementsOf(result);
    ASSERT_EQ(left.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(left[i].Get(), three[kept[i]].Get());
  }
  ASSERT_TRUE(sub.Compute(nullptr, &result, O(empty.Get()), I(0)));
  EXPECT_TRUE(elementsOf(result).empty());
  // Even when nothing is removed the result is a new array, so a later change to one cannot show
  // up in the other.
  EXPECT_NE(result.objectValue.Get(), empty.Get());
  // Checked after all the sums and removals: the source still has its three elements.
  EXPECT_EQ(array->Count(), 3u);
  EXPECT_TRUE(gReports.empty());

  // The other pairs with arrays, and objects that are no arrays, stay invalid; so does an
  // object that only carries the array's kind code.
  cRefPtr<ScriptObject> probe = Adopt<ScriptObject>(new Probe);
  ScriptConstant o = O(probe.Get());
  cRefPtr<ScriptObject> impostor = Adopt<ScriptObject>(new Probe);
  impostor->kindCode = kKindNormalArray;
  impostor->flags = kScriptFlagIndexable;
  // Each of the nine calls that follow must fail and report once, which the count at the end
  // confirms.
  EXPECT_FALSE(add.Compute(nullptr, &result, a, I(1)));
  EXPECT_FALSE(sub.Compute(nullptr, &result, I(1), a));
  EXPECT_FALSE(add.Compute(nullptr, &result, o, a));
  EXPECT_FALSE(add.Compute(nullptr, &result, a, o));
  EXPECT_FALSE(sub.Compute(nullptr, &result, a, a));
  EXPECT_FALSE(sub.Compute(nullptr, &result, a, F(1.0f)));
  ScriptOpMul mul;
  EXPECT_FALSE(mul.Compute(nullptr, &result, I(2), a));
  EXPECT_FALSE(add.Compute(nullptr, &result, I(10), O(impostor.Get())));
  EXPECT_FALSE(sub.Compute(nullptr, &result, O(impostor.Get()), I(0)));
  ASSERT_EQ(gReports.size(), 9u);
  EXPECT_EQ(gReports[0], Combination(a, ") + (", I(1)));
  EXPECT_EQ(gReports[1], Combination(I(1), ") - (", a));
  // The last failure overwrote whatever array the result held with Integer 0.
  EXPECT_TRUE(SameValue(result, I(0)));
}

TEST_F(OperatorsTest, JoiningArraysPastTheElementCapIsARunTimeError) {
  cRefPtr<ScriptNormalArray> big = Adopt(new ScriptNormalArray);
  // Half the cap plus one is allowed for a single array, while joining two of them asks for the
  // cap plus two.
  big->elements.resize(kScriptArrayMaxCount / 2 + 1); // null slots: cheap to hold
  ScriptConstant result = I(7);
  ScriptOpAdd add;
  EXPECT_FALSE(add.Compute(nullptr, &result, O(big.Get()), O(big.Get())));
  EXPECT_TRUE(SameValue(result, I(0)));
  ASSERT_EQ(gReports.size(), 1u);
  // The message names the count that was asked for, 2 * (cap / 2 + 1) = cap + 2, and not the cap
  // itself.
  EXPECT_EQ(gReports[0], "Neplatny pocet prvku pole:" + std::to_string(kScriptArrayMaxCount + 2) + "\n");
  EXPECT_EQ(gSaves, 1);
  // The refused join leaves its operand, which stood on both sides, at its old size.
  EXPECT_EQ(big->Count(), kScriptArrayMaxCount / 2 + 1);
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(OperatorConversionTest, TextToNumberFollowsTheLanguagesOwnRules) {
  // Reading stops at the first character that does not fit and keeps what it has: "0x10" gives 0
  // and "1e+" gives 1, as an exponent without digits is dropped. Both d and e start an exponent,
  // so "1d2" is 100. Words such as "inf" are no numbers. A zero with a huge exponent stays 0,
  // while "1e999999999999999999" becomes infinite; the exponent must not overflow while its digits
  // are gathered.
  const std::pair<const char*, double> cases[] = {
      {"", 0.0},
      {"abc", 0.0},
      {"  -1.5e2x", -150.0},
      {"+2", 2.0},
      {"1d2", 100.0},
      {"1D-1", 0.1},
      {"1E+1", 10.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"2.5e-", 2.5},
      {".5", 0.5},
      {"-.25", -0.25},
      {"5.", 5.0},
      {".", 0.0},
      {"-", 0.0},
      {"0.1", 0.1},
      {"0x10", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"0e999999999999999999", 0.0},
      {"1e999999999999999999", HUGE_VAL},
      {"0.000001e6", 1.0},
      {"\v\f\r 7", 7.0},
      {"- 5", 0.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  // Compared exactly and not within a tolerance, so 0.1 has to come out as the very double the
  // compiler makes of it.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ScriptTextToDouble(text), expected) << '"' << text << '"';
  // 0.0 == -0.0 holds, so a plain comparison could not show whether the minus was kept.
  EXPECT_TRUE(std::signbit(ScriptTextToDouble("-0")));
  // The digit stands at the 401st decimal, which is 1e-401 and too small for a double, and the
  // exponent brings it back to 1. Converting the digits first and scaling afterwards would give 0.
  EXPECT_EQ(ScriptTextToDouble("0." + std::string(400, '0') + "1e401"), 1.0);
}

TEST(OperatorConversionTest, NumbersToText) {
  EXPECT_EQ(ScriptIntToText(0), "0");
  EXPECT_EQ(ScriptIntToText(-17), "-17");
  // INT_MIN has no positive counterpart in 32 bits, so a conversion that negates first and then
  // prints would go wrong here.
  EXPECT_EQ(ScriptIntToText(INT_MIN), "-2147483648");
  EXPECT_EQ(ScriptFloatToText(1.5f), "1.500000");
  EXPECT_EQ(ScriptFloatToText(-0.25f), "-0.250000");
  // Six decimals are fixed, so a small number prints as zero and loses its value as a text.
  EXPECT_EQ(ScriptFloatToText(1e-7f), "0.000000");
  // The longest finite text: a minus, 39 digits, the point and six decimals, 47 characters in all.
  EXPECT_EQ(ScriptFloatToText(-std::numeric_limits<float>::max()),
            "-340282346638528859811704183484516925440.000000");
  // This text does not survive the way back: ScriptTextToDouble reads "inf" as 0.
  EXPECT_EQ(ScriptFloatToText(kInf), "inf");
  EXPECT_EQ(ScriptFloatToText(-kInf), "-inf");
}

} // namespace

}  // namespace operators_tests
