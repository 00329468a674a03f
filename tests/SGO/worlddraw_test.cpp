// The world draw pass on the software device: the coverage grid, the spot batch, the ellipse fan,
// the anchor under the cursor, the lying shots; the scan, rebuild and merge of the pass; and the
// sprites read back from one-colour frames (placement, phases, see-through buildings, fades,
// flashes, fog and the spell pulse).
#include "worlddrawfixture.h"

#include "SGO/efects.h"
#include "SGO/visualcontroler.h"
#include "fixtures/manualclock.h"

namespace {

using namespace worlddrawtest;

// ---- the services ----

TEST_F(WorldDrawTest, TheCoverageGridCutsRectanglesToTheScreen) {
  gDisplay.Width = 1280;
  gDisplay.Height = 1024;
  ClearCoverageGrid();
  MarkScreenRect(-50, 20, -10, 30); // wholly left of the screen
  EXPECT_EQ(gCoverageGrid[2 * kCoverageSide + 0], 1);
  EXPECT_EQ(gCoverageGrid[2 * kCoverageSide + 1], 0);
  MarkScreenRect(1270, 100, 1300, 104); // touching x = 1280
  EXPECT_EQ(gCoverageGrid[10 * kCoverageSide + 128], 1);
  EXPECT_EQ(gCoverageGrid[10 * kCoverageSide + 129], 0);
  EXPECT_TRUE(IsScreenRectMarked(1275, 98, 1279, 99));
  EXPECT_FALSE(IsScreenRectMarked(500, 500, 520, 520));
  // A display larger than the grid stays inside it.
  gDisplay.Width = gDisplay.Height = 2000;
  MarkScreenRect(1900, 1900, 1999, 1999);
  EXPECT_EQ(gCoverageGrid[(kCoverageSide - 1) * kCoverageSide + kCoverageSide - 1], 1);
}

TEST_F(WorldDrawTest, TheThousandAndFirstSpotDrawsTheBatchAndAClearSwitchQueuesNothing) {
  gSpotBatch.count = 0;
  const FloatRect a{10, 10, 20, 20}, b{10, 20, 20, 25};
  for (int i = 0; i < SpotBatch::kCapacity; ++i)
    QueueSpot(a, b);
  EXPECT_EQ(gSpotBatch.count, 1000);
  QueueSpot(b, a);
  EXPECT_EQ(gSpotBatch.count, 1);
  EXPECT_EQ(gSpotBatch.entries[0].a.top, 20);

  gGame.SpotSwitch = 0;
  QueueSpot(a, b);
  FlushSpots();
  EXPECT_EQ(gSpotBatch.count, 1) << "neither queued nor drawn while the switch is clear";
  gGame.SpotSwitch = 1;
  FlushSpots();
  EXPECT_EQ(gSpotBatch.count, 0);
}

TEST_F(WorldDrawTest, AnEllipseOfNSegmentsIsAFanOfNPlusTwoVertices) {
  std::vector<ColorVertex> v(80);
  // Some counts make the float sum of the steps end just below 2 pi: the ring still stops.
  for (int32_t segments : {1, 3, 7, 20, 29, 31, 47, 60, 77}) {
    SCOPED_TRACE(segments);
    EXPECT_EQ(BuildEllipseFan(80, 48, 2.0f, 10, 6, 3, segments, v.data()), segments + 2);
    EXPECT_EQ(v[segments + 1].x, v[1].x);
    EXPECT_EQ(v[segments + 1].y, v[1].y);
  }
  BuildEllipseFan(80, 48, 2.0f, 16, 8, 4, 4, v.data());
  // Centre, then right, up (upper radius), left, down (lower radius), mapped to the camera.
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[1].x, (96.0f / kW - 0.5f) * 2.0f);
  EXPECT_FLOAT_EQ(v[2].y, (40.0f / kH - 0.5f) * 2.0f);
  EXPECT_NEAR(v[4].y, (52.0f / kH - 0.5f) * 2.0f, 1e-5);
  EXPECT_EQ(v[2].color, 0u);
}

TEST_F(WorldDrawTest, TheCursorOverAPartCellGivesTheThingsAnchorWhenItStillHoldsIt) {
  // A tree of two rows: its upper part lies one cell north-west of the anchor.
  map.Define(300, 1, false, 2, 1);
  map->InsertVec(10, 20, 300, 10);
  MapCoord part;
  map->Step(part, 10, 20, kDirNW, 1);
  ASSERT_EQ(map.Cell(part.x, part.y).contents.thing, -300);
  gWorld.mouseCellX = part.x;
  gWorld.mouseCellY = part.y;
  EXPECT_EQ(AnchorUnderCursor(), (MapCoord{10, 20}));
  gWorld.mouseCellX = 10;
  gWorld.mouseCellY = 20;
  EXPECT_EQ(AnchorUnderCursor(), (MapCoord{10, 20}));
  // The anchor now holds another thing: the part leads nowhere.
  map.Cell(10, 20).contents.thing = 301;
  gWorld.mouseCellX = part.x;
  gWorld.mouseCellY = part.y;
  EXPECT_EQ(AnchorUnderCursor(), (MapCoord{0, 0}));
  gWorld.mouseCellX = gWorld.mouseCellY = 3;
  EXPECT_EQ(AnchorUnderCursor(), (MapCoord{0, 0}));
}

TEST_F(WorldDrawTest, TheShotsOfACellAreDrawnUnderTheObjectOrKeptForAfterIt) {
  SeeAll();
  cShot& under = LyingShot(1, 6, 12);
  under.underObjects = 1;
  cShot& over = LyingShot(2, 6, 12);
  cShot& high = LyingShot(3, 6, 12);
  high.layer = 3; // drawn by the layer passes of the frame
  gDeferredShots.count = 0;
  CollectCellShots(6, 12);
  EXPECT_EQ(gDrawnShots, (std::vector<cShot*>{&under}));
  ASSERT_EQ(gDeferredShots.count, 1);
  EXPECT_EQ(gDeferredShots.shots[0], &over);
}

// ---- the pass ----

TEST_F(WorldDrawTest, TheScanStopsBeforeTheMapsLastColumnAndRow) {
  gWorld.visibleCells[0] = 60; // the view reaches past the map
  gWorld.visibleCells[1] = 100;
  sObjectDefinition& rock = Sprite(400, 0, 4, 4, {kWhite});
  map->InsertVec(38, 30, 400, 0);
  map->InsertVec(39, 30, 400, 0);
  map->InsertVec(20, 78, 400, 0);
  map->InsertVec(20, 79, 400, 0);
  Frame();
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (int32_t i = 0; i < gDrawList.count; ++i)
    if (gDrawList.entries[i].definition == &rock)
      cells.emplace_back(gDrawList.entries[i].column, gDrawList.entries[i].row);
  EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{38, 30}, {20, 78}}));
}

TEST_F(WorldDrawTest, TheListIsReusedUntilTheRefreshFlagAsksForARebuild) {
  Sprite(400, 0, 4, 4, {kWhite});
  map->InsertVec(2, 4, 400, 0);
  Frame();
  ASSERT_EQ(gDrawList.count, 1);
  map.Cell(3, 6).contents.thing = 400; // written behind the list's back
  Frame();
  EXPECT_EQ(gDrawList.count, 1) << "a valid list is drawn again without a visit";
  gWorld.mapa.ViewRefreshFlag = 1;
  Frame();
  EXPECT_EQ(gDrawList.count, 2);
  EXPECT_EQ(gWorld.mapa.ViewRefreshFlag, 0);
}

TEST_F(WorldDrawTest, TheGuardIsLeftAsItWasFound) {
  Sprite(400, 0, 4, 4, {kWhite});
  map->InsertVec(2, 4, 400, 0);
  const int32_t depth = TruncatingRoundingGuard::Depth();
  Frame();
  EXPECT_EQ(TruncatingRoundingGuard::Depth(), depth);
  {
    TruncatingRoundingGuard outer;
    Frame();
    EXPECT_EQ(TruncatingRoundingGuard::Depth(), depth + 1);
  }
}

TEST_F(WorldDrawTest, WithoutTheWallFlagNoWallRecordIsMadeOrDrawn) {
  map.Cell(2, 4).wallTexture = 1;
  map.Cell(2, 4).wallShape = 5;
  gWallRecordCount = 3; // stale records of an earlier map
  Frame();
  EXPECT_EQ(gWallRecordCount, 0);
  gWorld.mapHasWalls = 1;
  ViewUnchangedFlag = 0;
  Frame();
  ASSERT_EQ(gWallRecordCount, 1);
  EXPECT_EQ(gWallRecords[0].column, 2);
  EXPECT_EQ(gWallRecords[0].row, 4);
  EXPECT_EQ(gWallRecords[0].key, gDrawList.CellKey(2, 4));
  // Cell (2, 4) at W 32, H 16: x 64 + 16, y 4 * 9 + 7 * 4 + 16.
  EXPECT_EQ(gWallRecords[0].screenX, 80);
  EXPECT_EQ(gWallRecords[0].screenY, 80);
  gWorld.mapHasWalls = 0;
}

TEST_F(WorldDrawTest, CellEntriesDrawTheShotsTheirFilterLets) {
  SeeAll();
  struct Case {
    int32_t filter;
    bool under;
    bool drawn;
  };
  for (const Case& c : {Case{0, false, true}, Case{0, true, true}, Case{1, true, true}, Case{1, false, false},
                        Case{2, false, true}, Case{2, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.under);
    gDrawnShots.clear();
    ++gDisplay.FrameCounter;
    cShot& shot = LyingShot(5, 2, 4);
    shot.underObjects = c.under ? 1 : 0;
    // A list that stays valid keeps the entry as it was made.
    Frame();
    ASSERT_EQ(gDrawList.count, 1);
    gDrawList.entries[0].shotFilter = c.filter;
    gDrawnShots.clear();
    ++gDisplay.FrameCounter;
    Frame();
    EXPECT_EQ(gDrawnShots.size(), c.drawn ? 1u : 0u);
    UpdateShotCellLink(2, 4, -1, -1, &shot);
    shot.Clear();
    ViewUnchangedFlag = 0;
  }
}

TEST_F(WorldDrawTest, AShotOnAnUnseenCellNeedsTheFogFlagsAndIsDrawnOnceAFrame) {
  struct Case {
    bool fogFree, visible, alwaysVisible, drawn;
  };
  sEffectDefinition definition;
  definition.visualController = AdoptRef(new RecordingVC);
  for (const Case& c : {Case{false, true, false, false}, Case{true, false, false, false},
                        Case{true, true, false, true}, Case{false, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.fogFree << c.visible << c.alwaysVisible);
    ++gDisplay.FrameCounter;
    gDrawnShots.clear();
    definition.fogFree = c.fogFree;
    cShot shot;
    shot.definition = &definition;
    shot.visible = c.visible;
    shot.alwaysVisible = c.alwaysVisible;
    shot.flight.x = 3;
    shot.flight.y = 5;
    gWorld.DrawShotIfVisible(shot);
    gWorld.DrawShotIfVisible(shot);
    EXPECT_EQ(gDrawnShots.size(), c.drawn ? 1u : 0u);
  }
  // Seen, but outside the view's reach.
  map->SightGrid[cMapa::GridIndex(3, 70)] = 1;
  cShot far;
  far.definition = &definition;
  far.flight.x = 3;
  far.flight.y = 70;
  gDrawnShots.clear();
  gWorld.DrawShotIfVisible(far);
  EXPECT_TRUE(gDrawnShots.empty());
}

TEST_F(WorldDrawTest, AShotReachedThroughACellEntryAndAFootprintIsDrawnOnce) {
  SeeAll();
  // A rock of two rows: its part cell carries a shot and is visited as a cell entry too.
  Sprite(400, 0, 4, 4, {kWhite}).Size_LT = 2;
  map->InsertVec(4, 12, 400, 0);
  MapCoord part;
  map->Step(part, 4, 12, kDirNW, 1);
  cShot& shot = LyingShot(7, part.x, part.y);
  Frame();
  EXPECT_EQ(gDrawnShots, (std::vector<cShot*>{&shot}));
}

TEST_F(WorldDrawTest, AWallAndAnEntryOfEqualKeysDrawTheEntryFirst) {
  SeeAll();
  gWorld.mapHasWalls = 1;
  gWorld.walls.textures[0] = MakeWallTexture();
  map.Cell(2, 4).wallTexture = 1;
  map.Cell(2, 4).wallShape = 5;
  map.Cell(2, 4).wallLight[2] = map.Cell(2, 4).wallLight[3] = 255;
  LyingShot(9, 1, 3);
  Frame();
  ASSERT_EQ(gWallRecordCount, 1);
  ASSERT_EQ(gDrawList.count, 1);
  // The entry takes the wall's key; the list and records stay valid for the next frame.
  gDrawList.entries[0].key = gWallRecords[0].key;
  ClearScreen();
  static bool wallThere;
  wallThere = true;
  gOnShot = [](cShot&) {
    // The front face of piece 5 covers the pixel just above the cell's bottom corner.
    const Rgb p = Pixel(78, 76);
    wallThere = p.r + p.g + p.b > 0;
  };
  ++gDisplay.FrameCounter;
  Frame();
  ASSERT_EQ(gDrawnShots.size(), 2u);
  EXPECT_FALSE(wallThere) << "the wall is drawn after the entry";
  const Rgb after = Pixel(78, 76);
  EXPECT_GT(after.r + after.g + after.b, 0) << "and it is drawn";
  gWorld.walls.textures[0] = nullptr;
  gWorld.mapHasWalls = 0;
}

// ---- the sprites ----

// A building of one white 16 x 20 frame on cell (2, 4), seen.
cUnit& WhiteBuilding(WorldDrawTest& t, TestMap& map, int32_t slot, int32_t x, int32_t y, sObjectDefinition& look) {
  (void)t;
  // A building placed again in a loop replaces the one before.
  delete gWorld.objekty.units[slot].building;
  gWorld.objekty.units[slot].building = nullptr;
  cUnit& house = map.PlaceUnit(slot, x, y, &look, Part::Building);
  house.slotIndex = static_cast<uint32_t>(slot);
  house.visibleFootprintCells = 1;
  return house;
}

TEST_F(WorldDrawTest, SpritesArePlacedByTheirOffsetsScaledWithTheZoom) {
  struct Case {
    int32_t w, h, q;
    int32_t rect[4];
  };
  // H 16: cell point (80, 73); H 22: (110, 96.875), scaled by 44 / 32 and 22 / 16.
  for (const Case& c : {Case{32, 16, 4, {72, 61, 88, 81}}, Case{44, 22, 5, {99, 80, 121, 107}}}) {
    SCOPED_TRACE(c.h);
    gWorld.zoom.tileWidth = c.w;
    gWorld.zoom.tileHeight = c.h;
    gWorld.zoom.heightStep = c.q;
    ViewUnchangedFlag = 0;
    sObjectDefinition& look = Sprite(500, 2, 16, 20, {kWhite}, 8, 12);
    cUnit& house = WhiteBuilding(*this, map, 5, 2, 4, look);
    Frame();
    ASSERT_EQ(gWorld.drawnBuildings.size(), 1u);
    const DrawnUnit& drawn = gWorld.drawnBuildings[0];
    EXPECT_EQ(std::vector<int32_t>(drawn.destination, drawn.destination + 4),
              std::vector<int32_t>(c.rect, c.rect + 4));
    EXPECT_EQ(drawn.source[2], 16);
    EXPECT_EQ(drawn.source[3], 20);
    EXPECT_EQ(drawn.unit, &house);
    EXPECT_EQ(house.lastDrawnFrame, gDisplay.FrameCounter);
    EXPECT_TRUE(gWorld.drawnUnits.empty());
  }
}

TEST_F(WorldDrawTest, NeighbouringCellsShowOneThingInTheirOwnPhases) {
  SeeAll();
  Sprite(400, 0, 8, 8, {kRed, kBlue});
  map->InsertVec(1, 4, 400, 0);
  map->InsertVec(2, 4, 400, 0);
  map->PhaseTable[1 * cMapa::kPhaseSide + 4] = 0;
  map->PhaseTable[2 * cMapa::kPhaseSide + 4] = 1;
  Frame();
  // The cells' points are (48, 73) and (80, 73).
  const Rgb left = Pixel(50, 75), right = Pixel(82, 75);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 50);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 50);
  map->PhaseTable[1 * cMapa::kPhaseSide + 4] = map->PhaseTable[2 * cMapa::kPhaseSide + 4] = 0;
}

TEST_F(WorldDrawTest, ABuildingOverASoldiersSpotIsTranslucentWhileTheSpotSwitchIsOn) {
  SeeAll();
  // The spot picture: transparent texels, which write only depth.
  dir.WriteFile("flek.dds", fixtures::WriteDds16(64, 64, true, std::vector<uint16_t>(64 * 64, 0x0000)));
  gDisplay.FlekTexture = gDisplay.CreateTexture("flek.dds", nullptr);
  gDisplay.FlekTexture->packing = false;
  sObjectDefinition& body = Sprite(501, 3, 4, 4, {kRed});
  map.DefinePersonType(1, false, false, &body);
  for (uint8_t spots : {1, 0}) {
    SCOPED_TRACE(int(spots));
    gGame.SpotSwitch = spots;
    ViewUnchangedFlag = 0;
    ClearScreen();
    cUnit& soldier = map.PlaceUnit(6, 2, 4, &body, Part::Soldier, 1);
    soldier.slotIndex = 6;
    soldier.visibleFootprintCells = 1;
    // Two rows lower, its sprite inside the soldier's band (x 37 to 123, y -2 to 93).
    sObjectDefinition& look = Sprite(500, 2, 16, 16, {kWhite}, 8, 16);
    WhiteBuilding(*this, map, 5, 2, 6, look);
    Frame();
    ASSERT_EQ(gWorld.drawnBuildings.size(), 1u);
    const Rgb p = Pixel(80, 85);
    if (spots != 0) {
      EXPECT_LT(p.g, 200) << "drawn at the second alpha, 128";
      EXPECT_GT(p.g, 60);
    } else {
      EXPECT_GT(p.g, 245) << "opaque";
    }
    delete soldier.soldier;
    soldier.soldier = nullptr;
    soldier.flags = 0;
  }
  gDisplay.FlekTexture = nullptr;
}

TEST_F(WorldDrawTest, FadesAndFlashesColourAUnit) {
  SeeAll();
  struct Case {
    uint32_t gameMs, clockMs;
    uint32_t fadeOut[2];
    uint32_t flash[3];
    bool drawn;
    Rgb colour; // over black
  };
  const Case cases[] = {
      {1500, 0, {1000, 2000}, {}, true, {127, 127, 127}}, // half-way through the fade
      {2500, 0, {1000, 2000}, {}, false, {0, 0, 0}},      // faded out: not drawn at all
      {0, 1500, {}, {1000, 2000, 0x00FF00}, true, {0, 255, 0}}, // the flash's middle
      {0, 1250, {}, {1000, 2000, 0x00FF00}, true, {127, 255, 127}},
      {0, 2001, {}, {1000, 2000, 0x00FF00}, true, {255, 255, 255}}, // after the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gameMs << " " << c.clockMs);
    ViewUnchangedFlag = 0;
    ClearScreen();
    gGame.Timers.MsClock = static_cast<int32_t>(c.gameMs);
    gGameClock.now = c.clockMs;
    sObjectDefinition& look = Sprite(500, 2, 16, 20, {kWhite}, 8, 12);
    cUnit& house = WhiteBuilding(*this, map, 5, 2, 4, look);
    std::copy(c.fadeOut, c.fadeOut + 2, house.fadeOut);
    std::copy(c.flash, c.flash + 3, house.orderMarker);
    Frame();
    EXPECT_EQ(gWorld.drawnBuildings.size(), c.drawn ? 1u : 0u);
    const Rgb p = Pixel(80, 70);
    EXPECT_NEAR(p.r, c.colour.r, 12);
    EXPECT_NEAR(p.g, c.colour.g, 12);
    EXPECT_NEAR(p.b, c.colour.b, 12);
  }
}

TEST_F(WorldDrawTest, AHiddenHumanIsDrawnOnlyWhenSensedAndThenInTheUnitTint) {
  sObjectDefinition& body = Sprite(501, 3, 16, 16, {kWhite}, 8, 16);
  TestMap::PersonRow(1)->Typ_human = 1;
  map.DefinePersonType(1, false, false, &body);
  for (bool sensed : {false, true}) {
    SCOPED_TRACE(sensed);
    ViewUnchangedFlag = 0;
    gWorld.consoleRaceSense = sensed ? 1 : 0;
    map->SenseGrid[cMapa::GridIndex(2, 4)] = 1;
    cUnit& soldier = map.PlaceUnit(6, 2, 4, &body, Part::Soldier, 1);
    soldier.slotIndex = 6;
    Frame();
    EXPECT_EQ(gWorld.drawnUnits.size(), sensed ? 1u : 0u);
    const Rgb p = Pixel(80, 66);
    if (sensed) {
      EXPECT_GT(p.r, 245) << "the world's unit tint, red, at full brightness";
      EXPECT_LT(p.g, 10);
    } else {
      EXPECT_EQ(p.r + p.g + p.b, 0);
    }
    delete soldier.soldier;
    soldier.soldier = nullptr;
  }
  TestMap::PersonRow(1)->Typ_human = 0;
}

// The caster of the spell being aimed: a live soldier of player 1 outside the view, with the
// spell's row in command mode 5.
cUnit& AimSpell(TestMap& map, int32_t row, int32_t id) {
  cSpellType& spell = map.DefineSpell(row, id);
  spell.DOSTREL = 1000;
  cUnit& caster = map.PlaceUnit(20, 30, 70, nullptr, Part::Soldier, 1);
  caster.slotIndex = 20;
  caster.soldier->OwnerPlayer = &map.AddPlayer(1);
  gGame.Overlay.CommandMode = 5;
  gGame.Overlay.SpellCaster = 20;
  gGame.Overlay.SpellIndex = row;
  return caster;
}

TEST_F(WorldDrawTest, TheSpellTargetPulsesFromRedToWhiteOnceASecond) {
  SeeAll();
  Sprite(400, 0, 8, 8, {kWhite});
  map->InsertVec(2, 4, 400, 0);
  AimSpell(map, 4, 4); // a ground spell of one target: the cell under the cursor
  gWorld.mouseCellX = 2;
  gWorld.mouseCellY = 4;
  struct Case {
    uint32_t ms;
    int gb;
  };
  for (const Case& c : {Case{0, 0}, Case{250, 127}, Case{500, 255}, Case{750, 127}, Case{1000, 0}, Case{1500, 255}}) {
    SCOPED_TRACE(c.ms);
    gGameClock.now = c.ms;
    Frame();
    const Rgb p = Pixel(82, 75);
    EXPECT_GT(p.r, 245);
    EXPECT_NEAR(p.g, c.gb, 12);
    EXPECT_NEAR(p.b, c.gb, 12);
  }
  // The cursor elsewhere, or a spell the caster cannot cast there (out of range): white.
  gGameClock.now = 0;
  gWorld.mouseCellX = 3;
  Frame();
  EXPECT_GT(Pixel(82, 75).g, 245);
  gWorld.mouseCellX = 2;
  gGame.SpellTypes[4]->DOSTREL = 1;
  Frame();
  EXPECT_GT(Pixel(82, 75).g, 245);
  gGame.SpellTypes[4]->DOSTREL = 1000;
  gGame.Overlay.CommandMode = 0;
  Frame();
  EXPECT_GT(Pixel(82, 75).g, 245) << "no spell being aimed";
}

TEST_F(WorldDrawTest, AnAreaSpellPulsesTheSoldiersItsOwnAreaTestAdmits) {
  SeeAll();
  sObjectDefinition& body = Sprite(501, 3, 16, 16, {kWhite}, 8, 16);
  map.DefinePersonType(1, false, false, &body);
  map.DefinePersonType(2, true, false, &body); // a flyer: an area never takes it
  cPlayer* own = AimSpell(map, 2, 2).soldier->OwnerPlayer;
  cPlayer* enemy = &map.AddPlayer(2);
  cSpellType& spell = *gGame.SpellTypes[2];
  spell.V_S_CIRCLE = 1;
  spell.P_ENEMY = 1;
  gGame.Relations[1][1] = kRelationAllied;
  gGame.Relations[1][2] = kRelationHostile;
  gWorld.mouseCellX = 2;
  gWorld.mouseCellY = 4;
  gGameClock.now = 0; // the pulse's red end
  const auto place = [&](int32_t slot, int32_t x, int32_t person, cPlayer* owner) {
    cUnit& unit = map.PlaceUnit(slot, x, 4, &body, Part::Soldier, person);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = owner;
    unit.visibleFootprintCells = 1;
    map.JoinWorldList(unit);
    int32_t a = 0, b = 0;
    GridDelta(x, 4, 2, 4, a, b);
    EXPECT_LE(a * a + b * b, 4) << "inside the spell's area";
  };
  place(6, 2, 1, enemy);
  place(7, 1, 1, own);
  place(8, 3, 2, enemy);
  const auto pulsed = [](int x) { return Pixel(x, 66).g < 10; };
  struct Case {
    uint8_t player;
    int32_t person3;
    bool enemy, own, flyer;
  };
  // With a kind restriction set the area test gives way to the spell's target tests over the
  // whole area, which do not look at relations or flyers.
  for (const Case& c : {Case{0, 0, true, false, false}, Case{1, 0, true, true, false}, Case{0, 7, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << int(c.player) << " " << c.person3);
    spell.P_PLAYER = c.player;
    spell.Id_Person3 = c.person3;
    ClearScreen();
    ViewUnchangedFlag = 0;
    Frame();
    ASSERT_EQ(gWorld.drawnUnits.size(), 3u);
    EXPECT_EQ(pulsed(80), c.enemy);
    EXPECT_EQ(pulsed(48), c.own);
    EXPECT_EQ(pulsed(112), c.flyer);
  }
}

TEST_F(WorldDrawTest, WeakModesSaveOnceAndAThingWithoutFramesDrawsNothing) {
  SeeAll();
  Sprite(400, 0, 8, 8, {kWhite});
  map->InsertVec(2, 4, 400, 0);
  map->InsertVec(1, 4, 400, 0);
  map.Define(401, 0, false); // no frames: passed over, never a frame modulo 0
  map->InsertVec(2, 6, 401, 0);
  gWorld.weakSpriteModeReported = 0;
  gDisplay.WorldRenderLevel = 10;
  Frame();
  Frame();
  EXPECT_EQ(gEmergencySaves, 1) << "one emergency save a run, then the log";
  EXPECT_NE(Log().find("World sprite mode 10"), std::string::npos);
  EXPECT_GT(Pixel(82, 75).r, 245);
  // A mode outside the known ones draws no sprite.
  ClearScreen();
  gDisplay.WorldRenderLevel = 7;
  Frame();
  EXPECT_EQ(Pixel(82, 75).r, 0);
  gWorld.weakSpriteModeReported = 0;
}

TEST_F(WorldDrawTest, AmbientSoundsAreTriedOnlyOnTheFirstFrameOfASecond) {
  SeeAll();
  platform::AudioSettings quiet;
  quiet.output = platform::AudioOutput::Null;
  platform::SetAudioSettings(quiet);
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  dir.WriteFile("Sound/brook.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  ASSERT_GE(LoadSoundFile("Sound\\brook.wav", "Sound\\brook.wav", 0, 1, 8), 0);
  sObjectDefinition& brook = Sprite(400, 0, 8, 8, {kWhite});
  brook.sound = "Sound\\brook.wav";
  brook.soundDistance = 12;
  map->InsertVec(2, 4, 400, 0);
  // Played in a frame: the sound's instances, taken away again for the next frame.
  auto played = [&](int32_t frameOfSecond) {
    gGameClock.framesThisSecond = frameOfSecond;
    Frame();
    const size_t n = gSoundInstanceMixer.instances.size();
    StopAllSounds(false);
    return n;
  };
  brook.soundLoops = true;
  EXPECT_EQ(played(1), 1u);
  EXPECT_EQ(played(2), 0u);
  EXPECT_EQ(played(1), 1u) << "a looping sound plays on every first frame";
  brook.soundLoops = false;
  size_t later = 0, first = 0;
  for (int i = 0; i < 200; ++i) {
    later += played(2 + i % 30);
    first += played(1);
  }
  EXPECT_EQ(later, 0u);
  EXPECT_GT(first, 0u) << "one try in 47 plays";
  EXPECT_LT(first, 20u);
  ShutdownSoundSystem();
}

TEST_F(WorldDrawTest, AnObjectSpriteIsPlacedForItsPartAndShadedByTheFog) {
  sObjectDefinition& mark = Sprite(400, 0, 8, 8, {kWhite}, 4, 4);
  map.Cell(2, 4).explored = 1; // explored, not seen: the dim shade
  DrawObjectSprite(mark, 2, 4, 0, 0, 255, 1.0f);
  // The cell's point (80, 73), less the offsets: (76, 69) to (84, 77).
  const Rgb inside = Pixel(77, 70), outside = Pixel(85, 70);
  EXPECT_NEAR(inside.r, static_cast<int>(255 * gWorld.fogDim), 12);
  EXPECT_EQ(outside.r, 0);
}

// A shot's body object (a dead unit's last picture), drawn by the effect controllers after their
// sprite: on the flight's cell at the sub-cell place of the shot's two body words, in the shot's
// alpha; the body of a building object at half brightness, which the fire rain keeps whole.
TEST_F(WorldDrawTest, AShotsBodyObjectIsDrawnOnItsCellOverTheEffectSprite) {
  SeeAll();
  sObjectDefinition& corpse = Sprite(410, 3, 8, 8, {kRed, kWhite}, 4, 4);
  sObjectDefinition& ruin = Sprite(411, 2, 8, 8, {kWhite}, 4, 4);
  sEffectDefinition lying;
  lying.visualController = AdoptRef(new cDefaultVC);
  sEffectDefinition drops;
  drops.visualController = AdoptRef(new cOhnivyDestVC);
  cShot shot;
  shot.definition = &lying;
  shot.alpha = 255.0f;
  shot.flight.x = 2.7f;
  shot.flight.y = 4.2f;
  shot.flight.scaleX = shot.flight.scaleY = 1.0f;
  shot.bodyObject = &corpse;
  shot.bodyFacing = 5;
  const auto screen = [] {
    const uint8_t* bits = rt().surface->Bits();
    return std::vector<uint8_t>(bits, bits + rt().surface->Pitch() * kH);
  };
  const auto drawn = [&] {
    ClearScreen();
    shot.Draw();
    return screen();
  };
  const auto direct = [&](const sObjectDefinition& body, int8_t row, int8_t column, uint8_t alpha, float scale) {
    ClearScreen();
    DrawObjectSprite(body, 2, 4, row, column, alpha, scale);
    return screen();
  };

  // Without an animation only the body: the object's last frame with its point on the cell's
  // point (80, 73).
  const std::vector<uint8_t> whole = drawn();
  EXPECT_EQ(whole, direct(corpse, 0, 0, 255, 1.0f));
  EXPECT_EQ(Pixel(77, 70).r, 255);
  EXPECT_EQ(Pixel(77, 70).g, 255) << "the last frame, white";
  EXPECT_EQ(Pixel(85, 70).r, 0);
  shot.bodyWordA = 60;
  shot.bodyWordB = -20;
  const std::vector<uint8_t> moved = drawn();
  EXPECT_EQ(moved, direct(corpse, 60, -20, 255, 1.0f));
  EXPECT_NE(moved, whole) << "the words are the body's place inside its cell";
  shot.bodyWordB = 0;
  shot.bodyWordA = 0;
  shot.alpha = 128.9f;
  EXPECT_EQ(drawn(), direct(corpse, 0, 0, 128, 1.0f));
  EXPECT_NEAR(Pixel(77, 70).r, 128, 12);

  // A building object's body: half bright by the lying effect, whole by the fire rain.
  shot.alpha = 255.0f;
  shot.bodyObject = &ruin;
  EXPECT_EQ(drawn(), direct(ruin, 0, 0, 255, 0.5f));
  EXPECT_NEAR(Pixel(77, 70).r, 128, 12);
  shot.definition = &drops;
  EXPECT_EQ(drawn(), direct(ruin, 0, 0, 255, 1.0f));
  EXPECT_EQ(Pixel(77, 70).r, 255);

  // With an animation the body lies over the sprite, which reaches around it.
  sObjectDefinition& glow = Sprite(412, 0, 32, 32, {kBlue});
  sAnimDefinition anim;
  anim.frameCount = 1;
  anim.frames = glow.frames;
  anim.width = anim.height = 32;
  anim.Relat_X = -16;
  anim.Relat_Y = -24;
  for (sEffectDefinition* definition : {&lying, &drops}) {
    definition->animation = &anim;
    shot.definition = definition;
    shot.bodyObject = &corpse;
    drawn();
    EXPECT_EQ(Pixel(77, 70).r, 255) << "the body over the sprite";
    EXPECT_EQ(Pixel(77, 70).b, 255);
    EXPECT_EQ(Pixel(70, 60).r, 0);
    EXPECT_EQ(Pixel(70, 60).b, 255) << "the sprite around it";
    shot.bodyObject = nullptr;
    const std::vector<uint8_t> sprite = drawn();
    EXPECT_EQ(Pixel(77, 70).r, 0) << "the sprite alone";
    EXPECT_NE(sprite, whole);
    definition->animation = nullptr;
  }
}

TEST_F(WorldDrawTest, BothWallVertexFormatsGiveTheReferencePixels) {
  gWorld.walls.textures[0] = MakeWallTexture(true);
  MapCell& cell = map.Cell(2, 4);
  cell.wallTexture = 1;
  const uint8_t lights[4] = {200, 150, 100, 250};
  std::copy(lights, lights + 4, cell.wallLight);
  WallRecord record;
  record.cell = &cell;
  record.column = 2;
  record.row = 4;
  record.screenX = 80;
  record.screenY = 80;
  // Piece 4 (one strip of 14 vertices) and piece 3 (two strips), in both forms.
  for (uint8_t shape : {4, 3}) {
    cell.wallShape = shape;
    for (bool screen : {true, false}) {
      SCOPED_TRACE(testing::Message() << int(shape) << (screen ? " screen" : " world"));
      ClearScreen();
      rt().SetZEnable(false);
      rt().FlushState(false);
      if (screen)
        DrawWallRecordScreen(record);
      else
        DrawWallRecord(record);
      const platform::PixelState state = rt().device->CurrentPixelState();
      fixtures::RefImage ref = fixtures::MakeRefImage(kW, kH, platform::RasterFormat::R5G6B5, false);
      WallPiece pieces[2];
      const int32_t n = BuildWallPieces(cell, 80, 81, 32, 16, pieces);
      ASSERT_EQ(n, shape == 3 ? 2 : 1);
      for (int32_t p = 0; p < n; ++p)
        for (int32_t k = 0; k + 2 < pieces[p].indexCount; ++k) {
          platform::RasterVertex v[3];
          for (int j = 0; j < 3; ++j) {
            const WallVertex& w = pieces[p].vertices[pieces[p].indices[k + j]];
            v[j].x = w.x;
            v[j].y = w.y;
            v[j].z = 0.5f;
            v[j].diffuse = w.color;
            v[j].u[0] = w.u;
            v[j].v[0] = w.v;
          }
          fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, state, v[0], v[1], v[2]);
        }
      fixtures::RefImage ours = fixtures::MakeRefImage(kW, kH, platform::RasterFormat::R5G6B5, false);
      for (int y = 0; y < kH; ++y)
        std::copy(rt().surface->Bits() + y * rt().surface->Pitch(),
                  rt().surface->Bits() + y * rt().surface->Pitch() + kW * 2, ours.pixels.begin() + y * ours.Pitch());
      EXPECT_TRUE(fixtures::ExpectSameImage(ours, ref, screen ? "wall-screen" : "wall-world"));
      EXPECT_NE(ours.pixels, fixtures::MakeRefImage(kW, kH, platform::RasterFormat::R5G6B5, false).pixels);
    }
  }
  gWorld.walls.textures[0] = nullptr;
}

TEST_F(WorldDrawTest, AFlyersGroundPictureMovesWithItsHeight) {
  sObjectDefinition& body = Sprite(501, 3, 8, 8, {kRed});
  sObjectDefinition& ground = Sprite(502, 3, 8, 8, {kWhite}, 6, 10);
  cPersonType& bird = map.DefinePersonType(2, true, false, &body);
  bird.AnimGroups[kAnimDefence].defs[0] = &ground;
  cUnit& flyer = map.PlaceUnit(7, 2, 4, &body, Part::Soldier, 2);
  flyer.slotIndex = 7;
  flyer.flight.x = 2;
  flyer.flight.y = 4;
  struct Case {
    float height;
    bool invisible;
    int x, y; // a pixel of the picture
  };
  // The anchor of cell (2, 4) is (80, 73): at height 0 the picture spans (64, 73) to (72, 81);
  // at 340 it moves 40 pixels right and 20 up.
  for (const Case& c : {Case{0, false, 66, 75}, Case{340, false, 106, 55}, Case{0, true, 66, 75}}) {
    SCOPED_TRACE(c.height);
    ClearScreen();
    flyer.flight.height = c.height;
    flyer.soldier->CurrentProps.invisible = c.invisible ? 1 : 0;
    gWorld.DrawFlyerGroundSprite(flyer, -1.0f);
    const Rgb p = Pixel(c.x, c.y);
    if (c.invisible)
      EXPECT_EQ(p.r + p.g + p.b, 0);
    else
      EXPECT_GT(p.g, 245);
    const Rgb before = Pixel(c.x - 3, c.y);
    EXPECT_EQ(before.r + before.g + before.b, 0) << "the picture's left edge";
  }
}

TEST(WorldDrawWalls, MoreWallCellsThanRecordsStopAtTheCapacityWithOneLogLine) {
  fixtures::TempDirectory dir;
  TestMap map(220, 240, OnWorldMap{});
  for (int32_t x = 0; x < 220; ++x)
    for (int32_t y = 0; y < 240; ++y) {
      map.Cell(x, y).wallTexture = 1;
      map.Cell(x, y).wallShape = 5;
    }
  gWorld.mapHasWalls = 1;
  const int32_t view[2] = {gWorld.visibleCells[0], gWorld.visibleCells[1]};
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
  gWorld.visibleCells[0] = 220;
  gWorld.visibleCells[1] = 240;
  ViewUnchangedFlag = 0;
  gWorld.DrawWorld();
  EXPECT_EQ(gWallRecordCount, kWallRecordCapacity);
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_EQ(log, "Too many wall cells in view (40000)\n");
  gWorld.visibleCells[0] = view[0];
  gWorld.visibleCells[1] = view[1];
  gWallRecordCount = 0;
}

} // namespace

namespace {

TEST_F(WorldDrawTest, AColourPlayAnimationShowsTheAttackersColourInOddTwoSecondPeriodsAfterAnAttack) {
  SeeAll();
  fixtures::ManualClock clock;
  platform::ClockSource* before = platform::SetClockSource(&clock);
  // A white flag of 4 x 4 over the building's top left, played in its owner's colour.
  sObjectDefinition& flagFrames = Sprite(520, 0, 4, 4, {kWhite});
  sAnimDefinition& flag = gWorld.anims.records[9];
  flag.frameCount = 1;
  flag.frames = flagFrames.frames;
  flag.width = flag.height = 4;
  flag.Color_play = true;
  sObjectDefinition& look = Sprite(500, 2, 16, 20, {0xF000}, 8, 12);
  look.Id_Anim = 9;
  cUnit& house = WhiteBuilding(*this, map, 5, 2, 4, look);
  cTown& town = map.AddTown(1, 1);
  cPlayer& mine = *gGame.Players[1];
  mine.Colour[0] = 255;
  cPlayer& enemy = map.AddPlayer(2);
  enemy.Colour[2] = 255;
  house.building->currentInfo->town = &town;
  cUnit& attacker = map.PlaceUnit(6, 10, 10, nullptr, Part::Soldier, 1);
  attacker.soldier->OwnerPlayer = &enemy;
  house.behaviour.lastAttacker = UnitHandle(&attacker);
  gGame.ConsolePlayer = &mine;
  const uint32_t ticks = gWorld.worldTickCount;
  gWorld.worldTickCount = 100;
  struct Case {
    uint32_t attackedAt, tick;
    bool enemyColour;
  };
  for (const Case& c : {Case{60, 2500, true}, Case{60, 4500, false}, Case{49, 2500, false}}) {
    SCOPED_TRACE(testing::Message() << c.attackedAt << " " << c.tick);
    house.behaviour.lastAttack.time = c.attackedAt;
    clock.Set(c.tick);
    ClearScreen();
    Frame();
    // The sprite's top left is (72, 61).
    const Rgb p = Pixel(73, 62);
    EXPECT_EQ(p.b > 200, c.enemyColour);
    EXPECT_EQ(p.r > 200, !c.enemyColour);
  }
  gGame.ConsolePlayer = nullptr;
  flag = sAnimDefinition();
  gWorld.worldTickCount = ticks;
  platform::SetClockSource(before);
}

} // namespace

namespace {

TEST_F(WorldDrawTest, ADamagedBuildingDarkensByHalfItsShareOfDamage) {
  SeeAll();
  sObjectDefinition& look = Sprite(500, 2, 16, 20, {kWhite}, 8, 12);
  cUnit& house = WhiteBuilding(*this, map, 5, 2, 4, look);
  HouseInfo& shown = *house.building->currentInfo;
  struct Case {
    int32_t damage, maximum, level;
  };
  for (const Case& c : {Case{0, 100, 255}, Case{50, 100, 191}, Case{100, 100, 127}, Case{30, 0, 255}}) {
    SCOPED_TRACE(testing::Message() << c.damage << " of " << c.maximum);
    shown.damage = c.damage;
    shown.maxHitPoints = c.maximum;
    ClearScreen();
    Frame();
    EXPECT_NEAR(Pixel(80, 70).g, c.level, 9);
  }
}

} // namespace

namespace {

TEST_F(WorldDrawTest, AForcedFrameHoldsTheAttachedAnimationAndAnIdleMineKeepsItsFrameAtHalfBrightness) {
  SeeAll();
  // A flag of two frames, red then green, over the building's top left.
  sObjectDefinition& flagFrames = Sprite(520, 0, 4, 4, {kRed, kGreen});
  sAnimDefinition& flag = gWorld.anims.records[9];
  flag.frameCount = 2;
  flag.frames = flagFrames.frames;
  flag.width = flag.height = 4;
  sObjectDefinition& look = Sprite(500, 2, 16, 20, {kWhite}, 8, 12);
  look.Id_Anim = 9;
  cUnit& house = WhiteBuilding(*this, map, 5, 2, 4, look);
  cBuildingType& type = map.DefineBuildingType(7, &look);
  house.building->buildingType = &type;
  HouseInfo& live = house.building->info[0];
  live.maxHitPoints = 100;
  const int32_t cellPhase = gWorld.mapa.Phase(2, 4);
  const int32_t animationPhase = gWorld.animationPhase;
  const auto frameAt = [&](int32_t phase) {
    gWorld.animationPhase = (phase - cellPhase) & 255;
    ClearScreen();
    Frame();
    const Rgb p = Pixel(73, 62);
    return p.g > p.r ? 1 : 0; // the flag's frame: 0 red, 1 green
  };
  const auto bodyLevel = [] { return Pixel(80, 70).g; };

  // A building that is no mine: the cell's phase, or its forced frame when it has one.
  EXPECT_EQ(frameAt(0), 0);
  EXPECT_EQ(frameAt(1), 1);
  live.mark = 0;
  EXPECT_EQ(frameAt(1), 0);
  EXPECT_GT(bodyLevel(), 245) << "only a mine darkens by its forced frame";
  live.mark = -1;

  // A mine on its deposit takes workers: nothing is kept.
  type.SpecialFlags = 1;
  map.Cell(2, 4).contents.thing = 232;
  EXPECT_EQ(frameAt(1), 1);
  EXPECT_EQ(live.mark, -1);
  EXPECT_GT(bodyLevel(), 245);

  // Off its deposit it takes none: the frame's phase is kept, later frames show it at half
  // brightness whatever the cell's phase.
  map.Cell(2, 4).contents.thing = 0;
  EXPECT_EQ(frameAt(1), 1);
  EXPECT_EQ(live.mark, 1);
  EXPECT_GT(bodyLevel(), 245) << "kept after this frame's colour";
  EXPECT_EQ(frameAt(2), 1);
  EXPECT_NEAR(bodyLevel(), 127, 9);
  EXPECT_EQ(live.mark, 1);

  gWorld.animationPhase = animationPhase;
  flag = sAnimDefinition();
}

} // namespace

namespace {

// The switches as the render target wants them when a shot attached to the soldier is drawn.
struct Switches {
  uint32_t blend, alphaTest, depthTest;
};
std::vector<Switches> gSwitchesAtShots;

// The sprite calls set their own blend and alpha-test states, so what the device shows of the
// switches is what they are left at: every one off after a soldier, whatever the spot switch.
TEST_F(WorldDrawTest, ASoldierInTheCapableModeLeavesEverySwitchOff) {
  SeeAll();
  sObjectDefinition& faint = Sprite(501, 3, 16, 16, {kWhite}, 8, 16);
  map.DefinePersonType(1, false, false, &faint);
  cUnit& soldier = map.PlaceUnit(6, 2, 4, &faint, Part::Soldier, 1);
  soldier.slotIndex = 6;
  soldier.visibleFootprintCells = 1;
  // One shot drawn under the soldier and one after it, each looking at the switches.
  sEffectDefinition under;
  under.visualController = effect.visualController;
  under.drawnUnderUnit = 1;
  for (auto [slot, definition] : {std::pair{7, &under}, std::pair{8, &effect}}) {
    cShot& shot = gWorld.shots.shots[slot];
    shot.slot = slot;
    shot.definition = definition;
    soldier.attachedShots.push_back(static_cast<uint32_t>(slot));
  }
  gSwitchesAtShots.clear();
  gOnShot = [](cShot&) {
    const RenderTarget& t = rt();
    gSwitchesAtShots.push_back({t.renderWanted[platform::D3DRS_ALPHABLENDENABLE],
                                t.renderWanted[platform::D3DRS_ALPHATESTENABLE], t.renderWanted[platform::D3DRS_ZENABLE]});
  };
  for (uint8_t spots : {1, 0}) {
    SCOPED_TRACE(int(spots));
    gGame.SpotSwitch = spots;
    gSwitchesAtShots.clear();
    ClearScreen();
    Frame();
    ASSERT_EQ(gWorld.drawnUnits.size(), 1u);
    EXPECT_GT(Pixel(80, 66).g, 245);
    ASSERT_EQ(gSwitchesAtShots.size(), 2u);
    const Switches& after = gSwitchesAtShots[1];
    EXPECT_EQ(after.blend, 0u);
    EXPECT_EQ(after.alphaTest, 0u);
    EXPECT_EQ(after.depthTest, 0u);
  }
  soldier.attachedShots.clear();
}

} // namespace
