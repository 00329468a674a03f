// The script natives of the map files, which the name registry enters under their script names.
#pragma once

#include "scripting/bodkable.h"

// LoadMap (terrain file, object file[, value]): loads both files, relative to ScriptPath, with
// the navigation file named after the object file (its name cut at the last "." and ".nav"
// appended); the value (0 when absent) is kept in the game object. A missing name is empty. No
// result.
int32_t NativeLoadMap(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// SaveMap (terrain file, object file): saves the map's two files, relative to ScriptPath; no
// navigation file. A missing name is empty. No result.
int32_t NativeSaveMap(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// CalculateMapFileChecksum (name): the checksum of the map's files, 0 when they cannot be read.
int32_t NativeCalculateMapFileChecksum(ScriptCallContext* context, ScriptConstant* result,
                                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
