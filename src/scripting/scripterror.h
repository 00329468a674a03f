// Script error reports: showing and logging an error, describing values, turning source
// positions into line numbers and quoted lines, and the one sequence every run-time error uses.
#pragma once

#include "scripting/scriptvalue.h"

#include <cstdint>
#include <string>

// Shows one error and keeps it: the text goes to the debugger output, then to a modal message
// box captioned "Chyba skriptu" (style 0), then one record is appended to "scripterr.log" in
// the start directory: "%d.%d.%d (%d:%d:%d):Script \"%s\" \n%s\n" with the local day, month,
// year, hour, minute and second, the script name and the text. A log that cannot be opened
// loses the record. Never fails towards the caller.
void ReportScriptError(std::string text, std::string scriptName);

// The description of a value in error messages: "Neuvedeny typ", "String: \"...\"",
// "Integer: N", "Float: F" (six decimals), "Objekt: ADDR Typ:DESCRIBE" (the full address in
// upper-case hex) or "Nespravny typ" for an unknown tag. Texts of any length are kept whole.
// An Object value without an object gives "Objekt: 0 Typ:" and nothing after it.
std::string PrintScriptValue(const ScriptConstant& value);

// The line number (from 1) of a byte position in a zero-terminated source text: 1 plus the
// line feeds before the position. -1 for position -1. Positions past the end of the text
// count the line feeds of the whole text.
int32_t LineOfPosition(const char* source, int32_t position);

// The line that holds the position, without its line feed; column receives the position's
// offset from the line start (0 when there is no line). Position -1 gives
// "Pozice neni ve zdrojaku". A position on a line feed belongs to the line that the feed ends
// (the column is then the line's length). A position past the end of the text is clamped to
// the end. A null source is treated as an empty text.
std::string GetSourceLine(const char* source, int32_t position, int32_t* column);

// prefix, then the line in double quotes with tabs expanded to four blanks and a line feed,
// then a caret line that puts "^" under the character at the position. For position -1 the
// prefix is followed by "Pozice neni ve zdrojaku" alone, without a line feed.
std::string QuoteSourceLine(const char* source, int32_t position, const char* prefix);

// "Na radku:N\n" followed by the quoted line and the caret line of the position.
std::string AppendLineInfo(const char* source, int32_t position);

// How the error sequence learns the running script's source text and name. The script class
// registers a lookup when it exists; the lookup answers false when it cannot give them. While
// none is registered (or it answers false) the sequence appends no line information and
// reports under an empty name.
using ScriptSourceLookup = bool (*)(const ScriptScript* script, const char** source, std::string* name);
// Installs a lookup (null removes it) and returns the previous one.
ScriptSourceLookup SetScriptSourceLookup(ScriptSourceLookup lookup);

// Steps 1-6 of the run-time error sequence: appends the line information of the running
// script when the context names one, reports, makes result Integer 0 without the mark, calls
// CrashSave, returns kScriptError. The message is the site's own text; context and result may
// be null.
ScriptControlCode ScriptRuntimeError(ScriptCallContext* context, int32_t position, std::string message,
                                     ScriptConstant* result);

// The same sequence with the source text and script name given directly; a null source
// appends no line information.
// The run-time error of an evaluation that finds the thread's stack nearly used up (trees and
// calls nested too deeply): reported like any run-time error, answers 4.
ScriptControlCode ScriptStackExhausted(ScriptCallContext* context, int32_t position, ScriptConstant* result);

ScriptControlCode ScriptRuntimeError(const char* source, const std::string& scriptName, int32_t position,
                                     std::string message, ScriptConstant* result);
