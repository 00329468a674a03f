// The layout passes of mark-up texts (variable expansion, the leading figure, the word wrap),
// drawing with the bitmap fonts, and stripping the tags.
#include "papers2/markuplayout.h"

#include "directx/display.h"
#include "directx/font.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdio>

namespace {

// As the largest size_t value it lies beyond any index, so the test "at < plainFrom" holds until
// CutTag sets a real position.
constexpr size_t kNoPlainText = std::string_view::npos;

// A null font measures 0 wide, so the passes can run before a font is set; such characters do not
// move the pen.
int32_t CellWidth(const cFont* font) { return font ? font->advance : 0; }
int32_t CellHeight(const cFont* font) { return font ? font->cellHeight : 0; }

// Cuts the tag at `at` in a layout or drawing pass. A tag that cannot be cut is fatal, with the
// mark-up from the tag on as the text; a tag that the end of the text cuts off is no tag, and
// the text from it on is plain text (*plainFrom).
int32_t CutTag(std::string_view text, MarkupTokens* tokens, size_t at, size_t* next, size_t* plainFrom) {
  *next = at;
  // Callers see a token count, 0 or kMarkupTagCut, because MarkupFatalError does not return for
  // the other negative results. With a count above 0, tokens[0] may be read.
  const int32_t result = TokenizeMarkupTag(text, tokens, next);
  // The loops that then continue without moving meet the same "<" again; "at < plainFrom" now
  // fails, so it is handled as an ordinary character instead of being cut forever.
  if (result == kMarkupTagCut)
    *plainFrom = at;
  else if (result < 0)
    MarkupFatalError(std::string(text.substr(at)));
  return result;
}

// The fields of the state that the passes change, as a caller set them.
struct StateSnapshot {
  cFont* font;
  int32_t colour;
  uint8_t bold;
  int32_t penX, penY, leftMargin, topMargin;

  static StateSnapshot Take() {
    const MarkupState& m = Markup();
    return {m.currentFont, m.currentColour, m.bold, m.penX, m.penY, m.leftMargin, m.topMargin};
  }
  // The default font and the text alpha are not in the snapshot, so a tag that changes them still
  // affects the next pass.
  void Restore() const {
    MarkupState& m = Markup();
    m.currentFont = font;
    m.currentColour = colour;
    m.bold = bold;
    m.penX = penX;
    m.penY = penY;
    m.leftMargin = leftMargin;
    m.topMargin = topMargin;
  }
};

} // namespace

// ---- expansion ----

void ExpandMarkupVariables(std::string_view text, cTextBuffer* out) {
  MarkupState& m = Markup();
  cFont* const font12x22 = MarkupFont12x22();
  cFont* const font20x23 = MarkupFont20x23();
  MarkupTokens tokens;
  size_t plainFrom = kNoPlainText;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '<' && at < plainFrom) {
      size_t next;
      const int32_t count = CutTag(text, &tokens, at, &next, &plainFrom);
      // The rest goes out unchanged, without font switches for capitals. Later passes meet the
      // same unclosed tag and make the same decision themselves.
      if (count == kMarkupTagCut) {
        out->Append(text.substr(at));
        return;
      }
      // A comment adds nothing to the output, so the later passes need not cut it again.
      if (count != kMarkupComment) {
        MarkupValue value;
        ExecuteMarkupTag(tokens.tokens.data(), count, &value, nullptr, nullptr);
        const MarkupValue& final = value.Followed();
        // Numbers and texts replace their tag. Other results, such as a font or a colour, keep the
        // tag as written, because the later passes must execute it again for its effect. An
        // inserted text is not expanded again here; tags inside it take effect in the later
        // passes.
        if (final.kind == kMarkupIntRef || final.kind == kMarkupInt || final.IsText())
          out->Append(final.ToText());
        else
          out->Append(text.substr(at, next - at));
      }
      at = next;
      continue;
    }
    // Capitals of the 12x22 font are set in the 20x23 font.
    if (m.currentFont == font20x23 && !IsUpperLetter(c)) {
      out->Append("<FONT(12x22)>");
      m.currentFont = font12x22;
    } else if (m.currentFont == font12x22 && IsUpperLetter(c)) {
      out->Append("<FONT(20x23)>");
      m.currentFont = font20x23;
    }
    out->AppendChar(c);
    ++at;
  }
}

// ---- the leading figure ----

void MeasureLeadingFigure(cMarkupScript* object, std::string_view text) {
  MarkupState& m = Markup();
  // Zero means no figure. It stays so for an empty text, for a single letter and for a picture
  // whose size cannot be found.
  object->figureWidth = object->figureHeight = 0;
  object->figureFromLetter = 0;
  MarkupTokens tokens;
  size_t plainFrom = kNoPlainText;
  bool haveLetter = false;
  int32_t letterWidth = 0, letterHeight = 0;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '<' && at < plainFrom) {
      size_t next;
      const int32_t count = CutTag(text, &tokens, at, &next, &plainFrom);
      if (count == kMarkupTagCut)
        continue;
      at = next;
      if (count == kMarkupComment)
        continue;
      const std::vector<MarkupToken>& t = tokens.tokens;
      // The picture tag is measured but not executed. It counts as the figure if it comes before
      // the second letter, and it ends the search.
      if (MatchesMarkupKeyword(UpperMarkupWord(t[0].text), "IMAG")) {
        // The token array is reused and Clear does not empty it, so entries from count on may
        // belong to an earlier tag. The bound turns a missing argument into an empty string.
        auto argument = [&](int32_t i) { return i < count ? t[static_cast<size_t>(i)].text : std::string(); };
        const int32_t w = GetNthNumber(argument(2).c_str(), 1, 0);
        if (w != 0) {
          object->figureWidth = w;
          object->figureHeight = GetNthNumber(argument(3).c_str(), 1, 0);
        } else {
          std::string path;
          int32_t iw = 0, ih = 0;
          if (MarkupFilePath(argument(1), &path) && MarkupImage(path, nullptr, 0, 0, 0, 0, &iw, &ih)) {
            object->figureWidth = iw;
            object->figureHeight = ih;
          }
        }
        return;
      }
      MarkupValue value;
      ExecuteMarkupTag(t.data(), count, &value, nullptr, nullptr);
      continue;
    }
    ++at;
    // The cast keeps bytes from 128 up out of this test; as a signed char they would be negative
    // and be skipped like control characters.
    if (static_cast<unsigned char>(c) <= 13)
      continue;
    // The first letter only records its measures; the decision waits for the second, whose font
    // may have been changed by tags in between. With a default cell 10 wide and a first letter 20
    // wide, letterWidth is 30, and a second letter 10 wide gives a figure 30 wide and as high as
    // the first letter's cell.
    if (!haveLetter) {
      haveLetter = true;
      letterWidth = CellWidth(m.style.defaultFont) + CellWidth(m.currentFont);
      letterHeight = CellHeight(m.currentFont);
      continue;
    }
    if (CellWidth(m.currentFont) < letterWidth) {
      object->figureWidth = letterWidth;
      object->figureHeight = letterHeight;
      object->figureFromLetter = 1;
    }
    return;
  }
}

// ---- the word wrap ----

void WrapMarkupText(cMarkupScript* object, std::string_view text, int32_t width, int32_t* widthOut,
                    int32_t* heightOut, bool indent, bool centre) {
  MarkupState& m = Markup();
  // Measuring starts at the origin, so a pen back at leftMargin reveals a line break below.
  m.penX = m.penY = m.leftMargin = m.topMargin = 0;
  std::string line;
  // Where the line may be broken: its length up to and with the break, the break's position in
  // the text, and the pen before it.
  struct Candidate {
    bool set = false;
    size_t length = 0;
    size_t position = 0;
    int32_t penX = 0;
  } candidate;
  int32_t lines = 0;

  // Writes out the finished line, w pixels wide, and starts a new one. Lines beside the figure are
  // shifted past it; centring replaces any indent. With width 200 and w 150 the line is preceded
  // by "<RELA(25,0)>".
  auto emit = [&](int32_t w) {
    int64_t shift = 0;
    if (indent) {
      const int32_t cell = CellWidth(m.style.defaultFont);
      if (lines == 0)
        shift = cell;
      else if (m.penY < object->figureHeight)
        shift = int64_t{object->figureWidth} + 1 + cell;
    }
    if (centre)
      shift = (int64_t{width} - w) / 2;
    // Brings the 64-bit shift into the 32-bit range, so that the cast for the tag loses nothing.
    shift = AddToPen(shift, 0);
    // Text already present is the sign of an earlier line, so object->text must be empty when the
    // wrap begins; FormatMarkupText sees to that.
    if (!object->text.empty())
      object->text.Append("<BR>");
    if (shift != 0) {
      char tag[48];
      std::snprintf(tag, sizeof tag, "%c%s(%d,%d)%c", '<', "RELA", static_cast<int32_t>(shift), 0, '>');
      object->text.Append(tag);
    }
    object->text.Append(line);
    ++lines;
    m.penX = 0;
    // The line counts with the cell height of the font current at its end, not of the tallest font
    // in it.
    m.penY = AddToPen(m.penY, CellHeight(m.currentFont));
    line.clear();
    candidate = Candidate{};
  };

  MarkupTokens tokens;
  size_t plainFrom = kNoPlainText;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '<' && at < plainFrom) {
      size_t next;
      const int32_t count = CutTag(text, &tokens, at, &next, &plainFrom);
      if (count == kMarkupTagCut)
        continue;
      if (count != kMarkupComment) {
        const int32_t x0 = m.penX, y0 = m.penY;
        // The pen is nudged by 1 so that a tag that returns it to the margin can be told from one
        // that leaves it alone. At x0 = 30 a break turns 31 into 0 and ends the line. At x0 = 0
        // the second test fails, so the tag stays in the line and its own move of penY is kept.
        m.penX = AddToPen(x0, 1);
        *widthOut = std::max(*widthOut, m.penX);
        MarkupValue value;
        ExecuteMarkupTag(tokens.tokens.data(), count, &value, nullptr, nullptr);
        if (m.penX == m.leftMargin && m.penX != x0) {
          // A line break: the line ends here and the tag is not kept.
          m.penX = x0;
          m.penY = y0;
          emit(x0);
        } else {
          // Sideways moves by tags use up no line width, but a change of penY stays and affects
          // the test against the figure's height.
          m.penX = x0;
          line.append(text.substr(at, next - at));
        }
      }
      at = next;
      continue;
    }
    if (c == '\n' || c == '\r') {
      ++at;
      continue;
    }
    line.push_back(c);
    if (c == ' ')
      candidate = Candidate{true, line.size(), at, m.penX};
    const int32_t before = m.penX;
    m.penX = AddToPen(m.penX, CellWidth(m.currentFont));
    ++at;
    // Beside the figure the line is narrower. With width 100 and a figure 32 wide and 23 high,
    // lines starting at penY 0 and 22 break beyond 68, and the one at 44 beyond 100.
    const bool overflow = m.penX > width || (m.penY < object->figureHeight &&
                                             int64_t{m.penX} > int64_t{width} - object->figureWidth);
    if (!overflow)
      continue;
    // Without a space the break falls just before the character that did not fit.
    if (!candidate.set)
      candidate = Candidate{true, line.size() - 1, at - 1, before};
    // A copy is needed because emit clears the candidate before its position is used.
    const Candidate cut = candidate;
    *widthOut = std::max(*widthOut, cut.penX);
    line.resize(cut.length);
    emit(cut.penX);
    // Reading resumes at the break, so tags after it are cut and executed again. With cells 10
    // wide and width 50, "abc def" overflows at "e"; the line becomes "abc ", measured as 30, and
    // reading goes on at "d".
    at = cut.position;
    if (text[at] == ' ') {
      ++at;
    } else {
      // The character is placed without an overflow test. This guarantees progress: a cell wider
      // than the whole line would otherwise be cut off again and again.
      line.push_back(text[at]);
      m.penX = AddToPen(m.penX, CellWidth(m.currentFont));
      ++at;
    }
  }
  // A rest made of tags alone is emitted too and adds a line height; after a final line break
  // nothing is left to emit.
  if (!line.empty()) {
    *widthOut = std::max(*widthOut, m.penX);
    emit(m.penX);
  }
  *heightOut = m.penY;
}

// Expands, measures the figure and wraps, in that order, since the wrap needs the figure's size.
// The measured size is added to *widthOut and *heightOut, so the caller must initialise them. The
// returned characters belong to object->text and last until it changes. The state is not restored
// after the wrap.
const char* FormatMarkupText(cMarkupScript* object, std::string_view text, int32_t width, int32_t* widthOut,
                             int32_t* heightOut, bool indent, bool centre) {
  // Each pass reads the text from the font, colour and pen the caller set: a pass that ended in
  // another font must not measure the next from it.
  const StateSnapshot start = StateSnapshot::Take();
  cTextBuffer expanded;
  expanded.Init(256);
  int32_t w = 0, h = 0;
  try {
    ExpandMarkupVariables(text, &expanded);
    start.Restore();
    MeasureLeadingFigure(object, expanded.view());
    // The source text is not read after the expansion, so the old result can be released here.
    object->text.Free();
    object->text.Init(256);
    start.Restore();
    WrapMarkupText(object, expanded.view(), width, &w, &h, indent, centre);
  } catch (const MarkupPassAbandoned&) {
    // An abandoned pass yields an empty text and leaves *widthOut and *heightOut as they were.
    object->text.Init(256);
    return object->text.c_str();
  }
  *widthOut += w;
  *heightOut += h;
  return object->text.c_str();
}

// ---- drawing ----

void DrawMarkupText(cSurface* surface, int32_t x, int32_t y, std::string_view text, bool useTextureFonts) {
  MarkupState& m = Markup();
  // The margins take the start position as well, so a line break returns to x rather than to the
  // surface's edge.
  m.leftMargin = m.penX = x;
  m.topMargin = m.penY = y;
  if (!useTextureFonts && IsTextureFont(m.currentFont)) {
    cFont* twin = MarkupSurfaceTwin(m.currentFont);
    m.currentFont = twin ? twin : FontOfPage("f08x14s.bmp");
  }
  if (m.currentFont)
    m.currentFont->SetColor(static_cast<uint32_t>(m.currentColour));

  // The render target, when there is one, sets the limits even for glyphs blitted to the surface.
  // With neither, nothing is drawn, though the pen and margins have already been set.
  RenderTarget* screen = gBook.renderTarget;
  cSurface* bounds = screen ? static_cast<cSurface*>(screen) : surface;
  if (bounds == nullptr)
    return;
  const int32_t targetWidth = bounds->width, targetHeight = bounds->height;

  MarkupTokens tokens;
  size_t plainFrom = kNoPlainText;
  int32_t glyphs = 0;
  bool recolour = false;
  int32_t mode = cFont::kModeUndecided;
  // Whether the font of the last glyph draws as a texture, kept while the font stays.
  const cFont* glyphFont = nullptr;
  bool textureGlyphs = false;
  try {
    // Drawing stops once the pen is below the target, so tags after that point are not executed.
    for (size_t at = 0; at < text.size() && m.penY < targetHeight;) {
      const char c = text[at];
      if (c == '<' && at < plainFrom) {
        size_t next;
        const int32_t count = CutTag(text, &tokens, at, &next, &plainFrom);
        if (count == kMarkupTagCut)
          continue;
        at = next;
        if (count == kMarkupComment)
          continue;
        cFont* const oldFont = m.currentFont;
        const int32_t oldColour = m.currentColour, oldX = m.penX, oldY = m.penY;
        MarkupValue value;
        ExecuteMarkupTag(tokens.tokens.data(), count, &value, nullptr, surface);
        cFont* const newFont = m.currentFont;
        if (newFont != oldFont) {
          // The tag has already moved the pen by the heights of the font it named; the swap to the
          // twin changes just the font that draws.
          if (!useTextureFonts) {
            if (cFont* twin = IsTextureFont(newFont) ? MarkupSurfaceTwin(newFont) : nullptr)
              m.currentFont = twin;
          } else if (cFont* texture = MarkupTextureOfTwin(newFont)) {
            m.currentFont = texture;
          }
          mode = cFont::kModeUndecided;
          // A large first letter keeps the top of its line.
          if (glyphs == 0 || (glyphs == 1 && CellHeight(newFont) < CellHeight(oldFont))) {
            // Undoes the bottom alignment of ChangeMarkupFont. After one letter 38 high, a change
            // to a font 14 high moves the pen down by 24; going back keeps both tops level.
            m.penX = oldX;
            m.penY = oldY;
          }
        }
        // The font is recoloured at the next character, so several tags in a row cost one
        // SetColor.
        if (newFont != oldFont || m.currentColour != oldColour)
          recolour = true;
        continue;
      }
      // Line feeds are not skipped here as they are in the wrap; in a text that was not wrapped
      // each takes up a cell.
      ++at;
      cFont* const font = m.currentFont;
      if (font == nullptr) {
        ++glyphs;
        continue;
      }
      if (recolour) {
        font->SetColor(static_cast<uint32_t>(m.currentColour));
        recolour = false;
      }
      platform::DdRect source;
      // A glyph partly outside the target still counts as visible. The sums are 64-bit because the
      // pen may sit at the end of the 32-bit range.
      const bool visible = int64_t{m.penX} + font->advance > 0 && int64_t{m.penY} + font->cellHeight > 0 &&
                           m.penX < targetWidth && m.penY < targetHeight;
      // A character the font has no glyph for leaves its cell empty.
      if (visible && font->GetGlyphRect(static_cast<uint8_t>(c), &source)) {
        if (font != glyphFont) {
          glyphFont = font;
          textureGlyphs = IsTextureFont(font);
        }
        if (textureGlyphs) {
          if (screen != nullptr && font->glyphTexture != nullptr) {
            uint8_t r = 0, g = 0, b = 0, a = 0;
            colorToRGB(gDisplay.BackBuffer.pixelFormat, static_cast<uint32_t>(font->currentColor), &r, &g, &b, &a);
            // The alpha goes into the top byte: 128 becomes 0x80000000. The clamp keeps other
            // values from spilling out of it.
            const uint32_t alpha = static_cast<uint32_t>(std::clamp(m.textAlpha, 0, 255)) << 24;
            // The glyph fills the font's cell: a text drawn with a scaled cell scales its glyphs.
            if (m.bold) {
              // The bold shadow has alpha but no colour, so it is black. It is queued before the
              // glyph, one pixel up and left, so that the glyph covers it.
              const platform::DdRect shadow{m.penX - 1, m.penY - 1, m.penX - 1 + font->advance,
                                            m.penY - 1 + font->cellHeight};
              font->QueueGlyph(screen, shadow, source, alpha, &mode);
            }
            const platform::DdRect dest{m.penX, m.penY, m.penX + font->advance, m.penY + font->cellHeight};
            font->QueueGlyph(screen, dest, source, alpha | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b, &mode);
          }
        } else if (surface != nullptr && font->coloredPage.surface) {
          // With colour 0 bold has no effect here. Otherwise the coloured glyph is drawn second,
          // one pixel down and right of the first.
          if (m.bold && m.currentColour != 0) {
            surface->Blit(m.penX, m.penY, &font->glyphPage, &source);
            surface->Blit(m.penX + 1, m.penY + 1, &font->coloredPage, &source);
          } else {
            surface->Blit(m.penX, m.penY, &font->coloredPage, &source);
          }
        }
      }
      ++glyphs;
      // The pen advances for hidden and missing glyphs too, by the same cell width that the wrap
      // measured.
      m.penX = AddToPen(m.penX, font->advance);
    }
  } catch (const MarkupPassAbandoned&) {
  }
}

// ---- plain text ----

std::string StripMarkupTags(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '<') {
      plain.push_back(text[at++]);
      continue;
    }
    // The first ">" ends the tag, even inside quotes, since no tokenizer is used and nothing is
    // executed. "a<BR>b" gives "ab". A "<" that is never closed drops the rest of the text,
    // whereas the other passes keep it as plain text.
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos)
      break;
    at = close + 1;
  }
  return plain;
}

// On a buffer that already has text, dx 10 and dy 0 add "<BR><RELA(10,0)>" and then the text,
// whose own tags stay active.
void AppendMarkupLine(cTextBuffer* buffer, std::string_view text, int32_t dx, int32_t dy) {
  if (!buffer->empty())
    buffer->Append("<BR>");
  if (dx != 0 || dy != 0) {
    char tag[48];
    // Two numbers of 11 characters each make 31 characters at most, so the tag fits the array.
    std::snprintf(tag, sizeof tag, "<RELA(%d,%d)>", dx, dy);
    buffer->Append(tag);
  }
  buffer->Append(text);
}
