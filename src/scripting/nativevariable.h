// Variables bound to program values (ScriptNativeVariable, DefaultFontVar), the holder of the
// mark-up globals (ScriptFileGlobals) and the program globals that the name registry binds to
// script names (natives/boundvariables).
#pragma once

#include "scripting/functions.h"

#include <cstdint>
#include <string>

class cFont;

// The program type behind a bound variable.
enum ScriptNativeKind : uint32_t {
  kNativeNone = 0,      // DefaultFontVar: no address of its own
  kNativeInteger = 1,   // int32_t
  kNativeFloat = 2,     // float
  kNativeString = 3,    // std::string
  kNativeReference = 4, // cRefPtr<ScriptObject>
};

// A script variable whose value lives in program storage and is converted at every read and
// write. The storage is not owned and must outlive the variable (a static global, or a field of
// the record whose member map holds the variable). Nothing of it is saved: scripts reach a bound
// variable by name again.
class ScriptNativeVariable : public ScriptVariable {
public:
  // Variable flags 6, kind code 14, empty name and text.
  ScriptNativeVariable(uint32_t kind, void* address);
  explicit ScriptNativeVariable(int32_t* address) : ScriptNativeVariable(kNativeInteger, address) {}
  explicit ScriptNativeVariable(float* address) : ScriptNativeVariable(kNativeFloat, address) {}
  explicit ScriptNativeVariable(std::string* address) : ScriptNativeVariable(kNativeString, address) {}
  explicit ScriptNativeVariable(cRefPtr<ScriptObject>* address)
      : ScriptNativeVariable(kNativeReference, address) {}
  ~ScriptNativeVariable() override;

  // "Native variable" + text.
  std::string Describe() override;
  // The program value as Integer, Float, String (a copy) or Object (one more reference; an
  // empty reference gives an Object value without object), mark clear; answers 0. Another
  // kind is a run-time error ("Chybny typ :%d native variable\n"), code 4.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  // Integer and float not zero, text not empty, reference not empty. Another kind prints the
  // error text to the standard output only, makes the emergency save and answers false.
  bool IsTrue(ScriptCallContext* context) override;
  // Writes the value into the program variable with the conversion of the kind: an integer
  // takes atoi of a text and the low 32 bits of a truncated float; a float takes strtod of a
  // text and a converted integer; a text takes the decimal or "%f" form of numbers; a
  // reference is emptied by Integer 0 and takes the object of an Object value. Any other pair
  // leaves the variable as it was, silently. Another kind is reported and stores nothing.
  void SetValue(ScriptCallContext* context, const ScriptConstant* value) override;

  std::string GetTypeName() override;
  // One version byte and no field (another loaded value throws -10).
  void Serialize(SerialArchive& archive) override;
  // No bound variable is ever made from an archive: null.
  cSerializable* CreateInstance() override;
  // Bound variables are not destroyed through the persistence interface.
  void DestroyInstance(cSerializable* p) override;
  void Clear() override;

  uint32_t nativeKind = kNativeNone;
  void* nativeAddress = nullptr;
};

// The text-style record of marked-up texts: the default colour and the default font.
struct ScriptTextStyle {
  int32_t defaultRGB = 0;
  cFont* defaultFont = nullptr;
};

// The three global fonts that DefaultFontVar numbers 1 to 3: the 10x18 font, the current
// race's 12x22 font and the 38x38 font. Null until the font loaders run.
extern cFont* gFont10x18;
extern cFont* gFontRace12x22;
extern cFont* gFont38x38;

// The native function objects FSMALL, FMED and FBIG, by which a script names a font to
// DefaultFont. Set by the name registry when it makes them; compared by address only.
struct ScriptFontSelectors {
  const ScriptObject* small = nullptr;
  const ScriptObject* medium = nullptr;
  const ScriptObject* big = nullptr;
};
extern ScriptFontSelectors gScriptFontSelectors;

// The bound variable DefaultFont: exchanges the default font of a text-style record as the
// number 1, 2 or 3 of the global fonts.
class DefaultFontVar : public ScriptNativeVariable {
public:
  explicit DefaultFontVar(ScriptTextStyle* textStyle);
  ~DefaultFontVar() override;

  // "Default font var" + text.
  std::string Describe() override;
  // Integer 1, 2 or 3 when the default font is that global font (a null font is none of
  // them), else Integer 0; mark clear; answers 0.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  // Always true.
  bool IsTrue(ScriptCallContext* context) override;
  // FSMALL, FMED or FBIG give 1, 2 or 3, any other Object value 1, a text atoi, an Integer
  // itself, a Float truncated, an unspecified value 1; 1 to 3 select that global font as the
  // default, any other number changes nothing.
  void SetValue(ScriptCallContext* context, const ScriptConstant* value) override;

  ScriptTextStyle* style = nullptr;
};

// The state of the mark-up text interpreter (style.defaultRGB, style.defaultFont and currentFont
// are its default colour, default font and current font) and the strings of three bound globals.
struct ScriptFileGlobals {
  char textBuffer[32000] = {};
  std::string ScriptPath;   // the folder put before script file names; saved with a game
  std::string ScriptMap;    // base name of the current map's pictures; saved with a game
  std::string ScriptFile;   // base name of the current map's script; saved with a game
  int32_t markupIndex = -1; // mark-up interpreter state that starts at -1
  ScriptTextStyle style;    // DefaultRGB and the default font
  cFont* currentFont = nullptr;
  // The rest of the mark-up text state (papers2/markup.h), shared by every layout, drawing and
  // command pass; callers set what they need before a pass and restore it afterwards.
  int32_t leftMargin = 0;    // pen x to which a line break returns
  int32_t topMargin = 0;     // y where the last drawing began
  int32_t penX = 0;          // pen position in pixels; penY is the top of the current font's cell
  int32_t penY = 0;
  int32_t textAlpha = 255;   // alpha of glyphs drawn with texture fonts
  int32_t currentColour = 0; // text colour in the display's pixel format
  uint8_t bold = 0;          // set by <B>, cleared by </B>
  cRefPtr<ScriptObject> Profil; // the current player profile
};
extern ScriptFileGlobals gScriptFileGlobals;

// A copy of the mark-up state's font, pen, colour and alpha fields, for a pass that sets its
// own and gives the caller's back afterwards.
struct SavedMarkupState {
  int32_t markupIndex;
  ScriptTextStyle style;
  cFont* currentFont;
  int32_t leftMargin, topMargin, penX, penY, textAlpha, currentColour;
  uint8_t bold;

  static SavedMarkupState Take() {
    const ScriptFileGlobals& m = gScriptFileGlobals;
    return {m.markupIndex, m.style,     m.currentFont,   m.leftMargin, m.topMargin, m.penX,
            m.penY,        m.textAlpha, m.currentColour, m.bold};
  }
  void Restore() const {
    ScriptFileGlobals& m = gScriptFileGlobals;
    m.markupIndex = markupIndex;
    m.style = style;
    m.currentFont = currentFont;
    m.leftMargin = leftMargin;
    m.topMargin = topMargin;
    m.penX = penX;
    m.penY = penY;
    m.textAlpha = textAlpha;
    m.currentColour = currentColour;
    m.bold = bold;
  }
};

// Program globals that the bound globals expose.
extern int32_t gSYSWidth;      // width of the game screen in pixels, as the GUI lays out
extern int32_t gSYSHeight;     // height of the game screen in pixels
extern float gDarkening;       // fade level of the picture, 0.0 to 1.0
extern float gDarkeningChange; // the fade's rate of change of gDarkening per second
// The functions waiting for a fade's end: the one a light fade left, with the ScriptFile it was
// left by, and the one to run once the screen is black in stop state 4. Each is emptied when it
// is used.
extern std::string gFadeCallback;
extern std::string gFadeCallbackScript;
extern std::string gStopCallback;
