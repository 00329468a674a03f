// The static prototypes of the script classes, constructed in registration order at start-up
// (and so destroyed in reverse order at exit), and their registration in an archive.
#include "scripting/prototypes.h"

#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/identifiers.h"
#include "scripting/namemaps.h"
#include "scripting/operators.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptscript.h"
#include "scripting/statements.h"
#include "utils/serialarchive.h"

#include <array>

namespace {

// One object per class, in the order of registration; the definitions' order is their
// construction order.
ScriptMemoryManager gProtoMemoryManager(nullptr);
// Construction order is fixed only within this file; C++ does not order it against dynamically
// initialised statics elsewhere, so another file's static initialiser must not count on these
// objects being built.
ScriptExpressionList gProtoExpressionList;
ScriptStringList gProtoStringList;
ScriptTmp1 gProtoTmp1;
ScriptConstant gProtoConstant;
ScriptCommandIf gProtoCommandIf;
ScriptCommandWhile gProtoCommandWhile;
ScriptCommandFor gProtoCommandFor;
ScriptCommandReturn gProtoCommandReturn;
ScriptCommandBreak gProtoCommandBreak;
ScriptCommandContinue gProtoCommandContinue;
ScriptOpAdd gProtoOpAdd;
ScriptOpSub gProtoOpSub;
ScriptOpMul gProtoOpMul;
ScriptOpDiv gProtoOpDiv;
ScriptOpMod gProtoOpMod;
ScriptOpShl gProtoOpShl;
ScriptOpShr gProtoOpShr;
ScriptOpOr gProtoOpOr;
ScriptOpAnd gProtoOpAnd;
ScriptOpBOr gProtoOpBOr;
ScriptOpBAnd gProtoOpBAnd;
ScriptOpBXor gProtoOpBXor;
ScriptOpLE gProtoOpLE;
ScriptOpLT gProtoOpLT;
ScriptOpEQ gProtoOpEQ;
ScriptOpNEQ gProtoOpNEQ;
ScriptOpGT gProtoOpGT;
ScriptOpGE gProtoOpGE;
ScriptOpNOT gProtoOpNOT;
ScriptOpNEG gProtoOpNEG;
ScriptOpBNEG gProtoOpBNEG;
ScriptDeref gProtoDeref;
ScriptArrayAccess gProtoArrayAccess;
ScriptId gProtoId;
ScriptScriptVariable gProtoScriptVariable;
ScriptScriptFunction gProtoScriptFunction;
ScriptOpSet gProtoOpSet;
ScriptFunctionCall gProtoFunctionCall;
ScriptFunctionsMap gProtoFunctionsMap;
ScriptVariablesMap gProtoVariablesMap;
ScriptNormalArray gProtoNormalArray;
ScriptArrayInit gProtoArrayInit;
ScriptSpecif gProtoSpecif;
ScriptScript gProtoScript;

// A position here is both the registration rank and the index ScriptPrototype takes:
// gProtoMemoryManager is 0, gProtoConstant is 4, gProtoScript is 44. A new class needs its object
// above, its address at the same place here and a larger kScriptPrototypeCount. Too many entries
// fail to compile, but too few leave null pointers at the end that the registration loop would
// pass on. The pointers refer to static objects and must never be deleted.
const std::array<cSerializable*, kScriptPrototypeCount> kPrototypes = {
    &gProtoMemoryManager,
    &gProtoExpressionList,
    &gProtoStringList,
    &gProtoTmp1,
    &gProtoConstant,
    &gProtoCommandIf,
    &gProtoCommandWhile,
    &gProtoCommandFor,
    &gProtoCommandReturn,
    &gProtoCommandBreak,
    &gProtoCommandContinue,
    &gProtoOpAdd,
    &gProtoOpSub,
    &gProtoOpMul,
    &gProtoOpDiv,
    &gProtoOpMod,
    &gProtoOpShl,
    &gProtoOpShr,
    &gProtoOpOr,
    &gProtoOpAnd,
    &gProtoOpBOr,
    &gProtoOpBAnd,
    &gProtoOpBXor,
    &gProtoOpLE,
    &gProtoOpLT,
    &gProtoOpEQ,
    &gProtoOpNEQ,
    &gProtoOpGT,
    &gProtoOpGE,
    &gProtoOpNOT,
    &gProtoOpNEG,
    &gProtoOpBNEG,
    &gProtoDeref,
    &gProtoArrayAccess,
    &gProtoId,
    &gProtoScriptVariable,
    &gProtoScriptFunction,
    &gProtoOpSet,
    &gProtoFunctionCall,
    &gProtoFunctionsMap,
    &gProtoVariablesMap,
    &gProtoNormalArray,
    &gProtoArrayInit,
    &gProtoSpecif,
    &gProtoScript,
};

} // namespace

// Every archive is handed the addresses of the same static objects, in array order.
void RegisterScriptPrototypes(SerialArchive& archive) {
  // Runs on each call, so once per archive registered rather than once per process, and before the
  // archive receives its first prototype.
  RegisterScriptScriptHooks();
  for (cSerializable* prototype : kPrototypes)
    archive.RegisterPrototype(prototype);
}

// Answers a borrowed pointer to the shared static object, or null past the end. The index is
// unsigned, so a negative number converted to it becomes huge and also gives null.
cSerializable* ScriptPrototype(size_t index) {
  return index < kPrototypes.size() ? kPrototypes[index] : nullptr;
}
