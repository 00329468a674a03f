// The order markers: a coloured effect on the cell an order goes to, or on the unit it goes at
// (following it). One marker stands at a time; a new one ends the last.
#pragma once

#include <cstdint>

class cGameOvl;
class cShot;
class cUnit;

// The effect that shows an order's target, and the one that shows a building's gathering point.
inline constexpr int32_t kOrderMarkerEffect = 12;
inline constexpr int32_t kGatheringMarkerEffect = 53;

// The map things that mark a spot (109 to 112, 177, 178, 227, either sign): a marker there is
// yellow, and a move onto one sends every unit to the cell itself.
bool IsSpotThing(int32_t thing);

// A marker on the cell (x, y), or on the cursor cell when either is 0, coloured (r, g, b, a),
// yellow on the map things that mark a spot (the colour's alpha kept); on the higher layer where
// the cell holds a unit or lies under fog. p and q are the shot's two drawing offsets. No marker
// off the map or with a full shot table; the interface remembers the marker made, or none.
void ShowCellMarker(cGameOvl& ovl, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int32_t x, int32_t y, int32_t p,
                    int32_t q);
// A marker that follows the unit (orbiting at radius 0), yellow where the unit stands on a spot
// mark, on the higher layer under fog.
void ShowUnitMarker(cGameOvl& ovl, cUnit& unit, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int32_t p, int32_t q);
// The gathering point's marker at the cell, on its effect's own layer; none with a full shot table.
cShot* AddGatheringMarker(int32_t x, int32_t y);
