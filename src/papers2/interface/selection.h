// Selecting the local player's soldiers in map cells, and the annoyed voice of a soldier that is
// clicked again and again.
#pragma once

#include <cstdint>

class cGame;
class cGameOvl;

// How a selection operation treats the units it finds.
enum SelectionFlags : uint32_t {
  kSelectAdd = 1,
  kSelectRemove = 2,
  kSelectSamePersonType = 4, // only units of the given unit's person type
  kSelectLeading = 8,        // then select the list's leading unit
  kSelectConsumeClick = 16,  // a list that is not empty takes the click
};

// The local player's soldiers on the cells from (x0, y0) toward (x1, y1), the end column and row
// taken only where they are the start's, are added to or removed from the list; then the given
// unit (any player's soldier unless its owner's player type is 1, so that another player's
// soldier can be looked at); then, with kSelectLeading, the list's leading unit is selected (and
// a list of one soldier counts the clicks on it), or the selection cleared for an empty list.
// Ids outside 1 to 999 are no units.
void SelectInCells(cGame& game, cGameOvl& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags,
                   int32_t unitId);

// The same for a rectangle of the screen: the local player's soldiers whose sprites the last
// world frame drew touching it (the corners in any order), then the given unit; kSelectLeading
// selects the leading unit without a voice.
void SelectInRect(cGame& game, cGameOvl& list, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags,
                  int32_t unitId);

// Counts the clicks on one soldier: asked for the same soldier again, the fourth time in a row
// plays its person type's angry voice and starts the count again; anything else (another unit,
// or not asked) starts the count with the id given.
void PlayRepeatedClickVoice(bool ask, int32_t unitId);
