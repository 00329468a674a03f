// Game reports over the report table, the sound device, the mark-up drawing and the display.
#include "natives/reports.h"

#include "Kelmarod/game.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/font.h"
#include "directx/surface.h"
#include "directx/texture.h"
#include "scripting/calls.h"
#include "scripting/language.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "sound/sounddevice.h"
#include "utils/dbf.h"
#include "utils/dataarchive.h"
#include "SGO/worldframe.h"
#include "platform/video/d3dtypes.h"

#include <cstddef>

cReports gGameReports;
// Both pointers start null, so each use tests its pointer before calling.
ReportTextServices gReportTextServices;

namespace reportsdetail {

// How long a line lives, and after how long it starts to fade.
constexpr uint32_t kLineLife = 2400;
// DrawLines divides the fade by 1800, which is kLineLife less this value; the three have to change
// together.
constexpr uint32_t kLineFadeStart = 600;
// How long the recent position can be recalled.
constexpr uint32_t kRecentLife = 2400;
// Game seconds a step of priority weighs in the position channel.
constexpr uint32_t kPriorityAge = 200;
constexpr int32_t kLineSpacing = 15;
constexpr int32_t kLineX = 10;
// Report sounds take a playing buffer only in the steal passes 16 and 8.
constexpr uint32_t kReportStealMask = 24;
constexpr uint32_t kReportChannelFlags = 2;
// Cells of the view's edge in which an event does not count as seen.
constexpr int32_t kViewMargin = 4;

// The clock may read less than a stored time. The expiry tests therefore check start <= now first,
// and a stamp from the future counts as over instead of giving a huge unsigned age.
uint32_t Now() { return static_cast<uint32_t>(gGame.Timers.GameSecondClock); }

// A table row as the column bindings fill it.
struct ReportRow {
  int32_t id = 0;
  int32_t levels = 0;
  std::string text;
  int32_t sound = 0;
  uint8_t markPos = 0;
  int32_t priority = 0;
  int32_t repeatTime = 0;
  int32_t repeatSoundTime = 0;
  int32_t noIfVisible = 0;
  int32_t markColour = 0;
  int32_t markTime = 0;
  int32_t markSize = 0;
};

// Both bounds are inclusive. With left 10 and width 20, x counts as inside from 14 to 26; a view
// less than 8 cells wide or high has no inside at all.
bool InsideView(int32_t x, int32_t y) {
  const int32_t left = gWorld.viewOrigin[0], top = gWorld.viewOrigin[1];
  const int32_t width = gWorld.visibleCells[0], height = gWorld.visibleCells[1];
  return left + kViewMargin <= x && x <= left + width - kViewMargin && top + kViewMargin <= y &&
         y <= top + height - kViewMargin;
}

// New lines enter at the front, so the oldest is at the back, an order that Update and DrawLines
// depend on. A maxLines of 0 leaves no line.
void AddLine(std::list<sReportLine>& lines, uint32_t maxLines, std::string text) {
  lines.push_front({std::move(text), Now()});
  while (lines.size() > maxLines)
    lines.pop_back();
}

// The definition's sound, opened on its first play; none when it cannot be opened or decoded
// (a file that would not open names itself as the screen notice).
SoundStream* DefinitionSound(sReportDef& definition) {
  // The sound table is asked only while no stream is kept, so later plays repeat the first pick
  // until Clear or Load drops it. A failed open keeps nothing and is tried again at the next play.
  if (definition.stream)
    return definition.stream.Get();
  const std::string path = "Sound\\" + gWorld.soundTable.PickSoundFile(definition.sound, 0);
  cRefPtr<Stream> file = AdoptRef(OpenFileStream(path, 0));
  if (!file) {
    gScreenNotice = "Sound file open failed <EGA(14)>" + path + "</RGB>";
    return nullptr;
  }
  cRefPtr<SoundStream> stream = OpenSoundStream(file.Get(), path, 0, 1);
  if (!stream)
    return nullptr;
  stream->channelFlags = kReportChannelFlags;
  definition.stream = stream;
  return stream.Get();
}

// The mark-up state a frame's lines are drawn in: every field of the text state.
// The line of the newest report: above the desktop's bottom paper, or at 70 % of the screen.
int32_t Baseline() {
  // With height 768 and bottom 100 the line is at 768 - 100 - 75 - 20 = 573; without the papers it
  // is at 537, from 537.6 cut down.
  const int32_t height = gDisplay.Height;
  int32_t top = 0, bottom = 0;
  if (gWorldFrameHooks.desktopPapers != nullptr && gWorldFrameHooks.desktopPapers(top, bottom))
    return static_cast<int32_t>(static_cast<float>(height - bottom) - static_cast<float>(height * 100) / 1024.0f -
                                20.0f);
  return static_cast<int32_t>(static_cast<float>(height) * 0.7f);
}

} // namespace reportsdetail

using namespace reportsdetail;

void cReports::Load(const char* fileName) {
  definitions.clear();
  ReportRow row;
  // The map holds the addresses of row's fields, so row has to outlive it and every record
  // overwrites the same row.
  DbfFieldMap map;
  map.Bind("ID", kDbfInt, &row, &row.id);
  map.Bind("LEVELS", kDbfInt, &row, &row.levels);
  map.Bind("TEXT", kDbfString, &row, &row.text);
  map.Bind("SOUND", kDbfInt, &row, &row.sound);
  map.Bind("MARKPOS", kDbfBool, &row, &row.markPos);
  map.Bind("PRIORITY", kDbfInt, &row, &row.priority);
  map.Bind("REPEATTI", kDbfInt, &row, &row.repeatTime);
  map.Bind("REPEATSO", kDbfInt, &row, &row.repeatSoundTime);
  map.Bind("NOIFVIS", kDbfInt, &row, &row.noIfVisible);
  map.Bind("LITTLCOL", kDbfInt, &row, &row.markColour);
  map.Bind("LITTLTIM", kDbfInt, &row, &row.markTime);
  map.Bind("LITTLSIZ", kDbfInt, &row, &row.markSize);
  // A table that is missing or cannot be read gives no definitions; a missing column reads as 0
  // or as the empty text.
  DbfTable table;
  table.ReportErrors();
  table.Open(fileName);
  if (!table.Failed()) {
    map.table = &table;
    // Record 1 is asked for by number; later passes give -1 and rely on ReadRecord to move on,
    // until it returns false.
    for (int32_t record = 1; map.ReadRecord(record, &row); record = -1) {
      // Load thus never defines report 0, the id TriggerReport posts when it is called without
      // arguments.
      if (row.id == 0)
        continue;
      // A repeated id reuses the existing entry, so every field is assigned here, the run-time
      // ones included, and nothing of the earlier row is left. A new field needs its assignment
      // too.
      sReportDef& d = definitions[row.id];
      d.id = row.id;
      d.levels = static_cast<uint32_t>(row.levels);
      d.text = row.text;
      d.sound = row.sound;
      d.markPos = row.markPos != 0;
      d.priority = row.priority;
      d.repeatTime = static_cast<uint32_t>(row.repeatTime);
      d.repeatSoundTime = static_cast<uint32_t>(row.repeatSoundTime);
      d.noIfVisible = static_cast<uint32_t>(row.noIfVisible);
      d.markColour = static_cast<uint32_t>(row.markColour);
      d.markTime = static_cast<uint32_t>(row.markTime);
      d.markSize = row.markSize;
      // While the clock is below kReportNever, the test lastShown <= now fails, so the first post
      // is not held back by its repeat time.
      d.lastShown = d.lastSound = kReportNever;
      d.stream = nullptr;
    }
    table.Close();
  }
  gDisplay.FreeOwnedTexture(markTexture);
  markTexture = gDisplay.CreateTexture("pictures/znacka.dds", nullptr);
}

void cReports::Post(int32_t id, bool hasPosition, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
  if (gStateBusy != 0)
    return;
  sQueuedReport report;
  report.id = id;
  report.hasPosition = hasPosition;
  if (hasPosition) {
    report.x = x;
    report.y = y;
  }
  // The masks are copied at the time of posting and PlayReport combines them with those in force
  // when it plays. A channel has to be open at both moments, so closing one also silences reports
  // already waiting.
  report.soundMask = soundMask;
  report.textMask = textMask;
  report.positionMask = positionMask;
  report.markMask = markMask;
  queue.push_back(report);
  // A size of 1 means that nothing was playing or waiting. The report stays at the front while it
  // plays, which makes later posts wait. The colour is not queued: a report that had to wait is
  // played by Update with 0, 0, 0 and takes its definition's colour.
  if (queue.size() == 1)
    PlayReport(queue.front(), red, green, blue);
}

void cReports::PlayReport(const sQueuedReport& report, uint8_t red, uint8_t green, uint8_t blue) {
  // A report without a cell counts as visible, so the noIfVisible bits silence it as well.
  const bool visible = !report.hasPosition || InsideView(report.x, report.y);
  const auto found = definitions.find(report.id);
  // An unknown id, like a repeat that comes too early, returns with the report still at the front
  // of the queue; the next Update that finds no sound playing removes it.
  if (found == definitions.end())
    return;
  sReportDef& d = found->second;
  const uint32_t now = Now();
  // With lastShown 1000 and repeatTime 500, posts from 1000 to 1499 are dropped and one at 1500
  // goes through. A dropped post does not renew lastShown, so a steady stream of posts still shows
  // at intervals.
  if (d.lastShown <= now && now < d.lastShown + d.repeatTime)
    return;
  d.lastShown = now;
  const auto hidden = [&](uint32_t channel) { return visible && (d.noIfVisible & channel) != 0; };

  if (d.markPos && report.hasPosition && (d.levels & report.positionMask & positionMask) != 0 &&
      !hidden(kReportPosition)) {
    // The remembered cell gives way at once to a higher priority, and to others only after a wait.
    // With recentPriority 5, a report of priority 3 waits (5 + 1 - 3) * 200 = 600 game seconds and
    // one of priority 5 waits 200. For a higher priority the difference can be negative and wrap,
    // but the first test below has then already accepted it.
    const auto waited = static_cast<uint32_t>(recentPriority + 1 - d.priority) * kPriorityAge;
    if (d.priority > recentPriority || now < recentTime || recentTime + waited < now) {
      recentTime = now;
      recentPriority = d.priority;
      recentPos[0] = report.x;
      recentPos[1] = report.y;
    }
  }

  if ((d.levels & report.textMask & textMask) != 0 && !d.text.empty() && !hidden(kReportText)) {
    std::string line = d.text;
    // A text that starts with 'l' is tried as a language key; without a translation it is shown as
    // it stands.
    if (line[0] == 'l')
      if (const char* translated = gLang.GetText(line.c_str()))
        line = translated;
    AddLine(lines, maxLines, std::move(line));
  }

  const bool soundOn = gSoundOn && gGame.SoundOn;
  // The sound's repeat time is tested apart from the report's and its end is inclusive: with
  // lastSound 1000 and repeatSoundTime 300 the sound stays silent through 1300 and can play from
  // 1301. The text and mark still appear meanwhile.
  if ((d.levels & report.soundMask & soundMask) != 0 && d.sound != 0 && soundOn && !hidden(kReportSound) &&
      !(d.lastSound <= now && now <= d.lastSound + d.repeatSoundTime)) {
    // Set before the file is opened, so a sound that fails to open is not retried on every post
    // within its repeat time.
    d.lastSound = now;
    SoundStream* stream = DefinitionSound(d);
    if (stream != nullptr)
      gSoundDevice.PlayStream(stream, 1.0f, 0.0f, 0.0f, false, kReportStealMask);
    // Update waits on currentSound before it moves the queue on. Null, after a failed open or for
    // a silent report, lets the next Update go on at once.
    currentSound = stream;
  } else {
    currentSound = nullptr;
  }

  if ((d.levels & report.markMask & markMask) != 0 && report.hasPosition && d.markTime != 0 && !hidden(kReportMark)) {
    // Red is the lowest byte: 255, 128, 0 becomes 0x000080FF. Three zeros select the definition's
    // colour, so a poster cannot ask for black.
    const uint32_t colour = red == 0 && green == 0 && blue == 0
                                ? d.markColour
                                : static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
                                      static_cast<uint32_t>(blue) << 16;
    marks.push_back({d.markSize, report.x, report.y, colour, now, d.markTime});
  }
}

// Free texts bypass the definitions, the masks, the repeat times and the queue, and appear even
// while a report's sound is playing.
void cReports::AddString(const std::string& text) { AddLine(lines, maxLines, text); }

void cReports::Update() {
  const uint32_t now = Now();
  // The oldest line is at the back, so the loop can stop at the first one still alive.
  while (!lines.empty()) {
    const uint32_t time = lines.back().time;
    if (time <= now && now <= time + kLineLife)
      break;
    lines.pop_back();
  }

  // Only the drawing depends on a back buffer surface; lines expire and the queue advances without
  // one.
  if (gDisplay.BackBuffer.surface)
    DrawLines(now);

  if (queue.empty())
    return;
  if (currentSound && currentSound->IsPlaying())
    return;
  // The front report has already been played, so it is removed first and the one behind it starts.
  // That one stays at the front in turn until a later Update.
  queue.pop_front();
  if (!queue.empty())
    PlayReport(queue.front(), 0, 0, 0);
}

void cReports::DrawLines(uint32_t now) const {
  ScriptFileGlobals& m = gScriptFileGlobals;
  // The mark-up state is global and shared with other text drawing, so it is saved before the
  // fields below are changed.
  const SavedMarkupState saved = SavedMarkupState::Take();
  m.style.defaultFont = m.currentFont = gFont10x18;
  m.bold = 1;
  m.currentColour = static_cast<int32_t>(gDisplay.BackBuffer.toColor(255, 255, 255, 255));
  int32_t y = Baseline();
  for (const sReportLine& line : lines) {
    if (line.time <= now && now < line.time + kLineLife) {
      m.textAlpha = 255;
      // The alpha falls in a straight line from 255 at age 600 towards 0 at age 2400. At age 1500
      // it is 255 - 900 / 1800 * 255 = 127.5, stored as 127.
      if (now >= line.time + kLineFadeStart)
        m.textAlpha = static_cast<int32_t>(
            255.0f - static_cast<float>(now - (line.time + kLineFadeStart)) / 1800.0f * 255.0f);
      if (gReportTextServices.draw != nullptr)
        gReportTextServices.draw(line.text, kLineX, y);
    }
    // The step is taken for a line that is not drawn too, so each line keeps the place its
    // position in the list gives it.
    y -= kLineSpacing;
  }
  // The font's batch goes out while the state set above still holds.
  if (gFont10x18 != nullptr)
    gFont10x18->FlushBatch();
  saved.Restore();
  // Set after Restore, so the alpha ends at 255 whatever value was saved.
  m.textAlpha = 255;
}

void cReports::DrawMinimapMarks(int32_t left, int32_t top, int32_t width, int32_t height) {
  const uint32_t now = Now();
  RenderTarget& target = gDisplay.BackBuffer;
  const int32_t mapWidth = gWorld.mapa.W, mapHeight = gWorld.mapa.H;
  for (auto mark = marks.begin(); mark != marks.end();) {
    // Expired marks leave the list here, and erase already returns the next one, so the increment
    // is skipped. A mark that passes has a duration of at least 1, which the division below needs.
    if (!(mark->start <= now && now < mark->start + mark->duration)) {
      mark = marks.erase(mark);
      continue;
    }
    // r is half the side of the square and shrinks with age: size 40 at a quarter of its duration
    // gives 0.75 * 40 = 30, a square 60 wide. Below 3 the mark is no longer drawn but stays listed
    // until its time is up.
    const float r = (1.0f - static_cast<float>(now - mark->start) / static_cast<float>(mark->duration)) *
                    static_cast<float>(mark->size);
    if (r >= 3.0f && mapWidth > 0 && mapHeight > 0 && markTexture != nullptr) {
      // Cells are scaled to the minimap rectangle: with left 10, width 200 and a map 100 cells
      // wide, cell 50 falls at 10 + 2 * 50 = 110.
      const auto px = static_cast<int32_t>(static_cast<float>(left) +
                                           static_cast<float>(width) / static_cast<float>(mapWidth) *
                                               static_cast<float>(mark->x));
      const auto py = static_cast<int32_t>(static_cast<float>(top) +
                                           static_cast<float>(height) / static_cast<float>(mapHeight) *
                                               static_cast<float>(mark->y));
      FloatRect square{static_cast<float>(px) - r, static_cast<float>(py) - r, static_cast<float>(px) + r,
                       static_cast<float>(py) + r};
      // The filters belong to the shared render target, so the wanted values are read first and
      // put back after the sprite.
      const uint32_t magnification = target.stageWanted[0][platform::D3DTSS_MAGFILTER];
      const uint32_t minification = target.stageWanted[0][platform::D3DTSS_MINFILTER];
      target.SetTextureStageStateCached(0, platform::D3DTSS_MAGFILTER, platform::D3DTFILTER_LINEAR);
      target.SetTextureStageStateCached(0, platform::D3DTSS_MINFILTER, platform::D3DTFILTER_LINEAR);
      target.DrawSpriteTinted(square, markTexture, nullptr, 255, static_cast<uint8_t>(mark->colour & 0xFF),
                              static_cast<uint8_t>(mark->colour >> 8 & 0xFF),
                              static_cast<uint8_t>(mark->colour >> 16 & 0xFF), 1.0f);
      target.SetTextureStageStateCached(0, platform::D3DTSS_MAGFILTER, magnification);
      target.SetTextureStageStateCached(0, platform::D3DTSS_MINFILTER, minification);
    }
    ++mark;
  }
}

bool cReports::GetRecentMessage(int32_t* x, int32_t* y) const {
  const uint32_t now = Now();
  // On false x and y are left untouched. Before the first positioned report recentTime is
  // kReportNever, which fails this test while the clock is below it.
  if (!(recentTime <= now && now <= recentTime + kRecentLife))
    return false;
  *x = recentPos[0];
  *y = recentPos[1];
  return true;
}

void cReports::Clear() {
  currentSound = nullptr;
  marks.clear();
  lines.clear();
  queue.clear();
  for (auto& [id, d] : definitions) {
    // With the times reset, a definition's repeat limits do not carry over into the next game.
    d.lastShown = d.lastSound = kReportNever;
    if (d.stream) {
      // The channel is stopped while the definition still holds its stream; the reference is
      // dropped only afterwards.
      StopSoundChannel(d.stream.Get());
      d.stream = nullptr;
    }
  }
}

void cReports::Release() {
  Clear();
  gDisplay.FreeOwnedTexture(markTexture);
}

// ---- the report natives -----------------------------------------------------------------------

int32_t NativeAddReport(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                        uint32_t) {
  // The notice is emptied before the arguments are evaluated, so one that their evaluation sets
  // stays.
  gScreenNotice.clear();
  ScriptConstant values[2];
  // A second argument is evaluated for what it does and is not used.
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  const std::string text = count >= 1 ? ReadTextArg(values[0]) : std::string();
  gGameReports.AddString(gReportTextServices.format != nullptr ? gReportTextServices.format(text, gDisplay.Width - 100)
                                                               : text);
  return 0;
}

int32_t NativeAddReportString(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  // Without an argument an empty line is added, which still takes one of the maxLines places.
  gGameReports.AddString(count == 1 ? ReadTextArg(value) : std::string());
  SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeTriggerReport(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const auto number = [&](int32_t i) { return i < count ? ReadIntegerArg(values[i]) : 0; };
  // Only a count of exactly 1 means no cell: TriggerReport(7) posts without one, while
  // TriggerReport(7, 30) posts at 30, 0.
  gGameReports.Post(number(0), count != 1, number(1), number(2), 0, 0, 0);
  SetIntegerResult(result, 0);
  return 0;
}

int32_t NativeWarningOnLittleMap(ScriptCallContext* context, ScriptConstant*,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[5];
  const int32_t count = EvaluateNativeArguments(context, 5, values, arguments, true);
  const auto number = [&](int32_t i) { return i < count ? ReadIntegerArg(values[i]) : 0; };
  uint8_t red = 0, green = 0, blue = 0;
  if (count == 3) {
    // A colour of the mark-up's EGA palette; an index outside it leaves the definition's colour.
    const int32_t index = number(2);
    if (index >= 0 && index < 16) {
      // The palette entry is read with blue first, so red comes from its last index.
      red = Palette16[index][2];
      green = Palette16[index][1];
      blue = Palette16[index][0];
    }
  } else if (count >= 4) {
    // The casts keep the low 8 bits, so 256 becomes 0. With four arguments blue is 0.
    red = static_cast<uint8_t>(number(2));
    green = static_cast<uint8_t>(number(3));
    blue = static_cast<uint8_t>(number(4));
  }
  gGameReports.Post(kReportMinimapWarning, true, number(0), number(1), red, green, blue);
  return 0;
}
