// The sound natives over the sound-effect system and the sound device.
#include "natives/soundnatives.h"

#include "Kelmarod/game.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/statements.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/dataarchive.h"

#include <vector>

namespace {

// A volume argument: another kind than a number or a text is full volume.
float VolumeArgument(const ScriptConstant& value) {
  // The kind is tested first, so an object, for example, gives 1.0 without reaching ReadFloatArg.
  if (value.type == kValueString || value.type == kValueInteger || value.type == kValueFloat)
    return ReadFloatArg(value, 1.0f);
  return 1.0f;
}

// Does the work of both master volume natives; music picks which of the device's two volumes is
// set and read back.
int32_t SetMasterVolume(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, bool music) {
  // Tested before the device is fetched and before the argument is evaluated, so with sound off
  // the argument's side effects do not happen either.
  if (!gSoundOn) {
    SetIntegerResult(result, 0);
    return 0;
  }
  DirectSoundDevice& device = GetSoundDevice();
  ScriptConstant value;
  // Without an argument nothing is set, so the call serves as a query of the present volume.
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1) {
    const float volume = VolumeArgument(value);
    if (music)
      device.SetMusicVolume(volume);
    else
      device.SetEffectsVolume(volume);
  }
  // Read back from the device instead of echoing the argument, so the script sees the value the
  // device really holds.
  result->SetFloat(music ? device.GetMusicVolume() : device.GetEffectsVolume());
  return 0;
}

} // namespace

int32_t NativePlaySound(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (!gSoundOn) {
    SetIntegerResult(result, 0);
    return 0;
  }
  ScriptConstant values[4];
  const int32_t count = EvaluateNativeArguments(context, 4, values, arguments, true);
  if (count == 0) {
    SetIntegerResult(result, 0);
    return 0;
  }
  // Arguments can be left out only from the end: with two given, the volume is read while pan and
  // fade stay 0.
  const float fade = count >= 4 ? ReadFloatArg(values[3], 0.0f) : 0.0f;
  const float pan = count >= 3 ? ReadFloatArg(values[2], 0.0f) : 0.0f;
  const float volume = count >= 2 ? ReadFloatArg(values[1], 1.0f) : 1.0f;
  std::string name = ReadTextArg(values[0]);
  // The Ogg twin: the name without its last three characters (a shorter name whole) and "ogg".
  // Unlike PreferOggTwin of the speech and hints, a short name keeps itself and a missing twin
  // is not reported.
  const std::string twin = name.substr(0, name.size() >= 3 ? name.size() - 3 : name.size()) + "ogg";
  // With "step.wav", an existing "step.ogg" is played; otherwise the name stays as given. A
  // two-letter name "ab" is looked up as "abogg".
  if (FileExists(twin))
    name = twin;
  // This return comes before any result is set, unlike the missing argument above, which answers
  // 0.
  if (name.empty())
    return 0;
  SetIntegerResult(result, PlaySoundById(name, volume, pan, fade) ? 1 : 0);
  return 0;
}

int32_t NativeStopSound(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (!gSoundOn) {
    SetIntegerResult(result, 0);
    return 0;
  }
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  if (count == 0) {
    SetIntegerResult(result, 0);
    return 0;
  }
  const float fade = count >= 2 ? ReadFloatArg(values[1], 0.0f) : 0.0f;
  // The name is passed on as the script gave it; the lookup of an Ogg twin belongs to
  // NativePlaySound alone.
  SetIntegerResult(result, StopSoundByName(ReadTextArg(values[0]), fade) ? 1 : 0);
  return 0;
}

int32_t NativePlayMusic(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (!gSoundOn) {
    SetIntegerResult(result, 0);
    return 0;
  }
  // Emptied before the arguments are evaluated and on both paths, so a call that only stops the
  // music also leaves no list behind.
  gGame.MusicPlaylist.clear();
  // A call without any argument has no list to count: it stops the music like a short one.
  const size_t expressions = NativeArgumentCount(arguments);
  if (expressions >= 3) {
    // The list has no fixed length, so the buffer is sized by the number of expressions in the
    // call.
    std::vector<ScriptConstant> values(expressions);
    const int32_t count =
        EvaluateNativeArguments(context, static_cast<int32_t>(expressions), values.data(), arguments, true);
    // The first two values are evaluated but not used. Four arguments give a list of two names,
    // from indexes 2 and 3.
    for (int32_t i = 2; i < count; ++i) {
      std::string name;
      ToText(values[static_cast<size_t>(i)], &name);
      gGame.MusicPlaylist.push_back(name);
    }
    SetIntegerResult(result, gGame.PlayMusic(1.0f, 0.0f) ? 1 : 0);
    return 0;
  }
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  // A missing argument, or one that is neither a number nor a text, means a fade of 0.
  const float fade = count == 1 && (value.type == kValueFloat || value.type == kValueInteger || value.type == kValueString)
                         ? ReadFloatArg(value, 0.0f)
                         : 0.0f;
  StopMusic(fade);
  // The answer is 1 whether or not any music was playing.
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeSetMasterSoundVolume(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return SetMasterVolume(context, result, arguments, false);
}

int32_t NativeSetMasterMusicVolume(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return SetMasterVolume(context, result, arguments, true);
}
