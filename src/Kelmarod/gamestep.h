// The game step's work beside cGame::Tick: the unit effects of each new game minute, the hero
// offers of the offering buildings, the date text, and the calls into the building code and
// the in-game interface that the step makes.
#pragma once

#include <cstdint>
#include <string>

class cGame;
class cGameTimers;
class cHouse;
class cShot;
class cUnit;

// The source tag of the game state's check points.
inline constexpr const char* kGameSyncSource = "Kelmarod\\game";

// The building damage (a negative amount repairs) and the four conversions of finished
// buildings (type 68, 146, 145 and 155) that remove the building and create what replaces it.
// They stand here only until cHouse::DamageBuilding and cUnit::BuildingDestroyedShots to
// BuildingDestroyedShots4 are built in the units code, which then takes their calls directly.
// An unset entry does nothing.
struct GameStepServices {
  void (*DamageBuilding)(cHouse& house, int32_t amount, bool quietDeath, cShot* hitShot) = nullptr;
  void (*BuildingDestroyedShots)(cUnit& unit) = nullptr;
  void (*BuildingDestroyedShots2)(cUnit& unit) = nullptr;
  void (*BuildingDestroyedShots3)(cUnit& unit) = nullptr;
  void (*BuildingDestroyedShots4)(cUnit& unit) = nullptr;
};
extern GameStepServices gGameStepServices;

// What the step asks of the in-game interface above the game library: whether the desktop's
// date element exists and shows the game date (its text is "<DateTime>"). The interface sets it
// when it builds its desktop; unset, there is no date element and the date text is not built.
struct GameStepInterfaceHooks {
  bool (*dateElementShowsDate)() = nullptr;
};
extern GameStepInterfaceHooks gGameStepInterfaceHooks;

// The date element's text: two blanks, the hour in 2 characters, ":", the minute in 2,
// "<br>", the day of the month in 2, ".", the month index in 2, ".", the shown year in 4,
// numbers padded on the left with blanks.
std::string FormatDateText(const cGameTimers& timers);

// One pass of the unit effects of a game minute: bleeding, hit points, mana and the repair of
// self-building buildings, every decision a check point.
void UpdateUnitEffects();

// Refreshes the hero offers: every offering building gets a random free hero in one of its
// slots, or has that slot emptied. Draws from the shared generator.
void UpdateHeroVariables(cGame& game);
