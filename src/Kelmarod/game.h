// The game object: one global instance that holds everything a running game owns apart from
// the world object: the rule tables, the players and towns with their relations, the game
// timers with the calendar, the pause and speed of the game step, the music playlist and the
// switches that scripts, the interface and the computer player read. It is the root of every
// saved game.
#pragma once

#include "Kelmarod/experience.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/gtimer.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct GameTimer;
struct cRaceType;
class cBuildingType;
class cHeroType;
class cItemType;
class cPerkType;
class cPersonType;
class cPlayer;
class cRestoreType;
class cShot;
class cSpellType;
class cTacticalGroup;
class cTown;
class cUnit;
class cUpgradeType;
class cVlivType;

// What a player slot pair is to each other; 3 is only ever an answer, for a missing player.
enum RelationCode : int32_t {
  kRelationHostile = 0,
  kRelationNeutral = 1,
  kRelationAllied = 2,
  kRelationMissing = 3,
};

// The test that each level start makes: whether the day counter has reached its threshold.
class cLevelTest : public cRefCounted {
public:
  explicit cLevelTest(int32_t days) : thresholdDays(days) {}
  bool Reached(int32_t dayCounter) const { return dayCounter >= thresholdDays; }
  int32_t thresholdDays;
};

class cGame : public cSerializable {
public:
  static constexpr int32_t kPlayerSlots = 16;
  static constexpr int32_t kUnitRecords = 1000;

  cGame();
  ~cGame() override;
  cGame(const cGame&) = delete;
  cGame& operator=(const cGame&) = delete;

  std::string GetTypeName() override { return "cGame"; }
  // The saved body (gamestream.cpp): u8 version 6 and the whole running game. A load unloads
  // the map, rebuilds players, towns and units, and throws -1 for counts and indexes outside
  // the tables.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cGame; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Empties the per-game state before a saved game is read.
  void Clear() override;

  // Readies the state for a freshly loaded map.
  void PrepareLevel();
  // One game step: both clocks and their timers, unit fading, and the work of a new game
  // minute, hour and day (gamestep.cpp).
  void Tick();

  // The game's own run permission (reason 1) of the game-step timer.
  void Pause();
  void Unpause();
  // The game-step period: SetSpeed does nothing in a network game, ApplySpeed always applies.
  void SetSpeed(int32_t period);
  void ApplySpeed(int32_t period);
  // Moves the game-step timer later, so that the time does not count.
  void ShiftClock(int32_t milliseconds);
  // Plays the music playlist through the music player; false for an empty playlist.
  bool PlayMusic(float volume, float fadeSeconds);

  // Releases the rule tables (the experience levels with them), the towns and the players.
  void FreeTables();

  // One step of the cinematic view mode; the main loop calls it once per pass while a map is
  // loaded. Zoom steps of 4 come at most once per 100 ms boundary of the game clock.
  void UpdateZoomTransition();
  // The state of a script's stop mode (CinematicState), the saved modal state of the interface.
  void SetStopState(int32_t state) { Overlay.Cinematic = state; }

  // Relation look-ups; 3 for a missing player, 1 for a unit without owner.
  int32_t GetRelationByIndex(int32_t a, int32_t b) const { return Relations[a][b]; }
  int32_t GetRelation(const cPlayer* a, const cPlayer* b) const;
  int32_t GetRelationToUnit(const cPlayer* player, const cUnit* unit) const;
  int32_t GetRelationUnitToPlayer(const cUnit* unit, const cPlayer* player) const;
  int32_t GetRelationSlotUnit(int32_t slot, const cUnit* unit) const;
  int32_t GetRelationSlotPlayer(int32_t slot, const cPlayer* player) const;
  int32_t GetRelationUnits(const cUnit* a, const cUnit* b) const;
  // Attack orders (unitorders.cpp): the target handle set unless the attack flags hold 0x200,
  // patrol ended with the order flag, then the raw form.
  static bool OrderAttackSoldier(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                                 bool orderFlag);
  static bool OrderAttackBuilding(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                                  bool orderFlag);
  static bool OrderAttackPosition(cUnit* unit, uint16_t x, uint16_t y, uint32_t kindMask, uint32_t attackFlags,
                                  bool append, bool orderFlag);
  // Selects a soldier in the interface, after clearing the selection when asked; 0 clears it.
  // Buildings are never selected this way. The command mode and the placement end.
  void SelectUnit(int32_t slot, bool clearFirst);
  // A free line of the game's report, as the order buttons post their prompts (the interface
  // defines it).
  void PostReportText(std::string text);
  // Control groups 0 to 11. Adding puts a soldier (a building is ignored) into the group's list,
  // sets its membership byte for groups 0 to 9 and defines the group; removing works only on a
  // defined group, which stays defined when it empties. Both forget the last recalled group.
  void AddUnitToGroup(int32_t group, cUnit* unit);
  void RemoveUnitFromGroup(int32_t group, cUnit* unit);
  // Stores the selection as a group unless it holds a building: the group is cleared, defined and
  // given the selection's units, whose membership bytes it sets (groups 0 to 9). Exclusive, for
  // groups 0 to 8, also takes them out of the other defined groups 0 to 9.
  void StoreGroup(int32_t group, bool exclusive);
  // A defined group becomes the selection, its leading unit selected (not for the drag's working
  // group 11), and the last recalled group. An undefined group changes nothing.
  void RecallGroup(int32_t group);
  // Clears the members' membership bytes, undefines the group and empties it.
  void ClearGroup(int32_t group);
  // The player of a slot of the player array; none outside it.
  cPlayer* PlayerAt(int32_t slot) const {
    if (!Players || slot < 0 || slot >= PlayerCount)
      return nullptr;
    return Players[slot].Get();
  }
  // The town in that slot of the town table; none outside it.
  cTown* TownAt(int32_t index) const;
  // A sight value scaled by the light of the calendar's hour (70 % at night, 100 % by day; the
  // undead count twelve hours later, machines always 100 %, light mode 1 is always night),
  // truncated toward zero.
  int32_t ScaleByDaylight(int32_t value, const cUnit* unit) const;

  // Control settings: six key codes, seven option bytes (the seventh is the sound-effects switch).
  int32_t ControlKeys[6] = {9, 117, 118, 0, 16, 17};
  uint8_t OptionBytes[7] = {1, 64, 255, 1, 1, 1, 1};
  bool Indestructible[3] = {};
  // Display switches: two bools, two values, four bools.
  bool DisplayFlags[2] = {};
  int32_t DisplayValues[2] = {1, 0};
  bool DisplayBools[4] = {true, true, true, true};
  // The group-operations switch (a cheat key toggles it): the console player's units also take
  // hostile buildings as targets when they choose one themselves. Not saved; off at level start.
  bool GroupOperations = false;
  // The world drawing's switches: soldiers' ground spots (buildings over them turn translucent)
  // and the pulsing highlight of the hovered unit.
  uint8_t SpotSwitch = 1;
  uint8_t HoverHighlight = 1;
  int32_t LastTextureLoadTime = 0;
  int32_t DayCounter = 0;
  int32_t HourCounter = 0;
  bool SelectionPanel = false;
  cGameTimers Timers;

  int32_t RaceCount = 0;
  std::unique_ptr<cRaceType[]> Races;
  int32_t PlayerCount = 0;
  std::unique_ptr<cRefPtr<cPlayer>[]> Players;
  int32_t TownCount = 0;
  std::unique_ptr<cRefPtr<cTown>[]> Towns;
  int32_t BuildingTypeCount = 0;
  std::unique_ptr<cRefPtr<cBuildingType>[]> BuildingTypes;
  int32_t PersonTypeCount = 0;
  std::unique_ptr<cRefPtr<cPersonType>[]> PersonTypes;
  int32_t HeroTypeCount = 0;
  std::unique_ptr<cRefPtr<cHeroType>[]> HeroTypes;
  int32_t ItemTypeCount = 0;
  std::unique_ptr<cRefPtr<cItemType>[]> ItemTypes;
  int32_t SpellTypeCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> SpellTypes;
  int32_t UpgradeTypeCount = 0;
  std::unique_ptr<cRefPtr<cUpgradeType>[]> UpgradeTypes;
  int32_t PerkTypeCount = 0;
  std::unique_ptr<cRefPtr<cPerkType>[]> PerkTypes;
  int32_t VlivTypeCount = 0;
  std::unique_ptr<cRefPtr<cVlivType>[]> VlivTypes;
  int32_t RestoreTypeCount = 0;
  std::unique_ptr<cRefPtr<cRestoreType>[]> RestoreTypes;

  // The profile list, set by the profile code.
  cRefPtr<cRefCounted> Profiles;
  // Every player's tactical groups in creation order (ai/tacticalgroup.h).
  std::list<cRefPtr<cTacticalGroup>> TacticalGroups;
  bool UnitCreation = true;
  sAttackCoefficients AttackCoefficients[kAttackerTypes];
  bool SharedVision[kPlayerSlots][kPlayerSlots] = {};
  bool MinimapSharing[kPlayerSlots][kPlayerSlots] = {};
  int32_t Relations[kPlayerSlots][kPlayerSlots] = {};
  bool LevelFlag = false;
  bool ClockPaused = false;
  cPlayer* ConsolePlayer = nullptr;
  // The game-step timer, one unused, the mouse-edge and arrow-key scroll timers, one unused.
  GameTimer* ClockTimers[5] = {};
  // Counted, so that a timer that left the list after a load is never touched freed.
  cRefPtr<cGameTimer> AffectorTimer;
  // The affector passes run in this level, handed to every deployer, and whether a deployer
  // attached an affector since the lists were last rebuilt.
  int32_t AffectorsPassCount = 0;
  uint8_t AffectorsChanged = 0;
  int32_t MapFlags = 0;
  int32_t PovoleneEfektyVSudu = 4095;
  std::string UnusedText;
  bool TurnMode = false;
  bool InputBlocked = false;
  bool ReservedTrue = true;
  bool ReservedFalse = false;
  bool SoundOn = true;
  bool WorldFrameFlags[2] = {};
  int32_t ReservedValues[2] = {-1, 0};
  // The computer players plan and steer groups while this is non-zero; the world update
  // raises the tick counter before every computer-player tick.
  int32_t AiEnabled = 1;
  uint32_t AiTickCounter = 0;
  int32_t ProductionCountdown = 0;
  // The unit effects of each game minute (uniteffects.cpp): their passes modulo 4 (saved), and
  // the game-second time after which buildings next repair themselves (not saved).
  int32_t UnitEffectsPhase = 0;
  int32_t NextBuildingRepairTime = 0;
  cShot* TrackedShot = nullptr;
  bool SpellCursor = false;
  // The speech switch, and the speech-wait flag: set while a voice plays without an end timer,
  // so that the main loop ends the speech when the voice stops.
  uint8_t SpeechOn = 1;
  uint8_t SpeechWait = 0;
  // The selection is one building chosen by a click.
  uint8_t BuildingSelected = 0;
  int32_t WorldFramePair[2] = {};
  bool PauseFlag = false;
  int32_t LastRecalledGroup = -1;
  int32_t LastAttack[3] = {};
  std::list<std::string> MusicPlaylist;
  std::list<cRefPtr<cRefCounted>> AreaDeployers;
  int32_t LastHoveredCell[2] = {};
  cRefPtr<cLevelTest> LevelTest;
  int32_t NormalSpeed = 40;
  int32_t TurnModeSpeed = 40;
  bool GameRunning = false;
  // Whether the network lock step runs; saved with the game, cleared at a level start.
  bool LockStepRunning = false;
  // The network session id of this computer and the view position the game tracks.
  int32_t LocalComputerId = 0;
  int32_t TrackedViewPosition[2] = {};
  // Set once a map has been loaded; the value the script gave LoadMap besides the file names.
  bool MapReady = false;
  int32_t LoadMapValue = 0;

  static constexpr int32_t kControlGroups = 12;
  // The live interface state and the control groups.
  cGameOvl Overlay;
  // The interface's modal state under the names its readers know it by: the script stop state
  // (0 the game runs normally; set by SetSTOP, 4 by the main loop) and the modal state of the
  // world drawing and the zoom. One saved field.
  int32_t& StopState = Overlay.Cinematic;
  int32_t& ModalState = Overlay.Cinematic;
  // The unit under the cursor (0 none): the game view's mouse finds it, and over the papers it is
  // the desktop's hovered icon. One field with the interface's.
  int32_t& HoveredUnitId = Overlay.HoveredUnit;
  Skupina Groups[kControlGroups];
  // Game-clock time of the last cinematic zoom step; not saved.
  uint32_t LastZoomStepTime = 0;

  // The order lines of the world drawing (not saved): shown while orderLinesOn is set and the
  // switch governs them, while the order-line key (a virtual-key code) is held when it does
  // not, or while the game is paused with the paused switch set; drawn at the alpha for
  // unselected and for selected units.
  uint8_t orderLinesOn = 0;
  uint8_t orderLinesFromSwitch = 1;
  int32_t OrderLineKey = 0;
  uint8_t PausedOrderLines = 0;
  uint8_t OrderLineAlpha[2] = {128, 255};
  // Display options toggled by keys (not saved): the owner-colour view, the colour view kind
  // (0 off, 2 hit points, 3 mana) and the control-group numbers over selected soldiers.
  uint8_t OwnerColourView = 0;
  int32_t ColourViewKind = 0;
  uint8_t ShowGroupNumbers = 1;
  // The desktop counts idle workers and shows hero icons while this is set (not saved).
  uint8_t WorkIconOption = 1;
  // The world frame's switch (not saved): the range display mode (0 none, 1 the auras of the
  // selected units, 2 those of every own object).
  int32_t RangeDisplayMode = 0;
  // The seven world-display switches above as a script's stop mode keeps them while it holds
  // the view (not saved); their defaults until the first stop.
  struct DisplaySwitches {
    uint8_t orderLines = 0;
    uint8_t spots = 1;
    uint8_t hoverHighlight = 1;
    uint8_t ownerColours = 0;
    uint8_t groupNumbers = 1;
    int32_t colourView = 0;
    int32_t rangeDisplay = 0;
  };
  DisplaySwitches StopSavedSwitches;
  // Where the world frame draws the screen notice (gScreenNotice); not saved.
  int32_t StatusTextPosition[2] = {};

private:
  void StoreSpeed(int32_t period);
};

extern cGame gGame;

// The screen notice: one mark-up line the world frame draws at cGame::StatusTextPosition (a
// sound file that would not open names itself there; a report line of a script empties it).
// Saved with the game.
extern std::string gScreenNotice;

// The game is paused through SetNetworkPause.
extern uint8_t gNetworkPaused;
// Pauses (cGame::Pause) or resumes (cGame::Unpause) the game, then notes it in gNetworkPaused:
// at once in a local game, on every computer when the server relays a pause request.
void SetNetworkPause(bool on);

// Set while the game object is read or written and while every unit slot is cleared at once:
// no world is drawn by a redraw outside the main loop then.
extern uint8_t gStateBusy;

// The game-step timer's period; 0 without one.
int32_t GetGameSpeed();
// Sets the unit's order-changed flag when both units are given.
bool SetUnitNearTargetFlag(cUnit* target, cUnit* unit);
// The light and shade levels of the calendar's hour and minute, as a new game minute sets them.
void ComputeCalendarLight(const cGameTimers& timers, float& lightLevel, float& shadeLevel);
// Sets the world's light and shade levels from the calendar; a change makes the world frame
// rebuild its cached light.
void ApplyCalendarLight(const cGameTimers& timers);
