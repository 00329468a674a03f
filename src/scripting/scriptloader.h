// Obtaining a script by file name: the program-wide cache of loaded scripts, the compiled file
// beside each source (same name, extension "cps") and compiling the source when that is missing,
// stale or unreadable.
#pragma once

#include "scripting/scriptscript.h"

#include <string>

// Script names are relative to the script path prefix (the value of ScriptPath at each call).
// Names and the prefix come from scripts and saved games and decide which files are read,
// written and deleted, so a name that, after the prefix, is absolute, has a drive letter or
// climbs out of the game folder is refused by every function here: null, and no file is
// touched.

// The script of name, null when it could be neither loaded nor compiled. The cache keeps a
// reference of its own.
cRefPtr<ScriptScript> OpenScriptFile(const std::string& name);
// Loads the script of fileName through OpenScriptFile and calls its function of that name
// without arguments, dropping the result: the program's way to hand control to a script (menu
// actions, the restart after a display change, the end of a light fade). A script that cannot
// be loaded calls nothing; a missing function is the interpreter's script error.
void RunScriptFile(const char* fileName, const char* functionName);
// OpenScriptFile("SCRIPT/" + name); true when a script resulted.
bool OpenScriptFileInScriptDir(const std::string& name);
// Compiles prefix + name; null when the file is missing or the text has errors (reported).
cRefPtr<ScriptScript> CompileScriptFile(const std::string& name);
// Writes the script (nothing for null) to prefix + compiledName.
void SaveCompiledScript(const std::string& compiledName, ScriptScript* script);
// Reads and links prefix + compiledName; null on any failure.
cRefPtr<ScriptScript> LoadCompiledScript(const std::string& compiledName);
// The compiled name of a script name: its last three characters replaced by "cps".
std::string CompiledScriptName(const std::string& name);
// Empties the cache, releasing every cached script.
void ClearCompiledScriptCache();

// Called once at shutdown: empties the cache, then the name table and the string-name table of
// the global scope. Its qualified table (the persistent variables) stays until exit.
void ReleaseScriptGlobals();
