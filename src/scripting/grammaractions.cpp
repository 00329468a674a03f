// The reduce actions of the 78 grammar rules: each reads its right side from the parser's value
// stack and builds (or passes on, or grows) the node of its left side.
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/grammar.h"
#include "scripting/identifiers.h"
#include "scripting/operators.h"
#include "scripting/parser.h"
#include "scripting/statements.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Trees deeper than this are refused while compiling: evaluating, saving, loading and freeing
// a tree all recurse over its depth, and the compiled-script reader accepts no deeper nesting.
constexpr uint32_t kMaxScriptTreeDepth = 2000;

ParserValue At(ParseContext& context, int rel) { return ParserValueAt(context, rel); }

template <typename T>
cRefPtr<T> NodeAs(const ParserValue& value) {
  return cRefPtr<T>(static_cast<T*>(value.node.Get()));
}

cRefPtr<ScriptExpression> Expr(const ParserValue& value) { return NodeAs<ScriptExpression>(value); }
cRefPtr<ScriptExpressionList> List(const ParserValue& value) { return NodeAs<ScriptExpressionList>(value); }

uint32_t DepthOver(std::initializer_list<const ParserValue*> children) {
  uint32_t depth = 0;
  for (const ParserValue* child : children)
    depth = std::max(depth, child->treeDepth);
  return depth + 1;
}

// The value of a new node: it takes the position as its own source offset. A tree grown past
// the bound is reported at that position and ends the compilation.
ParserValue Built(ParseContext& context, int32_t pos, const cRefPtr<ScriptObject>& node, uint32_t depth) {
  ParserValue result;
  result.pos = pos;
  result.node = node;
  result.treeDepth = depth;
  node->sourceOffset = pos;
  if (depth > kMaxScriptTreeDepth && !context.stop) {
    PrintSyntaxError(context, result, "Vyraz je prilis hluboko vnoren");
    SetParseStop(context);
  }
  return result;
}

// A value passed on with a child added to its node (the list and map rules): the same value,
// its depth covering the new child.
ParserValue Grown(ParseContext& context, ParserValue value, const ParserValue& child) {
  value.treeDepth = std::max(value.treeDepth, child.treeDepth + 1);
  if (value.treeDepth > kMaxScriptTreeDepth && !context.stop) {
    PrintSyntaxError(context, child, "Vyraz je prilis hluboko vnoren");
    SetParseStop(context);
  }
  return value;
}

std::string IdName(const ParserValue& value) { return static_cast<ScriptId*>(value.node.Get())->name; }

// --- Rules 1 to 35: declarations, functions, statements -----------------------------------------

ParserValue PassOn(ParseContext& context) { return At(context, 0); }

ParserValue Rule1(ParseContext& context) { return At(context, -1); }

ParserValue Rule2(ParseContext& context) {
  ParserValue vars = At(context, -1), funcs = At(context, 0);
  cRefPtr<ScriptScript> script = BuildScript(context.fileName, context.scope, NodeAs<ScriptVariablesMap>(vars),
                                             NodeAs<ScriptFunctionsMap>(funcs));
  return Built(context, vars.pos, script, DepthOver({&vars, &funcs}));
}

ParserValue Rule3(ParseContext& context) {
  ParserValue vars = At(context, 0);
  cRefPtr<ScriptScript> script =
      BuildScriptVarsOnly(context.fileName, context.scope, NodeAs<ScriptVariablesMap>(vars));
  return Built(context, vars.pos, script, DepthOver({&vars}));
}

ParserValue Rule4(ParseContext& context) {
  ParserValue funcs = At(context, 0);
  cRefPtr<ScriptScript> script =
      BuildScriptFuncsOnly(context.fileName, context.scope, NodeAs<ScriptFunctionsMap>(funcs));
  return Built(context, funcs.pos, script, DepthOver({&funcs}));
}

// vardecls: vardecl ';' vardecls — the earlier declaration joins the map unless its name is there.
ParserValue Rule5(ParseContext& context) {
  ParserValue decl = At(context, -2), vars = At(context, 0);
  auto* variable = static_cast<ScriptScriptVariable*>(decl.node.Get());
  NodeAs<ScriptVariablesMap>(vars)->Add(variable->name, variable);
  return Grown(context, vars, decl);
}

ParserValue Rule6(ParseContext& context) {
  ParserValue decl = At(context, -1);
  auto* variable = static_cast<ScriptScriptVariable*>(decl.node.Get());
  cRefPtr<ScriptVariablesMap> map = AdoptRef(new ScriptVariablesMap);
  map->Add(variable->name, variable);
  return Built(context, decl.pos, map, DepthOver({&decl}));
}

ParserValue Declaration(ParseContext& context, const ParserValue& specifiers, const ParserValue& keyword,
                        const ParserValue& id, const ParserValue* initialiser) {
  uint32_t flags = static_cast<ScriptSpecif*>(specifiers.node.Get())->code;
  cRefPtr<ScriptExpression> init = initialiser ? Expr(*initialiser) : nullptr;
  cRefPtr<ScriptScriptVariable> variable = AdoptRef(new ScriptScriptVariable(flags, IdName(id), init));
  return Built(context, keyword.pos, variable, initialiser ? DepthOver({initialiser}) : 1);
}

ParserValue Rule7(ParseContext& context) {
  ParserValue init = At(context, 0);
  return Declaration(context, At(context, -4), At(context, -3), At(context, -2), &init);
}

ParserValue Rule8(ParseContext& context) {
  return Declaration(context, At(context, -2), At(context, -1), At(context, 0), nullptr);
}

ParserValue Rule9(ParseContext& context) {
  ParserValue keyword = At(context, -1), specifiers = At(context, 0);
  static_cast<ScriptSpecif*>(specifiers.node.Get())->code |= static_cast<ScriptSpecif*>(keyword.node.Get())->code;
  return specifiers;
}

ParserValue Rule10(ParseContext& context) { return Built(context, 0, AdoptRef(new ScriptSpecif(0)), 1); }

// funcdefs: funcdef funcdefs — the map keeps its own offset; the value takes the first definition's.
ParserValue Rule11(ParseContext& context) {
  ParserValue def = At(context, -1), funcs = At(context, 0);
  auto* function = static_cast<ScriptScriptFunction*>(def.node.Get());
  NodeAs<ScriptFunctionsMap>(funcs)->Add(function->name, function);
  ParserValue result = Grown(context, funcs, def);
  result.pos = def.pos;
  return result;
}

ParserValue Rule12(ParseContext& context) {
  ParserValue def = At(context, 0);
  auto* function = static_cast<ScriptScriptFunction*>(def.node.Get());
  cRefPtr<ScriptFunctionsMap> map = AdoptRef(new ScriptFunctionsMap);
  map->Add(function->name, function);
  return Built(context, def.pos, map, DepthOver({&def}));
}

ParserValue Rule13(ParseContext& context) {
  ParserValue keyword = At(context, -7), id = At(context, -6), params = At(context, -4), body = At(context, -1);
  auto* tmp = static_cast<ScriptTmp1*>(body.node.Get());
  cRefPtr<ScriptScriptFunction> function =
      BuildFunctionWithParams(IdName(id), NodeAs<ScriptStringList>(params), tmp->locals, tmp->statements);
  return Built(context, keyword.pos, function, DepthOver({&body}));
}

ParserValue Rule14(ParseContext& context) {
  ParserValue keyword = At(context, -6), id = At(context, -5), body = At(context, -1);
  auto* tmp = static_cast<ScriptTmp1*>(body.node.Get());
  cRefPtr<ScriptScriptFunction> function = BuildFunctionNoParams(IdName(id), tmp->locals, tmp->statements);
  return Built(context, keyword.pos, function, DepthOver({&body}));
}

ParserValue Rule15(ParseContext& context) {
  ParserValue keyword = At(context, -6), id = At(context, -5), params = At(context, -3);
  cRefPtr<ScriptScriptFunction> function =
      BuildFunctionWithParamsNoBody(IdName(id), NodeAs<ScriptStringList>(params));
  return Built(context, keyword.pos, function, 1);
}

ParserValue Rule16(ParseContext& context) {
  ParserValue keyword = At(context, -5), id = At(context, -4);
  return Built(context, keyword.pos, AdoptRef(new ScriptScriptFunction(IdName(id))), 1);
}

ParserValue Rule17(ParseContext& context) {
  ParserValue id = At(context, -2), params = At(context, 0);
  NodeAs<ScriptStringList>(params)->Prepend(IdName(id));
  return params;
}

ParserValue Rule18(ParseContext& context) {
  ParserValue id = At(context, 0);
  return Built(context, id.pos, AdoptRef(new ScriptStringList(IdName(id))), 1);
}

ParserValue Rule19(ParseContext& context) {
  ParserValue vars = At(context, -1), stmts = At(context, 0);
  cRefPtr<ScriptTmp1> body = AdoptRef(new ScriptTmp1(NodeAs<ScriptVariablesMap>(vars), List(stmts)));
  return Built(context, stmts.pos, body, DepthOver({&vars, &stmts}));
}

ParserValue Rule20(ParseContext& context) {
  ParserValue stmts = At(context, 0);
  cRefPtr<ScriptTmp1> body = AdoptRef(new ScriptTmp1(nullptr, List(stmts)));
  return Built(context, stmts.pos, body, DepthOver({&stmts}));
}

// An empty part of a for head: the Integer 1 without the constant mark.
ParserValue Rule22(ParseContext& context) { return Built(context, 0, AdoptRef(new ScriptConstant(1, false)), 1); }

ParserValue Rule23(ParseContext& context) {
  ParserValue target = At(context, -2), op = At(context, -1), value = At(context, 0);
  return Built(context, op.pos, AdoptRef(new ScriptOpSet(Expr(target), Expr(value))), DepthOver({&target, &value}));
}

template <typename Op>
ParserValue Binary(ParseContext& context) {
  ParserValue left = At(context, -2), op = At(context, -1), right = At(context, 0);
  return Built(context, op.pos, AdoptRef(new Op(Expr(left), Expr(right))), DepthOver({&left, &right}));
}

template <typename Op>
ParserValue Unary(ParseContext& context) {
  ParserValue op = At(context, -1), operand = At(context, 0);
  return Built(context, op.pos, AdoptRef(new Op(Expr(operand))), DepthOver({&operand}));
}

ParserValue Rule29(ParseContext& context) {
  ParserValue keyword = At(context, -6), condition = At(context, -4), then = At(context, -1);
  return Built(context, keyword.pos, BuildIf(Expr(condition), List(then)), DepthOver({&condition, &then}));
}

ParserValue Rule30(ParseContext& context) {
  ParserValue keyword = At(context, -10), condition = At(context, -8), then = At(context, -5),
              otherwise = At(context, -1);
  return Built(context, keyword.pos, BuildIfElse(Expr(condition), List(then), List(otherwise)),
               DepthOver({&condition, &then, &otherwise}));
}

ParserValue Rule31(ParseContext& context) {
  ParserValue keyword = At(context, -10), init = At(context, -8), condition = At(context, -6), step = At(context, -4),
              body = At(context, -1);
  return Built(context, keyword.pos, BuildFor(Expr(init), Expr(condition), Expr(step), List(body)),
               DepthOver({&init, &condition, &step, &body}));
}

ParserValue Rule32(ParseContext& context) {
  ParserValue keyword = At(context, -6), condition = At(context, -4), body = At(context, -1);
  return Built(context, keyword.pos, BuildWhile(Expr(condition), List(body)), DepthOver({&condition, &body}));
}

ParserValue Rule33(ParseContext& context) {
  ParserValue keyword = At(context, -1), value = At(context, 0);
  return Built(context, keyword.pos, AdoptRef(new ScriptCommandReturn(Expr(value))), DepthOver({&value}));
}

ParserValue Rule34(ParseContext& context) {
  return Built(context, At(context, 0).pos, AdoptRef(new ScriptCommandBreak), 1);
}

ParserValue Rule35(ParseContext& context) {
  return Built(context, At(context, 0).pos, AdoptRef(new ScriptCommandContinue), 1);
}

// --- Rules 36 to 78: expressions, expression lists, statement lists --------------------------------

ParserValue Rule62(ParseContext& context) { return At(context, -1); }

ParserValue Rule63(ParseContext& context) {
  ParserValue brace = At(context, -2), list = At(context, -1);
  return Built(context, brace.pos, BuildArrayInit(List(list)), DepthOver({&list}));
}

ParserValue Rule64(ParseContext& context) {
  return Built(context, At(context, -1).pos, AdoptRef(new ScriptArrayInit), 1);
}

ParserValue Rule66(ParseContext& context) {
  ParserValue callee = At(context, -3), paren = At(context, -2), args = At(context, -1);
  return Built(context, paren.pos, BuildCallWithArgs(Expr(callee), List(args)), DepthOver({&callee, &args}));
}

ParserValue Rule67(ParseContext& context) {
  ParserValue callee = At(context, -2), paren = At(context, -1);
  return Built(context, paren.pos, BuildCallNoArgs(Expr(callee)), DepthOver({&callee}));
}

ParserValue Rule69(ParseContext& context) {
  ParserValue object = At(context, -2), dot = At(context, -1), selector = At(context, 0);
  return Built(context, dot.pos, BuildMemberAccess(Expr(object), Expr(selector)), DepthOver({&object, &selector}));
}

ParserValue Rule71(ParseContext& context) {
  ParserValue array = At(context, -3), bracket = At(context, -2), subscript = At(context, -1);
  return Built(context, bracket.pos, BuildArrayAccess(Expr(array), Expr(subscript)),
               DepthOver({&array, &subscript}));
}

// exprlist: assign ',' exprlist and stmts: assign ';' stmts — the earlier element goes to the front.
ParserValue Rule75(ParseContext& context) {
  ParserValue element = At(context, -2), list = At(context, 0);
  List(list)->Prepend(Expr(element));
  return Grown(context, list, element);
}

ParserValue Rule76(ParseContext& context) {
  ParserValue element = At(context, 0);
  return Built(context, element.pos, AdoptRef(new ScriptExpressionList(Expr(element))), DepthOver({&element}));
}

// The empty end of a statement list takes the position of the symbol in front of it.
ParserValue Rule78(ParseContext& context) {
  return Built(context, At(context, 0).pos, AdoptRef(new ScriptExpressionList), 1);
}

const ParserReduceAction kActions[grammar::kRuleCount + 1] = {
    nullptr,
    Rule1,
    Rule2,
    Rule3,
    Rule4,
    Rule5,
    Rule6,
    Rule7,
    Rule8,
    Rule9,
    Rule10,
    Rule11,
    Rule12,
    Rule13,
    Rule14,
    Rule15,
    Rule16,
    Rule17,
    Rule18,
    Rule19,
    Rule20,
    PassOn, // 21 forpart: assign
    Rule22,
    Rule23,
    PassOn, // 24 assign: logical
    Binary<ScriptOpOr>,
    Binary<ScriptOpAnd>,
    PassOn, // 27 logical: statement
    PassOn, // 28 logical: bitwise
    Rule29,
    Rule30,
    Rule31,
    Rule32,
    Rule33,
    Rule34,
    Rule35,
    Binary<ScriptOpBOr>,
    Binary<ScriptOpBXor>,
    Binary<ScriptOpBAnd>,
    PassOn, // 39
    Binary<ScriptOpLE>,
    Binary<ScriptOpLT>,
    Binary<ScriptOpEQ>,
    Binary<ScriptOpNEQ>,
    Binary<ScriptOpGT>,
    Binary<ScriptOpGE>,
    PassOn, // 46
    Binary<ScriptOpShl>,
    Binary<ScriptOpShr>,
    PassOn, // 49
    Binary<ScriptOpAdd>,
    Binary<ScriptOpSub>,
    PassOn, // 52
    Binary<ScriptOpMul>,
    Binary<ScriptOpDiv>,
    Binary<ScriptOpMod>,
    PassOn, // 56
    Unary<ScriptOpNEG>,
    PassOn, // 58
    Unary<ScriptOpNOT>,
    Unary<ScriptOpBNEG>,
    PassOn, // 61
    Rule62,
    Rule63,
    Rule64,
    PassOn, // 65
    Rule66,
    Rule67,
    PassOn, // 68
    Rule69,
    PassOn, // 70
    Rule71,
    PassOn, // 72
    PassOn, // 73 atom: c
    PassOn, // 74 atom: id
    Rule75,
    Rule76,
    Rule75, // 77 stmts: assign ';' stmts grows the list as 75 does
    Rule78,
};

} // namespace

const ParserReduceAction* GrammarReduceActions() { return kActions; }
