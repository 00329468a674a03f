// Mark-up layout and drawing: FormatMarkupText and DrawMarkupText of a 2 KB help text with
// colours, font changes, a large first letter and an image with its bar, on the software display
// with the font set written as small glyph pages, against StripMarkupTags followed by a plain
// greedy wrap of the stripped text over the same glyph width (the least any layout must do).
// Target: the layout of the help text within 1 ms.
#include "directx/font.h"
#include "papers2/markuplayout.h"
#include "globalstate.h"
#include "markupscene.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

namespace {

constexpr int32_t kTextWidth = 400;

// The help text: paragraphs of ordinary words with the tags a menu's help uses.
std::string HelpText() {
  const char* const words[] = {"the", "castle", "needs", "wood", "and", "stone", "before", "its", "walls",
                               "rise", "send", "peasants", "to", "the", "forest", "quickly"};
  std::string text = "<FBIG>T<FONT(12x22)>he <B>Help</B> of the game<BR><FSMA>";
  text += "<IMAG(help.dds,48,40,65)>";
  uint32_t seed = 7;
  while (text.size() < 2048) {
    for (int i = 0; i < 12; ++i) {
      seed = seed * 214013 + 2531011;
      text += words[(seed >> 16) % std::size(words)];
      text += ' ';
    }
    text += "<EGA(14)>gold</RGB> <RGB(120,200,255)>water</RGB> <FONT(8x14)>small print</F> ";
    if ((seed >> 20) % 3 == 0)
      text += "<BR>";
  }
  return text;
}

// Queued glyphs are forgotten: the flush is the caller's, once per frame.
void DropBatches() {
  for (cFont& font : gFonts)
    font.vertexCount = font.indexCount = 0;
}

void BM_MarkupFormatHelp(benchmark::State& state) {
  GlobalStateScope scope(state);
  MarkupScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  const std::string text = HelpText();
  cMarkupScript object;
  int32_t lines = 0;
  for (auto _ : state) {
    MarkupScene::StartState();
    int32_t w = 0, h = 0;
    benchmark::DoNotOptimize(FormatMarkupText(&object, text, kTextWidth, &w, &h, true, false));
    lines = h;
  }
  state.counters["height"] = lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupFormatHelp)->Unit(benchmark::kMicrosecond);

void BM_MarkupDrawHelp(benchmark::State& state) {
  GlobalStateScope scope(state);
  MarkupScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  MarkupScene::StartState();
  cMarkupScript object;
  int32_t w = 0, h = 0;
  const std::string formatted = FormatMarkupText(&object, HelpText(), kTextWidth, &w, &h, true, false);
  for (auto _ : state) {
    MarkupScene::StartState();
    DrawMarkupText(&scene.target, 20, 0, formatted, true);
    DropBatches();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(formatted.size()));
}
BENCHMARK(BM_MarkupDrawHelp)->Unit(benchmark::kMicrosecond);

// The peer: the tags stripped, then lines filled word by word with one glyph width.
void BM_MarkupStripAndGreedyWrap(benchmark::State& state) {
  const std::string text = HelpText();
  constexpr int32_t kCell = 10;
  for (auto _ : state) {
    const std::string plain = StripMarkupTags(text);
    std::string out;
    out.reserve(plain.size() + plain.size() / 8);
    int32_t x = 0;
    size_t word = 0;
    while (word < plain.size()) {
      size_t end = plain.find(' ', word);
      if (end == std::string::npos)
        end = plain.size();
      const auto w = static_cast<int32_t>(end - word) * kCell;
      if (x > 0 && x + w > kTextWidth) {
        out += '\n';
        x = 0;
      }
      out.append(plain, word, end - word);
      out += ' ';
      x += w + kCell;
      word = end + 1;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupStripAndGreedyWrap)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
