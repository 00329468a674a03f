// The timed network messages: chat lines and notices in the 10x18 font, newest on top, in a
// half-dark box at the screen's upper right; each is shown at full strength for a quarter of its
// time and then fades away.
#include "net/sessionlayer.h"

#include "directx/display.h"
#include "directx/font.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "platform/clock.h"
#include "scripting/nativevariable.h"
#include "utils/log.h"

#include <algorithm>

namespace net {

TimedNetMessageList gNetMessages;

namespace {

constexpr int32_t kFormatWidth = 99999;

bool Live(const TimedNetMessage& message, uint32_t now, uint32_t displayMs) {
  return message.start <= now && now < message.start + displayMs;
}

// The message font in both places and the layout flag on, as every pass here uses them.
void UseMessageFont() {
  ScriptFileGlobals& m = gScriptFileGlobals;
  m.style.defaultFont = gFont10x18;
  m.currentFont = gFont10x18;
  m.bold = 1;
}

} // namespace

void SetNetMessageLayout(int32_t screenWidth, int32_t screenHeight) {
  gNetMessages.maximumCount = 10;
  gNetMessages.rightEdge = screenWidth - 10;
  gNetMessages.top = static_cast<int32_t>(static_cast<double>(screenHeight) * 50.0 / 1024.0);
  gNetMessages.displaySeconds = 20;
  gNetMessages.rightAligned = 1;
}

void NetAddNetMessageImpl(const std::string& text, uint32_t colour) {
  // The corner's lines fade; the log keeps them (chat, refusals, departures) for later reading.
  LogWrite("mok.log", "Network message: " + StripMarkupTags(text) + "\n");
  TimedNetMessage message;
  message.start = platform::CoarseMs();
  message.colour = colour;
  message.text = text;

  const SavedMarkupState saved = SavedMarkupState::Take();
  UseMessageFont();
  // White in the display's format; a message added before the display exists keeps the colour
  // standing (the layout does not depend on it).
  if (gDisplay.BackBuffer.pixelFormat != kPixelFormatNone)
    gScriptFileGlobals.currentColour = static_cast<int32_t>(gDisplay.BackBuffer.toColor(255, 255, 255, 255));
  cMarkupScript object;
  const char* formatted =
      FormatMarkupText(&object, text, kFormatWidth, &message.width, &message.height, false, false);
  message.formatted = formatted != nullptr ? formatted : "";
  object.Free();
  saved.Restore();

  gNetMessages.messages.push_front(std::move(message));
  while (gNetMessages.messages.size() > gNetMessages.maximumCount)
    gNetMessages.messages.pop_back();
}

void ClearNetMessages() { gNetMessages.messages.clear(); }

void DropExpiredNetMessages() {
  const uint32_t now = platform::CoarseMs();
  const uint32_t displayMs = gNetMessages.displaySeconds * 1000;
  std::list<TimedNetMessage>& messages = gNetMessages.messages;
  while (!messages.empty() && !Live(messages.back(), now, displayMs))
    messages.pop_back();
}

void DrawNetMessages() {
  DropExpiredNetMessages();
  std::list<TimedNetMessage>& messages = gNetMessages.messages;
  if (messages.empty())
    return;
  const uint32_t now = platform::CoarseMs();
  const uint32_t displayMs = gNetMessages.displaySeconds * 1000;
  RenderTarget& target = gDisplay.BackBuffer;
  target.BeginScene();
  const SavedMarkupState saved = SavedMarkupState::Take();
  UseMessageFont();

  int32_t height = 0, width = 0;
  for (const TimedNetMessage& message : messages)
    if (Live(message, now, displayMs)) {
      height += message.height;
      width = std::max(width, message.width);
    }
  const int32_t x = gNetMessages.rightEdge;
  int32_t y = gNetMessages.top;
  platform::DdRect box;
  if (gNetMessages.rightAligned != 0)
    box = {x - width - 8, y - 4, x + 4, y + 4 + height};
  else
    box = {x - 4, y - 4, x + 4 + width, y + 4 + height};
  target.FillRectBlended(0, 0, 0, &box, 128);

  ScriptFileGlobals& m = gScriptFileGlobals;
  for (const TimedNetMessage& message : messages) {
    if (!Live(message, now, displayMs))
      continue;
    const int32_t colour = m.currentColour;
    m.currentColour = static_cast<int32_t>(target.toColor(message.colour & 0xFF, (message.colour >> 8) & 0xFF,
                                                          (message.colour >> 16) & 0xFF, 255));
    m.textAlpha = 255;
    const uint32_t fadeStart = message.start + displayMs / 4;
    if (now >= fadeStart)
      m.textAlpha = static_cast<int32_t>(255.0 - 255.0 * static_cast<double>(now - fadeStart) /
                                                      (750.0 * static_cast<double>(gNetMessages.displaySeconds)));
    DrawMarkupText(&target, gNetMessages.rightAligned != 0 ? x - message.width : x, y, message.formatted, true);
    m.currentColour = colour;
    y += message.height;
  }

  if (gFont10x18 != nullptr)
    gFont10x18->FlushBatch();
  saved.Restore();
  m.textAlpha = 255;
  target.EndScene();
}

} // namespace net
