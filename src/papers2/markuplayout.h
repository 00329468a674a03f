// Laying out and drawing mark-up texts: FormatMarkupText expands the variables of a text,
// measures its leading figure (an image, or a large first letter) and word-wraps it to a width
// into mark-up again, whose line breaks are "<BR>" tags and whose indents are "<RELA(n,0)>"
// tags; DrawMarkupText draws such a text with the bitmap fonts; StripMarkupTags gives the plain
// text of a mark-up string. Every pass works on the one MarkupState (markup.h).
#pragma once

#include "papers2/markup.h"

#include <cstdint>
#include <string>
#include <string_view>

class cSurface;

// Formats the text into the object's text and returns it; the measured width and height are
// added to *widthOut and *heightOut. With the indent flag the first line is indented by one
// cell of the default font, and the lines beside a leading figure by the figure's width, one
// pixel and a cell; with the centre flag every line is centred in the width instead. Each pass
// starts from the state the caller set; afterwards the state is what the wrap left.
const char* FormatMarkupText(cMarkupScript* object, std::string_view text, int32_t width, int32_t* widthOut,
                             int32_t* heightOut, bool indent, bool centre);
// The passes of FormatMarkupText.
void ExpandMarkupVariables(std::string_view text, cTextBuffer* out);
void MeasureLeadingFigure(cMarkupScript* object, std::string_view expanded);
void WrapMarkupText(cMarkupScript* object, std::string_view expanded, int32_t width, int32_t* widthOut,
                    int32_t* heightOut, bool indent, bool centre);

// Draws a text with its top-left corner at (x, y). Surface fonts are blitted onto the surface
// (and images drawn there); texture-font glyphs are queued on the desktop's render target for
// FlushFontBatches. Without texture fonts the four texture fonts with a surface twin draw
// through the twin. Glyphs outside the render target are skipped, and drawing stops at the
// first line below it.
void DrawMarkupText(cSurface* surface, int32_t x, int32_t y, std::string_view text, bool useTextureFonts);

// The text without its tags; a "<" without a later ">" drops the rest.
std::string StripMarkupTags(std::string_view text);

// Appends "<BR>" when the buffer is not empty, then "<RELA(dx,dy)>" unless both are 0, then the
// text.
void AppendMarkupLine(cTextBuffer* buffer, std::string_view text, int32_t dx, int32_t dy);
