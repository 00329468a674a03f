// Full-screen video playback and its natives.
#include "main/videoplayback.h"

#include "SGO/sgo.h"
#include "directx/display.h"
#include "natives/nativetable.h"
#include "platform/clock.h"
#include "platform/ui/messagequeue.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "sound/avireader.h"
#include "sound/sounddevice.h"
#include "sound/soundeffects.h"
#include "sound/soundstream.h"
#include "sound/soundsystem.h"
#include "utils/dataarchive.h"
#include "utils/inputstate.h"

#include <algorithm>

namespace {

// Plays a film in a loop that holds the calling thread until the film ends, is skipped or meets a
// quit, and lets scripts start it through PlayMovie. Each pass works out from the clock and the
// sound track which frame is due, draws it if it is new, then handles at most one window message.
// Because time picks the frame, slow drawing drops frames instead of slowing the film. A skip
// arrives through the global gSkipVideo, which PlayVideo clears before it starts.
constexpr uint8_t kVkEscape = 0x1B;

// The two frame surfaces, released on every way out.
struct FrameSurfaces {
  cSurface surfaces[2];
  ~FrameSurfaces() {
    for (cSurface& s : surfaces)
      s.Release();
  }
};

// Opens the sound track of its kind over its file; null when either refuses.
cRefPtr<SoundStream> OpenSoundTrack(const std::string& name) {
  // The local reference ends on return, so the file lives on only through a reference held by the
  // sound stream.
  cRefPtr<Stream> file = AdoptRef(OpenFileStream(name, 0));
  return file ? OpenSoundStream(file.Get(), name, 0, 1) : nullptr;
}

// The frame stretched over the back buffer at the largest size that keeps its shape, centred.
void DrawFrame(cSurface& frame, int32_t videoWidth, int32_t videoHeight) {
  RenderTarget& screen = gDisplay.BackBuffer;
  // The smaller ratio wins, so neither side overflows. A 640 x 480 film on 1280 x 1024 has ratios
  // 2.0 and 2.13: it is drawn 1280 x 960 with 32 lines free above and below.
  const float scale = std::min(static_cast<float>(screen.width) / static_cast<float>(videoWidth),
                               static_cast<float>(screen.height) / static_cast<float>(videoHeight));
  const auto drawnWidth = static_cast<int32_t>(scale * static_cast<float>(videoWidth));
  const auto drawnHeight = static_cast<int32_t>(scale * static_cast<float>(videoHeight));
  const int32_t left = (screen.width - drawnWidth) / 2, top = (screen.height - drawnHeight) / 2;
  platform::DdRect dest{left, top, left + drawnWidth, top + drawnHeight};
  platform::DdRect source{0, 0, videoWidth, videoHeight};
  screen.StretchBlit(&dest, &frame, &source);
}

int32_t NativePlayMovie(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                        uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  // An argument left out becomes an empty string; an empty sound name plays the film silently.
  const std::string video = count > 0 ? ReadTextArg(values[0]) : std::string();
  const std::string sound = count > 1 ? ReadTextArg(values[1]) : std::string();
  gLastChar = 0;
  gSkipVideo = 0;
  cCursor* const cursor = gDisplay.Cursor;
  gDisplay.Cursor = nullptr;
  gDisplay.BackBuffer.FillRect(0, nullptr);
  // The primary surface is what is on the screen, so this blanks it at once, before the film's
  // first frame is presented.
  gDisplay.Primary.FillRect(0, nullptr);
  const int32_t result = PlayVideo(video, sound);
  gDisplay.Cursor = cursor;
  // The quit the movie took off the queue is the main loop's.
  if (result == kVideoQuit)
    platform::PostQuitMessage(0);
  return 0;
}

int32_t NativePokus(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  gWorld.mapa.UncoverWholeMap();
  gWorld.cachedViewPosition[0] = -9999;
  return 0;
}

} // namespace

int32_t PlayVideo(std::string videoName, std::string soundName) {
  gSkipVideo = 0;
  // Read once, so that the whole run keeps to one answer even if a message handled in the loop
  // changes the global.
  const bool soundOn = gSoundOn;
  if (soundOn)
    gSoundDevice.StopAll(true);
  AviReader reader;
  if (!reader.Open(videoName))
    return kVideoNoFile;
  FrameSurfaces frames;
  for (cSurface& s : frames.surfaces)
    if (s.Create(reader.width, reader.height) != 0) {
      // Once Open has succeeded, each way out closes the reader by hand; the surfaces are left to
      // the destructor of FrameSurfaces.
      reader.Close();
      return kVideoNoSurface;
    }
  if (!reader.OpenDecompressor(&frames.surfaces[0])) {
    reader.Close();
    return kVideoNoFile;
  }
  // DrawFrame fills only the film's own rectangle, so the borders around it keep what is put here.
  gDisplay.BackBuffer.FillRect(0, nullptr);
  gDisplay.CursorSaved = false;

  const bool withSound = soundOn && !soundName.empty();
  cRefPtr<SoundStream> track;
  if (withSound) {
    gSoundDevice.StopAll(true);
    track = OpenSoundTrack(soundName);
    // A named track that cannot be opened gives up the whole film; it is not played silently
    // instead.
    if (!track) {
      reader.Close();
      return kVideoNoSound;
    }
    gSoundDevice.PlayVideoSound(track.Get(), 1.0f, 0.0f, 0.0f);
  }
  // Undone after the loop, which is why the loop is left by break alone: a return from inside it
  // would leave the positional sounds suspended.
  gSoundInstanceMixer.SetPositionalSoundsSuspended(true);
  const float latency = withSound ? gSoundDevice.videoSeconds : 0.0f;

  uint32_t previous = platform::PreciseMs();
  float elapsed = 0.0f;
  int32_t lastFrame = 0;
  int32_t current = 0;
  int32_t result = kVideoEnded;
  for (;;) {
    if (soundOn)
      UpdateSound();
    const uint32_t now = platform::PreciseMs();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFFF to 4
    // is 5 ms.
    elapsed += static_cast<float>(now - previous) / 1000.0f;
    previous = now;
    auto frame = static_cast<int32_t>(elapsed * reader.framesPerSecond);
    if (withSound) {
      const float soundTime = track->GetTime();
      // The sound can only push the picture forward. With a latency of 0.25 s, a track time of
      // 2.25 s and 24 frames a second, the sound stands at frame 48: a clock at frame 46 jumps to
      // 48 and elapsed becomes 2.0 s, while a clock at 50 is left alone.
      if (latency <= soundTime) {
        const auto soundFrame = static_cast<int32_t>((soundTime - latency) * reader.framesPerSecond);
        if (frame < soundFrame) {
          frame = soundFrame;
          elapsed = static_cast<float>(frame) / reader.framesPerSecond;
        }
      }
    }
    if (frame < reader.frameCount && frame != lastFrame) {
      cSurface& target = frames.surfaces[current];
      target.FillRect(0, nullptr);
      reader.ReadFrame(frame, &target, 0, 0);
      DrawFrame(target, reader.width, reader.height);
      gDisplay.CursorSaved = false;
      current = 1 - current;
      gDisplay.Present();
    }
    lastFrame = frame;
    if (frame >= reader.frameCount)
      break;
    platform::Msg message;
    // Peeking first keeps GetMessage from blocking the film when the queue is empty. GetMessage
    // answers 0 for the quit message, which it has then removed, so the caller has to pass the
    // quit on.
    if (platform::PeekMessage(&message, platform::PM_NOREMOVE)) {
      if (platform::GetMessage(&message) == 0) {
        result = kVideoQuit;
        break;
      }
      platform::TranslateMessage(&message);
      platform::DispatchMessage(&message);
    }
    if (gSkipVideo != 0) {
      // Clears the Escape key and the last character, so that the key press that ended the film is
      // not taken up again afterwards.
      gKeyDown[kVkEscape] = 0;
      gLastChar = 0;
      result = kVideoSkipped;
      break;
    }
  }
  if (withSound)
    gSoundDevice.StopAll(true);
  if (result == kVideoEnded)
    gDisplay.CursorSaved = false;
  reader.Close();
  gSoundInstanceMixer.SetPositionalSoundsSuspended(false);
  return result;
}

void RegisterVideoNatives() {
  InstallNativeBody("PlayMovie", &NativePlayMovie);
  InstallNativeBody("pokus", &NativePokus);
}
