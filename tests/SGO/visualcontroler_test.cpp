// The six visual controllers as saved objects (type tag, one version byte, a prototype that
// makes a new one, -10 for another version) and their drawing on the software back buffer.
#include "SGO/visualcontroler.h"

#include "SGO/cellposition.h"
#include "SGO/efects.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "directx/drawtest.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(VisualControlers, EachClassSavesItsTagAndOneVersionByte) {
  fixtures::ArchiveRunner runner;
  // SerializeObjectPtr turns a saved tag back into an object by way of these prototypes, so the
  // same list goes into each Load below. A name without a registered prototype would put a null
  // here, which the loop stops on.
  std::vector<cSerializable*> prototypes;
  runner.Save([&prototypes](SerialArchive& archive) {
    RegisterVisualControlerPrototypes(archive);
    for (const char* name :
         {"cDefaultVC", "cDefaultShotVC", "cOhnivyDestVC", "cArrowVC", "cTorpedoVC", "cRachejtleVC"})
      prototypes.push_back(archive.FindPrototype(name));
  });
  for (cSerializable* prototype : prototypes) {
    ASSERT_NE(prototype, nullptr);
    const std::string name = prototype->GetTypeName();
    // AdoptRef takes over the reference that CreateInstance hands out, so the cRefPtr releases it
    // at the end of the pass. The dynamic_cast yields null for an object that is no
    // cVisualControler, and the next line then names the class.
    cRefPtr<cVisualControler> made = AdoptRef(dynamic_cast<cVisualControler*>(prototype->CreateInstance()));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->GetTypeName(), name);
    EXPECT_NE(made.Get(), prototype);

    const std::string saved = runner.Save([&made](SerialArchive& archive) {
      // SerializeObjectPtr also stores into its argument when it loads, so it needs a real
      // cSerializable* variable and not the temporary that Get() returns.
      cSerializable* p = made.Get();
      archive.SerializeObjectPtr(p);
    });
    // The string must match to its end: after the tag comes one byte of value 1 and nothing else.
    // A field added to a controller's saved form would break this comparison.
    EXPECT_EQ(saved, fixtures::Str(name) + std::string(1, '\1'));
    cSerializable* loaded = nullptr;
    EXPECT_EQ(runner.Load(saved, prototypes,
                          [&loaded](SerialArchive& archive) { archive.SerializeObjectPtr(loaded); }),
              1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTypeName(), name);
    // The loaded object is held by a bare pointer, so it is given back through the prototype
    // instead of a cRefPtr.
    prototype->DestroyInstance(loaded);

    // 0 and 2 are the neighbours of the accepted version 1, so a test for "at least 1" or "at most
    // 1" would let one of them through. The count constructor of std::string keeps the zero byte,
    // which a plain C string would lose.
    for (char version : {0, 2}) {
      cSerializable* bad = nullptr;
      EXPECT_EQ(runner.Load(fixtures::Str(name) + std::string(1, version), prototypes,
                            [&bad](SerialArchive& archive) { archive.SerializeObjectPtr(bad); }),
                -10)
          << name;
      // A refused version must leave the caller's pointer as it was, here null, and not half an
      // object.
      EXPECT_EQ(bad, nullptr);
    }
  }
}

} // namespace

// ---- drawing ------------------------------------------------------------------------------------
// Each controller draws into the software back buffer; the same draw routine called with the
// arguments the controller must compute gives the same pixels (the routines themselves are
// compared with the reference rasteriser in the graphics suites).

namespace {

using namespace platform;

// Fixture for comparing a controller's picture with that of a direct call. A test fills anim
// through Animate and sets shot.flight, then works out the expected rectangle with Origin and
// passes the direct call to ExpectDrawsAs. The view values in gWorld are global, so they are saved
// and put back around each test.
class VisualDrawTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    MakeTarget();
    // The order of this list is the index order TearDown reads back: 0 to 2 are the zoom values, 3
    // and 4 the view origin. The float origins go into savedOrigin, as an int32_t would cut their
    // fractions.
    saved = {gWorld.zoom.tileWidth, gWorld.zoom.tileHeight, gWorld.zoom.heightStep, gWorld.viewOrigin[0],
             gWorld.viewOrigin[1]};
    savedOrigin[0] = gWorld.originX;
    savedOrigin[1] = gWorld.originY;
    // With a tile of 32 x 16 the factors W/32 and H/16 are both 1, so shot offsets and heights
    // come out directly in pixels in the expected values.
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    gWorld.zoom.heightStep = 4;
    gWorld.viewOrigin[0] = 1;
    gWorld.viewOrigin[1] = 2;
    gWorld.originX = 3.0f;
    gWorld.originY = -2.0f;
    // The shot points into the fixture itself: shot to definition to anim. Tests can therefore
    // change anim or definition after SetUp and the next Draw sees it.
    definition.animation = &anim;
    shot.definition = &definition;
    shot.fogShade = 0;
    shot.alpha = 200;
    // A scale of 1 is the neutral start; tests that need another one set it themselves.
    shot.flight.scaleX = shot.flight.scaleY = 1.0f;
  }
  void TearDown() override {
    gWorld.zoom.tileWidth = saved[0];
    gWorld.zoom.tileHeight = saved[1];
    gWorld.zoom.heightStep = saved[2];
    gWorld.viewOrigin[0] = saved[3];
    gWorld.viewOrigin[1] = saved[4];
    gWorld.originX = savedOrigin[0];
    gWorld.originY = savedOrigin[1];
    DrawTest::TearDown();
  }
  // An animation of n frames of the size, all showing `common` but frame `special`.
  void Animate(int32_t n, int32_t w, int32_t h, cTexture* common, int32_t special = -1,
               cTexture* other = nullptr) {
    // assign may move the vector's storage, so anim.frames is taken from data() again below.
    // special must be less than n. Animate(8, 16, 16, a, 7, b) gives a in frames 0 to 6 and b in
    // frame 7.
    frames.assign(static_cast<size_t>(n), common);
    if (special >= 0)
      frames[static_cast<size_t>(special)] = other;
    anim.frameCount = n;
    anim.frames = frames.data();
    anim.width = w;
    anim.height = h;
  }
  // The target's pixels after the draw, from the pattern it started with.
  fixtures::RefImage After(const std::function<void()>& draw) {
    // The start pattern is copied row by row because the surface's pitch need not equal that of
    // the reference image. Putting it back before each draw makes two results comparable, since
    // neither sees the other's pixels.
    uint8_t* bits = rt().surface->Bits();
    for (int y = 0; y < kH; ++y)
      std::copy(ref.pixels.begin() + y * ref.Pitch(), ref.pixels.begin() + (y + 1) * ref.Pitch(),
                bits + y * rt().surface->Pitch());
    draw();
    return Ours();
  }
  // The controller draws what the routine draws with the given arguments, and draws something.
  void ExpectDrawsAs(cVisualControler& vc, const std::function<void()>& direct, const std::string& name) {
    const fixtures::RefImage ours = After([&] { vc.Draw(shot); });
    // Without this check two draws that both leave the target alone would count as equal.
    EXPECT_NE(ours.pixels, ref.pixels) << name << ": nothing drawn";
    // The direct call comes second and starts from the restored pattern; it also leaves its own
    // render states behind, which matters to a test that reads them afterwards.
    fixtures::ExpectSameImage(ours, After(direct), name);
  }
  bool DrawsNothing(cVisualControler& vc) {
    return After([&] { vc.Draw(shot); }).pixels == ref.pixels;
  }
  // Texel with the coordinates swapped and shifted, so a frame taken from the wrong texture shows
  // up as different pixels.
  static uint16_t Other(int x, int y) { return Texel(y + 3, x + 1); }

  std::vector<int32_t> saved;
  float savedOrigin[2] = {};
  sAnimDefinition anim;
  // Backs anim.frames, so it must live as long as the shot may be drawn.
  std::vector<cTexture*> frames;
  sEffectDefinition definition;
  cShot shot;
};

// The projection of the fixture's view for a cell at (x, y) with sub-cell offsets (a, b).
void Origin(float x, float y, int32_t a, int32_t b, float& ox, float& oy) {
  // Subtracts the view origin (1, 2) and then truncates. For (2.5, 3.0) that gives cx = 1 from 1.5
  // and cy = 1.
  const int32_t cx = static_cast<int32_t>(x - 1.0f), cy = static_cast<int32_t>(y - 2.0f);
  float dx = 0, dy = 0;
  CellToViewPosition(32, 16, static_cast<int8_t>(a), static_cast<int8_t>(b), dx, dy);
  // Odd rows are shifted right by half a tile. For cx = 1, cy = 1 this is 32 + 16 + 3 = 51 plus
  // dx, and the next line gives 9 + 28 - 2 = 35 plus dy.
  ox = static_cast<float>(cx * 32 + (cy & 1) * 16) + 3.0f + dx;
  oy = static_cast<float>(cy) * 9.0f + 28.0f - 2.0f + dy; // row pitch 8 + 1, 7 height steps of 4
}

// Checks position, size and colour of the plain sprite. The origin is (51 + dx, 35 + dy), so the
// left edge lies at 45 + dx and the top at 22 + dy. Only the x scale is 2, which doubles Relat_X
// and the width of 16 to 32, while the height stays 8.
TEST_F(VisualDrawTest, TheEffectSpriteSitsOnItsAnchorPlainOrTinted) {
  cTexture* t = MakeTexture("e.dds", 16, 8, false, Texel);
  Animate(3, 16, 8, t);
  anim.Relat_X = -4;
  anim.Relat_Y = -6;
  shot.flight.x = 2.5f, shot.flight.y = 3.0f, shot.flight.subX = 10, shot.flight.subY = -5;
  shot.flight.offsetX = 2.0f, shot.flight.offsetY = 1.0f, shot.flight.height = 8.0f;
  shot.flight.scaleX = 2.0f;
  float ox = 0, oy = 0;
  Origin(2.5f, 3.0f, 10, -5, ox, oy);
  // Relat_X 2 x -4 texels at W/32 = 1, offset 2/32 of W; Relat_Y -6 at H/16 = 1, offset 1/16 of
  // H, 8 height units lift by 8 pixels.
  FloatRect dst{-8.0f + 2.0f + ox, -6.0f + 1.0f - 8.0f + oy, 0, 0};
  dst.right = 32.0f + dst.left;
  dst.bottom = 8.0f + dst.top;
  const FloatRect src{0, 0, 16, 8};
  cDefaultVC vc;
  ExpectDrawsAs(vc, [&] {
    // The draw gets a copy, so dst keeps its value for the later comparisons whatever the routine
    // does with its argument.
    FloatRect d = dst;
    rt().DrawSprite(d, t, &src, 200, 1.0f);
  }, "plain");
  // Draw mode 1 switches to the tinted routine. The opacity then comes from tintA (70) and no
  // longer from shot.alpha (200), and the float colours are truncated: 50.9 becomes 50.
  shot.drawMode = 1;
  shot.tintR = 255.0f, shot.tintG = 50.9f, shot.tintB = 100.0f, shot.tintA = 70.0f;
  ExpectDrawsAs(vc, [&] {
    FloatRect d = dst;
    rt().DrawSpriteTinted(d, t, &src, 70, 255, 50, 100, 1.0f);
  }, "tinted");
  cOhnivyDestVC drops;
  ExpectDrawsAs(drops, [&] {
    FloatRect d = dst;
    rt().DrawSpriteTinted(d, t, &src, 70, 255, 50, 100, 1.0f);
  }, "fire rain");
  // The definition stays valid and just its animation is missing, so Draw has to test that pointer
  // before it looks for a frame.
  definition.animation = nullptr; // no animation, no sprite
  EXPECT_TRUE(DrawsNothing(vc));
}

// Checks which frame is picked, where it is placed and which part of it is read. The cell gives cx
// = 3 and cy = 3, hence an origin of (115 + dx, 53 + dy); with the offsets and the lift the sprite
// goes to x = 132 + dx and y = 57 + dy.
TEST_F(VisualDrawTest, TheMissileTurnsWithItsHeadingAndIsSampledInsideItsFrame) {
  cTexture* plainTexture = MakeTexture("m.dds", 64, 64, false, Texel);
  cTexture* chosen = MakeTexture("n.dds", 64, 64, false, Other);
  shot.flight.x = 4.0f, shot.flight.y = 5.0f;
  shot.flight.offsetX = 17.0f, shot.flight.offsetY = 9.0f, shot.flight.height = 5.0f;
  anim.Relat_X = 3;
  anim.Relat_Y = 1;
  float ox = 0, oy = 0;
  Origin(4.0f, 5.0f, 0, 0, ox, oy);
  // offsets of 17/32 W and 9/16 H pixels, a lift of 5 pixels, each truncated.
  const float x = 17.0f + ox, y = oy - 5.0f + 9.0f;
  anim.smery = true;
  struct Case {
    float heading;
    // 72 frames cover 360 degrees in steps of 5, after the heading is wrapped. -1 becomes 359 and
    // 359 / 5 = 71.8 gives 71; 725 becomes 5 and gives 1; 90.5 / 5 = 18.1 gives 18.
    int32_t frame;
  } cases[] = {{-1.0f, 71}, {360.0f, 0}, {725.0f, 1}, {90.5f, 18}};
  cDefaultShotVC vc;
  for (const Case& c : cases) {
    // Just the expected frame shows the second texture, so a choice that is off by one changes the
    // picture.
    Animate(72, 64, 64, plainTexture, c.frame, chosen);
    shot.flight.heading = c.heading;
    // Two texels are left out at each side of the 64 x 64 frame. The inset also enters the
    // sprite's offset, as 2 - Relat_X = -1 and 2 - Relat_Y = 1. The heading is passed on
    // unwrapped; wrapping is needed for the frame number alone.
    const DdRect src{2, 2, 62, 62};
    ExpectDrawsAs(vc, [&] {
      rt().DrawOrientedSprite(x, y, *chosen->firstTile, 2 - 3, 2 - 1, c.heading, 1.0f, 1.0f, &src);
    }, "heading " + std::to_string(c.heading));
  }
  // Without directions the shot's frame is drawn; a 32 x 32 frame keeps its right and bottom.
  cTexture* small = MakeTexture("s.dds", 32, 32, false, Texel);
  cTexture* smallChosen = MakeTexture("t.dds", 32, 32, false, Other);
  Animate(4, 32, 32, small, 2, smallChosen);
  anim.smery = false;
  shot.frame = 2;
  // With directions, 30 degrees among 4 frames would be frame 0, which shows the common texture.
  // The heading no longer picks the frame here but still turns the sprite.
  shot.flight.heading = 30.0f;
  const DdRect src{2, 2, 32, 32};
  ExpectDrawsAs(vc, [&] {
    rt().DrawOrientedSprite(x, y, *smallChosen->firstTile, 2 - 3, 2 - 1, 30.0f, 1.0f, 1.0f, &src);
  }, "frame 2");
}

// The arrow is stretched between the previous and the current place of the shot. The current end
// is at x = 115 and the previous one at x = 83, each plus its sub-cell part, and the two heights
// lift them by 16 and 8 pixels.
TEST_F(VisualDrawTest, TheArrowTakesTheTileOfItsFrameAndSetsTheBlendStates) {
  cTexture* t = MakeTexture("a.dds", 64, 16, false, Texel, 16); // four tiles in a row
  // The animation has a single frame, so shot.frame can't be an index into it; it counts tiles
  // along the texture's row instead.
  Animate(1, 16, 16, t);
  shot.flight.x = 4.0f, shot.flight.y = 5.0f, shot.flight.subX = 20, shot.flight.height = 16.0f;
  shot.flight.prevX = 3.0f, shot.flight.prevY = 5.0f, shot.flight.prevSubX = -20, shot.flight.prevHeight = 8.0f;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Origin(4.0f, 5.0f, 20, 0, x1, y1);
  Origin(3.0f, 5.0f, -20, 0, x2, y2);
  y1 -= 16.0f;
  y2 -= 8.0f;
  // Two steps to the right of the first tile, for shot.frame = 2.
  const cTextureTile* third = t->firstTile->right->right.get();
  shot.frame = 2;
  cArrowVC vc;
  // The two sizes derived from this come to about 16.84 and 1.68 pixels.
  const float unit = 16.0f / 19.0f;
  ExpectDrawsAs(vc, [&] { rt().DrawArrowSprite(x1, y1, x2, y2, unit * 20.0f, 2.0f * unit, third, {16, 16, -1, 0}); },
                "third tile");
  EXPECT_EQ(rt().renderWanted[D3DRS_ALPHABLENDENABLE], 1u);
  // In Direct3D 5 and 6 are D3DBLEND_SRCALPHA and D3DBLEND_INVSRCALPHA, the usual blending by
  // source alpha.
  EXPECT_EQ(rt().renderWanted[D3DRS_SRCBLEND], 5u);
  EXPECT_EQ(rt().renderWanted[D3DRS_DESTBLEND], 6u);
  // Indexed by the Direct3D stage state number, so entry 0 is a filler. States 1 to 3 are the
  // colour operation and its two arguments, 4 to 6 the same for alpha: both select argument 1, the
  // texture.
  const uint32_t stage[] = {0, 2, 2, 0, 2, 2, 0};
  for (uint32_t state = 1; state <= 6; ++state)
    EXPECT_EQ(rt().stageWanted[0][state], stage[state]) << state;
  // The tiles are 0 to 3, so the walk along the row runs out before it reaches number 4.
  shot.frame = 4; // past the last tile
  EXPECT_TRUE(DrawsNothing(vc));
  shot.frame = 1;
  // prevY equals y from the start, so now both ends coincide and the arrow has no length and no
  // direction to draw along.
  shot.flight.prevX = shot.flight.x, shot.flight.prevSubX = shot.flight.subX;
  shot.flight.prevHeight = shot.flight.height; // a shot that has not moved
  EXPECT_TRUE(DrawsNothing(vc));
}

TEST_F(VisualDrawTest, TheTorpedoIsUnscaledAndTakesItsPageCellIntoTheSource) {
  // The order of creation matters: this texture takes up room on the page first, so that the
  // chosen one ends up in a later cell.
  cTexture* plainTexture = MakeTexture("p.dds", 64, 64, true, Texel);
  cTexture* chosen = MakeTexture("q.dds", 64, 64, true, Other);
  const cTextureTile* tile = chosen->firstTile.get();
  Animate(8, 20, 12, plainTexture, 2, chosen); // 90 degrees of 8 directions
  anim.smery = false;                        // ignored: the torpedo always turns
  anim.Relat_X = -2;
  anim.Relat_Y = -4;
  shot.flight.x = 4.0f, shot.flight.y = 4.0f, shot.flight.heading = 90.0f;
  // The scale of 3 must have no effect: the expected width stays 20. Left is Relat_X -2 plus
  // offset 1, and top is Relat_Y -4 less the height of 3.
  shot.flight.offsetX = 1.0f, shot.flight.height = 3.0f, shot.flight.scaleX = 3.0f;
  float ox = 0, oy = 0;
  Origin(4.0f, 4.0f, 0, 0, ox, oy);
  const FloatRect dst{-1.0f + ox, -4.0f + oy - 3.0f, 20.0f - 1.0f + ox, 12.0f - 4.0f + oy - 3.0f};
  // The source is one texel narrower and two lower than the 20 x 12 frame, while the destination
  // keeps the full size.
  FloatRect src{0, 0, 19, 10};
  // Page cells are 64 texels plus a gap of one. In column 1 the source runs from 65 to 84 instead
  // of 0 to 19.
  if (tile->cellColumn > 0)
    src.left += tile->cellColumn * 64 + 1, src.right += tile->cellColumn * 64 + 1;
  if (tile->cellRow > 0)
    src.top += tile->cellRow * 64 + 1, src.bottom += tile->cellRow * 64 + 1;
  // In the page's first cell both shifts would be zero and the test would pass without trying
  // them.
  ASSERT_TRUE(tile->cellColumn > 0 || tile->cellRow > 0) << "the second texture lies beyond the page's first cell";
  cTorpedoVC vc;
  ExpectDrawsAs(vc, [&] {
    // Stage states outlast a draw, so the direct call sets the ones it needs instead of inheriting
    // those the controller left.
    rt().BlendedStage0(D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
    rt().DrawTrailStrip(dst, tile, src);
  }, "torpedo");
}

// The direction comes from the previous and the current place, both projected to the screen, not
// from flight.heading.
TEST_F(VisualDrawTest, TheRocketsFrameFollowsItsDirectionOnTheScreen) {
  cTexture* plainTexture = MakeTexture("r.dds", 16, 16, false, Texel);
  cTexture* chosen = MakeTexture("u.dds", 16, 16, false, Other);
  // Moving right gives 359.9087 (the last frame), left 180, up 270.0456 and down 89.9544.
  struct Case {
    const char* name;
    float prevX, prevY;
    // Eight frames of 45 degrees, truncated: 359.9087 / 45 gives 7, 270.0456 / 45 gives 6 and
    // 89.9544 / 45 just misses 2 and gives 1. The vertical moves span two rows, so both places
    // have the same half-tile shift and the path is straight up or down.
    int32_t frame;
  } cases[] = {{"right", 3.0f, 6.0f, 7}, {"left", 5.0f, 6.0f, 4}, {"up", 4.0f, 8.0f, 6}, {"down", 4.0f, 4.0f, 1}};
  cRachejtleVC vc;
  for (const Case& c : cases) {
    Animate(8, 16, 16, plainTexture, c.frame, chosen);
    shot.flight.x = 4.0f, shot.flight.y = 6.0f;
    shot.flight.prevX = c.prevX, shot.flight.prevY = c.prevY;
    float ox = 0, oy = 0;
    Origin(4.0f, 6.0f, 0, 0, ox, oy);
    // Unlike the torpedo, the destination shrinks together with the source: 15 x 14 for a frame of
    // 16 x 16.
    const FloatRect dst{ox, oy, 15.0f + ox, 14.0f + oy};
    ExpectDrawsAs(vc, [&] {
      rt().BlendedStage0(D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
      rt().DrawTrailStrip(dst, chosen->firstTile.get(), {0, 0, 15, 14});
    }, c.name);
  }
}

} // namespace
