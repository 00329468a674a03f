// The registration of the script globals: every native, member identifier, bound variable and
// the objects "Paper2" and "Profiles" entered into the global scope once at start-up, before
// any script is compiled or loaded.
#pragma once

class ScriptConstant;

// The constant "Paper2", Integer 1 once RegisterScriptGlobals has run. It keeps the count of
// its construction for good.
ScriptConstant& ScriptPaper2();

// Empties the global scope's name tables and makes the 456 entries of the script globals: 451
// names for 450 objects. "Profiles" is the game object's own profile list (given to the game
// object first when it has none yet). Then the current text font becomes the "f08x14s.bmp"
// font and the script layer learns the addresses of the fonts that DefaultFont numbers. The
// language keys come after it and never replace a name it entered. ReleaseScriptGlobals
// undoes it at shutdown.
void RegisterScriptGlobals();
