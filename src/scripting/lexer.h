// The lexer and preprocessor of the script compiler: one token per call, with #define macros
// and #include files applied by rewriting the source text and scanning it again.
#pragma once

#include "scripting/parsecontext.h"

// Scans the next token of the compilation's text into value and answers its terminal number
// (grammar::Terminal); 0 after a lexical error, which it has reported (the stop flag is set).
int NextToken(ParseContext& context, ParserValue& value);
