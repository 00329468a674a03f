// The player's script members: what each member is bound to, the members of the shared race
// row, and the natives BuildWall, SetVisCicleMode, SecVeto, SetColor and GetProfileName.
#include "playertables.h"

#include "directx/display.h"
#include "directx/surface.h"
#include "fixtures/nativecalls.h"
#include "fixtures/testmap.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"

#include <gtest/gtest.h>
#include <set>

namespace playermembers_tests {

namespace {

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Int;
using fixtures::MemberValue;

using PlayerMembersTest = PlayerTablesTest;

// Looks a member up by its identifier key and answers null in two cases: the key is absent, or the
// entry is something other than a native variable, such as a native function. A caller has to
// check for null unless the test has just registered a member it knows to be a variable.
ScriptNativeVariable* Variable(cPlayer& player, MemberName name) {
  auto found = player.members.find(ScriptConstant(cRefPtr<ScriptObject>(MemberId(name)), false));
  return found == player.members.end() ? nullptr
                                       : dynamic_cast<ScriptNativeVariable*>(found->second.objectValue.Get());
}

// A network session stands in for the world's session pointer while the object lives.
struct NetworkGame {
  // The session pointer is this object's own address under another type, so it can only be
  // compared with null and must not be read through. The destructor stores null rather than the
  // earlier value, so of two nested objects the inner one would already end the network game.
  NetworkGame() { gWorld.session = reinterpret_cast<net::NetSession*>(this); }
  ~NetworkGame() { gWorld.session = nullptr; }
};

// Of the 43 members 26 are variables, listed in the table below with the field each must point at,
// and the remaining 17 are natives. Six of the variables point into the race row instead of the
// player, which is why a player without a race ends up with 37.
TEST_F(PlayerMembersTest, TheFortyThreeMembersAreBoundToThePlayerAndItsRaceRow) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cRaceType& race = gGame.Races[2];
  race.Name = "Elfove";
  // The race has to be set before registering, because that is when the race members receive the
  // addresses inside the row.
  player->Race = &race;
  player->RegisterMembers();
  player->RegisterMembers(); // registering again empties the map first

  ASSERT_EQ(player->members.size(), 43u);
  std::set<ScriptNonspecId*> keys;
  for (const auto& entry : player->members)
    keys.insert(static_cast<ScriptNonspecId*>(entry.first.objectValue.Get()));
  const auto tableKeys = MemberKeys(MemberTable::cPlayer);
  // The count alone would still pass if one wrong key had taken the place of a right one, so the
  // key objects themselves are compared.
  EXPECT_EQ(keys, std::set<ScriptNonspecId*>(tableKeys.begin(), tableKeys.end()))
      << "exactly the player's keys of the identifier table";

  // The table holds addresses, not values: most fields of a fresh player could hold equal numbers,
  // and only the address tells a member bound to the wrong field. A new variable member needs a
  // row here, or the count of natives further down no longer adds up.
  const struct {
    MemberName name;
    void* field;
    uint32_t kind;
  } fields[] = {
      {"Id", &player->ID, kNativeInteger},
      {"Name", &player->Name, kNativeString},
      {"Penize", &player->Penize, kNativeInteger},
      {"Surovina", &player->Surovina, kNativeInteger},
      {"tag", &player->tag, kNativeInteger},
      {"Race", &race.Name, kNativeString},
      {"IdRace", &race.Id, kNativeInteger},
      {"Povaha", &player->Povaha, kNativeInteger},
      {"AIEnabled", &player->AIEnabled, kNativeInteger},
      {"NatezilSuroviny", &player->NatezilSuroviny, kNativeInteger},
      {"NatezilZlata", &player->NatezilZlata, kNativeInteger},
      {"PostavilDomu", &player->PostavilDomu, kNativeInteger},
      {"VycvicilJednotek", &player->VycvicilJednotek, kNativeInteger},
      {"ZabilJednotek", &player->ZabilJednotek, kNativeInteger},
      {"ZborilDomu", &player->ZborilDomu, kNativeInteger},
      {"MneZabiliJednotek", &player->MneZabiliJednotek, kNativeInteger},
      {"MneZboriliDomu", &player->MneZboriliDomu, kNativeInteger},
      {"MaskaRasyVerbovanychHrdinu", &player->MaskaRasyVerbovanychHrdinu, kNativeInteger},
      {"UtocneCislo", &race.UtoC, kNativeInteger},
      {"ObraneCislo", &race.ObrC, kNativeInteger},
      {"Zivotu", &race.Zivotu, kNativeInteger},
      {"Cas", &race.Cas, kNativeInteger},
      {"ComputerId", &player->ComputerId, kNativeInteger},
      {"MaximumUnits", &player->MaxUnitsCount, kNativeInteger},
      {"MaximumDelniku", &player->MaxWorkersCount, kNativeInteger},
      {"MaximumBuildings", &player->MaxHousesCount, kNativeInteger},
  };
  for (const auto& f : fields) {
    ScriptNativeVariable* v = Variable(*player, f.name);
    // This one has to be an ASSERT, since the next two lines read through the pointer.
    ASSERT_NE(v, nullptr) << MemberId(f.name)->Describe();
    EXPECT_EQ(v->nativeAddress, f.field) << MemberId(f.name)->Describe();
    EXPECT_EQ(v->nativeKind, f.kind) << MemberId(f.name)->Describe();
  }
  // The other 17 are natives bound to this player.
  size_t natives = 0;
  for (const auto& entry : player->members)
    natives += dynamic_cast<ScriptNativeFunctionNoCount*>(entry.second.objectValue.Get()) != nullptr ? 1 : 0;
  EXPECT_EQ(natives, 43u - std::size(fields));

  // Without a race the six race members are left out.
  cRefPtr<cPlayer> raceless = AdoptRef(new cPlayer);
  raceless->RegisterMembers();
  // 43 less Race, IdRace, UtocneCislo, ObraneCislo, Zivotu and Cas.
  EXPECT_EQ(raceless->members.size(), 37u);
  EXPECT_EQ(Variable(*raceless, "Zivotu"), nullptr);
}

// Both players register against the same row, so a value written through the variable of one is
// read back through the variable of the other.
TEST_F(PlayerMembersTest, AssigningARaceMemberChangesItForEveryPlayerOfTheRace) {
  cRefPtr<cPlayer> a = AdoptRef(new cPlayer);
  cRefPtr<cPlayer> b = AdoptRef(new cPlayer);
  a->Race = b->Race = &gGame.Races[3];
  a->RegisterMembers();
  b->RegisterMembers();
  ScriptConstant five(5, false);
  Variable(*a, "Zivotu")->SetValue(nullptr, &five);
  EXPECT_EQ(gGame.Races[3].Zivotu, 5);
  // The member holds the variable object and not a copy of the number, so the value has to be
  // fetched with Evaluate.
  EXPECT_EQ(MemberValue(*b, "Zivotu").type, kValueObject);
  ScriptConstant read;
  Variable(*b, "Zivotu")->Evaluate(nullptr, &read);
  EXPECT_EQ(read.intValue, 5);
}

TEST_F(PlayerMembersTest, SecVetoTakesThreeBitsOutsideNetworkGames) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->RegisterMembers();
  // Starts at 1 so that the clear lowest bit of the argument is seen to overwrite it: 6 is binary
  // 110, which gives 0, 1 and 1 for the three entries.
  player->Veto[0] = 1;
  ScriptConstant result = CallMember(*player, "SpecVeto", Args({Int(6)}));
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(player->Veto[0], 0);
  EXPECT_EQ(player->Veto[1], 1);
  EXPECT_EQ(player->Veto[2], 1);
  CallMember(*player, "SpecVeto");
  EXPECT_EQ(player->Veto[1] + player->Veto[2], 0) << "no argument clears all three";

  NetworkGame network;
  // 7 would set all three bits. They are still 0 from the call before, so any entry that became 1
  // would show the network game being ignored.
  CallMember(*player, "SpecVeto", Args({Int(7)}));
  EXPECT_EQ(player->Veto[0] + player->Veto[1] + player->Veto[2], 0);
}

TEST_F(PlayerMembersTest, BuildWallStartsAnEmptyWallPlacement) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->RegisterMembers();
  cGameOvl& view = gGame.Overlay;
  // The plan is filled with leftovers of an earlier wall, so that each reset made by the native
  // can be seen.
  view.WallCells.assign(40, WallPlanCell{3, 4, 0});
  view.WallStart = {1, 2};
  view.WallEnd = {5, 6};
  view.WallWord = 9;
  // The building type is passed as text and arrives as the number 2.
  ScriptConstant result = CallMember(*player, "BuildWall", Args({fixtures::Text("2")}));
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(view.CommandMode, 11);
  EXPECT_EQ(view.WallBuildingType, 2);
  EXPECT_EQ(view.WallStart, MapCoord{});
  EXPECT_EQ(view.WallEnd, MapCoord{});
  EXPECT_EQ(view.WallWord, 0);
  EXPECT_TRUE(view.WallCells.empty());
  // Clearing the vector would keep room for the 40 cells; a capacity of 0 shows that the storage
  // is given back as well.
  EXPECT_EQ(view.WallCells.capacity(), 0u);
  // The overlay is global and outlives the test, so the two values the native left set are put
  // back by hand.
  view.CommandMode = 0;
  view.WallBuildingType = 0;
}

TEST_F(PlayerMembersTest, SetColorMakesThePlayersColourTheDefaultTextColour) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->RegisterMembers();
  player->Colour[0] = 0xF8;
  player->Colour[1] = 0x04;
  player->Colour[2] = 0x10;
  // Display format and text style are globals shared with other tests, so both are kept here and
  // restored at the end.
  const int32_t savedFormat = gDisplay.BackBuffer.pixelFormat;
  const int32_t savedColour = gScriptFileGlobals.style.defaultRGB;
  for (int32_t format : {kPixelFormatR5G6B5, kPixelFormatX8R8G8B8}) {
    gDisplay.BackBuffer.pixelFormat = format;
    // The same player is used for both formats, so the colour has to be packed for the back
    // buffer's format at the time of the call.
    CallMember(*player, "SetColor");
    EXPECT_EQ(static_cast<uint32_t>(gScriptFileGlobals.style.defaultRGB), rGBToColor(format, 0xF8, 0x04, 0x10, 255));
  }
  gDisplay.BackBuffer.pixelFormat = kPixelFormatR5G6B5;
  CallMember(*player, "SetColor");
  // A fixed number, because the loop above compares against rGBToColor itself and would not notice
  // a mistake in it. Red 0xF8 keeps 31 and gives 0xF800, green 0x04 keeps 1 and gives 0x20, blue
  // 0x10 keeps 2.
  EXPECT_EQ(gScriptFileGlobals.style.defaultRGB, 0xF822) << "5, 6 and 5 bits of red, green and blue";
  gDisplay.BackBuffer.pixelFormat = savedFormat;
  gScriptFileGlobals.style.defaultRGB = savedColour;
}

// Plays the session's part and knows computer 4 alone. For another id it answers false and leaves
// the name untouched.
bool FindSessionName(int32_t computerId, std::string* name) {
  if (computerId != 4)
    return false;
  *name = "Jana";
  return true;
}

TEST_F(PlayerMembersTest, GetProfileNameAsksTheSessionForTheControllingComputer) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->RegisterMembers();
  player->ComputerId = 4;
  // No session: no name.
  ScriptConstant result = CallMember(*player, "GetProfileName");
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(result.stringValue, "");

  gPlayerServices.sessionPlayerName = FindSessionName;
  EXPECT_EQ(CallMember(*player, "GetProfileName").stringValue, "Jana");
  player->ComputerId = 9;
  result = CallMember(*player, "GetProfileName");
  EXPECT_EQ(result.type, kValueString);
  EXPECT_EQ(result.stringValue, "") << "no session player with that id";
  gPlayerServices = PlayerServices();
}

TEST_F(PlayerMembersTest, PropertiesAreThePlayersScriptVariables) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->RegisterMembers();
  // The key is given as the integer 5 and read back as the text "5": both name the same script
  // variable.
  CallMember(*player, "SetProperty", Args({Int(5), fixtures::Text("pet")}));
  EXPECT_EQ(CallMember(*player, "GetProperty", Args({fixtures::Text("5")})).stringValue, "pet");
  ScriptConstant stored;
  ASSERT_TRUE(GetScriptVariable(player->ScriptVariables, "5", &stored));
  EXPECT_EQ(CallMember(*player, "GetProperty", Args({fixtures::Text("5"), Int(1)})).intValue, 0);
}

// Sets up two players on a 40 by 30 map, with player 1 at the console and seeing its own units. It
// does not build on the tables fixture, so the players' members are registered here.
struct SharedSightTest : testing::Test {
  fixtures::TestMap map{40, 30, fixtures::OnWorldMap{}};

  void SetUp() override {
    for (int i = 1; i <= 2; ++i) {
      gGame.Players[i] = AdoptRef(new cPlayer);
      gGame.Players[i]->ID = i;
      gGame.Players[i]->InUse = 1;
      gGame.Players[i]->RegisterMembers();
    }
    gGame.ConsolePlayer = gGame.Players[1].Get();
    gGame.SharedVision[1][1] = true;
  }
  // These are globals that the next test would inherit; the console player is a plain pointer and
  // must not outlast the player it names.
  void TearDown() override {
    gGame.SharedVision[1][2] = gGame.SharedVision[2][1] = gGame.SharedVision[1][1] = false;
    gGame.ConsolePlayer = nullptr;
    gWorld.soldierListHead = nullptr;
  }
  cUnit& Soldier(int slot, int x, int y, int owner) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier);
    unit.soldier->PersonRow = nullptr;
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.lifted = 0;
    return unit;
  }
};

// Switches sharing on, off, and then on again inside a network game. The native answers 1 when it
// acted and 0 when it refused, and a refusal must leave the sharing table as it was.
TEST_F(SharedSightTest, SetVisCicleModeSharesSightWithTheConsolePlayerAndRevealsAgain) {
  cUnit& foreign = Soldier(5, 12, 14, 2);
  cUnit& own = Soldier(999, 3, 3, 1);
  cPlayer& other = *gGame.Players[2];

  ScriptConstant result = CallMember(other, "SetVisCicleMode", Args({Int(1)}));
  EXPECT_EQ(result.intValue, 1);
  EXPECT_TRUE(gGame.SharedVision[2][1]);
  EXPECT_TRUE(gGame.SharedVision[1][2]);
  EXPECT_EQ(foreign.sightRadius, 1u) << "the shared unit revealed its circle";
  EXPECT_EQ(own.sightRadius, 1u) << "slot 999 is refreshed too";
  // The grid counts on the unit's own cell: 1 while its circle is revealed and 0 once it is taken
  // away, so a circle removed twice or not at all would show below.
  EXPECT_EQ(map->SightGrid[cMapa::GridIndex(12, 14)], 1);

  result = CallMember(other, "SetVisCicleMode", Args({Int(0)}));
  EXPECT_EQ(result.intValue, 1);
  EXPECT_FALSE(gGame.SharedVision[2][1]);
  EXPECT_EQ(foreign.sightRadius, 0u) << "the circle is taken away again";
  EXPECT_EQ(map->SightGrid[cMapa::GridIndex(12, 14)], 0);

  NetworkGame network;
  result = CallMember(other, "SetVisCicleMode", Args({Int(1)}));
  EXPECT_EQ(result.intValue, 0);
  EXPECT_FALSE(gGame.SharedVision[2][1]);
}

} // namespace

}  // namespace playermembers_tests
