// The file natives: testing for a file, listing the entries of a folder one at a time, and
// deleting a file. None reports an error; failure shows only in the result.
#pragma once

#include "scripting/bodkable.h"

// ExistFile (name): Integer 1 when ScriptPath + name opens (the data archives, then the disk),
// else 0; the test writes nothing to the log.
int32_t NativeExistFile(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// FindFirst (pattern): starts the one directory search on the disk for ScriptPath + pattern
// ('*' and '?' in its last component; a search still open is closed first) and gives the first
// matching entry's name, "." and ".." included; the empty String when nothing matches.
int32_t NativeFindFirst(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// FindNext (): the next entry of the search, or the empty String at its end (which closes it)
// and while no search is open. Arguments are not evaluated.
int32_t NativeFindNext(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// DeleteFile (name): deletes the disk file of that name as given (no ScriptPath); Integer 1
// when it was deleted, else 0. A name that climbs out of the game folder deletes nothing.
int32_t NativeDeleteFile(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// Whether the directory search of FindFirst is open (for tests).
bool FileSearchOpen();
