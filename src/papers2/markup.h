// The text mark-up: the small tag language in which every GUI text is written ("<FONT(12x22)>",
// "<EGA(14)>", "</RGB>", "<BR>", variables "<@name>", conditions "<IF(...)>", included files
// "<RUN(file)>"). Here are the tag tokenizer, the tag executor with its values and the variable
// table, and the command pass, which runs every tag of a text for its effects. The layout,
// drawing and stripping passes are in markuplayout.h.
#pragma once

#include "papers2/textbuffer.h"
#include "scripting/nativevariable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class cFont;
class cSurface;
class cMarkupScript;

// The one global text state of every pass: pen, margins, default and current font and colour,
// bold flag and text alpha. It is the mark-up part of the script file globals, so that the
// bound variables DefaultRGB and DefaultFont and the font natives reach the same fields.
using MarkupState = ScriptFileGlobals;
inline MarkupState& Markup() { return gScriptFileGlobals; }

// ---- errors ----

// Bad mark-up (a tag that cannot be cut into tokens, a full variable table, an undefined
// variable with a suffix, a missing mark-up file) is a content error that ends the program
// through FatalError. In reporting mode, which tests and the fuzz target switch on, the text is
// recorded instead and the pass that met it is abandoned: the outermost entry point (a command
// pass, FormatMarkupText, DrawMarkupText) returns at once.
[[noreturn]] void MarkupFatalError(const std::string& text);
void SetMarkupErrorReporting(bool on);
bool MarkupErrorReporting();
// The text of the last error met in reporting mode; empty when none since the last clear.
const std::string& LastMarkupError();
void ClearMarkupError();

// Thrown by MarkupFatalError to abandon a pass; the entry points catch it.
struct MarkupPassAbandoned {};

// ---- tokens ----

struct MarkupToken {
  std::string text;
  bool quoted = false; // written in quotes
};

// The tokens of one tag, reused for every tag of a pass, with the indexes of its operator
// tokens ("=", "+", "*", "/").
struct MarkupTokens {
  static constexpr int32_t kMaxTokens = 256;
  std::vector<MarkupToken> tokens;
  int32_t count = 0;
  std::vector<int32_t> operators;
  void Clear() {
    count = 0;
    operators.clear();
  }
};

// Results of TokenizeMarkupTag besides the number of tokens.
enum : int32_t {
  kMarkupComment = 0,
  kMarkupTooManyTokens = -1,
  kMarkupUnterminatedString = -2,
  kMarkupUnterminatedComment = -3,
  // The text ends inside the tag (its brackets never close): the tag is no tag but text.
  kMarkupTagCut = -4,
};

// Cuts the tag that starts at *position (a "<") into tokens. Returns the number of tokens (0
// for a comment and for a tag without any), or one of the negative results above. On success
// the position moves past the tag's closing character; on failure it stays at the tag.
int32_t TokenizeMarkupTag(std::string_view text, MarkupTokens* tokens, size_t* position);

// A tag word as the executor compares it: a-z upper-cased.
std::string UpperMarkupWord(std::string_view word);

// Whether a tag word names a keyword: the run of its leading characters that occur anywhere in
// the keyword is exactly as long as the keyword ("BGR" is "RGB", "RGBB" is not).
bool MatchesMarkupKeyword(std::string_view word, std::string_view keyword);

// ---- values ----

enum MarkupKind : int32_t {
  kMarkupNone = 0,
  kMarkupIntRef = 1,       // an integer owned elsewhere
  kMarkupInt = 2,          // the integer itself
  kMarkupBorrowedText = 3, // characters owned elsewhere (a token's text)
  kMarkupOwnedText = 4,    // a text buffer owned by the value
  kMarkupFont = 6,
  kMarkupRef = 7,          // another value (a variable record)
  kMarkupColour = 9,       // an integer colour (the current colour of the state)
};

// The result of executing a tag, and the record of a variable.
struct MarkupValue {
  char name[20] = {};
  int32_t kind = kMarkupNone;
  int32_t number = 0;
  int32_t* intRef = nullptr; // IntRef and Colour
  const char* text = nullptr; // BorrowedText
  std::unique_ptr<cTextBuffer> owned; // OwnedText
  cFont* font = nullptr;
  MarkupValue* ref = nullptr;

  // Int 0, or (for either text kind) an empty owned text of capacity 256.
  void SetKind(int32_t k);
  void SetIntRef(int32_t* p);
  void SetInt(int32_t value);
  void SetBorrowedText(const char* characters);
  // An owned text releases its buffer and becomes none; Int and BorrowedText stay; any other
  // kind becomes none.
  void Clear();
  // Every field back to none (the name stays).
  void Reset();
  // The value a chain of Ref links ends at.
  const MarkupValue& Followed() const;
  MarkupValue& Followed();
  // The first number of a text (0 without one), an Int, the integer an IntRef or Colour
  // points to; other kinds 0.
  int32_t ToInt() const;
  // The characters of a text, the decimal form of an Int or IntRef; other kinds "".
  std::string ToText() const;
  bool IsText() const { return kind == kMarkupBorrowedText || kind == kMarkupOwnedText; }

  // Integers compared when either side is a number kind, texts exactly when both are texts,
  // otherwise kind and value.
  static bool Equals(const MarkupValue& a, const MarkupValue& b);
  // Int: the destination becomes that Int; a text: an owned copy; an IntRef or Colour: Int
  // with the integer it points to; any other kind: the same kind and value.
  static void Assign(MarkupValue* destination, const MarkupValue& source);
};

// The variable table: records filled from the first on, a record with an empty name is free.
inline constexpr int32_t kCountVariableValue = 1000;
MarkupValue* MarkupVariables();
// Empties every record (a new run starts with an empty table; tests use it).
void ResetMarkupVariables();

// ---- the executor ----

// Executes one tokenised tag: tokens[0] holds the tag word, the tokens after it (count in all)
// are its arguments. The script is the running command pass (null in the layout and drawing
// passes); the surface is the one images are drawn on (null when nothing is drawn).
void ExecuteMarkupTag(const MarkupToken* tokens, int32_t count, MarkupValue* result, cMarkupScript* script,
                      cSurface* surface);

// Pen arithmetic: saturates at the ends of the 32-bit range, so that no tag argument (a
// "<RELA(2147483647,0)>", an image 2147483647 wide) can overflow the pen.
inline int32_t AddToPen(int64_t pen, int64_t delta) {
  const int64_t sum = pen + delta;
  return static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

// A font change keeps the bottom of the line: the pen moves down by the old font's cell height
// and up by the new one's.
void ChangeMarkupFont(cFont* font);

// The font a size word names: the first of "7x13", "8x14", "10x18", "12x18", "12x22",
// "20x23", "38x38", "53x47" that occurs in the text; the 8x14 font when none does.
cFont* MarkupFontOfSize(std::string_view text);
// The fonts of the size words (texture fonts), and the surface twins of four of them.
cFont* MarkupFont7x13();
cFont* MarkupFont8x14();
cFont* MarkupFont10x18();
cFont* MarkupFont12x22();
cFont* MarkupFont20x23();
cFont* MarkupFont38x38();
// The surface twin of a texture font, or null when it has none; and the texture font of a
// twin, or null when the font is no twin.
cFont* MarkupSurfaceTwin(const cFont* font);
cFont* MarkupTextureOfTwin(const cFont* font);
bool IsTextureFont(const cFont* font);

// The full path of a file that a tag names: ScriptPath followed by the name; false when it
// would pass 255 characters (the file is then treated as missing).
bool MarkupFilePath(std::string_view name, std::string* path);

// The picture of an IMAG tag through the desktop's image cache: its size (0 x 0 while it cannot
// be loaded), and, when a surface is given, the picture drawn as frame 0 of 1 at (x, y) in
// width x height onto the desktop's render target.
// True once the cache holds the name.
bool MarkupImage(const std::string& path, cSurface* surface, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t* imageWidth, int32_t* imageHeight);

// ---- the command pass ----

class cMarkupScript {
public:
  // How deep RUN may include files within files; a deeper RUN does nothing.
  static constexpr int32_t kMaxRunDepth = 32;

  cMarkupScript() = default;
  cMarkupScript(const cMarkupScript&) = delete;
  cMarkupScript& operator=(const cMarkupScript&) = delete;

  // An empty text of this capacity, no file name.
  void Init(int32_t capacity);
  // Loads a mark-up file from the disk (ScriptPath followed by the name); a missing file is a
  // fatal mark-up error.
  void Load(std::string_view name);
  // The command pass: every tag of the text is run for its effects, with assignments,
  // conditions and included files.
  void Run();
  // Releases the file name and the text.
  void Free();

  cTextBuffer text;
  std::string fileName; // the full path the text was loaded from; empty when none
  int32_t position = 0;
  std::unique_ptr<cMarkupScript> nested;
  // The token array of the pass while it runs (ownTokens, reused for every tag).
  MarkupTokens* tokens = nullptr;
  MarkupTokens ownTokens;
  // The leading figure of a formatted text (markuplayout.h).
  int32_t figureWidth = 0;
  int32_t figureHeight = 0;
  uint8_t figureFromLetter = 0;
  // How many RUN files enclose this pass.
  int32_t runDepth = 0;

  // RUN and IF: runs a file or a branch in a nested pass.
  void RunNestedFile(std::string_view name);
  void RunNestedText(std::string_view branch);

private:
  void RunCondition(const MarkupTokens& tag);
};

// The command pass over a text, and over a mark-up file.
void RunMarkupText(std::string_view text);
void RunMarkupFile(std::string_view name);
