// Compiling script texts: the reductions the canonical table performs, the trees and positions
// the grammar's actions build, the programs it accepts and refuses, syntax error reports, and the
// bounds on parser stack and tree depth.
#include "scripting/parser.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/grammar.h"
#include "scripting/identifiers.h"
#include "scripting/lexer.h"
#include "scripting/operators.h"
#include "scripting/statements.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace parser_tests {

namespace {

std::vector<std::string> gBoxes;

// Keeps the text without the caption, so the expected strings below start directly with "Error".
int RecordBox(const char* text, const char*, uint32_t) {
  gBoxes.push_back(text);
  return platform::kIdOk;
}

// What a parse did, in order: "t<terminal>" for every token fetched, "r<rule>" for every
// reduction.
std::vector<std::string> gTrace;

// Hands the real lexer's token on unchanged, so the traced parse takes the same course as a normal
// one. The entry is written after the fetch, which places a token before the reductions it
// triggers.
int TracingNextToken(ParseContext& context, ParserValue& value) {
  int token = NextToken(context, value);
  gTrace.push_back("t" + std::to_string(token));
  return token;
}

// The action table holds plain functions that cannot carry data, so the rule number is a template
// argument and there is one function per rule. The entry is written before the real action runs.
template <int N>
ParserValue TracingAction(ParseContext& context) {
  gTrace.push_back("r" + std::to_string(N));
  return GrammarReduceActions()[N](context);
}

// Rules count from 1, so entry 0 stays null and the sequence 0, 1, 2... is shifted by one: entry 1
// holds TracingAction<1>, and the last holds the one for kRuleCount.
template <int... N>
std::array<ParserReduceAction, grammar::kRuleCount + 1> MakeTracingActions(std::integer_sequence<int, N...>) {
  return {nullptr, TracingAction<N + 1>...};
}

const auto kTracingActions = MakeTracingActions(std::make_integer_sequence<int, grammar::kRuleCount>{});

// Every node the lexer or an action made, with a reference of our own.
std::vector<cRefPtr<ScriptObject>> gKept;

// Tokens without a node are passed on but not recorded, so gKept holds no null entries.
int KeepingNextToken(ParseContext& context, ParserValue& value) {
  int token = NextToken(context, value);
  if (value.node)
    gKept.push_back(value.node);
  return token;
}

// Runs the real action first and then records what it returned. A rule that merely passes a value
// on records the same node again, so duplicates in gKept are normal.
template <int N>
ParserValue KeepingAction(ParseContext& context) {
  ParserValue result = GrammarReduceActions()[N](context);
  if (result.node)
    gKept.push_back(result.node);
  return result;
}

template <int... N>
std::array<ParserReduceAction, grammar::kRuleCount + 1> MakeKeepingActions(std::integer_sequence<int, N...>) {
  return {nullptr, KeepingAction<N + 1>...};
}

const auto kKeepingActions = MakeKeepingActions(std::make_integer_sequence<int, grammar::kRuleCount>{});

// The children a node holds references to, in the order of its fields (lists: their elements).
std::vector<ScriptObject*> Children(ScriptObject* node) {
  // The pointers are borrowed: the node must stay alive while they are used. An unset child
  // appears as null, and a class without a branch here gives an empty list, which Shape prints as
  // a bare name.
  std::vector<ScriptObject*> children;
  if (auto* list = dynamic_cast<ScriptExpressionList*>(node)) {
    for (const auto& e : list->elements)
      children.push_back(e.Get());
  } else if (auto* map = dynamic_cast<ScriptNameMap*>(node)) {
    for (const auto& [name, value] : map->entries)
      children.push_back(value.Get());
  } else if (auto* v = dynamic_cast<ScriptScriptVariable*>(node)) {
    children = {v->initialValue.Get()};
  } else if (auto* b = dynamic_cast<ScriptClasicBinaryOperation*>(node))
    children = {b->left.Get(), b->right.Get()};
  else if (auto* u = dynamic_cast<ScriptClasicUnaryOperation*>(node))
    children = {u->operand.Get()};
  else if (auto* s = dynamic_cast<ScriptOpSet*>(node))
    children = {s->target.Get(), s->value.Get()};
  else if (auto* d = dynamic_cast<ScriptDeref*>(node))
    children = {d->object.Get(), d->member.Get()};
  else if (auto* a = dynamic_cast<ScriptArrayAccess*>(node))
    children = {a->array.Get(), a->index.Get()};
  else if (auto* i = dynamic_cast<ScriptArrayInit*>(node))
    children = {i->elementList.Get()};
  else if (auto* f = dynamic_cast<ScriptFunctionCall*>(node))
    children = {f->functionExpression.Get(), f->arguments.Get()};
  else if (auto* c = dynamic_cast<ScriptCommandIf*>(node))
    children = {c->condition.Get(), c->thenList.Get(), c->elseList.Get()};
  else if (auto* w = dynamic_cast<ScriptCommandWhile*>(node))
    children = {w->condition.Get(), w->body.Get()};
  else if (auto* l = dynamic_cast<ScriptCommandFor*>(node))
    children = {l->init.Get(), l->condition.Get(), l->step.Get(), l->body.Get()};
  else if (auto* r = dynamic_cast<ScriptCommandReturn*>(node))
    children = {r->expression.Get()};
  return children;
}

// A compact picture of a tree: constants and names as they are, other nodes as their class name
// without "Script", with the children in brackets, an empty child as "-".
std::string Shape(ScriptObject* node) {
  // Must come before the casts and GetTypeName below, because optional children such as an else
  // list arrive here as null.
  if (!node)
    return "-";
  // Strings are put in quotes so that the constant "s" and the identifier s look different. Floats
  // go through std::to_string, which writes six decimals: 1.5 becomes 1.500000.
  if (auto* c = dynamic_cast<ScriptConstant*>(node)) {
    if (c->type == kValueString)
      return "\"" + c->stringValue + "\"";
    if (c->type == kValueFloat)
      return std::to_string(c->floatValue);
    return std::to_string(c->intValue);
  }
  if (auto* id = dynamic_cast<ScriptId*>(node))
    return id->name;
  // The text starts as "[", so a length above 1 means that an element has been written and a
  // separator is due. An empty list gives "[]", which differs from the "-" of a missing one.
  if (auto* list = dynamic_cast<ScriptExpressionList*>(node)) {
    std::string out = "[";
    for (const auto& e : list->elements)
      out += (out.size() > 1 ? ", " : "") + Shape(e.Get());
    return out + "]";
  }
  // Removes one leading "Script": ScriptOpAdd becomes OpAdd, and ScriptScriptVariable would become
  // ScriptVariable.
  std::string name = node->GetTypeName();
  if (name.rfind("Script", 0) == 0)
    name = name.substr(6);
  std::vector<ScriptObject*> children = Children(node);
  std::string out = name;
  if (!children.empty()) {
    out += "(";
    for (size_t k = 0; k < children.size(); ++k)
      out += (k ? ", " : "") + Shape(children[k]);
    out += ")";
  }
  return out;
}

struct ParserTest : testing::Test {
  fixtures::TempDirectory dir;
  // Shared by the Compile calls of one test, and new for the next test because the fixture is
  // built again.
  ScriptMemoryManager scope;
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gBoxes.clear();
    gTrace.clear();
    previousBox = platform::SetMessageBoxSink(&RecordBox);
  }
  void TearDown() override { platform::SetMessageBoxSink(previousBox); }

  // Gives an empty pointer when the text is refused; the reason is then in gBoxes.
  cRefPtr<ScriptScript> Compile(const std::string& text) {
    return CompileScript("t.scr", text.c_str(), &scope, "");
  }

  // The function f of a compiled script.
  ScriptScriptFunction* FunctionF(const cRefPtr<ScriptScript>& script) {
    if (!script || !script->functions)
      return nullptr;
    return static_cast<ScriptScriptFunction*>(script->functions->Find("f"));
  }

  // The statements of f in "function f() { <statements> }", as one picture.
  std::string Statements(const std::string& statements) {
    // The statements must bring their own ";". A refused text gives "(no script)", so a
    // table-driven test shows a mismatch for that case and goes on with the next.
    cRefPtr<ScriptScript> script = Compile("function f() { " + statements + " }");
    ScriptScriptFunction* f = FunctionF(script);
    if (!f)
      return "(no script)";
    return Shape(f->body.Get());
  }

  // The first statement of f in "function f() { <expression>; }".
  ScriptExpression* FirstStatement(const cRefPtr<ScriptScript>& script) {
    // The result is borrowed from the script, so the caller must hold on to the script while using
    // it. A function with an empty body has a null list, hence the test of body before elements.
    ScriptScriptFunction* f = FunctionF(script);
    if (!f || !f->body || f->body->elements.empty())
      return nullptr;
    return f->body->elements.front().Get();
  }

  // Parses with the tracing token source and actions.
  int TracedParse(const std::string& text, ParserValue& result) {
    // The context ends with this call, but result keeps its own reference to the root, so the
    // caller can still walk the tree.
    ParseContext context;
    context.fileName = "t.scr";
    context.source.text = text;
    context.scope = &scope;
    return ParseScriptWithActions(TracingNextToken, context, result, kTracingActions.data());
  }
};

// Children are reduced before their parents, so the order of the rules is the order in which nodes
// come into being. Rule 1 completes the script and is the last one.
TEST_F(ParserTest, WorkedExampleReducesInTheOrderOfItsDeclarations) {
  const std::string text = "variable n := 3; function f(a) { variable i; for (i := 0; i < a; i := i + 1) "
                           "{ n := n + i; }; return n; }";
  ParserValue result;
  ASSERT_EQ(TracedParse(text, result), 1);
  std::vector<std::string> nodeRules;
  for (const std::string& event : gTrace) {
    // Token events are skipped here; for a reduction such as "r10" the number 10 follows the
    // letter. The filter below then drops the rules above 35 and four others, so the expected list
    // covers part of the reductions.
    if (event[0] != 'r')
      continue;
    int rule = std::stoi(event.substr(1));
    if (rule <= 35 && rule != 21 && rule != 24 && rule != 27 && rule != 28)
      nodeRules.push_back(event);
  }
  EXPECT_EQ(nodeRules, (std::vector<std::string>{"r10", "r7", "r6", "r18", "r10", "r8", "r6", "r23", "r23", "r23",
                                                 "r31", "r33", "r19", "r13", "r12", "r2", "r1"}));

  auto* script = static_cast<ScriptScript*>(result.node.Get());
  ASSERT_NE(script, nullptr);
  auto* n = static_cast<ScriptScriptVariable*>(script->variables->Find("n"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->flags, 0u);
  EXPECT_EQ(Shape(n->initialValue.Get()), "3");
  // The temporary pointer adds a reference just for this call. f stays valid afterwards because
  // result.node still owns the script.
  ScriptScriptFunction* f = FunctionF(cRefPtr<ScriptScript>(script));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->parameterCount, 1u);
  // The two slots are the parameter a and the local i; n belongs to the script and takes none.
  EXPECT_EQ(f->slotMap.size(), 2u);
  EXPECT_EQ(Shape(f->body.Get()),
            "[CommandFor(OpSet(i, 0), OpLT(i, a), OpSet(i, OpAdd(i, 1)), [OpSet(n, OpAdd(n, i))]), "
            "CommandReturn(n)]");
  // script, n and f are borrowed from result.node, so the release has to come after the last check
  // on them.
  ReleaseParserValue(result);
}

TEST_F(ParserTest, CanonicalTableNeverReducesOnALookaheadThatCannotFollow) {
  ParserValue result;
  EXPECT_EQ(TracedParse("function f() { x := 1 ] ; }", result), 0);
  // After the constant 1 (terminal 40) is shifted, the next token fetched is "]" (39): the
  // canonical table rejects it at once, without reducing the constant first.
  auto shifted = std::find(gTrace.begin(), gTrace.end(), "t39");
  // Has to stop the test when "t39" is absent, because stepping past the end iterator in the next
  // line would be undefined.
  ASSERT_NE(shifted, gTrace.end());
  // Nothing may follow the bad token: no reduction, and no further fetch that would mean an
  // attempt to recover. A table with default reductions could still reduce the 1 before noticing
  // the error.
  EXPECT_EQ(std::vector<std::string>(shifted + 1, gTrace.end()), std::vector<std::string>{});
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Error at line:1\n", 0), 0u) << gBoxes[0];
}

// The expected trees fix the grouping that scripts depend on. It differs from C in places, so do
// not "correct" a case by C's rules.
TEST_F(ParserTest, ExpressionTreesFollowThePrecedenceLevels) {
  // "||" and "&&" share one level and group from the left, so a || b && c is (a || b) && c. The
  // same holds for "|", "^" and "&", which bind more loosely than "==". ":=" groups from the left
  // too. An index binds to the name before it, so a.b[1] is a.(b[1]), while a call takes the whole
  // a.b. Parentheses leave a list node in the tree, and so (a + b) * c multiplies a one-element
  // list.
  const std::pair<const char*, const char*> cases[] = {
      {"a + b * c;", "[OpAdd(a, OpMul(b, c))]"},
      {"(a + b) * c;", "[OpMul([OpAdd(a, b)], c)]"},
      {"(a, b);", "[[a, b]]"},
      {"a - b - c;", "[OpSub(OpSub(a, b), c)]"},
      {"a || b && c;", "[OpAnd(OpOr(a, b), c)]"},
      {"a | b ^ c & d;", "[OpBAnd(OpBXor(OpBOr(a, b), c), d)]"},
      {"a & b == c;", "[OpBAnd(a, OpEQ(b, c))]"},
      {"a < b < c;", "[OpLT(OpLT(a, b), c)]"},
      {"a << b + c;", "[OpShl(a, OpAdd(b, c))]"},
      {"i >> 3 & 15;", "[OpBAnd(OpShr(i, 3), 15)]"},
      {"x := y := z;", "[OpSet(OpSet(x, y), z)]"},
      {"-1;", "[OpNEG(1)]"},
      {"-a * b;", "[OpMul(OpNEG(a), b)]"},
      {"a - -b;", "[OpSub(a, OpNEG(b))]"},
      {"-!a;", "[OpNEG(OpNOT(a))]"},
      {"~a.b;", "[OpBNEG(Deref(a, b))]"},
      {"!f(x);", "[OpNOT(FunctionCall(f, [x]))]"},
      {"a.b.c;", "[Deref(Deref(a, b), c)]"},
      {"a.b[1];", "[Deref(a, ArrayAccess(b, 1))]"},
      {"a[i].b;", "[Deref(ArrayAccess(a, i), b)]"},
      {"a[i][j];", "[ArrayAccess(ArrayAccess(a, i), j)]"},
      {"a.b(x);", "[FunctionCall(Deref(a, b), [x])]"},
      {"f(x)(y);", "[FunctionCall(FunctionCall(f, [x]), [y])]"},
      {"f();", "[FunctionCall(f, -)]"},
      {"f(a, b, c);", "[FunctionCall(f, [a, b, c])]"},
      {"{ };", "[ArrayInit(-)]"},
      {"{ a };", "[ArrayInit([a])]"},
      {"{ { 1, 2 }, { 3 } };", "[ArrayInit([ArrayInit([1, 2]), ArrayInit([3])])]"},
      {"5.x;", "[Deref(5, x)]"},
      {"3();", "[FunctionCall(3, -)]"},
      {"a[(i, j)];", "[ArrayAccess(a, [i, j])]"},
      {"f(if (a) { b; });", "[FunctionCall(f, [CommandIf(a, [b], -)])]"},
      {"x := if (a) { b; };", "[OpSet(x, CommandIf(a, [b], -))]"},
      {"a[break];", "[ArrayAccess(a, CommandBreak)]"},
      {"{continue};", "[ArrayInit([CommandContinue])]"},
      {"if (a) { b; } || c;", "[OpOr(CommandIf(a, [b], -), c)]"},
  };
  for (const auto& [text, shape] : cases)
    EXPECT_EQ(Statements(text), shape) << text;
  // Accepted texts must not report anything. As the boxes are not cleared between the cases, one
  // check covers the whole table.
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ParserTest, StatementsBuildTheirNodes) {
  // An empty block leaves a null list, shown as "-", whereas an omitted part of a for-head becomes
  // the constant 1, so for (;;) has a true condition. An else-if chain is written as an if inside
  // the else block, with its own ";".
  const std::pair<const char*, const char*> cases[] = {
      {"if (a) { };", "[CommandIf(a, -, -)]"},
      {"if (a) { b; } else { c; d; };", "[CommandIf(a, [b], [c, d])]"},
      {"if (a) { } else { if (b) { }; };", "[CommandIf(a, -, [CommandIf(b, -, -)])]"},
      {"while (a) { };", "[CommandWhile(a, -)]"},
      {"while (a) { b; };", "[CommandWhile(a, [b])]"},
      {"for (;;) { break; };", "[CommandFor(1, 1, 1, [CommandBreak])]"},
      {"return a := b;", "[CommandReturn(OpSet(a, b))]"},
      {"return a || b;", "[CommandReturn(OpOr(a, b))]"},
      {"return a && b || c;", "[CommandReturn(OpOr(OpAnd(a, b), c))]"},
      {"return break;", "[CommandReturn(CommandBreak)]"},
      {"continue;", "[CommandContinue]"},
      {"\"s\"; 1.5;", "[\"s\", 1.500000]"},
  };
  for (const auto& [text, shape] : cases)
    EXPECT_EQ(Statements(text), shape) << text;
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ParserTest, NodesTakeTheirRulesPositions) {
  //                                    0         1         2         3
  //                                    0123456789012345678901234567890123456
  cRefPtr<ScriptScript> script = Compile("function f() { a + b * c; if (x) { }; f( ); }");
  ASSERT_TRUE(script);
  ScriptScriptFunction* f = FunctionF(script);
  ASSERT_TRUE(f && f->body);
  // The checks below advance this iterator inside the EXPECT lines, so their order matters: ifNode
  // is read while it still points at the second statement.
  auto it = f->body->elements.begin();
  auto* add = static_cast<ScriptClasicBinaryOperation*>(it->Get());
  EXPECT_EQ(add->sourceOffset, 17);        // the "+"
  EXPECT_EQ(add->right->sourceOffset, 21); // the "*"
  EXPECT_EQ(add->left->sourceOffset, 15);  // the identifier a
  EXPECT_EQ((++it)->Get()->sourceOffset, 26); // the "if"
  auto* ifNode = static_cast<ScriptCommandIf*>(it->Get());
  EXPECT_EQ(ifNode->thenList, nullptr);
  EXPECT_EQ((++it)->Get()->sourceOffset, 39); // the "(" of the call
  EXPECT_EQ(f->sourceOffset, 0);
  EXPECT_EQ(f->body->sourceOffset, 42);     // the statement list: its last ";"
  EXPECT_EQ(script->sourceOffset, 0);       // the first function

  // An empty for-head part is the unmarked Integer 1 at offset 0; an empty block's list takes
  // the position of its "{".
  script = Compile("function f() { for (;;) { }; }");
  // loop points into the script just compiled. Assigning the next script frees this tree, so loop
  // and init must not be used after that.
  auto* loop = static_cast<ScriptCommandFor*>(FirstStatement(script));
  ASSERT_NE(loop, nullptr);
  auto* init = static_cast<ScriptConstant*>(loop->init.Get());
  EXPECT_EQ(init->sourceOffset, 0);
  EXPECT_EQ(init->mark, 0);
  EXPECT_EQ(init->kindCode, kKindConstant);

  // a.b[1]: the member access takes the "."; (a, b) keeps the position of its last element.
  script = Compile("function f() { a.b[1]; (a, b); }");
  // f has to be looked up again, because the function it pointed to belonged to the script that
  // was just replaced.
  f = FunctionF(script);
  ASSERT_TRUE(f && f->body);
  // In this text the "." is at 16, the "[" at 18 and the "b" of the list at 27. The statement's
  // root is the member access, so it reports 16 and not the bracket.
  EXPECT_EQ(f->body->elements.front()->sourceOffset, 16);
  EXPECT_EQ(f->body->elements.back()->sourceOffset, 27);
}

TEST_F(ParserTest, DeclarationsAndDefinitions) {
  struct Case {
    const char* text;
    uint32_t flags;
  } specifiers[] = {
      {"persistent shared variable a;", 3},
      {"shared persistent variable a;", 3},
      {"persistent persistent variable a;", 1},
      {"shared variable a;", 2},
      {"variable a;", 0},
  };
  for (const Case& c : specifiers) {
    // A scope of its own keeps the repeated declarations of a apart. It is declared before the
    // script, so it is destroyed after it.
    ScriptMemoryManager local;
    cRefPtr<ScriptScript> script = CompileScript("t.scr", c.text, &local, "");
    ASSERT_TRUE(script) << c.text;
    auto* a = static_cast<ScriptScriptVariable*>(script->variables->Find("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, c.flags) << c.text;
  }

  // Of two declarations of one name the later stays, with its initialiser.
  cRefPtr<ScriptScript> script = Compile("variable a := 1; variable a := 2; function g() { } function g() { 1; }");
  ASSERT_TRUE(script);
  auto* a = static_cast<ScriptScriptVariable*>(script->variables->Find("a"));
  EXPECT_EQ(Shape(a->initialValue.Get()), "2");
  // The second declaration replaces the first entry instead of adding one. The same goes for
  // functions: g ends up with the body of its second definition.
  EXPECT_EQ(script->variables->entries.size(), 1u);
  auto* g = static_cast<ScriptScriptFunction*>(script->functions->Find("g"));
  EXPECT_EQ(Shape(g->body.Get()), "[1]");

  // Parameters in source order; locals numbered after them by name; rule 16 makes an empty function.
  script = Compile("function f(a, b, c) { variable z; variable y := 1; a; } function h() { }");
  ScriptScriptFunction* f = FunctionF(script);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->parameterCount, 3u);
  EXPECT_EQ(f->slotMap.at("a"), 0);
  EXPECT_EQ(f->slotMap.at("c"), 2);
  // y comes before z although z is declared first: the parameters take 0 to 2, then the locals
  // follow in name order.
  EXPECT_EQ(f->slotMap.at("y"), 3);
  EXPECT_EQ(f->slotMap.at("z"), 4);
  auto* h = static_cast<ScriptScriptFunction*>(script->functions->Find("h"));
  ASSERT_NE(h, nullptr);
  // An empty function has a null body rather than an empty list, so code that walks a body must
  // test for null first.
  EXPECT_EQ(h->body, nullptr);
  EXPECT_EQ(h->slotMap.size(), 0u);

  // A script of variables only and one of functions only.
  EXPECT_TRUE(Compile("variable v;"));
  // A function may consist of declarations alone, with no statement after them.
  EXPECT_TRUE(Compile("function f() { variable a; }"));
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ParserTest, TextsTheGrammarRefuses) {
  // These texts mark the edges of the grammar. A block statement needs a ";" after its "}", while
  // a function must not have one. Calls, parenthesised lists and array literals cannot be followed
  // directly by an index, and "!" takes neither "!" nor "-" as its operand, though "-!a" is
  // accepted.
  const char* refused[] = {
      "variable a; function f() { };",     // ";" after a function's "}"
      "function f() { a }",                 // last statement without ";"
      "function f() { if (a) { b; } }",     // no ";" after the if's "}"
      "function f() { if (a) { } else if (b) { }; }",
      "function f() { return; }",
      "function f() { ; }",
      "function f() { c || if (a) { b; }; }",
      "variable a := b := 1;",
      "function f() { a; variable b; }",     // a declaration after a statement
      "function f() { --a; }",
      "function f() { !!a; }",
      "function f() { !-a; }",
      "function f() { f(x)[i]; }",
      "function f() { f(x).m; }",
      "function f() { (e)[i]; }",
      "function f() { (e)(x); }",
      "function f() { {1}[i]; }",
      "function f() { a.(e); }",
      "function f() { a.-b; }",
      "function f() { a[i, j]; }",
      "function f() { (); }",
      "function f() { a[]; }",
      "function f() { {1,}; }",
      "function f() { f(a,); }",
      "function f() { } variable a;",      // declarations come first
  };
  for (const char* text : refused) {
    gBoxes.clear();
    EXPECT_FALSE(Compile(text)) << text;
    ASSERT_EQ(gBoxes.size(), 1u) << text;
    EXPECT_EQ(gBoxes[0].rfind("Error at line:1\n", 0), 0u) << gBoxes[0];
  }
  // Parentheses lift several of the limits above: an assignment may initialise a variable, and a
  // sign or "!" may be applied to a second one.
  EXPECT_TRUE(Compile("variable a := (b := 1);"));
  EXPECT_TRUE(Compile("function f() { -(-a); !(!a); a.b(x); x := if (c) { 1; } else { 2; }; }"));
}

TEST_F(ParserTest, SyntaxErrorQuotesTheLineWithACaret) {
  EXPECT_FALSE(Compile("function f()\n{\n  a;\n\n\n\n  b c;\n}"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Error at line:7\n\"  b c;\"\n     ^\n");
}

TEST_F(ParserTest, EmptyTextFailsWithoutAPosition) {
  // Comments yield no tokens, so the second text fails just like the empty one: there is no token
  // whose position could be reported.
  for (const char* text : {"", "  // nothing\n/* at all */ "}) {
    gBoxes.clear();
    EXPECT_FALSE(Compile(text));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].rfind("Error at line:-1\n", 0), 0u) << gBoxes[0];
    EXPECT_NE(gBoxes[0].find("Pozice neni ve zdrojaku"), std::string::npos) << gBoxes[0];
  }
  // An error at the end of the text is reported at the line of the last token.
  gBoxes.clear();
  EXPECT_FALSE(Compile("function f() {\n a;\n"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Error at line:2\n", 0), 0u) << gBoxes[0];
}

TEST_F(ParserTest, FailedParseReleasesEveryNodeItBuilt) {
  // Keep a reference to every node the lexer and the actions make; after the failed parse ours
  // must be the only one left.
  gKept.clear();
  ParseContext context;
  context.fileName = "t.scr";
  context.source.text = "variable v := 1 + 2; function f(a) { a := a * 2; if (a) { b; }; c d; }";
  context.scope = &scope;
  ParserValue result;
  // The text is valid up to "c d", so by the time of the error there are constants, operators, a
  // variable and an if to release.
  EXPECT_EQ(ParseScriptWithActions(KeepingNextToken, context, result, kKeepingActions.data()), 0);
  EXPECT_EQ(context.stacks.depth, 0);
  EXPECT_TRUE(context.stacks.values.empty());
  // Values passed on hand the same node to several rules: keep one reference to each.
  std::sort(gKept.begin(), gKept.end(), [](const auto& a, const auto& b) { return a.Get() < b.Get(); });
  gKept.erase(std::unique(gKept.begin(), gKept.end()), gKept.end());
  // Guards against an empty success: with few or no nodes recorded, the loop over the counts would
  // prove little.
  ASSERT_GT(gKept.size(), 10u);
  // Since gKept keeps parents alive too, they still hold their children. The expected count is
  // therefore our reference plus one per parent: the constant 1 in "1 + 2" has 2, one from gKept
  // and one from the addition.
  std::map<ScriptObject*, uint32_t> heldByParents;
  for (const auto& node : gKept)
    for (ScriptObject* child : Children(node.Get()))
      ++heldByParents[child];
  // The lookup inserts 0 for a node that no parent holds, which then must have a count of exactly
  // 1. A higher count means the parser left a reference behind.
  for (const auto& node : gKept)
    EXPECT_EQ(node->RefCount(), 1u + heldByParents[node.Get()]) << node->GetTypeName();
  // gKept is global; without this the nodes would live on beyond the fixture and its scope.
  gKept.clear();
}

TEST_F(ParserTest, LongStatementListsParse) {
  std::string text = "function f() { variable i; ";
  // The statements become elements of one flat list, so their number does not count as tree depth.
  // With the return they make 20001.
  for (int k = 0; k < 20000; ++k)
    text += "i := i + 1;\n";
  text += "return i; }";
  cRefPtr<ScriptScript> script = Compile(text);
  ASSERT_TRUE(script);
  EXPECT_EQ(FunctionF(script)->body->elements.size(), 20001u);
}

TEST_F(ParserTest, FullParserStackIsASyntaxError) {
  ParseContext context;
  context.fileName = "t.scr";
  context.source.text = "function f() { a; b; c; d; e; f; g; h; }";
  context.scope = &scope;
  // The text itself is valid, so the lowered limit is what makes the parse fail. It must be set
  // before the parse starts.
  context.stacks.cap = 12;
  ParserValue result;
  EXPECT_EQ(ParseScript(NextToken, context, result), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Error at line:1\n", 0), 0u) << gBoxes[0];
  // Giving up on a full stack has to unwind it as well, as after any other syntax error.
  EXPECT_EQ(context.stacks.depth, 0);
}

TEST_F(ParserTest, TreesDeeperThanTheBoundAreRefused) {
  // Builds a sum of the given number of ones: chain(3) returns 1+1+1. Addition groups from the
  // left, so every further term puts the tree one level deeper.
  auto chain = [](int terms) {
    std::string text = "function f() { return 1";
    for (int k = 1; k < terms; ++k)
      text += "+1";
    return text + "; }";
  };
  cRefPtr<ScriptScript> script = Compile(chain(1500));
  ASSERT_TRUE(script);
  ScriptConstant result;
  // Running the function shows that a tree of this depth can also be evaluated, not merely built.
  // The sum of 1500 ones proves that no term was lost.
  EXPECT_EQ(script->CallFunction("f", &result, nullptr), kScriptNormal);
  EXPECT_EQ(result.intValue, 1500);
  EXPECT_TRUE(gBoxes.empty());

  // The bound lies somewhere between 1500 and 5000 terms. The refusal comes with a message in
  // brackets, in the form used for lexical errors, instead of the plain syntax error.
  EXPECT_FALSE(Compile(chain(5000)));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Error (Vyraz je prilis hluboko vnoren) at line:1\n"), std::string::npos) << gBoxes[0];
}

} // namespace

}  // namespace parser_tests
