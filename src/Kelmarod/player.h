// A player of a game: a human at this or another computer, or the computer player. It carries
// the money and raw materials, the statistics, the permission and research state of every
// building, person, item, spell and upgrade type, the script variables, the state of the
// computer player that may run it and the grids that the computer player and the building code
// keep per player, with the small persistent records that it embeds.
#pragma once

#include "Kelmarod/propertymap.h"
#include "SGO/mapcoord.h"
#include "SGO/unithandle.h"
#include "ai/aistate.h"
#include "ai/tacinfo.h"
#include "scripting/bodkable.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class ScriptExpressionList;
struct ScriptCallContext;
class HeroInfo;
class cPlayer;
class cSoldier;
class cTown;
class cUnit;
struct cRaceType;
class sProperties;

// Whether the computer controls the player; persistent on its own.
class ControlInfo : public cSerializable {
public:
  std::string GetTypeName() override { return "ControlInfo"; }
  // Byte version 1; from version 1 on the flag as a bool, after which the word is 0 in both
  // directions; a version other than 1 throws -10 after that.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new ControlInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { word = 0; }

  uint8_t flag = 1;
  uint32_t word = 0;
};

// What a building-site search hands to the site test: the footprint of the type's first
// construction stage, the type, the request's player and town, and the caller's byte.
struct BuildingRequestContext {
  int32_t width = 0;
  int32_t height = 0;
  int32_t type = 0;
  cPlayer* player = nullptr;
  cTown* town = nullptr;
  uint8_t byte = 0;
};
// Whether a building of the request may stand on the cell. The search's calls ask the computer
// player's site test (AiBuildSiteTest).
using BuildingSiteTest = bool (*)(const MapCoord* cell, const BuildingRequestContext* context);

// The computer player's search for a site of a new building: a walk outward from a centre
// cell in square rings of the staggered grid, asking the site test for each cell. It keeps its
// position between calls and spends a budget of cell tests per call, so that one search spreads
// over many game ticks.
class BuildingPositionGenerator : public cSerializable {
public:
  std::string GetTypeName() override { return "BuildingPositionGenerator"; }
  // Byte version 1 (another value throws -10), the type, the centre, the ring size, the ring
  // start, the found site, the player and the town as ID + 1 (0 for none; a number naming no
  // slot of the game's arrays throws -1), the start side and the turning flag as a bool. The
  // walk's own state is kept by the saved game's continuation after the body.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new BuildingPositionGenerator; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { type = 0; }

  // A search for a site of the type around (x, y); a running search for the same type, player
  // and town within a squared grid distance of 25 of its centre goes on unchanged.
  void SetRequest(int32_t buildingType, int32_t x, int32_t y, cPlayer* requestPlayer, cTown* requestTown,
                  float limit);
  // Walks on with a budget of 10000: true while the search goes on without a site, false when
  // it found one, gave up (beyond ring size 250) or was not searching.
  bool Continue(uint8_t byte);
  // Walks on with a budget of 5000 without storing anything: true while no cell passed and the
  // ring size is at most 250.
  bool Probe(uint8_t byte);
  // Resumes a searching or found search one step past the cell it stands on.
  void Start(uint8_t byte);
  // The walk: true when a cell passed the test (stored as the site unless testOnly).
  bool Step(int32_t& budget, BuildingSiteTest test, const BuildingRequestContext& context, bool testOnly,
            bool skipFirstTest);

  // What the planner asks of the request: its town; idle; searching, found or given up for the
  // town; exactly this request; found, and where; and back to no request.
  cTown* GetTown() const { return town; }
  bool IsIdle() const { return state == 0; }
  bool IsBusyWith(const cTown* requestTown) const { return state >= 1 && state <= 3 && town == requestTown; }
  bool Matches(int32_t buildingType, const cPlayer* requestPlayer, const cTown* requestTown) const {
    return type == buildingType && player == requestPlayer && town == requestTown;
  }
  bool HasFound() const { return state == 2; }
  MapCoord GetResult() const { return foundSite; }
  void Reset() {
    type = 0;
    foundSite = MapCoord();
    state = 0;
  }

  int32_t type = 0; // 0: no request
  MapCoord centre;
  // Each side of the current ring takes ring size - 1 steps; 1001 marks a walk off the map.
  int32_t ringSize = 0;
  MapCoord ringStart;
  MapCoord foundSite;
  cPlayer* player = nullptr;
  cTown* town = nullptr;
  float distanceLimit = 0.0f;
  int32_t side = -1; // 0 to 3, -1 before a ring starts
  int32_t steps = 0;
  MapCoord current;
  bool turning = true;
  int32_t startSide = 0; // 0, 2 or 3
  bool ringTouchedMap = true;
  int32_t state = 0; // 0 idle, 1 searching, 2 found, 3 given up

private:
  BuildingRequestContext Context(uint8_t byte) const;
  // The current cell becomes the site (unless testOnly); true.
  bool Found(bool testOnly);
};

// The computer player's working state inside a player. Its constructor builds only the handle
// and the texts; Reset gives every other field its starting value, which the player's
// construction and each table setup do.
struct ComputerPlayerState {
  void Reset();

  // The budget accounts of money and raw material: repair, building, production, research and
  // reserve.
  int32_t MoneyAccounts[5] = {};
  int32_t RawAccounts[5] = {};
  // What each purpose wants next, money and raw material: building, repair, production and
  // research (the rows of the kNeed constants).
  int32_t needs[4][2] = {};
  int32_t wordA = 1;
  uint8_t flagD = 1;
  // Two words saved after the accounts (the planner's first day, its threat countdown and the
  // buildings' damage take the four before them). Nothing in the game reads or sets them: they are
  // kept as a file brings them and written back, so that a saved game's player record keeps its
  // form, and a table setup sets them to 0.
  int32_t wordsE[2] = {};
  int32_t tables[5][9] = {};
  // The building planner's state: armed buildings built toward the enemies and elsewhere, the
  // next one goes toward the enemies, none has gone there yet, the number drawn once for tower
  // sites (-1: not drawn), the last building created was a mine or a storehouse (that building),
  // the town the next economy pass plans for, the failed site attempts of the site search, and
  // the game times of the last hero hired and of the last housing built (-1: none).
  int32_t TowerCountNear = 0;
  int32_t TowerCountFar = 0;
  uint8_t TowersWanted = 0;
  uint8_t FirstNearTowerPending = 1;
  int32_t TowerSiteSeed = -1;
  uint8_t flagK = 0;
  uint8_t MineOrStoreBuilt = 0;
  UnitHandle LastMineOrStore;
  int32_t LastHeroHireTime = -1;
  int32_t TownCursor = 0;
  int32_t SiteRetryCount = 0;
  // Saved between the site attempts and the last housing time; nothing reads or sets it beside
  // the save and the table setup (0), like wordsE.
  int32_t wordB = 0;
  int32_t LastHousingTime = -1;
  // The size of a new attack group; a completed gathering group raises it by 2.
  int32_t ArmySizeTarget = 3;
  // Three words saved after the five tables of nine; only the save and the table setup (0) touch
  // them, like wordsE.
  int32_t wordsO[3] = {};
  // Multiplies the hostile strength a forming group must match; never below 0.1.
  float CautionFactor = 1.0f;
  std::string texts[3];
};

// What the computer player keeps per person type.
struct PersonTypeRecord {
  int32_t first = 0;
  int32_t second = 0;
  RecordMap records;
};

// One state byte per row of a rule table; missing until the first table setup.
struct ResearchStateArray {
  std::unique_ptr<int8_t[]> states;
  int32_t count = 0;

  bool Exists() const { return states != nullptr; }
  // The state of a row; 0 outside the array.
  int8_t Get(int32_t id) const { return id >= 0 && id < count ? states[id] : 0; }
  void Set(int32_t id, int8_t state) {
    if (id >= 0 && id < count)
      states[id] = state;
  }
  void Allocate(int32_t rows);
  void Free() {
    states.reset();
    count = 0;
  }
};

// The state bytes.
enum ResearchState : int8_t {
  kStateNoRow = 0,
  kStateForbidden = 1,
  kStateNeedsResearch = 2,
  kStateAvailable = 3,
  kStateResearching = 4,
  kStateResearched = 5,
};


// What the player's members ask of code outside the game library or not built yet. Unset: the
// session knows no player (no name).
struct PlayerServices {
  // The name of the network session's player with that id, looked up under the session's
  // lock; false when the session has none.
  bool (*sessionPlayerName)(int32_t computerId, std::string* name) = nullptr;
};
extern PlayerServices gPlayerServices;

// A state array's saved form: u32 0 for a missing array; else u32 tableCount and that many
// bytes. Loading makes a zero-filled array of tableCount bytes and reads the saved count into
// it; a count above tableCount throws -5.
void SerializeStateArray(SerialArchive& archive, ResearchStateArray& array, int32_t tableCount);

// The states of a player's building placement (cPlayer::BuildRequestPending).
enum BuildRequestState : int32_t {
  kBuildRequestNone = 0,
  kBuildRequestWaiting = 1,
  kBuildRequestDone = 2,
  kBuildRequestRefused = 3,
};

class cPlayer : public ScriptAutomaticBodkable {
public:
  // Builds the player with its defaults and runs the table setup, so the rule tables of gGame
  // must be loaded first.
  cPlayer();
  ~cPlayer() override;

  // The saved form comes with the player's persistence.
  std::string GetTypeName() override { return "cPlayer"; }
  // Byte version 10 (8 to 10 are read, others throw -10), then the identity, the economy, the
  // research states, the script variables, the computer player's state, the grids, the stored
  // heroes and the veto flags; from version 10 the housing bonus. A load registers the members
  // again.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // No race, the state arrays released, empty per-person-type records, no script variables,
  // the cleared computer-player words and an empty ranking, the buildings marked changed.
  void Clear() override;

  // Empties the member map and registers the 43 script members: the fields (the race's fields
  // bound to the shared race row, left out without a race) and the member natives.
  void RegisterMembers();

  // Allocates what is missing of the research state arrays and the per-person-type records,
  // fills the arrays with the starting states of the rule tables of gGame, gives the player a
  // new empty stored-hero map, the race's design variables, and resets the per-map state.
  void SetupTables();
  // Frees the state arrays and the per-person-type records, empties the ranking and destroys
  // the stored-hero map; the game does it when it releases its rule tables.
  void FreeTables();
  // Rebuilds the ranking over the person types in state 3.
  void RankAvailablePersonTypes();
  // Forbids a building type and, depth first in id order, every type that extends it.
  void ForbidBuildingChain(int32_t typeId);
  // A house of the player of the type (or, with anyLevel, of any level of its upgrade chain),
  // finished when onlyFinished; null when none.
  cUnit* FindHouse(int32_t typeId, bool anyLevel, bool onlyFinished) const;

  // The player's natives: (id [, state]) reads or sets one state and answers it.
  int32_t NativeRsBuild(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRsPerson(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRsItem(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRsSpell(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRsUpgrade(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // Population used, housing capacity, and whether a finished house of a type exists.
  int32_t NativePopulace(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeDomu(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeExistujeBudova(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // The script variables: GetProperty (name) and SetProperty (name, value).
  int32_t NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // BuildWall (type): the game view switches to placing a wall of the type.
  int32_t NativeBuildWall(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // SetVisCicleMode (on): outside network games, shares (or stops sharing) sight between this
  // player and the console player and lets every unit in use reveal again; answers 1, and 0 in
  // a network game.
  int32_t NativeSetVisCicleMode(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // SecVeto (mask): outside network games, the three veto flags from bits 0 to 2.
  int32_t NativeSecVeto(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // SetColor (): the player's colour becomes the default text colour.
  int32_t NativeSetColor(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // GetProfileName (): the session name of the controlling computer; "" for none.
  int32_t NativeGetProfileName(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // Hero (name [, onlyExisting]): the stored hero as an Object, Integer 0 for none.
  int32_t NativeHero(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // ProbudCampaignHrdiny (): a person of each offered campaign hero's type at the last hero
  // house of the player.
  int32_t NativeProbudCampaignHrdiny(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

  // Stored heroes by name. Find answers the record with a reference for the caller; when there
  // is none (a null entry counts as none), null with onlyExisting, else a new empty record
  // entered under the name.
  cRefPtr<HeroInfo> FindStoredHero(const std::string& name, bool onlyExisting);
  // Finds or creates the record and stores the soldier into it.
  bool StoreHeroUnder(const std::string& name, cSoldier* soldier);
  // False without a record; otherwise the record restored onto the soldier.
  bool RestoreStoredHero(const std::string& name, cSoldier* soldier);
  // False without a record (outputs untouched); else its level, base block and face.
  bool ReadStoredHero(const std::string& name, int32_t* level, sProperties* block, std::string* face);
  // A hero left the map for good: with a hero house, it is stored under its hero id and offered
  // in a slot HERO4 to HERO10.
  void OnHeroRemoved(cSoldier* hero);
  // After a loss: the finished hero houses show the picture of the losses' level, and without
  // any hero house the twelve HERO variables become 0.
  void UpdateHireableHeroes();

  int32_t ID = 0; // the player's index in the game's player array, below 16
  uint8_t InUse = 0;
  std::string Name;
  cRaceType* Race = nullptr;
  ControlInfo Control;
  int32_t AIEnabled = 1;
  int32_t Povaha = 0;
  int32_t Penize = 0;
  int32_t Surovina = 0;
  // The answer to the player's last building placement: 0 none, 1 waiting for its creation
  // request, 2 the building stands, 3 refused. Saved, but a load turns a waiting 1 into 0: the
  // creation queue is not saved, so the request it waits for never comes.
  int32_t BuildRequestPending = kBuildRequestNone;
  // Set while a wall the interface asked for waits for its creation: clicks on the map wait too.
  // Kept by the saved game's continuation.
  int32_t WallRequestPending = 0;
  // The generator of the variants of the player's wall pieces, drawn alike on every computer
  // (x = x * 214013 + 2531011, the variant bits 16 and 17). Kept by the saved game's
  // continuation.
  uint32_t WallRandom = 0;
  uint32_t tag = 0;
  uint32_t MaskaRasyVerbovanychHrdinu = 65535;
  // Building, person, item, spell and upgrade types, in this order.
  ResearchStateArray BuildStates;
  ResearchStateArray PersonStates;
  ResearchStateArray ItemStates;
  ResearchStateArray SpellStates;
  ResearchStateArray UpgradeStates;
  int32_t SavedWord = 0;
  // The computer player's grids: the damage its units dealt and the damage they took (the
  // block costs of its path searches), one per 8 x 8 cells, [y / 8][x / 8]; its four 32 x 32
  // grids; and the building area (one byte per 4 x 4 cells). The tick decays the first two.
  int32_t DamageDealtGrid[4096] = {};
  int32_t BlockCostGrid[4096] = {};
  // The entry of the 8 x 8 block that holds the cell, the block's row and column clamped into the
  // 64 x 64 grid (maps have up to 517 rows).
  int32_t& GetBlockCostAt(MapCoord cell) { return BlockCostGrid[GridBlock(cell)]; }
  int32_t& GetDamageDealtAt(MapCoord cell) { return DamageDealtGrid[GridBlock(cell)]; }
  int32_t GetBlockCostAt(MapCoord cell) const { return BlockCostGrid[GridBlock(cell)]; }
  int32_t GetDamageDealtAt(MapCoord cell) const { return DamageDealtGrid[GridBlock(cell)]; }
  static size_t GridBlock(MapCoord cell) {
    return static_cast<size_t>(AiBlock8(cell.y)) * kAiBlocks8 + static_cast<size_t>(AiBlock8(cell.x));
  }
  int32_t Grids32[4][1024] = {};
  uint8_t BuildAreaGrid[128][128] = {};
  std::unique_ptr<PersonTypeRecord[]> PersonTypeRecords;
  int32_t PersonTypeRecordCount = 0;
  int32_t PostavilDomu = 0;
  int32_t VycvicilJednotek = 0;
  int32_t NatezilZlata = 0;
  int32_t NatezilSuroviny = 0;
  int32_t ZabilJednotek = 0;
  int32_t ZborilDomu = 0;
  int32_t MneZabiliJednotek = 0;
  int32_t MneZboriliDomu = 0;
  uint8_t Colour[4] = {}; // red, green, blue, spare
  // 0, 1 or 2: how hard the player's important units are pressed; rebuilt by every tick.
  int32_t AlarmLevel = 0;
  PropertyMap ScriptVariables;
  std::list<cTacInfo> TacticalInfo;
  // Countdowns that the planner sets and every tick lowers toward 0.
  int32_t PlannerCountdowns[2] = {};
  int32_t WorkWords[2] = {};
  // Interval stamps of the player's own periodic steps of the computer-player tick.
  uint32_t StrategicStamp = 0;
  uint32_t GroupReviewStamp = 0;
  uint32_t ClearAreaCheckStamp = 0;
  uint32_t RankingStamp = 0;
  // Money and raw-material pairs of the two kinds of wall.
  int32_t WallSpecs[4] = {20, 10, 40, 20};
  // The building defence number, raised by researched upgrades.
  int32_t BuildingDefence = 10;
  // Added per finished house to the population capacity.
  int32_t HousingBonus = 0;
  // Game-second times of the last hit on one of the player's buildings and soldiers.
  int32_t LastBuildingHit = -1;
  int32_t LastSoldierHit = -1;
  // The damage the player's units and buildings took in this game (the saved game's continuation
  // keeps it).
  int32_t DamageTaken = 0;
  int32_t AiWordsD[2] = {};
  // The share of the player's groups that the planner wants on attack duty, and the factors of
  // the wanted number of armed buildings per town.
  float AttackShare = 0.8f;
  int32_t TuningInt = 0;
  float ArmedBuildingDamping = 0.1f;
  float ArmedBuildingRate = 1.0f;
  uint8_t ProductionBlock = 0;
  uint8_t Veto[3] = {};
  uint8_t LeftNetworkGame = 0;
  ComputerPlayerState Ai;
  // Two words saved after the budget's split flags; only the save touches them (they keep what a
  // file brings), like ComputerPlayerState::wordsE.
  int32_t AiWordsE[2] = {};
  // The game-second time at which a soldier of the player last chose a building spell.
  uint32_t BuildingSpellStamp = 0;
  // Kept by the explosion of the player's buildings: the alarm byte, the game-second time of the
  // last building lost and how many were lost in a row.
  uint8_t lossAlarm = 0;
  int32_t BuildingLossTime = 0;
  int32_t BuildingLossCount = 0;
  std::string SavedText;
  // Rating to person type id over the available person types; equal ratings in insertion order.
  std::multimap<float, int32_t> PersonRanking;
  BuildingPositionGenerator PositionGenerator;
  int32_t MaxUnitsCount = 200;
  int32_t MaxWorkersCount = 40;
  int32_t MaxHousesCount = 50;
  int32_t LimitA = 15;
  int32_t LimitB = 0;
  int32_t CounterPair[2] = {16383, 16383};
  int32_t ComputerId = 0;
  // Set while the console player has been told that its production is blocked; cleared when
  // a block clears.
  uint8_t blockReported = 0;
  int32_t ViewWords[2] = {};
  // The heroes stored by name for the next level of a campaign; none until the hero code makes
  // the map.
  std::unique_ptr<NamedObjectMap> StoredHeroes;
  // The strategic planner's pass to run at its next call: 0 military, 1 economy, 2 production;
  // the table setup sets it to 1.
  int32_t PlannerPass = 0;
  // The budget's inputs: the player's first day (game seconds; start 0 until the first
  // budget), the countdown of recorded attacks, buildings lost in quick succession (recomputed
  // by every planner call, not saved), the money and raw-material mines standing and finished,
  // the one-time re-divisions for a missing mine, the damage the player's buildings took that
  // the budget still spends. The table setup clears them.
  int32_t EarlyPeriodStart = 0;
  int32_t EarlyPeriodEnd = 0;
  int32_t ThreatCountdown = 0;
  bool HeavyLossFlag = false;
  bool HasMine[2] = {};
  bool HasFinishedMine[2] = {};
  bool MoneySplitDone = false;
  bool RawSplitDone = false;
  int32_t BuildingDamageTaken = 0;
  // Per deposit kind (0 money, 1 raw material): the deposit chosen for the next mine, (0, 0)
  // when none (kept by the saved game's continuation).
  MapCoord MineSite[2];
  // Races 1 and 4: the resource block where the workers gather raw material, (0, 0) when none
  // (kept by the saved game's continuation).
  MapCoord ResourceSite;
  // The workers the survey examined for being stuck since it last cleared around one.
  int32_t StuckWorkersExamined = 30;
  // The building planner's storehouse source (cell and storehouse distance) at its last
  // storehouse wish and whether it has moved since, and the start cell of armed building sites
  // ((0, 0): none). Kept by the saved game's continuation.
  MapCoord StorehouseSite;
  float StorehouseDistance = 0.0f;
  bool StorehouseMoved = true;
  MapCoord GatherPoint;
  // The game-second time before which reserve groups may go out whatever the strength.
  int32_t EarliestAttackTime = 0;
  // The strategic planner's words that the tactical groups read: its military passes so far,
  // the strength of the hostile soldiers and armed buildings and of its own idle groups (not
  // saved: every military pass measures them again), and whether more than one hostile flyer
  // exists.
  int32_t PlannerRunCounter = 0;
  float HostileStrength = 0.0f;
  float HostileTowerStrength = 0.0f;
  float IdleGroupStrength = 0.0f;
  bool EnemyHasAir = false;
  // Set when a building of the player is created, removed or changes town, so that the
  // computer player looks at its buildings again.
  uint8_t BuildingsChanged = 1;
  float BuildingsChangedDistance = 0.0f;
  // Two pairs of computer-player words that are saved and kept across map starts.
  int32_t AiPairs[2][2] = {};
  // Set by the multiplayer layer when it reports the player defeated; not saved.
  uint8_t Defeated = 0;

  // Whether the player may create n more units: in a network game its live soldiers and
  // buildings plus n stay within its share; elsewhere at least 30 unit slots are free.
  bool CanCreateUnits(int32_t n) const;
  // The building area: the cells around the building, within the type's Dohled, marked 30.
  void MarkBuildArea(const cUnit& building);
  // The grid cleared and marked again from the buildings of every present town of the player.
  void RebuildBuildArea();

private:
  // The common body of the five rs natives.
  int32_t StateNative(ResearchStateArray& array, int32_t which, ScriptCallContext* context,
                      ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments);
  void ForbidBuildingChainFrom(int32_t typeId, std::unique_ptr<bool[]>& visited);
};

// The unit share of each active player in a network game (950 over their number); -1 in any
// other game.
int32_t GetUnitLimitPerPlayer();

// The population a player uses: Jidlo of the person types of its live soldiers.
int32_t SumPlayerUnits(const cPlayer* player);
// The population capacity of a player: Populace plus the housing bonus over its finished houses
// with Populace.
int32_t SumPlayerHouses(const cPlayer* player);
// The unit slot of a house of the player whose type's tag shares a bit with mask; 0 for none.
int32_t FindPlayerHouseWithFlags(const cPlayer* player, uint32_t mask);
// The house of the player whose production queue holds the person type; null for none.
cUnit* FindPlayerHouseWithUnit(const cPlayer* player, int32_t personTypeId);
