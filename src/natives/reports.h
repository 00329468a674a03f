// Game reports: what the game tells the player of an event, by the report's definition in the
// report table: a fading text line in the lower left of the view, a sound, the cell that the
// Enter key centres the view on, and a shrinking mark on the minimap. Posts wait in a queue so
// that report sounds do not talk over each other. All times are readings of the game-second
// clock.
#pragma once

#include "scripting/bodkable.h"
#include "sound/soundstream.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class cTexture;

// The channels of a definition's levels, of the masks and of its noIfVisible bits.
enum ReportChannel : uint32_t {
  kReportText = 1,
  kReportSound = 2,
  kReportPosition = 4,
  kReportMark = 8,
};

// The report the script native WarningOnLittleMap posts.
inline constexpr int32_t kReportMinimapWarning = 15;

// A time that has not come yet: the last post or sound of a definition before there was one.
inline constexpr uint32_t kReportNever = 16777215;

struct sReportDef {
  int32_t id = 0;
  uint32_t levels = 0;
  std::string text;
  int32_t sound = 0;
  bool markPos = false;
  int32_t priority = 0;
  uint32_t repeatTime = 0;
  uint32_t repeatSoundTime = 0;
  uint32_t noIfVisible = 0;
  uint32_t markColour = 0; // 0x00BBGGRR
  uint32_t markTime = 0;
  int32_t markSize = 0;
  uint32_t lastShown = kReportNever;
  uint32_t lastSound = kReportNever;
  // The sound opened at the first play, replayed by later posts until the map is unloaded.
  cRefPtr<SoundStream> stream;
};

struct sQueuedReport {
  int32_t id = 0;
  bool hasPosition = false;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t soundMask = 0;
  uint32_t textMask = 0;
  uint32_t positionMask = 0;
  uint32_t markMask = 0;
};

struct sReportLine {
  std::string text;
  uint32_t time = 0;
};

struct sReportMark {
  int32_t size = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t colour = 0;
  uint32_t start = 0;
  uint32_t duration = 0;
};

class cReports {
public:
  // The definitions from the table (none when it cannot be read; a later row of an id replaces
  // an earlier one) and the minimap marker picture.
  void Load(const char* fileName);
  // Queues a report, with a map cell or without; played at once when nothing else waits, with
  // the poster's mark colour (all 0: the definition's). Lost while the game state is busy.
  void Post(int32_t id, bool hasPosition, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);
  // A free text line, newest first, at most maxLines kept.
  void AddString(const std::string& text);
  // Per world frame: the lines expire and are drawn, and the queue moves on by at most one
  // report once the playing report's sound has ended.
  void Update();
  // The live marks over the minimap's screen rectangle; marks that are over leave the list.
  void DrawMinimapMarks(int32_t left, int32_t top, int32_t width, int32_t height);
  // The cell of the most recent positioned report, while it is at most 2400 game seconds old.
  bool GetRecentMessage(int32_t* x, int32_t* y) const;
  // Everything of the running game goes (lines, marks, queue, the sounds and repeat times); the
  // recent position and the masks stay.
  void Clear();
  // Clear, and the marker picture given back.
  void Release();
  // The channels of one report.
  void PlayReport(const sQueuedReport& report, uint8_t red, uint8_t green, uint8_t blue);

  uint32_t maxLines = 5;
  std::map<int32_t, sReportDef> definitions;
  int32_t recentPriority = -1;
  uint32_t recentTime = kReportNever;
  int32_t recentPos[2] = {-1, -1};
  cTexture* markTexture = nullptr;
  uint32_t soundMask = 0xFFFFFFFFu;
  uint32_t textMask = 0xFFFFFFFFu;
  uint32_t positionMask = 0xFFFFFFFFu;
  uint32_t markMask = 0xFFFFFFFFu;
  std::list<sReportLine> lines; // newest first
  std::list<sQueuedReport> queue; // oldest first; the first is the one playing
  std::list<sReportMark> marks;
  cRefPtr<SoundStream> currentSound;

private:
  // The live lines on the screen, newest lowest, in white bold text fading out; the mark-up
  // state is the same afterwards.
  void DrawLines(uint32_t now) const;
};

extern cReports gGameReports;

// The mark-up drawing and layout of the paper GUI, which draws the report lines and lays out
// the lines of AddReport; the GUI's install sets them. Unset, no line is drawn and a report
// line is added as it was given.
struct ReportTextServices {
  // Draws a mark-up text on the screen's render target with the texture fonts, in the mark-up
  // state as it stands.
  void (*draw)(const std::string& text, int32_t x, int32_t y) = nullptr;
  // The text expanded and word-wrapped to the width, with "<BR>" line breaks.
  std::string (*format)(const std::string& text, int32_t width) = nullptr;
};
extern ReportTextServices gReportTextServices;

// The report natives. AddReport (text, any): the screen notice emptied, the text laid out to the
// screen's width less 100 and added as a report line; no result. AddReportString (text): the
// text form added as it is; Integer 0. TriggerReport (id, x, y): the report posted, without a
// cell when only the id is given; Integer 0. WarningOnLittleMap (x, y, red or EGA index, green,
// blue): report 15 at the cell in that colour (black: the definition's); no result.
int32_t NativeAddReport(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeAddReportString(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeTriggerReport(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeWarningOnLittleMap(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
