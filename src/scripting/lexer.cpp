// The lexer and preprocessor of the script compiler. Macros and included files are applied by
// rewriting the text in front of the cursor and scanning the rewritten text again; the leaf
// nodes of the tree (constants, identifiers, specifiers) are built here.
#include "scripting/lexer.h"

#include "platform/files.h"
#include "scripting/grammar.h"
#include "scripting/identifiers.h"
#include "scripting/operators.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"
#include "utils/dataarchive.h"
#include "utils/stream.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace {

using namespace grammar;

constexpr const char* kUnterminatedComment = "Neukonceny komentar";
constexpr const char* kUnterminatedString = "Neukonceny retezec";
constexpr const char* kIncludeNoParameter = "V direktive #include chyby parametr";
constexpr const char* kIncludeUnterminated = "V direktive #include neni ukoncen parametr";
constexpr const char* kIncludeMissing = "Skoubor vkladany pomoci #include neexistuje";
constexpr const char* kIncludeNoMemory = "Nepovedlo se alokovat pamet pro vlozeni";
constexpr const char* kUnknownDirective = "Neznama direktiva preprocessoru";
constexpr const char* kUnknownSymbol = "Neznamy symbol";
// The bounds of the preprocessor (see PreprocessorState).
constexpr const char* kTooManyMacroExpansions = "Prilis mnoho rozvinuti makra";
constexpr const char* kTooManyIncludes = "Prilis mnoho vlozeni #include";
constexpr const char* kIncludeTooDeep = "Prilis hluboke vnoreni #include";
constexpr const char* kTextTooLong = "Text po rozvinuti maker a #include je prilis dlouhy";

// Character classes of the language, fixed whatever the locale; bytes above 0x7F are in none.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameCharacter(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

struct Operator {
  const char* text;
  size_t length;
  int terminal;
};

// Tried in this order; the first whose text stands at the cursor wins, which is what makes
// "<=" and "<<" win over "<".
constexpr Operator kOperators[] = {
    {";", 1, kTokSemicolon}, {":=", 2, kTokAssign}, {"(", 1, kTokLParen}, {")", 1, kTokRParen},
    {"{", 1, kTokLBrace},    {"}", 1, kTokRBrace},  {"||", 2, kTokOrOr},  {"&&", 2, kTokAndAnd},
    {"|", 1, kTokOr},        {"&", 1, kTokAnd},     {"^", 1, kTokXor},    {"<=", 2, kTokLE},
    {"==", 2, kTokEQ},       {"!=", 2, kTokNE},     {">=", 2, kTokGE},    {"<<", 2, kTokShl},
    {">>", 2, kTokShr},      {"<", 1, kTokLT},      {">", 1, kTokGT},     {"+", 1, kTokPlus},
    {"-", 1, kTokMinus},     {"*", 1, kTokStar},    {"/", 1, kTokSlash},  {"%", 1, kTokPercent},
    {"!", 1, kTokNot},       {"~", 1, kTokTilde},   {".", 1, kTokDot},    {"[", 1, kTokLBracket},
    {"]", 1, kTokRBracket},  {",", 1, kTokComma},
};
static_assert(sizeof(kOperators) / sizeof(kOperators[0]) == 30);

struct Word {
  const char* text;
  int value;
};

constexpr Word kKeywords[] = {
    {"variable", kTokVariable}, {"function", kTokFunction}, {"if", kTokIf},
    {"else", kTokElse},         {"while", kTokWhile},       {"for", kTokFor},
    {"return", kTokReturn},     {"break", kTokBreak},       {"continue", kTokContinue},
};

constexpr Word kSpecifiers[] = {{"persistent", 1}, {"shared", 2}};

// Whether an included file's name may be opened: neither it nor the joined path is absolute,
// and no ".." of the joined path (either separator) climbs above the game folder.
bool IncludePathAllowed(const std::string& prefix, const std::string& name) {
  return !platform::IsAbsoluteName(name) && platform::StaysInsideRoot(prefix + name);
}

// A new node held by the value alone.
template <typename T> void AttachNode(ParserValue& value, T* node) {
  value.node = node;
  node->Release();
}

// One call of NextToken over the compilation's text: the scanned part (source.text) and the
// unscanned rest (PreprocessorState::pending, reversed, so that the next character is its last).
class Scanner {
public:
  Scanner(ParseContext& context, ParserValue& value)
      : mContext(context), mValue(value), mDone(context.source.text), mRest(context.preprocessor.pending),
        mState(context.preprocessor) {
    TakeUnscannedText();
  }

  int Next();

private:
  size_t Offset() const { return mDone.size(); }
  size_t Remaining() const { return mRest.size(); }
  // The character k places after the cursor; 0 past the end of the text.
  char Peek(size_t k = 0) const { return k < mRest.size() ? mRest[mRest.size() - 1 - k] : '\0'; }
  std::string Text(size_t from, size_t to) const {
    return std::string(mRest.rbegin() + static_cast<std::ptrdiff_t>(from),
                       mRest.rbegin() + static_cast<std::ptrdiff_t>(to));
  }
  bool TextIs(const char* text, size_t length) const {
    for (size_t i = 0; i < length; ++i)
      if (Peek(i) != text[i])
        return false;
    return true;
  }
  void Advance(size_t count) {
    mDone.append(mRest.rbegin(), mRest.rbegin() + static_cast<std::ptrdiff_t>(count));
    mRest.resize(mRest.size() - count);
  }

  void TakeUnscannedText();
  void LeaveFinishedRegions(size_t remaining);
  // Skips blanks and comments; false after reporting an unterminated comment.
  bool SkipBlanksAndComments();
  int Finish(int terminal) {
    mContext.cursor = mDone.size();
    return terminal;
  }
  int Fail(size_t offset, const char* message);
  // Replaces the next count characters by text and leaves the cursor where it is; false after
  // reporting a bound of the preprocessor.
  bool Rewrite(size_t count, const std::string& text, bool include);
  // Applies the directive at the cursor; false after reporting an error.
  bool Directive();
  bool Include();
  int Number();
  int String();

  ParseContext& mContext;
  ParserValue& mValue;
  std::string& mDone;
  std::string& mRest;
  PreprocessorState& mState;
};

// Text that stands in source.text past the cursor (the whole text when a compilation starts)
// has not been scanned: it goes in front of the unscanned rest. The text ends at a zero byte.
void Scanner::TakeUnscannedText() {
  if (mContext.cursor > mDone.size())
    mContext.cursor = mDone.size();
  size_t cursor = mContext.cursor;
  if (cursor == mDone.size())
    return;
  size_t end = mDone.find('\0', cursor);
  if (end == std::string::npos) {
    end = mDone.size();
  } else {
    mRest.clear();
    mState.regions.clear();
    mState.macroDepth = 0;
    mState.includeDepth = 0;
  }
  mRest.append(mDone.rbegin() + static_cast<std::ptrdiff_t>(mDone.size() - end),
               mDone.rbegin() + static_cast<std::ptrdiff_t>(mDone.size() - cursor));
  mDone.resize(cursor);
}

void Scanner::LeaveFinishedRegions(size_t remaining) {
  while (!mState.regions.empty() && remaining <= mState.regions.back().pendingMark) {
    if (mState.regions.back().include)
      --mState.includeDepth;
    else
      --mState.macroDepth;
    mState.regions.pop_back();
  }
}

int Scanner::Fail(size_t offset, const char* message) {
  mValue.pos = static_cast<int32_t>(offset);
  mContext.cursor = mDone.size();
  PrintSyntaxError(mContext, mValue, message);
  SetParseStop(mContext);
  return kTokNone;
}

bool Scanner::SkipBlanksAndComments() {
  for (;;) {
    size_t k = 0;
    while (IsBlank(Peek(k)))
      ++k;
    Advance(k);
    if (Peek(0) != '/')
      return true;
    if (Peek(1) == '/') {
      k = 2;
      while (k < Remaining() && Peek(k) != '\n')
        ++k;
      Advance(k);
    } else if (Peek(1) == '*') {
      k = 2;
      for (;;) {
        if (k >= Remaining()) {
          Fail(Offset(), kUnterminatedComment);
          return false;
        }
        if (Peek(k) == '*' && Peek(k + 1) == '/')
          break;
        ++k;
      }
      Advance(k + 2);
    } else {
      return true;
    }
  }
}

bool Scanner::Rewrite(size_t count, const std::string& text, bool include) {
  size_t offset = Offset();
  size_t remainingAfter = Remaining() - count;
  // Regions that end inside the replaced characters are left before the new one is counted.
  LeaveFinishedRegions(remainingAfter);
  uint32_t inARow = mState.rewriteOffset == offset ? mState.rewritesAtOffset + 1 : 1;
  if (include) {
    if (mState.includeCount >= PreprocessorState::kMaxIncludes ||
        inARow > PreprocessorState::kMaxRewritesAtOffset) {
      Fail(offset, kTooManyIncludes);
      return false;
    }
    if (mState.includeDepth >= PreprocessorState::kMaxIncludeNesting) {
      Fail(offset, kIncludeTooDeep);
      return false;
    }
  } else if (inARow > PreprocessorState::kMaxRewritesAtOffset ||
             mState.macroDepth >= PreprocessorState::kMaxMacroNesting) {
    Fail(offset, kTooManyMacroExpansions);
    return false;
  }
  if (text.size() > count && Offset() + remainingAfter + text.size() > PreprocessorState::kMaxTextSize) {
    Fail(offset, kTextTooLong);
    return false;
  }
  mRest.resize(remainingAfter);
  mRest.append(text.rbegin(), text.rend());
  if (!text.empty()) {
    mState.regions.push_back({remainingAfter, include});
    if (include)
      ++mState.includeDepth;
    else
      ++mState.macroDepth;
  }
  mState.rewriteOffset = offset;
  mState.rewritesAtOffset = inARow;
  if (include)
    ++mState.includeCount;
  return true;
}

bool Scanner::Include() {
  size_t at = Offset();
  size_t k = 8;
  while (IsBlank(Peek(k)))
    ++k;
  if (Peek(k) != '"') {
    Fail(at, kIncludeNoParameter);
    return false;
  }
  size_t nameStart = ++k;
  while (k < Remaining() && Peek(k) != '"')
    ++k;
  if (k >= Remaining()) {
    Fail(at, kIncludeUnterminated);
    return false;
  }
  std::string name = Text(nameStart, k);
  size_t directiveLength = k + 1;

  const std::string& prefix = mContext.source.scriptPath;
  if (!IncludePathAllowed(prefix, name)) {
    Fail(at, kIncludeMissing);
    return false;
  }
  Stream* opened = OpenFileStream(prefix + name, 1);
  if (!opened) {
    Fail(at, kIncludeMissing);
    return false;
  }
  cRefPtr<Stream> stream = opened;
  opened->Release();
  mContext.source.includedFiles.push_back(prefix + name);
  int32_t size = stream->Size();
  if (size < 0) {
    Fail(at, kIncludeNoMemory);
    return false;
  }
  // No more is read than could still fit the text, plus one byte to tell that it would not.
  size_t textAfter = Offset() + Remaining() - directiveLength;
  size_t room = textAfter < PreprocessorState::kMaxTextSize ? PreprocessorState::kMaxTextSize - textAfter : 0;
  size_t wanted = static_cast<size_t>(size) < room + 1 ? static_cast<size_t>(size) : room + 1;
  std::string contents;
  try {
    contents.resize(wanted);
  } catch (const std::bad_alloc&) {
    Fail(at, kIncludeNoMemory);
    return false;
  }
  size_t got = 0;
  while (got < wanted) {
    int32_t read = stream->Read(contents.data() + got, static_cast<int32_t>(wanted - got));
    if (read <= 0)
      break;
    got += static_cast<size_t>(read);
  }
  contents.resize(got);
  stream = nullptr;
  size_t zero = contents.find('\0');
  if (zero != std::string::npos)
    contents.resize(zero);
  if (contents.size() > room) {
    Fail(at, kTextTooLong);
    return false;
  }
  return Rewrite(directiveLength, contents, true);
}

bool Scanner::Directive() {
  if (TextIs("#define", 7)) {
    size_t k = 7;
    while (IsBlank(Peek(k)))
      ++k;
    size_t nameStart = k;
    while (IsNameCharacter(Peek(k)))
      ++k;
    std::string name = Text(nameStart, k);
    while (IsBlank(Peek(k)))
      ++k;
    size_t valueStart = k;
    while (k < Remaining() && Peek(k) != '\n')
      ++k;
    mContext.defines.emplace(std::move(name), Text(valueStart, k));
    Advance(k);
    return true;
  }
  if (TextIs("#include", 8))
    return Include();
  Fail(Offset(), kUnknownDirective);
  return false;
}

int Scanner::Number() {
  size_t k = 0;
  uint32_t integer = 0;
  while (IsDigit(Peek(k))) {
    integer = integer * 10u + static_cast<uint32_t>(Peek(k) - '0');
    ++k;
  }
  auto* constant = new ScriptConstant();
  if (Peek(k) == '.' && IsDigit(Peek(k + 1))) {
    k += 2;
    while (IsDigit(Peek(k)))
      ++k;
    constant->type = kValueFloat;
    constant->floatValue = static_cast<float>(ScriptTextToDouble(Text(0, k)));
  } else {
    constant->type = kValueInteger;
    constant->intValue = static_cast<int32_t>(integer);
  }
  constant->mark = 1;
  constant->sourceOffset = mValue.pos;
  AttachNode(mValue, constant);
  Advance(k);
  return kTokConstant;
}

int Scanner::String() {
  // The literal ends at the first quote not directly after a backslash.
  size_t k = 1;
  for (;;) {
    if (k >= Remaining())
      return Fail(Offset(), kUnterminatedString);
    if (Peek(k) == '"' && Peek(k - 1) != '\\')
      break;
    ++k;
  }
  std::string body = Text(1, k);
  // Every backslash of a run directly before a quote goes, then every line feed.
  std::string unescaped;
  unescaped.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    if (body[i] != '\\') {
      unescaped.push_back(body[i++]);
      continue;
    }
    size_t run = i;
    while (run < body.size() && body[run] == '\\')
      ++run;
    if (run == body.size() || body[run] != '"')
      unescaped.append(body, i, run - i);
    i = run;
  }
  std::string processed;
  processed.reserve(unescaped.size());
  for (char c : unescaped)
    if (c != '\n')
      processed.push_back(c);

  auto* constant = new ScriptConstant();
  constant->type = kValueString;
  constant->stringValue = std::move(processed);
  constant->mark = 1;
  constant->sourceOffset = mValue.pos;
  AttachNode(mValue, constant);
  Advance(k + 1);
  return kTokConstant;
}

int Scanner::Next() {
  // Every rewrite of the text comes back here at the same offset.
  for (;;) {
    mValue.node = nullptr;
    LeaveFinishedRegions(Remaining());
    if (!SkipBlanksAndComments())
      return kTokNone;
    if (Remaining() == 0)
      return Finish(kTokEof); // pos keeps the start of the last thing scanned
    mValue.pos = static_cast<int32_t>(Offset());
    char c = Peek(0);

    if (IsDigit(c))
      return Finish(Number());
    if (c == '"')
      return Finish(String());
    for (const Operator& op : kOperators) {
      if (TextIs(op.text, op.length)) {
        Advance(op.length);
        return Finish(op.terminal);
      }
    }
    if (c == '#') {
      if (!Directive())
        return kTokNone;
      continue;
    }
    if (!IsLetter(c))
      return Fail(Offset(), kUnknownSymbol);

    size_t length = 0;
    while (IsNameCharacter(Peek(length)))
      ++length;
    std::string word = Text(0, length);
    if (!mContext.defines.empty()) {
      auto macro = mContext.defines.find(word);
      if (macro != mContext.defines.end()) {
        if (!Rewrite(length, macro->second, false))
          return kTokNone;
        continue;
      }
    }
    for (const Word& specifier : kSpecifiers) {
      if (word == specifier.text) {
        Advance(length);
        AttachNode(mValue, new ScriptSpecif(static_cast<uint32_t>(specifier.value)));
        return Finish(kTokSpecifier);
      }
    }
    for (const Word& keyword : kKeywords) {
      if (word == keyword.text) {
        Advance(length);
        return Finish(keyword.value);
      }
    }
    auto* id = new ScriptId(word);
    id->sourceOffset = mValue.pos;
    AttachNode(mValue, id);
    Advance(length);
    return Finish(kTokId);
  }
}

} // namespace

int NextToken(ParseContext& context, ParserValue& value) { return Scanner(context, value).Next(); }
