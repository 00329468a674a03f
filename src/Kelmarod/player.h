// A player of a game: a human at this or another computer, or the computer player. This is the
// part of the record that the game object, the relations and the rule tables read; the player's
// tables, statistics, computer-player state, persistence and script members come with the
// player code.
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>
#include <string>

struct cRaceType;

// Whether the computer controls the player; persistent on its own.
struct ControlInfo {
  uint8_t flag = 1;
  uint32_t word = 0;
};

class cPlayer : public ScriptAutomaticBodkable {
public:
  std::string GetTypeName() override { return "cPlayer"; }

  int32_t ID = 0; // the player's index in the game's player array, below 16
  uint8_t InUse = 0;
  std::string Name;
  cRaceType* Race = nullptr;
  ControlInfo Control;
  int32_t AIEnabled = 1;
  int32_t Povaha = 0;
  int32_t Penize = 0;
  int32_t Surovina = 0;
  uint32_t tag = 0;
  uint32_t MaskaRasyVerbovanychHrdinu = 65535;
  int32_t ComputerId = 0;
  uint32_t Colour = 0; // red, green and blue in the three low bytes
};
