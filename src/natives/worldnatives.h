// The world object natives (the counts and rows of the game tables, the live units, towns and
// players, what stands on a map cell, map things, effects at a cell, the view) and the game
// control natives (relations, the computer players, indestructibility, the talk skip, what the
// console player sees and has selected).
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>

// The unit slots a script may name (the probe slots above them are the program's own).
inline constexpr int32_t kScriptUnitSlots = 1000;

// The periods of the scroll timers in ms, by scroll level 0 to 6.
inline constexpr int32_t ScrollPeriodTable[7] = {30, 20, 10, 5, 3, 2, 1};

#define MOK_WORLD_NATIVE(name)                                                                                 \
  int32_t name(ScriptCallContext* context, ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments, \
               uint32_t userWord)

// The counts (no arguments, Integer): 1000 unit slots, the town and player entries (entry 0
// included) and the counts of the game tables.
MOK_WORLD_NATIVE(NativeSgoUnitMax);
MOK_WORLD_NATIVE(NativeSgoTownMax);
MOK_WORLD_NATIVE(NativeSgoHeroMax);
MOK_WORLD_NATIVE(NativeSgoBuildingMax);
MOK_WORLD_NATIVE(NativeSgoPersonMax);
MOK_WORLD_NATIVE(NativeSgoItemMax);
MOK_WORLD_NATIVE(NativeSgoSpellMax);
MOK_WORLD_NATIVE(NativeSgoPlayerMax);
MOK_WORLD_NATIVE(NativeSgoUpgradeMax);
MOK_WORLD_NATIVE(NativeSgoPerkMax);

// SgoGetUnit, SgoGetTown (index): Object, the unit of a used slot or a town in use; else, and
// without an argument, Integer 0. SgoGetHero (index): Object, the hero row (without an object
// for an empty entry); Integer 0 outside the table or without an argument.
MOK_WORLD_NATIVE(NativeSgoGetUnit);
MOK_WORLD_NATIVE(NativeSgoGetTown);
MOK_WORLD_NATIVE(NativeSgoGetHero);
// SgoGetBuilding, SgoGetPerson, SgoGetItem, SgoGetSpell, SgoGetUpgrade, SgoGetPerk (id): Object,
// the row when its id is not 0; SgoGetPlayer (index): Object, a present player from 1 on. No
// result otherwise.
MOK_WORLD_NATIVE(NativeSgoGetBuilding);
MOK_WORLD_NATIVE(NativeSgoGetPerson);
MOK_WORLD_NATIVE(NativeSgoGetItem);
MOK_WORLD_NATIVE(NativeSgoGetSpell);
MOK_WORLD_NATIVE(NativeSgoGetUpgrade);
MOK_WORLD_NATIVE(NativeSgoGetPerk);
MOK_WORLD_NATIVE(NativeSgoGetPlayer);

// The cells (x, y; outside the map: Integer 0, or nothing done). GetUnitOnMap: Object, the unit
// standing there, Integer 0 for none; GetObjectOnMap: Integer, the map thing's definition;
// SgoGetVec: Integer, the remembered thing with its sign (negative on a part cell).
MOK_WORLD_NATIVE(NativeGetUnitOnMap);
MOK_WORLD_NATIVE(NativeGetObjectOnMap);
MOK_WORLD_NATIVE(NativeSgoGetVec);
// SgoPokacejStrom (x, y) fells the tree anchored there; SgoChangeDoor (x, y, a, b) opens or
// closes the door; SgoDeleteVec (x, y) and SgoInsertVec (x, y, definition, hit flag) remove
// and place map things. No result.
MOK_WORLD_NATIVE(NativeSgoPokacejStrom);
MOK_WORLD_NATIVE(NativeSgoChangeDoor);
MOK_WORLD_NATIVE(NativeSgoDeleteVec);
MOK_WORLD_NATIVE(NativeSgoInsertVec);
// SgoAddEfekt (x, y, effect, parameter, player): effect 48 a damage area, another a local shot
// at the cell tagged with the player and the parameter; Integer 1 when a shot was made.
// SgoDeleteEfekt (x, y) removes every shot standing exactly on the cell.
MOK_WORLD_NATIVE(NativeSgoAddEfekt);
MOK_WORLD_NATIVE(NativeSgoDeleteEfekt);

// The view. SgoFace (left, top, right, bottom; the present face): the screen rectangle of the
// map view, Integer 0. SgoCenterMap (x, y): the view centred there and following no unit,
// Integer 1. SgoCenterMapOnUnit (slot): centred on the unit, no result. SetTrackedUnit ([slot]):
// the view follows the unit (none without an argument), Integer the slot. SetZoom (width,
// height): Integer 1. ScrollMouse, ScrollKeyboard ([level 0 to 6]): the level of the scroll
// timer's period, set when given.
MOK_WORLD_NATIVE(NativeSgoFace);
MOK_WORLD_NATIVE(NativeSgoCenterMap);
MOK_WORLD_NATIVE(NativeSgoCenterMapOnUnit);
MOK_WORLD_NATIVE(NativeSetTrackedUnit);
MOK_WORLD_NATIVE(NativeSetZoom);
MOK_WORLD_NATIVE(NativeScrollMouse);
MOK_WORLD_NATIVE(NativeScrollKeyboard);

// The game control natives. SetRelations (player A, player B or another value for A, code 1 to
// 3, both ways): the relation of A toward B (and back), Integer 1; a wrong count, code or player
// makes an emergency save and writes nothing. GameAIEnable (switch): the computer players plan
// while it is not 0. GameSetUndestructibleMask ([mask]): Integer, the three indestructibility
// flags as a mask. SkipTalk (function): the function that ends a talk scene. IsMultiplayer ():
// Integer 1 in a network game. IsNoVisible (x, y): Integer 1 when the console player sees the
// cell. GetSelectedUnits (): Object, a new array of the selected units in selection order.
MOK_WORLD_NATIVE(NativeSetRelations);
MOK_WORLD_NATIVE(NativeGameAIEnable);
MOK_WORLD_NATIVE(NativeGameSetUndestructibleMask);
MOK_WORLD_NATIVE(NativeSkipTalk);
MOK_WORLD_NATIVE(NativeIsMultiplayer);
MOK_WORLD_NATIVE(NativeIsNoVisible);
MOK_WORLD_NATIVE(NativeGetSelectedUnits);

#undef MOK_WORLD_NATIVE
