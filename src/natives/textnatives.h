// The text-style natives (RGB, EGA, FSMALL, FMED, FBIG), the language text (txt), the message
// box and the video player's two natives.
#pragma once

#include "scripting/bodkable.h"

// RGB (red, green, blue: 0): the colour in the display's pixel format, alpha 255; it becomes the
// current text colour. EGA (index 15): entry index of the 16-colour table in the back buffer's
// format (entry 15 outside 0 to 15); it becomes the current text colour.
int32_t NativeRGB(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t userWord);
int32_t NativeEGA(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t userWord);
// The current font becomes the 7x13, the 10x18 or the current race's 12x22 font; Integer 1, 2
// or 3.
int32_t NativeFSMALL(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                     uint32_t userWord);
int32_t NativeFMED(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                   uint32_t userWord);
int32_t NativeFBIG(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                   uint32_t userWord);
// txt (index 0): the text of that entry of the language table in file order; an empty String
// for an index outside the table.
int32_t NativeTxt(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments,
                  uint32_t userWord);
// MessageBox (text): a modal box captioned "Script Message" with an OK button, Integer 1; without
// an argument no box and Integer 0.
int32_t NativeMessageBox(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// VideoStartPlayback (two ignored integers, file, loop, hold, tag 0.0): Integer 1 when the video
// plays. VideoStopPlayback: stops it, Integer 1.
int32_t NativeVideoStartPlayback(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeVideoStopPlayback(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
