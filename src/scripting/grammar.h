// The grammar of the script language held once as data: the symbol numbers (terminals are the
// lexer's token numbers, nonterminals the parse table's columns 44 to 73) and the 78 rules.
// The parse-table generator and the parser both read it; it depends on nothing.
#pragma once

#include <cstdint>

namespace grammar {

// Terminal symbols: the values NextToken returns (0 means a lexical error was reported).
enum Terminal : uint8_t {
  kTokNone = 0,
  kTokEof = 1,
  kTokSemicolon = 2,
  kTokVariable = 3,
  kTokSpecifier = 4,
  kTokId = 5,
  kTokAssign = 6,
  kTokLParen = 7,
  kTokRParen = 8,
  kTokLBrace = 9,
  kTokRBrace = 10,
  kTokFunction = 11,
  kTokIf = 12,
  kTokElse = 13,
  kTokWhile = 14,
  kTokFor = 15,
  kTokReturn = 16,
  kTokOrOr = 17,
  kTokAndAnd = 18,
  kTokOr = 19,
  kTokAnd = 20,
  kTokXor = 21,
  kTokLE = 22,
  kTokLT = 23,
  kTokEQ = 24,
  kTokNE = 25,
  kTokGT = 26,
  kTokGE = 27,
  kTokShl = 28,
  kTokShr = 29,
  kTokPlus = 30,
  kTokMinus = 31,
  kTokStar = 32,
  kTokSlash = 33,
  kTokPercent = 34,
  kTokNot = 35,
  kTokTilde = 36,
  kTokDot = 37,
  kTokLBracket = 38,
  kTokRBracket = 39,
  kTokConstant = 40,
  kTokComma = 41,
  kTokBreak = 42,
  kTokContinue = 43,
};

// Nonterminal symbols, numbered as the parse table's columns (49, 51 and 55 stay empty).
enum Nonterminal : uint8_t {
  kNtStart = 44,
  kNtProgram = 45,
  kNtVardecls = 46,
  kNtFuncdefs = 47,
  kNtVardecl = 48,
  kNtSpecifiers = 50,
  kNtFuncdef = 52,
  kNtParams = 53,
  kNtBody = 54,
  kNtStatement = 56,
  kNtForpart = 57,
  kNtAssign = 58,
  kNtLogical = 59,
  kNtBitwise = 60,
  kNtCompare = 61,
  kNtShift = 62,
  kNtAdditive = 63,
  kNtMultiplicative = 64,
  kNtNegation = 65,
  kNtUnary = 66,
  kNtPrimary = 67,
  kNtCall = 68,
  kNtMember = 69,
  kNtIndex = 70,
  kNtAtom = 71,
  kNtExprlist = 72,
  kNtStmts = 73,
};

inline constexpr int kFirstNonterminal = 44;
inline constexpr int kColumnCount = 74; // column 0 belongs to no symbol
inline constexpr int kRuleCount = 78;   // rules are numbered 1 to 78
inline constexpr int kMaxRuleLength = 11;

struct Rule {
  uint8_t lhs;
  uint8_t length;
  uint8_t rhs[kMaxRuleLength];
};

// kRules[n] is rule n; kRules[0] is unused. Rule 1 (start: program eof) is the accepting rule.
inline constexpr Rule kRules[kRuleCount + 1] = {
    {0, 0, {}},
    /* 1 */ {kNtStart, 2, {kNtProgram, kTokEof}},
    /* 2 */ {kNtProgram, 2, {kNtVardecls, kNtFuncdefs}},
    /* 3 */ {kNtProgram, 1, {kNtVardecls}},
    /* 4 */ {kNtProgram, 1, {kNtFuncdefs}},
    /* 5 */ {kNtVardecls, 3, {kNtVardecl, kTokSemicolon, kNtVardecls}},
    /* 6 */ {kNtVardecls, 2, {kNtVardecl, kTokSemicolon}},
    /* 7 */ {kNtVardecl, 5, {kNtSpecifiers, kTokVariable, kTokId, kTokAssign, kNtLogical}},
    /* 8 */ {kNtVardecl, 3, {kNtSpecifiers, kTokVariable, kTokId}},
    /* 9 */ {kNtSpecifiers, 2, {kTokSpecifier, kNtSpecifiers}},
    /* 10 */ {kNtSpecifiers, 0, {}},
    /* 11 */ {kNtFuncdefs, 2, {kNtFuncdef, kNtFuncdefs}},
    /* 12 */ {kNtFuncdefs, 1, {kNtFuncdef}},
    /* 13 */
    {kNtFuncdef, 8, {kTokFunction, kTokId, kTokLParen, kNtParams, kTokRParen, kTokLBrace, kNtBody, kTokRBrace}},
    /* 14 */ {kNtFuncdef, 7, {kTokFunction, kTokId, kTokLParen, kTokRParen, kTokLBrace, kNtBody, kTokRBrace}},
    /* 15 */ {kNtFuncdef, 7, {kTokFunction, kTokId, kTokLParen, kNtParams, kTokRParen, kTokLBrace, kTokRBrace}},
    /* 16 */ {kNtFuncdef, 6, {kTokFunction, kTokId, kTokLParen, kTokRParen, kTokLBrace, kTokRBrace}},
    /* 17 */ {kNtParams, 3, {kTokId, kTokComma, kNtParams}},
    /* 18 */ {kNtParams, 1, {kTokId}},
    /* 19 */ {kNtBody, 2, {kNtVardecls, kNtStmts}},
    /* 20 */ {kNtBody, 1, {kNtStmts}},
    /* 21 */ {kNtForpart, 1, {kNtAssign}},
    /* 22 */ {kNtForpart, 0, {}},
    /* 23 */ {kNtAssign, 3, {kNtAssign, kTokAssign, kNtLogical}},
    /* 24 */ {kNtAssign, 1, {kNtLogical}},
    /* 25 */ {kNtLogical, 3, {kNtLogical, kTokOrOr, kNtBitwise}},
    /* 26 */ {kNtLogical, 3, {kNtLogical, kTokAndAnd, kNtBitwise}},
    /* 27 */ {kNtLogical, 1, {kNtStatement}},
    /* 28 */ {kNtLogical, 1, {kNtBitwise}},
    /* 29 */ {kNtStatement, 7, {kTokIf, kTokLParen, kNtAssign, kTokRParen, kTokLBrace, kNtStmts, kTokRBrace}},
    /* 30 */
    {kNtStatement,
     11,
     {kTokIf, kTokLParen, kNtAssign, kTokRParen, kTokLBrace, kNtStmts, kTokRBrace, kTokElse, kTokLBrace, kNtStmts,
      kTokRBrace}},
    /* 31 */
    {kNtStatement,
     11,
     {kTokFor, kTokLParen, kNtForpart, kTokSemicolon, kNtForpart, kTokSemicolon, kNtForpart, kTokRParen,
      kTokLBrace, kNtStmts, kTokRBrace}},
    /* 32 */ {kNtStatement, 7, {kTokWhile, kTokLParen, kNtAssign, kTokRParen, kTokLBrace, kNtStmts, kTokRBrace}},
    /* 33 */ {kNtStatement, 2, {kTokReturn, kNtAssign}},
    /* 34 */ {kNtStatement, 1, {kTokBreak}},
    /* 35 */ {kNtStatement, 1, {kTokContinue}},
    /* 36 */ {kNtBitwise, 3, {kNtBitwise, kTokOr, kNtCompare}},
    /* 37 */ {kNtBitwise, 3, {kNtBitwise, kTokXor, kNtCompare}},
    /* 38 */ {kNtBitwise, 3, {kNtBitwise, kTokAnd, kNtCompare}},
    /* 39 */ {kNtBitwise, 1, {kNtCompare}},
    /* 40 */ {kNtCompare, 3, {kNtCompare, kTokLE, kNtShift}},
    /* 41 */ {kNtCompare, 3, {kNtCompare, kTokLT, kNtShift}},
    /* 42 */ {kNtCompare, 3, {kNtCompare, kTokEQ, kNtShift}},
    /* 43 */ {kNtCompare, 3, {kNtCompare, kTokNE, kNtShift}},
    /* 44 */ {kNtCompare, 3, {kNtCompare, kTokGT, kNtShift}},
    /* 45 */ {kNtCompare, 3, {kNtCompare, kTokGE, kNtShift}},
    /* 46 */ {kNtCompare, 1, {kNtShift}},
    /* 47 */ {kNtShift, 3, {kNtShift, kTokShl, kNtAdditive}},
    /* 48 */ {kNtShift, 3, {kNtShift, kTokShr, kNtAdditive}},
    /* 49 */ {kNtShift, 1, {kNtAdditive}},
    /* 50 */ {kNtAdditive, 3, {kNtAdditive, kTokPlus, kNtMultiplicative}},
    /* 51 */ {kNtAdditive, 3, {kNtAdditive, kTokMinus, kNtMultiplicative}},
    /* 52 */ {kNtAdditive, 1, {kNtMultiplicative}},
    /* 53 */ {kNtMultiplicative, 3, {kNtMultiplicative, kTokStar, kNtNegation}},
    /* 54 */ {kNtMultiplicative, 3, {kNtMultiplicative, kTokSlash, kNtNegation}},
    /* 55 */ {kNtMultiplicative, 3, {kNtMultiplicative, kTokPercent, kNtNegation}},
    /* 56 */ {kNtMultiplicative, 1, {kNtNegation}},
    /* 57 */ {kNtNegation, 2, {kTokMinus, kNtUnary}},
    /* 58 */ {kNtNegation, 1, {kNtUnary}},
    /* 59 */ {kNtUnary, 2, {kTokNot, kNtPrimary}},
    /* 60 */ {kNtUnary, 2, {kTokTilde, kNtPrimary}},
    /* 61 */ {kNtUnary, 1, {kNtPrimary}},
    /* 62 */ {kNtPrimary, 3, {kTokLParen, kNtExprlist, kTokRParen}},
    /* 63 */ {kNtPrimary, 3, {kTokLBrace, kNtExprlist, kTokRBrace}},
    /* 64 */ {kNtPrimary, 2, {kTokLBrace, kTokRBrace}},
    /* 65 */ {kNtPrimary, 1, {kNtCall}},
    /* 66 */ {kNtCall, 4, {kNtCall, kTokLParen, kNtExprlist, kTokRParen}},
    /* 67 */ {kNtCall, 3, {kNtCall, kTokLParen, kTokRParen}},
    /* 68 */ {kNtCall, 1, {kNtMember}},
    /* 69 */ {kNtMember, 3, {kNtMember, kTokDot, kNtIndex}},
    /* 70 */ {kNtMember, 1, {kNtIndex}},
    /* 71 */ {kNtIndex, 4, {kNtIndex, kTokLBracket, kNtAssign, kTokRBracket}},
    /* 72 */ {kNtIndex, 1, {kNtAtom}},
    /* 73 */ {kNtAtom, 1, {kTokConstant}},
    /* 74 */ {kNtAtom, 1, {kTokId}},
    /* 75 */ {kNtExprlist, 3, {kNtAssign, kTokComma, kNtExprlist}},
    /* 76 */ {kNtExprlist, 1, {kNtAssign}},
    /* 77 */ {kNtStmts, 3, {kNtAssign, kTokSemicolon, kNtStmts}},
    /* 78 */ {kNtStmts, 0, {}},
};

// A parse-table cell packed into 32 bits: the next state (shift in a terminal column, goto in a
// nonterminal column; 0 = none, state 0 is never a target) in the low 16 bits and the rule
// reduced in this cell (0 = none) in bits 16 to 23. A cell may hold both: the parser tests the
// shift first, which is how the shift/reduce conflicts are resolved.
inline constexpr uint32_t PackCell(uint32_t next, uint32_t rule) { return next | (rule << 16); }
inline constexpr uint16_t CellNext(uint32_t cell) { return static_cast<uint16_t>(cell & 0xFFFFu); }
inline constexpr uint8_t CellRule(uint32_t cell) { return static_cast<uint8_t>((cell >> 16) & 0xFFu); }

} // namespace grammar
