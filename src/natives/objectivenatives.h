// The objective natives: a mission script adds main and optional objectives (each may name the
// trigger whose test completes it), infos and tips, marks objectives done and clears the lists.
// A call with more arguments than the native takes acts with every default.
#pragma once

#include "scripting/bodkable.h"

// AddHlavniUkol (text, trigger id), AddNepovinyUkol (text, trigger id): Integer, the new
// objective's place in its list, counted from 1. A trigger id of 0, or one no trigger has,
// links no trigger.
int32_t NativeAddHlavniUkol(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeAddNepovinyUkol(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// AddInfo (caption, text, function of the map's script), AddTip (caption, text): no result.
int32_t NativeAddInfo(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeAddTip(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// ClearUkoly (), CleatInfoTipy (), HlavniUkolSplnen (id), NepovinyUkolSplnen (id): no result.
int32_t NativeClearUkoly(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeCleatInfoTipy(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeHlavniUkolSplnen(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeNepovinyUkolSplnen(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
