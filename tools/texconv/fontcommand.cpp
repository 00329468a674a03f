// The pixel font's text: "size W H" first, then glyphs ("glyph C" and its rows from row 2 of the
// box), marks ("mark NAME" and two rows) and compositions ("compose C BASE MARK ROW"). C is a
// character, "space", or U+XXXX. A page holds every character of the font that the game's code
// page has, sixteen to a row in the font's order; each glyph's box, scaled (the nearest pixel of
// the box for each pixel of the page), sits centred in its cell (a box taller than the cell
// loses its top and bottom rows alike).
#include "fontcommand.h"

#include "directx/surface.h"
#include "platform/codepage.h"
#include "toolsupport/fontpage.h"
#include "toolsupport/toolfiles.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// RunFontCommand opens a new page row when the last one holds this many characters. Characters
// left out of the page are not counted, so they leave no gaps.
constexpr int32_t kPerRow = 16;
// The first box row a glyph's rows fill.
constexpr int32_t kGlyphTop = 2;

// A width of 0 means that no size line has been read yet; ParseFont tests it to refuse whatever
// comes before the size.
struct PixelFont {
  int32_t width = 0;
  int32_t height = 0;
  // Each character's whole box, in the order the font defines them.
  std::vector<std::pair<char32_t, std::vector<std::string>>> glyphs;
};

// Writes out only on success. The space needs a name because ParseFont splits its lines at blanks,
// so a blank can never arrive as a word.
bool ParseCharacter(const std::string& word, char32_t& out) {
  if (word == "space") {
    out = U' ';
    return true;
  }
  // A lone "U" is too short for this branch and is read below as the letter itself.
  if (word.size() > 2 && word[0] == 'U' && word[1] == '+') {
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str() + 2, &end, 16);
    // The digits must reach the end of the word: "U+41" gives 'A', while "U+4G" stops at the G and
    // is refused.
    if (*end != '\0' || value == 0 || value > 0x10FFFF)
      return false;
    out = static_cast<char32_t>(value);
    return true;
  }
  size_t pos = 0;
  char32_t c = 0;
  // The word must be used up by one character: "ab" ends with pos at 1 of 2 and is refused.
  if (!platform::NextUtf8Character(word, pos, c) || pos != word.size() || c == U'\uFFFD')
    return false;
  out = c;
  return true;
}

// The exact width matters: a line one pixel too long or too short is no row, so it ends the glyph
// being read and is then taken for a keyword line.
bool IsRow(const std::string& line, int32_t width) {
  return static_cast<int32_t>(line.size()) == width && line.find_first_not_of(".#") == std::string::npos;
}

// Works in one pass, so a compose line can use only glyphs and marks that stand above it. On
// failure error is "LINE: reason", counted from 1, a shape RunFontCommand relies on when it splits
// the text.
bool ParseFont(const std::string& text, PixelFont& font, std::string& error) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Without this, each row of a file with CR LF line ends would be one character too wide for
    // IsRow.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  // Holds positions in font.glyphs rather than pointers, since the vector may move its elements as
  // it grows. It also serves to refuse a second definition of a character.
  std::map<char32_t, size_t> index;
  std::map<std::string, std::vector<std::string>> marks;
  const auto fail = [&](size_t line, const std::string& reason) {
    error = std::to_string(line + 1) + ": " + reason;
    return false;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Only "#" alone or followed by a blank starts a comment, so a stray pixel row such as "#..#"
    // is reported as an unknown keyword instead of being skipped.
    if (line.empty() || line.rfind("# ", 0) == 0 || line == "#")
      continue;
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> rest;
    for (std::string w; words >> w;)
      rest.push_back(w);
    if (keyword == "size") {
      // atoi gives 0 for text that is no number, which the lower limits refuse.
      if (rest.size() != 2 || (font.width = std::atoi(rest[0].c_str())) <= 0 ||
          (font.height = std::atoi(rest[1].c_str())) <= kGlyphTop + 2 || font.width > 64 || font.height > 64)
        return fail(i, "\"size W H\" wants a box of 1 to 64 pixels wide and 5 to 64 tall");
      continue;
    }
    if (font.width == 0)
      return fail(i, "the font's first line is \"size W H\"");
    if (keyword == "glyph" || keyword == "mark") {
      char32_t c = 0;
      if (rest.size() != 1 || (keyword == "glyph" && !ParseCharacter(rest[0], c)))
        return fail(i, "\"" + keyword + "\" names one character or mark");
      // Reading the rows moves i on, so the keyword's own line is kept for the messages.
      const size_t at = i;
      std::vector<std::string> rows;
      // Stops with i on the last row taken, and the outer loop's increment then moves to the line
      // after it.
      while (i + 1 < lines.size() && IsRow(lines[i + 1], font.width))
        rows.push_back(lines[++i]);
      if (keyword == "mark") {
        if (rows.size() != 2)
          return fail(at, "a mark has two rows of " + std::to_string(font.width) + " pixels");
        marks[rest[0]] = rows;
        continue;
      }
      // In a box 11 tall a glyph may have up to 9 rows; with fewer, the bottom of the box stays
      // blank.
      if (rows.size() + kGlyphTop > static_cast<size_t>(font.height) || rows.empty())
        return fail(at, "a glyph has 1 to " + std::to_string(font.height - kGlyphTop) + " rows of " +
                           std::to_string(font.width) + " pixels");
      if (index.count(c) != 0)
        return fail(at, "a second glyph for " + rest[0]);
      std::vector<std::string> box(static_cast<size_t>(font.height), std::string(static_cast<size_t>(font.width), '.'));
      for (size_t r = 0; r < rows.size(); ++r)
        box[r + kGlyphTop] = rows[r];
      index[c] = font.glyphs.size();
      font.glyphs.emplace_back(c, box);
      continue;
    }
    if (keyword == "compose") {
      char32_t c = 0, base = 0;
      if (rest.size() != 4 || !ParseCharacter(rest[0], c) || !ParseCharacter(rest[1], base))
        return fail(i, "\"compose C BASE MARK ROW\"");
      const auto baseGlyph = index.find(base);
      const auto mark = marks.find(rest[2]);
      const int32_t row = std::atoi(rest[3].c_str());
      if (baseGlyph == index.end())
        return fail(i, "no glyph " + rest[1] + " defined before");
      if (mark == marks.end())
        return fail(i, "no mark " + rest[2] + " defined before");
      // A mark is two rows high, so in a box 11 tall the last row it may start at is 9.
      if (row < 0 || row + 2 > font.height)
        return fail(i, "the mark's row lies outside the box");
      if (index.count(c) != 0)
        return fail(i, "a second glyph for " + rest[0]);
      // Works on a copy, so the base glyph stays as it was. The mark only adds ink: its '.' pixels
      // leave the base showing. The result is indexed like a drawn glyph and can be the base of a
      // later compose.
      std::vector<std::string> box = font.glyphs[baseGlyph->second].second;
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t x = 0; x < font.width; ++x)
          if (mark->second[static_cast<size_t>(r)][static_cast<size_t>(x)] == '#')
            box[static_cast<size_t>(row + r)][static_cast<size_t>(x)] = '#';
      index[c] = font.glyphs.size();
      font.glyphs.emplace_back(c, box);
      continue;
    }
    return fail(i, "\"" + keyword + "\" is none of size, glyph, mark, compose");
  }
  if (font.glyphs.empty()) {
    // Keeps the "LINE: " shape although no single line is to blame.
    error = "1: the font has no glyphs";
    return false;
  }
  return true;
}

bool ParseCell(const std::string& text, int32_t& w, int32_t& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos)
    return false;
  const std::string width = text.substr(0, x), height = text.substr(x + 1);
  char* end = nullptr;
  w = static_cast<int32_t>(std::strtol(width.c_str(), &end, 10));
  // The empty test is needed because strtol on an empty text also leaves end at the terminator.
  if (width.empty() || *end != '\0')
    return false;
  h = static_cast<int32_t>(std::strtol(height.c_str(), &end, 10));
  return !height.empty() && *end == '\0' && w > 0 && h > 0 && w <= 256 && h <= 256;
}

// N or NxM: the horizontal and vertical scale, each from 1 to 16.
bool ParseScale(const std::string& text, double& x, double& y) {
  // "2" scales both ways by 2, and "1.5x2" gives 1.5 across and 2 down. In "2x" the missing second
  // number reads as 0 and fails the range test.
  char* end = nullptr;
  x = std::strtod(text.c_str(), &end);
  if (*end == 'x')
    y = std::strtod(end + 1, &end);
  else
    y = x;
  return *end == '\0' && x >= 1.0 && x <= 16.0 && y >= 1.0 && y <= 16.0;
}

} // namespace

int RunFontCommand(const std::vector<std::string>& args, int (*usage)()) {
  std::vector<std::string> names;
  int32_t cellW = 0, cellH = 0;
  double scaleX = 1.0, scaleY = 1.0;
  uint32_t color = 0xFFFFFF;
  // Kept apart from the colour, since an explicit FFFFFF equals the default but must still be
  // refused for a .bmp page.
  bool colorGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option without its value falls through to the "--" test and ends in the usage.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--cell" && hasValue) {
      if (!ParseCell(args[++i], cellW, cellH))
        return usage();
    } else if (args[i] == "--scale" && hasValue) {
      if (!ParseScale(args[++i], scaleX, scaleY))
        return usage();
    } else if (args[i] == "--color" && hasValue) {
      char* end = nullptr;
      color = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), &end, 16));
      if (*end != '\0' || args[i].size() != 6)
        return usage();
      colorGiven = true;
    } else if (args[i].rfind("--", 0) == 0)
      return usage();
    else
      names.push_back(args[i]);
  }
  // cellW is still 0 when --cell was not given, which makes that option compulsory.
  if (names.size() != 3 || cellW == 0)
    return usage();
  const std::string page = Extension(names[1]);
  if (page != ".bmp" && page != ".dds")
    return Fail(names[1], "a glyph page is a .bmp (a surface font) or a .dds (a texture font)");
  if (page == ".bmp" && colorGiven)
    return Fail(names[1], "a surface font's glyphs are black: the game colours them");

  std::string text, error;
  if (!ReadWholeDiskFile(UserPath(names[0]), text))
    return Fail(names[0], "cannot be read");
  PixelFont font;
  if (!ParseFont(text, font, error))
    return ToolFailure("texconv", names[0] + ":" + error.substr(0, error.find(':')), error.substr(error.find(':') + 2));

  // The characters the code page has, sixteen to a row, and each one's box.
  FontGrid grid;
  grid.cellWidth = cellW;
  grid.cellHeight = cellH;
  // The pointers lead into font.glyphs, which must not change while ink is in use.
  std::map<uint8_t, const std::vector<std::string>*> boxes;
  for (const auto& [c, box] : font.glyphs) {
    const int32_t byte = platform::UnicodeToCp1250(c);
    // Such characters are left out without a message, so a font may define more than the page can
    // show.
    if (byte <= 0 || byte == '\r' || byte == '\n')
      continue;
    if (grid.rows.empty() || static_cast<int32_t>(grid.rows.back().size()) == kPerRow)
      grid.rows.emplace_back();
    grid.rows.back() += static_cast<char>(byte);
    boxes[static_cast<uint8_t>(byte)] = &box;
  }
  // Rounds to the nearest pixel: a box 5 wide at scale 1.5 becomes 8.
  const auto boxW = static_cast<int32_t>(font.width * scaleX + 0.5);
  const auto boxH = static_cast<int32_t>(font.height * scaleY + 0.5);
  // Negative when the box is larger than the cell. A box 26 tall in a cell of 22 gives top -2, so
  // two rows are lost at each end; with 25 the division gives -1, and one row is lost above and
  // two below.
  const int32_t left = (cellW - boxW) / 2, top = (cellH - boxH) / 2;
  const GlyphInk ink = [&](uint8_t character, int32_t x, int32_t y) {
    const auto found = boxes.find(character);
    const int32_t bx = x - left, by = y - top;
    if (found == boxes.end() || bx < 0 || by < 0 || bx >= boxW || by >= boxH)
      return false;
    // At scale 1.5 the page rows 0 to 5 of the box take font rows 0, 0, 1, 2, 2, 3, so a
    // fractional scale repeats rows unevenly.
    const auto row = std::min(static_cast<size_t>(by / scaleY), found->second->size() - 1);
    const std::string& pixels = (*found->second)[row];
    return pixels[std::min(static_cast<size_t>(bx / scaleX), pixels.size() - 1)] == '#';
  };

  Image image{FontPageWidth(grid), FontPageHeight(grid), {}};
  image.rgba.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  const bool surfaceFont = page == ".bmp";
  // The pixels are appended, so rows must stay the outer loop to come out top row first.
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      // A surface font: black ink on the magenta key, green grid lines. A texture font: ink of
      // the colour, everything else transparent black.
      uint32_t argb = 0;
      switch (FontPageTexelAt(grid, x, y, ink)) {
      case FontPageTexel::Grid:
        argb = surfaceFont ? 0xFF00FF00u : 0u;
        break;
      case FontPageTexel::Glyph:
        argb = surfaceFont ? 0xFF000000u : 0xFF000000u | color;
        break;
      case FontPageTexel::Empty:
        argb = surfaceFont ? 0xFFFF00FFu : 0u;
        break;
      }
      image.rgba.push_back(static_cast<uint8_t>(argb >> 16));
      image.rgba.push_back(static_cast<uint8_t>(argb >> 8));
      image.rgba.push_back(static_cast<uint8_t>(argb));
      image.rgba.push_back(static_cast<uint8_t>(argb >> 24));
    }
  // A texture font in the game's own texture format, 4 bits a channel.
  if (!WriteImage(UserPath(names[1]), names[1], image, surfaceFont ? kPixelFormatR8G8B8 : kPixelFormatA4R4G4B4, error))
    return Fail(names[1], error);
  // Made from the same grid as the page, so the two files agree. It is written last: a failure
  // here leaves the new page in place.
  const std::string layout = FontLayoutText(grid);
  FILE* file = std::fopen(UserPath(names[2]).c_str(), "wb");
  if (file == nullptr || std::fwrite(layout.data(), 1, layout.size(), file) != layout.size()) {
    if (file != nullptr)
      std::fclose(file);
    return Fail(names[2], "cannot be written");
  }
  // Buffered data may reach the disk only at the close, so its result decides success too.
  return std::fclose(file) == 0 ? 0 : Fail(names[2], "cannot be written");
}
