// The mark-up language: tag tokens, the tag executor with its values and variables, included
// files and the command pass with assignments and conditions.
#include "papers2/markup.h"

#include "directx/display.h"
#include "directx/font.h"
#include "papers2/book.h"
#include "papers2/image.h"
#include "utils/dataarchive.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdio>

namespace {

// Chooses what MarkupFatalError does: end the program, or abandon the pass by an exception.
bool gReporting = false;
std::string gLastError;
// Whether the command pass now running has logged its first RUN beyond the nesting limit.
bool gRunLimitLogged = false;

// Filled from the front without gaps. The first record with an empty name ends the used part, so a
// single record must not be unnamed in the middle.
MarkupValue gVariables[kCountVariableValue];

// Stands in for a missing token, so that an argument can be returned by reference.
const MarkupToken kEmptyToken;

// The minus sign is not among them, so "-5" stays one token.
bool IsOperator(char c) { return c == '=' || c == '+' || c == '*' || c == '/'; }

// The size words of the fonts a tag can choose, in the order they are searched for.
struct SizeWord {
  const char* word;
  const char* page;
};
constexpr SizeWord kSizeWords[] = {
    {"7x13", "f07x13.dds"},         {"8x14", "f08x14.dds"},         {"10x18", "f10x18.dds"},
    {"12x18", "Numbers.dds"},       {"12x22", "f12x22-clovek.dds"}, {"20x23", "f20x23-clovek.dds"},
    {"38x38", "f38x38.dds"},        {"53x47", "F53x47.dds"},
};

// A font's texture page and its surface page. The table is searched in both directions, so a page
// should stand in one pair.
struct Twin {
  const char* texture;
  const char* surface;
};
constexpr Twin kTwins[] = {
    {"f07x13.dds", "f07x13.bmp"},
    {"f08x14.dds", "f08x14s.bmp"},
    {"f12x22-clovek.dds", "f12x22.bmp"},
    {"f38x38.dds", "f38x38.bmp"},
};

} // namespace

// ---- errors ----

void MarkupFatalError(const std::string& text) {
  // With reporting on, the text is kept for LastMarkupError and the exception unwinds through the
  // nested scripts to RunMarkupText or RunMarkupFile, which swallow it. Code after a call may rely
  // on it not returning.
  if (!gReporting)
    FatalError(text.c_str());
  gLastError = text;
  throw MarkupPassAbandoned{};
}

void SetMarkupErrorReporting(bool on) { gReporting = on; }
bool MarkupErrorReporting() { return gReporting; }
const std::string& LastMarkupError() { return gLastError; }
void ClearMarkupError() { gLastError.clear(); }

// ---- tokens ----

std::string UpperMarkupWord(std::string_view word) {
  // Changes ASCII letters alone; accented bytes pass through unchanged, whatever the locale.
  std::string s(word);
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Counts the leading characters of the word that occur anywhere in the keyword; the count must
// equal the keyword's length. "POSITION" matches "POSI" because the run stops at T after four. The
// order of the letters is not tested, and "POSIS" fails with a run of five, so a new keyword has
// to be checked against the words in use.
bool MatchesMarkupKeyword(std::string_view word, std::string_view keyword) {
  size_t run = 0;
  while (run < word.size() && keyword.find(word[run]) != std::string_view::npos)
    ++run;
  return run == keyword.size();
}

// Splits the tag that starts at *position into tokens and returns their number, or a kMarkup code
// for a comment or a failure. The position moves past the tag or comment on success and stays put
// otherwise. "<@a=5>" gives "@a", "=", "5" with operators {1} and returns 3.
int32_t TokenizeMarkupTag(std::string_view text, MarkupTokens* out, size_t* position) {
  out->Clear();
  const size_t start = *position;
  const size_t n = text.size();

  // A comment: exactly three "!" or "-" after the "<"; it ends at the first "-->" after them.
  size_t run = 0;
  while (start + 1 + run < n && (text[start + 1 + run] == '!' || text[start + 1 + run] == '-'))
    ++run;
  if (run == 3) {
    const size_t body = start + 4;
    // The search starts two characters into the body, so the dashes of the opening mark cannot
    // also serve as the closing ones.
    for (size_t q = body + 2; q < n; ++q)
      if (text[q] == '>' && text[q - 1] == '-' && text[q - 2] == '-') {
        *position = q + 1;
        return kMarkupComment;
      }
    return kMarkupUnterminatedComment;
  }

  std::vector<MarkupToken>& tokens = out->tokens;
  int32_t& count = out->count;
  auto begin = [&] {
    // Token slots are reused from tag to tag, so the vector may be longer than count; readers go
    // by count.
    if (tokens.size() <= static_cast<size_t>(count))
      tokens.resize(static_cast<size_t>(count) + 1);
    tokens[static_cast<size_t>(count)].text.clear();
    tokens[static_cast<size_t>(count)].quoted = false;
  };
  auto current = [&]() -> MarkupToken& { return tokens[static_cast<size_t>(count)]; };
  // Completes the current token; false when that was the 256th.
  auto complete = [&] {
    ++count;
    if (count >= MarkupTokens::kMaxTokens)
      return false;
    begin();
    return true;
  };
  auto completeIfFilled = [&] { return current().text.empty() || complete(); };

  count = 0;
  begin();
  // The two kinds of bracket are counted apart and the tag ends when both are back at 0. In
  // "<RUN(a)>" the ")" completes the token "a", but the tag goes on until the ">".
  int32_t angles = 0, parentheses = 0;
  for (size_t q = start; q < n; ++q) {
    const char c = text[q];
    bool ok = true;
    if (c == '<' || c == '(') {
      ++(c == '<' ? angles : parentheses);
      ok = completeIfFilled();
    } else if (c == '>' || c == ')') {
      --(c == '>' ? angles : parentheses);
      ok = completeIfFilled();
    } else if (IsOperator(c)) {
      ok = completeIfFilled();
      if (ok) {
        current().text.assign(1, c);
        // Operators are tokens of their own, and their indices are noted so that the command pass
        // finds an assignment without searching. A quoted "=" is not noted.
        out->operators.push_back(count);
        ok = complete();
      }
    } else if (c == '"' || c == '\'') {
      ok = completeIfFilled();
      // The string is taken as it stands up to the same quote character, brackets and operators
      // included. That lets a branch of IF hold whole tags, with the other quote character for
      // strings inside it.
      const size_t close = text.find(c, q + 1);
      if (close == std::string_view::npos) {
        out->Clear();
        return kMarkupUnterminatedString;
      }
      if (ok) {
        current().quoted = true;
        current().text.append(text.substr(q + 1, close - q - 1));
      }
      q = close;
    } else if (c == ',') {
      // A comma completes even an empty token, which keeps the later arguments in place:
      // "IMAG(a.dds,,20)" has an empty second argument and 20 as the third. Blanks do not do this.
      ok = complete();
    } else if (c == ' ' || c == '|' || static_cast<unsigned char>(c) < 30) {
      ok = completeIfFilled();
    } else {
      current().text.push_back(c);
    }
    if (!ok) {
      out->Clear();
      return kMarkupTooManyTokens;
    }
    if (angles == 0 && parentheses == 0) {
      // The empty last token (an empty quoted string too) is dropped.
      if (!current().text.empty() && !complete()) {
        out->Clear();
        return kMarkupTooManyTokens;
      }
      *position = q + 1;
      return count;
    }
  }
  out->Clear();
  return kMarkupTagCut;
}

// ---- values ----

void MarkupValue::Reset() {
  // The name is left alone, so a variable keeps its record in the table when a new value is
  // assigned to it.
  kind = kMarkupNone;
  number = 0;
  intRef = nullptr;
  text = nullptr;
  owned.reset();
  font = nullptr;
  ref = nullptr;
}

// Both text kinds give an empty buffer of the value's own, ready for Append; a kind not handled
// here leaves the value at none.
void MarkupValue::SetKind(int32_t k) {
  Reset();
  if (k == kMarkupInt) {
    kind = kMarkupInt;
  } else if (k == kMarkupBorrowedText || k == kMarkupOwnedText) {
    kind = kMarkupOwnedText;
    owned = std::make_unique<cTextBuffer>();
    owned->Init(256);
  }
}

void MarkupValue::SetIntRef(int32_t* p) {
  Reset();
  kind = kMarkupIntRef;
  intRef = p;
}

void MarkupValue::SetInt(int32_t value) {
  Reset();
  kind = kMarkupInt;
  number = value;
}

void MarkupValue::SetBorrowedText(const char* characters) {
  Reset();
  kind = kMarkupBorrowedText;
  text = characters;
}

// An integer or a borrowed text stays as it is; the other kinds go back to none.
void MarkupValue::Clear() {
  if (kind == kMarkupInt || kind == kMarkupBorrowedText)
    return;
  Reset();
}

// Walks the references to the value behind them; a reference to nothing is returned itself. A ring
// of references would not end, so Run assigns values already followed and no variable comes to
// hold a reference.
const MarkupValue& MarkupValue::Followed() const {
  const MarkupValue* v = this;
  while (v->kind == kMarkupRef && v->ref != nullptr)
    v = v->ref;
  return *v;
}

MarkupValue& MarkupValue::Followed() { return const_cast<MarkupValue&>(std::as_const(*this).Followed()); }

// A text counts as the first number in it, with 0 as the fallback. A reference or colour is read
// at the moment of the call, so a later colour change shows through.
int32_t MarkupValue::ToInt() const {
  switch (kind) {
  case kMarkupBorrowedText:
  case kMarkupOwnedText:
    return GetNthNumber(ToText().c_str(), 1, 0);
  case kMarkupInt:
    return number;
  case kMarkupIntRef:
  case kMarkupColour:
    return intRef ? *intRef : 0;
  default:
    return 0;
  }
}

// Colours, fonts and references have no text form and give an empty text, although a colour does
// have a number.
std::string MarkupValue::ToText() const {
  switch (kind) {
  case kMarkupBorrowedText:
    return text ? text : "";
  case kMarkupOwnedText:
    return owned ? std::string(owned->view()) : std::string();
  case kMarkupInt:
    return std::to_string(number);
  case kMarkupIntRef:
    return std::to_string(intRef ? *intRef : 0);
  default:
    return {};
  }
}

// One numeric side is enough for a comparison by number, so the text "12" equals the integer 12.
// Two texts are compared character by character, and other values must be of the same kind.
bool MarkupValue::Equals(const MarkupValue& a, const MarkupValue& b) {
  auto numeric = [](int32_t k) { return k == kMarkupInt || k == kMarkupIntRef || k == kMarkupColour; };
  if (numeric(a.kind) || numeric(b.kind))
    return a.ToInt() == b.ToInt();
  if (a.IsText() && b.IsText())
    return a.ToText() == b.ToText();
  if (a.kind != b.kind)
    return false;
  switch (a.kind) {
  case kMarkupFont:
    return a.font == b.font;
  case kMarkupRef:
    return a.ref == b.ref;
  default:
    // Kinds without a payload are equal to themselves, so two variables that were never assigned
    // compare equal.
    return true;
  }
}

void MarkupValue::Assign(MarkupValue* destination, const MarkupValue& source) {
  if (destination == &source)
    return;
  switch (source.kind) {
  case kMarkupInt:
  case kMarkupIntRef:
  case kMarkupColour:
    // A reference or colour stores the integer it points to.
    destination->SetInt(source.ToInt());
    return;
  case kMarkupBorrowedText:
  case kMarkupOwnedText: {
    // The characters are copied out before SetKind resets the destination, since a borrowed text
    // may point into its buffer. The destination then owns its copy and outlives the token the
    // text came from.
    const std::string copy = source.ToText();
    destination->SetKind(kMarkupOwnedText);
    destination->owned->Append(copy);
    return;
  }
  default: {
    const int32_t kind = source.kind;
    cFont* font = source.font;
    MarkupValue* ref = source.ref;
    destination->Reset();
    destination->kind = kind;
    destination->font = font;
    destination->ref = ref;
    return;
  }
  }
}

MarkupValue* MarkupVariables() { return gVariables; }

// The names have to be cleared separately, because Reset keeps them; clearing them is what frees
// the records.
void ResetMarkupVariables() {
  for (MarkupValue& v : gVariables) {
    v.Reset();
    v.name[0] = 0;
  }
}

// ---- fonts ----

cFont* MarkupFontOfSize(std::string_view text) {
  for (const SizeWord& size : kSizeWords)
    if (text.find(size.word) != std::string_view::npos)
      return FontOfPage(size.page);
  return FontOfPage("f08x14.dds");
}

cFont* MarkupFont7x13() { return FontOfPage("f07x13.dds"); }
cFont* MarkupFont8x14() { return FontOfPage("f08x14.dds"); }
cFont* MarkupFont10x18() { return FontOfPage("f10x18.dds"); }
cFont* MarkupFont12x22() { return FontOfPage("f12x22-clovek.dds"); }
cFont* MarkupFont20x23() { return FontOfPage("f20x23-clovek.dds"); }
cFont* MarkupFont38x38() { return FontOfPage("f38x38.dds"); }

cFont* MarkupSurfaceTwin(const cFont* font) {
  for (const Twin& twin : kTwins)
    if (font != nullptr && font == FontOfPage(twin.texture))
      return FontOfPage(twin.surface);
  return nullptr;
}

cFont* MarkupTextureOfTwin(const cFont* font) {
  for (const Twin& twin : kTwins)
    if (font != nullptr && font == FontOfPage(twin.surface))
      return FontOfPage(twin.texture);
  return nullptr;
}

// A page from the size table counts as a texture font even while its glyph texture is not there.
bool IsTextureFont(const cFont* font) {
  if (font == nullptr)
    return false;
  if (font->glyphTexture != nullptr)
    return true;
  for (const SizeWord& size : kSizeWords)
    if (font == FontOfPage(size.page))
      return true;
  return false;
}

// Keeps the bottom edge of the line in place by adding the old cell height and taking off the new
// one. From cells 22 high to 38, a pen at 100 moves to 84, and both end at 122.
void ChangeMarkupFont(cFont* font) {
  MarkupState& m = Markup();
  if (m.currentFont != nullptr)
    m.penY = AddToPen(m.penY, m.currentFont->cellHeight);
  m.currentFont = font;
  if (font != nullptr)
    m.penY = AddToPen(m.penY, -int64_t{font->cellHeight});
}

// Prefix and name together may have 255 characters; beyond that the result is false and *path is
// left unchanged.
bool MarkupFilePath(std::string_view name, std::string* path) {
  constexpr size_t kMaxPath = 255;
  const std::string& prefix = Markup().ScriptPath;
  if (prefix.size() + name.size() > kMaxPath)
    return false;
  *path = prefix;
  path->append(name);
  return true;
}

// Gives the image's size and draws it when a surface is passed; with none it just measures. The
// surface is merely tested here, as the image draws itself.
bool MarkupImage(const std::string& path, cSurface* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t* imageWidth, int32_t* imageHeight) {
  *imageWidth = *imageHeight = 0;
  if (gReporting) {
    // The image cache ends the program on a name it cannot load; reported, the pass is
    // abandoned with the same text instead.
    const std::string upper = UpperMarkupWord(path);
    const auto has = [&upper](const char* part) { return upper.find(part) != std::string::npos; };
    if (!has(".DDS") && !has(".BMP") && !has(".AVI"))
      MarkupFatalError("Chybny format " + upper);
    if (!has(".DDS") && has(".BMP") && !FileExists(upper))
      MarkupFatalError("surface LoadFromBMP chyba v souboru " + upper);
  }
  Image* image = gBook.LoadImage(path.c_str());
  image->GetSize(*imageWidth, *imageHeight);
  if (surface != nullptr)
    image->DrawFrame(x, y, width, height, 0, 1, 255);
  return true;
}

// ---- the executor ----

namespace {

// IMAG with a surface: the bar of a progress value, then the picture; the pen moves past it.
void DrawImageTag(const std::string& file, int32_t w, int32_t h, int32_t p, cSurface* surface) {
  MarkupState& m = Markup();
  std::string path;
  int32_t imageWidth = 0, imageHeight = 0;
  const bool found = MarkupFilePath(file, &path) && MarkupImage(path, nullptr, 0, 0, 0, 0, &imageWidth, &imageHeight);
  // A width or height of 0 means the image's own.
  if (w == 0)
    w = imageWidth;
  if (h == 0)
    h = imageHeight;
  if (p != 0) {
    // Red over green as the value falls; both channels kept to 0..255.
    int64_t r = 255, g = 255;
    // At 50 the bar is red 255, green 200; at 70 it is 250, 255; at 100 it is 100, 255. From 120
    // on red is 0.
    if (p < 70)
      g = std::min<int64_t>(4 * static_cast<int64_t>(p), 255);
    else
      r = (120 - static_cast<int64_t>(p)) * 5;
    r = std::clamp<int64_t>(r, 0, 255);
    g = std::clamp<int64_t>(g, 0, 255);
    // The bar is p percent of the width: pen 10, p 50 and w 80 end it at 50. The product is formed
    // in 64 bits and clamped, because the numbers come from the script and could overflow.
    const int64_t right = static_cast<int64_t>(m.penX) + static_cast<int64_t>(p) * w / 100;
    platform::DdRect bar{m.penX, m.penY, static_cast<int32_t>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(m.penY) + h, INT32_MIN,
                                                                  INT32_MAX))};
    const uint32_t colour = surface->toColor ? surface->toColor(static_cast<uint32_t>(r), static_cast<uint32_t>(g), 0, 255)
                                             : 0;
    surface->FillRect(colour, &bar);
  }
  if (found)
    MarkupImage(path, surface, m.penX, m.penY, w, h, &imageWidth, &imageHeight);
  m.penX = AddToPen(m.penX, w);
}

// Resolves "@name" to a reference to its record and creates the record on first use, even when it
// is just being read. "@name.EXIS" gives 1 or 0 without creating one; another suffix needs a
// variable that exists. A name longer than the record's field is cut to fit, so long names with
// the same start share a record.
void AccessVariable(std::string_view word, MarkupValue* result) {
  std::string_view rest = word.substr(1);
  const size_t dot = rest.find('.');
  const std::string name(rest.substr(0, std::min<size_t>(dot, sizeof MarkupValue::name - 1)));
  const bool hasSuffix = dot != std::string_view::npos;
  const bool exists = hasSuffix && MatchesMarkupKeyword(rest.substr(dot + 1), "EXIS");

  MarkupValue* found = nullptr;
  MarkupValue* free = nullptr;
  // The search may stop at the first unnamed record because the names stand without gaps, and that
  // record is where a new variable goes.
  for (MarkupValue& record : gVariables) {
    if (record.name[0] == 0) {
      free = &record;
      break;
    }
    if (!name.empty() && name == record.name) {
      found = &record;
      break;
    }
  }
  if (found != nullptr) {
    if (exists) {
      result->SetInt(1);
    } else {
      result->Reset();
      result->kind = kMarkupRef;
      result->ref = found;
    }
    return;
  }
  if (free == nullptr)
    MarkupFatalError("Pretekly globalni promene <@???? v script zvys konstantu CountVariableValue");
  if (!hasSuffix) {
    free->Reset();
    std::copy(name.begin(), name.end(), free->name);
    free->name[name.size()] = 0;
    result->Reset();
    result->kind = kMarkupRef;
    result->ref = free;
  } else if (exists) {
    result->SetInt(0);
  } else {
    MarkupFatalError("ERROR " + name + " neni definovan");
  }
}

} // namespace

// Runs one tag, or the operand that starts at tokens. The tests are tried in order and the first
// match wins. The result may borrow a token's characters, so it has to be used or copied before
// the tokens change. Without a script RUN does nothing, and without a surface IMAG does nothing.
void ExecuteMarkupTag(const MarkupToken* tokens, int32_t count, MarkupValue* result, cMarkupScript* script,
                      cSurface* surface) {
  result->Reset();
  MarkupState& m = Markup();
  const MarkupToken& first = count > 0 ? tokens[0] : kEmptyToken;
  std::string word = UpperMarkupWord(first.text);
  int32_t argumentBase = 1;
  bool closing = false;
  // The slash is an operator and so a token of its own: "</RGB>" arrives as "/" and "RGB". The
  // arguments then start one token later.
  if (word == "/") {
    closing = true;
    word = UpperMarkupWord(count > 1 ? tokens[1].text : std::string());
    argumentBase = 2;
  }
  auto argument = [&](int32_t i) -> const std::string& {
    const int32_t k = argumentBase + i - 1;
    return k < count ? tokens[k].text : kEmptyToken.text;
  };
  auto number = [&](int32_t i, int32_t fallback) { return GetNthNumber(argument(i).c_str(), 1, fallback); };
  auto fontResult = [&] {
    result->kind = kMarkupFont;
    result->font = m.currentFont;
  };

  // A variable may be written behind a paper's name: "PAPER.@HP" is cut to "@HP". The word is in
  // upper case by now, so variable names do not depend on case.
  if (MatchesMarkupKeyword(word, "PAPE") && !word.starts_with('@') && word.find(".@") != std::string::npos)
    word.erase(0, word.find('@'));

  // Tested before the keywords, so a quoted "RGB" is a text and not a command.
  if (first.quoted) {
    result->SetBorrowedText(first.text.c_str());
  } else if (MatchesMarkupKeyword(word, "RGB")) {
    if (closing)
      m.currentColour = m.style.defaultRGB;
    else
      m.currentColour = static_cast<int32_t>(rGBToColor(gDisplay.BackBuffer.pixelFormat,
                                                        static_cast<uint32_t>(number(1, 255)),
                                                        static_cast<uint32_t>(number(2, 255)),
                                                        static_cast<uint32_t>(number(3, 255)), 255));
    result->kind = kMarkupColour;
    // The result refers to the current colour itself rather than holding a copy of it.
    result->intRef = &m.currentColour;
  } else if (MatchesMarkupKeyword(word, "EGA")) {
    // The 16-colour table has no entry beyond 15: any other index is white.
    int32_t n = number(1, 255);
    if (n < 0 || n > 15)
      n = 15;
    m.currentColour = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(static_cast<int8_t>(n)));
    result->kind = kMarkupColour;
    result->intRef = &m.currentColour;
  } else if (MatchesMarkupKeyword(word, "FSMA")) {
    ChangeMarkupFont(MarkupFont10x18());
    fontResult();
  } else if (MatchesMarkupKeyword(word, "FMED")) {
    ChangeMarkupFont(MarkupFont12x22());
    fontResult();
  } else if (MatchesMarkupKeyword(word, "FBIG")) {
    ChangeMarkupFont(MarkupFont38x38());
    fontResult();
  } else if (closing && word == "F") {
    // Goes back to the style's default font, not to the font that was in use before the opening
    // tag.
    ChangeMarkupFont(m.style.defaultFont);
    fontResult();
  } else if (MatchesMarkupKeyword(word, "FONT")) {
    ChangeMarkupFont(MarkupFontOfSize(argument(1)));
    fontResult();
  } else if (MatchesMarkupKeyword(word, "POSI")) {
    m.penX = number(1, 0);
    m.penY = number(2, 0);
  } else if (MatchesMarkupKeyword(word, "RELA")) {
    m.penX = AddToPen(m.penX, number(1, 0));
    m.penY = AddToPen(m.penY, number(2, 0));
  } else if (word == "B") {
    m.bold = closing ? 0 : 1;
  } else if (word == "BR") {
    m.penX = m.leftMargin;
    m.penY = AddToPen(m.penY, m.currentFont ? m.currentFont->cellHeight : 0);
  } else if (MatchesMarkupKeyword(word, "RUN")) {
    if (script != nullptr)
      script->RunNestedFile(argument(1));
  } else if (MatchesMarkupKeyword(word, "SGO") || MatchesMarkupKeyword(word, "GAME")) {
    // Names of the game's own objects: nothing here.
  } else if (word.starts_with('@')) {
    AccessVariable(word, result);
  } else if (MatchesMarkupKeyword(word, "IMAG")) {
    if (surface != nullptr)
      DrawImageTag(argument(1), number(2, 0), number(3, 0), number(4, 0), surface);
  } else {
    // A word that is no command is its own text, in its original case. This is how a plain operand
    // works: the 5 in "<@a=5>" becomes the text "5", which ToInt reads as 5.
    result->SetBorrowedText(first.text.c_str());
  }
}

// ---- the command pass ----

void cMarkupScript::Init(int32_t capacity) {
  Free();
  text.Init(capacity);
  position = 0;
}

void cMarkupScript::Free() {
  fileName.clear();
  text.Free();
}

// Reads the whole file into the buffer. A missing file or too long a path goes to
// MarkupFatalError, so the reading below has an open file.
void cMarkupScript::Load(std::string_view name) {
  std::string path;
  FILE* file = nullptr;
  if (MarkupFilePath(name, &path))
    file = OpenFileLogged(path.c_str(), "rb");
  if (file == nullptr)
    MarkupFatalError("Soubor \"" + Markup().ScriptPath + std::string(name) + "\" nenalezen.");
  std::string content;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    content.append(block, got);
  std::fclose(file);
  Init(static_cast<int32_t>(std::min<size_t>(content.size() + 2, INT32_MAX)));
  text.Append(content);
  // Set after Init, which clears the name through Free.
  fileName = path;
}

// The depth limit stops a file that runs itself, directly or through others. The call is then
// skipped and logged once per pass, and the script goes on with its next tag.
void cMarkupScript::RunNestedFile(std::string_view name) {
  if (runDepth >= kMaxRunDepth) {
    if (!gRunLimitLogged) {
      gRunLimitLogged = true;
      LogPrintf("mok.log", "Mark-up files nested deeper than %d: RUN(%.*s) ignored\n", kMaxRunDepth,
                static_cast<int>(std::min<size_t>(name.size(), 200)), name.data());
    }
    return;
  }
  nested = std::make_unique<cMarkupScript>();
  nested->runDepth = runDepth + 1;
  nested->Load(name);
  nested->Run();
  nested.reset();
}

void cMarkupScript::RunNestedText(std::string_view branch) {
  nested = std::make_unique<cMarkupScript>();
  // A branch keeps its script's depth; the limit counts files, not conditions.
  nested->runDepth = runDepth;
  nested->Init(256);
  nested->text.Append(branch);
  nested->Run();
  nested.reset();
}

// The last two tokens are the branches, the first for true. In "<IF @a=1 'x' 'y'>" the tokens are
// IF, @a, =, 1, x, y with the operator at 2, so the right side is token 3 and the branch token 4
// or 5. Without a comparison the condition holds when its value is 1.
void cMarkupScript::RunCondition(const MarkupTokens& tag) {
  // A condition and two branches need four tokens.
  if (tag.count < 4)
    return;
  const MarkupToken* t = tag.tokens.data();
  MarkupValue condition;
  ExecuteMarkupTag(t + 1, tag.count - 1, &condition, this, nullptr);
  bool truth;
  if (tag.operators.size() == 1 && t[tag.operators[0]].text.starts_with('=')) {
    const int32_t right = tag.operators[0] + 1;
    MarkupValue other;
    ExecuteMarkupTag(t + right, tag.count - right, &other, this, nullptr);
    truth = MarkupValue::Equals(condition.Followed(), other.Followed());
    if (right < tag.count && t[right].text == "!")
      truth = !truth;
  } else {
    truth = condition.Followed().ToInt() == 1;
  }
  const std::string branch = t[truth ? tag.count - 2 : tag.count - 1].text;
  RunNestedText(branch);
}

// Executes the tags in order and skips the text between them; nothing is drawn, as no surface is
// passed on. The view looks into the script's own buffer, so the text must not change while this
// runs.
void cMarkupScript::Run() {
  position = 0;
  const std::string_view view = text.view();
  size_t at = 0;
  tokens = &ownTokens;
  while (at < view.size()) {
    if (view[at] != '<') {
      ++at;
      continue;
    }
    size_t next = at;
    const int32_t count = TokenizeMarkupTag(view, &ownTokens, &next);
    if (count == kMarkupTooManyTokens)
      MarkupFatalError("ERROR prekroceni poctu prikazu");
    if (count == kMarkupUnterminatedString)
      MarkupFatalError("ERROR neukonceny retezec");
    if (count == kMarkupUnterminatedComment)
      MarkupFatalError("ERROR neukoncany komentar");
    if (count == kMarkupTagCut)
      break; // the rest is text, which this pass skips
    at = next;
    position = static_cast<int32_t>(std::min<size_t>(at, INT32_MAX));
    if (count == kMarkupComment)
      continue;
    // Taken anew for each tag, since tokenizing may have moved the vector. An empty tag has count
    // 0, but token 0 exists and is empty.
    const MarkupToken* t = ownTokens.tokens.data();
    if (UpperMarkupWord(t[0].text) == "IF") {
      RunCondition(ownTokens);
      continue;
    }
    MarkupValue left;
    ExecuteMarkupTag(t, count, &left, this, nullptr);
    // An assignment is a tag with one operator, "=". The "/" of a closing tag is an operator too,
    // which is why its text is tested.
    if (ownTokens.operators.size() == 1 && t[ownTokens.operators[0]].text.starts_with('=')) {
      const int32_t right = ownTokens.operators[0] + 1;
      MarkupValue value;
      ExecuteMarkupTag(t + right, count - right, &value, this, nullptr);
      // The left side was run first, so a new variable already exists, and following its reference
      // writes into the table. If the left side is no variable, just the temporary value changes
      // or what the tag itself did remains.
      MarkupValue::Assign(&left.Followed(), value.Followed());
    }
  }
  tokens = nullptr;
}

// The log flag is cleared here and not in Run, because nested scripts go through Run too and would
// log the limit again.
void RunMarkupText(std::string_view text) {
  gRunLimitLogged = false;
  cMarkupScript script;
  script.Init(256);
  script.text.Append(text);
  try {
    script.Run();
  } catch (const MarkupPassAbandoned&) {
  }
}

void RunMarkupFile(std::string_view name) {
  gRunLimitLogged = false;
  cMarkupScript script;
  try {
    // Inside the try, because a file that cannot be opened abandons the pass in the same way as an
    // error in a tag.
    script.Load(name);
    script.Run();
  } catch (const MarkupPassAbandoned&) {
  }
}
