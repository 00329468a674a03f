// The campaign menus: the campaign paper with its six episode tiles and the episode paper with
// its maps. The papers hold no campaign rules: every choice of the player is handed to a
// function of "globfunc.scr".
#pragma once

#include <cstdint>
#include <string>

class cComButton;
class cComMovie;
class cPaper;

// The one paper of the menus now open and the rows of the episode paper's map buttons.
struct CampaignMenuState {
  cPaper* paper = nullptr;
  int32_t nextMapRow = 0;
  int32_t rowStep = 0;
};
extern CampaignMenuState CampaignMenu;

// An episode tile's button names its record: the episode and the face that plays while the
// mouse is over it at the clip's frame rate.
struct EpisodeTile {
  int32_t episode = -1;
  int32_t framesPerSecond = 0;
  cComMovie* face = nullptr;
};

class CampaignPaper {
public:
  // The campaign paper, centred, pausing a local game: the six episode tiles, those numbered
  // above the highest reachable episode locked, and the back button. A menu paper still open
  // closes first.
  static void Build(int32_t highestReachable);
  // One map button in the next row of the open episode paper; nothing without one.
  static void AddMap(const std::string& label, int32_t mapNumber);
  // A tile at (x, y) with the face clip and the label; episode -1 builds it locked.
  static cComButton* AddEpisodeTile(int32_t x, int32_t y, int32_t firstFrame, int32_t framesPerSecond,
                                    int32_t frameCount, const std::string& label, int32_t episode);
  static void OnTileHover(cComButton* tile);
  static void OnTileLeave(cComButton* tile);
  // Asks the open paper to close and forgets it.
  static void Close();
  // The paper in the record while the GUI still holds it.
  static cPaper* OpenPaper();

  // The choices, each closing the paper first: back, an episode ("Epizoda%d"), back from the
  // episode paper, a map (with its number as an Integer).
  static void PaperSinglePlayer(cComButton* button);
  static void Epizoda(cComButton* button);
  static void VyberMapy(cComButton* button);
  static void RunMapLevel(cComButton* button);
};

class EpizodePaper {
public:
  // The paper of one episode: its hero's face playing, the title without "&", the back button
  // beside the last of the rows the maps will fill (a row count below 1 lays out as 1).
  static void Build(int32_t episode, int32_t rowCount);
};

// CampaignPaper, EpizodePaper and AddMap, the script natives over these papers.
void InstallCampaignPapers();
