// A soldier's speech (the sentence above the unit and in the report line, with an optional voice
// for the voice's length or a time estimated from the text), its talking-head face, and the two
// script runners: the click script's "main" and the behaviour function that Wait names.
#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "platform/debugoutput.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "sound/sounddevice.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/dbf.h"
#include "utils/timer.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

SpeechServices gSpeechServices;

namespace {

// The stop state in which nothing is said.
constexpr int32_t kStopSilent = 4;
// The width the sentence is laid out to, in pixels.
constexpr int32_t kTalkWidth = 300;
// The steal passes that may take the speech's buffer.
constexpr uint32_t kSpeechChannelFlags = 2;
constexpr uint32_t kSpeechStealMask = 28;

void* SlotWord(int32_t slot) { return reinterpret_cast<void*>(static_cast<intptr_t>(slot)); }
int32_t SpeechSlotOf(const GameTimer& timer) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(timer.user)); }

int32_t UnitSlot(const cSoldier& soldier) {
  return soldier.UnitPtr != nullptr ? static_cast<int32_t>(soldier.UnitPtr->slotIndex) : 0;
}

// The name with its last three characters replaced by another extension.
std::string WithExtension(const std::string& name, const char* extension) {
  return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + extension;
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void StopWorldSpeech() {
  if (cRefPtr<SoundStream>& speech = gWorld.speechSound; speech) {
    StopSoundChannel(speech.Get());
    speech = nullptr;
  }
}

// The voice as the world's speech stream, playing; null when it cannot be opened or decoded
// (the report text then names a file that would not open).
SoundStream* StartVoice(const std::string& voice) {
  StopWorldSpeech();
  cRefPtr<Stream> file = AdoptRef(OpenFileStream(voice, 0));
  if (!file) {
    gScreenNotice = "Sound file open failed <EGA(14)>" + voice + "</RGB>";
    return nullptr;
  }
  cRefPtr<SoundStream> stream = OpenSoundStream(file.Get(), voice, 0, 1);
  if (!stream)
    return nullptr;
  stream->channelFlags = kSpeechChannelFlags;
  gWorld.speechSound = stream;
  gSoundDevice.PlayStream(stream.Get(), 1.0f, 0.0f, 0.0f, false, kSpeechStealMask);
  return stream.Get();
}

// The voice's length in milliseconds.
int32_t VoiceLength(SoundStream& stream) {
  const float perMs = static_cast<float>(static_cast<float>(stream.GetSampleRate()) / 1000.0);
  const float ms = perMs > 0.0f ? static_cast<float>(stream.GetLength()) / perMs : 0.0f;
  return ms < 2147483648.0f ? static_cast<int32_t>(ms) : INT32_MAX;
}

// Stops the end timer of the unit's speech: only that unit's own, since other timers of the
// clock may carry the same number.
void StopTalkTimer(int32_t slot) {
  for (GameTimer* timer = gGameClock.firstTimer; timer != nullptr; timer = timer->next)
    if (timer->active != 0 && timer->callback == &TalkExpired && SpeechSlotOf(*timer) == slot) {
      timer->Stop();
      break;
    }
}

void AddEndTimer(int32_t milliseconds, int32_t slot) {
  GameTimer* timer = gGameClock.AddTimer(static_cast<uint32_t>(milliseconds), &TalkExpired, 0);
  timer->user = SlotWord(slot);
}

} // namespace

void TalkExpired(GameTimer* timer) {
  const int32_t slot = SpeechSlotOf(*timer);
  if (slot >= 0 && slot < kUnitTableSlots)
    if (cSoldier* soldier = gWorld.objekty.units[slot].soldier; soldier != nullptr)
      soldier->FreeExtraBuffers();
  const bool held = gSpeechServices.reportLineHeld != nullptr && gSpeechServices.reportLineHeld();
  if (!held && gSpeechServices.setReportLine != nullptr)
    gSpeechServices.setReportLine("");
  timer->Stop();
}

void cSoldier::Talk(const std::string& text, std::string voice, int32_t duration) {
  const int32_t slot = UnitSlot(*this);
  if (TalkText) {
    StopTalkTimer(slot);
    FreeExtraBuffers();
  }

  const uint16_t shade = gGame.StopState == 0 ? 255 : 0;
  for (uint16_t& part : TalkColour)
    part = shade;
  char colour[48];
  std::snprintf(colour, sizeof colour, "<RGB(%d,%d,%d)>", shade, shade, shade);
  const std::string markup = colour + text;
  if (!voice.empty())
    voice = PreferOggTwin(voice);

  int32_t width = 0, height = 0;
  const std::string laidOut = gSpeechServices.layoutText != nullptr
                                  ? gSpeechServices.layoutText(markup, kTalkWidth, &width, &height)
                                  : markup;

  if (gGame.StopState == kStopSilent) {
    StopWorldSpeech();
  } else {
    TalkText = std::make_unique<std::string>(laidOut);
    const int32_t n = static_cast<int32_t>(laidOut.size());
    const int32_t estimate = n < 10 ? n * 80 : WrapMul(n, 50);
    SoundStream* playing = nullptr;
    if (!voice.empty() && gSoundOn && gGame.SpeechOn != 0) {
      playing = StartVoice(voice);
      if (playing != nullptr && duration >= 0)
        duration = VoiceLength(*playing);
    }
    if (duration == 0)
      duration = estimate;
    const int32_t length = duration == INT32_MIN ? INT32_MAX : (duration < 0 ? -duration : duration);
    if (playing != nullptr && length == 0) {
      // The main loop ends the speech when the voice stops.
      gGame.SpeechWait = 1;
    } else {
      AddEndTimer(length == 0 ? 1 : length, slot);
      gGame.SpeechWait = 0;
    }
  }

  TalkOffset[0] = -150;
  TalkOffset[1] = WrapSub(-60, height);
  if (gGame.StopState != kStopSilent) {
    TalkLine = std::make_unique<std::string>(markup);
    if (gSpeechServices.setReportLine != nullptr)
      gSpeechServices.setReportLine(markup);
  }
}

void CutRunningSpeeches() {
  for (cUnit& unit : gWorld.objekty.units)
    if (unit.IsAlive() && unit.soldier != nullptr && unit.soldier->TalkText) {
      StopTalkTimer(static_cast<int32_t>(unit.slotIndex));
      unit.soldier->FreeExtraBuffers();
    }
  StopWorldSpeech();
}

void EndSpeechesAfterVoice() {
  if (gGame.SpeechWait == 0)
    return;
  if (const SoundStream* speech = gWorld.speechSound.Get(); speech != nullptr && speech->owner != nullptr)
    return;
  for (cUnit& unit : gWorld.objekty.units)
    if (unit.IsAlive() && unit.soldier != nullptr && unit.soldier->TalkText)
      unit.soldier->FreeExtraBuffers();
  gGame.SpeechWait = 0;
}

void cSoldier::SetFace(const std::string& name) {
  const std::string t = Upper(name);
  bool found = false;
  DbfTable table;
  table.Open("DATA/ksichtis.dbf");
  for (table.First(); !table.Eof(); table.Next()) {
    if (Upper(TableText(table, "filename")) != t)
      continue;
    FacePos = table.GetInt("xicht_pos");
    FaceFps = table.GetInt("xicht_fps");
    FaceLen = table.GetInt("xicht_len");
    Face = WithExtension(t, "BMP");
    found = true;
  }
  table.Close();
  if (found)
    return;
  // Otherwise the clip of a person whose icon has the name.
  const std::string icon = WithExtension(t, "BMP");
  for (int32_t id = 0; id < gGame.PersonTypeCount; ++id) {
    const cPersonType* row = gGame.PersonTypes[id].Get();
    if (row == nullptr || Upper(row->IkonFile) != icon)
      continue;
    FacePos = row->Xicht_Pos;
    FaceFps = row->Xicht_FPS;
    FaceLen = row->Xicht_Len;
    Face = icon;
  }
}

namespace {

// Calls a function of a script file with one object argument; a script that cannot be opened
// makes an emergency save and nothing is called.
void CallWithObject(const std::string& file, const std::string& function, ScriptObject* object) {
  cRefPtr<ScriptScript> script = OpenScriptFile(file);
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant result;
  const ScriptConstant values[2] = {ScriptConstant(cRefPtr<ScriptObject>(object), false), ScriptConstant()};
  script->CallFunction(function, &result, values);
}

} // namespace

void cSoldier::RunAIScript() {
  if (ScriptName.empty())
    return;
  const std::string function = ScriptName;
  ScriptName.clear();
  CallWithObject(gScriptFileGlobals.ScriptFile + ".scr", function, UnitPtr);
}

void cSoldier::RunScriptMain() {
  const std::string* click = nullptr;
  if (HeroRow != nullptr && HeroRow->On_Click)
    click = HeroRow->On_Click.get();
  else if (PersonRow != nullptr && PersonRow->On_Click)
    click = PersonRow->On_Click.get();
  if (click == nullptr)
    return;
  CallWithObject(*click, "main", this);
}

// ---- the script members -------------------------------------------------------------------

int32_t cSoldier::NativeTalk(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                             uint32_t) {
  ScriptConstant values[6];
  const int32_t count = EvaluateNativeArguments(context, 6, values, arguments, true);
  Talk(count >= 1 ? ReadTextArg(values[0]) : std::string(), count >= 2 ? ReadTextArg(values[1]) : std::string(),
       count >= 3 ? ReadIntegerArg(values[2]) : 0);
  return 0;
}

int32_t cSoldier::NativeWait(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                             uint32_t) {
  ScriptConstant value;
  ScriptName = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1 ? ReadTextArg(value) : std::string();
  return 0;
}

int32_t cSoldier::NativeSetFace(ScriptCallContext* context, ScriptConstant*,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1)
    SetFace(ReadTextArg(value));
  return 0;
}

int32_t cSoldier::NativeLowExperienceWithLevel(ScriptCallContext* context, ScriptConstant* result,
                                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const int32_t level = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1 ? ReadIntegerArg(value) : 1;
  SetIntegerResult(result, GetExperienceForLevel(level));
  return 0;
}
