// The sound natives: PlaySound, StopSound, PlayMusic and the two master volumes. While sound is
// off each evaluates nothing and answers Integer 0.
#pragma once

#include "scripting/bodkable.h"

// PlaySound (name, volume 1.0, pan 0.0, fade-in 0.0): the file of the same stem ending in "ogg"
// when one exists; Integer 1 when it started, 0 when not (and without an argument); an empty
// name leaves the result as it is.
int32_t NativePlaySound(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// StopSound (name, fade 0.0): Integer 1 when the sound was stopped or fades.
int32_t NativeStopSound(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// PlayMusic: with three or more arguments the third and later are the new music list, played
// (Integer 1 when it started); otherwise the music list is emptied and the music fades out over
// the first argument's seconds (stops at once for none), Integer 1.
int32_t NativePlayMusic(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// SetMasterSoundVolume / SetMasterMusicVolume (volume): a String by its leading number, an
// Integer or Float as it is, another kind as 1.0; Float: the volume after the call.
int32_t NativeSetMasterSoundVolume(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeSetMasterMusicVolume(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
