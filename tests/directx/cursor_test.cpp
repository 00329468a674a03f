// Cursor pictures made from textures: the frames cut from the texture's size, the texture kept
// on the display's list until the picture releases it, and the release when a BMP takes its
// place.
#include "directx/cursor.h"

#include "fixtures/bmpbuilder.h"
#include "fixtures/texturewriters.h"
#include "texturetest.h"

#include <gtest/gtest.h>

namespace {

// Walks the display's linked list from its head. The tests compare the result with a count taken
// at their start, so textures already on the list don't matter.
int TextureCount() {
  int count = 0;
  for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
    ++count;
  return count;
}

class CursorTextureTest : public TextureTest {
protected:
  void SetUp() override {
    TextureTest::SetUp();
    // One 16 by 64 picture: cut into four frames it gives 16 by 16 each, and as a single frame it
    // keeps the height of 64.
    dir.WriteFile("PICTURES/CURSORS/wait.dds",
                  fixtures::WriteDds16(16, 64, false, std::vector<uint16_t>(16 * 64, 0x1234)));
    fixtures::BmpLayout bmp;
    bmp.width = 4;
    bmp.height = 8;
    bmp.pixels.assign(32, 0x102030u);
    dir.WriteFile("PICTURES/CURSORS/arrow.bmp", fixtures::WriteBmp(bmp));
  }
  // The cursor member is destroyed only after TearDown has returned, so its texture is released
  // here, while the base fixture's display is still set up.
  void TearDown() override {
    cursor.ReleaseSurfaceTexture();
    TextureTest::TearDown();
  }
  cCursor cursor;
};

TEST_F(CursorTextureTest, FramesComeFromTheTexturesSize) {
  const int before = TextureCount();
  ASSERT_TRUE(cursor.LoadCursorTexture("PICTURES/CURSORS/wait.dds", 3, 4, 4, true, 50));
  ASSERT_NE(cursor.texture, nullptr);
  EXPECT_TRUE(gDisplay.OwnsTexture(cursor.texture));
  EXPECT_EQ(cursor.frameWidth, 16);
  EXPECT_EQ(cursor.frameCount, 4);
  EXPECT_EQ(cursor.frameHeight, 16);
  EXPECT_EQ(cursor.hotSpotX, 3);
  EXPECT_EQ(cursor.hotSpotY, 4);
  EXPECT_TRUE(cursor.pingPong);
  EXPECT_EQ(cursor.frameDelay, 50);
  EXPECT_FALSE(cursor.surface) << "the picture is the texture alone";

  EXPECT_EQ(TextureCount(), before + 1);
  // The count of 0 is raised to 1, so the frame height is the full 64 / 1 = 64.
  ASSERT_TRUE(cursor.LoadCursorTexture("PICTURES/CURSORS/wait.dds", 0, 0, 0, false, 0));
  EXPECT_EQ(TextureCount(), before + 1) << "a second load releases the first texture";
  EXPECT_EQ(cursor.frameCount, 1) << "a count below 1 is one frame";
  EXPECT_EQ(cursor.frameHeight, 64);

  // The BMP is 8 pixels high and is cut into 2 frames, which gives the frame height of 4 checked
  // below.
  ASSERT_TRUE(cursor.LoadBMP("PICTURES/CURSORS/arrow.bmp", 0, 0, 2, false, 0));
  EXPECT_EQ(cursor.texture, nullptr) << "a BMP picture releases the texture made before";
  EXPECT_EQ(TextureCount(), before);
  EXPECT_EQ(cursor.frameHeight, 4);
  cursor.ReleaseSurfaceTexture();
  EXPECT_FALSE(cursor.surface);
}

// A failed load still leaves its texture with the cursor, so the caller has to release the picture
// even after false is returned.
TEST_F(CursorTextureTest, AMissingTextureFailsAndIsReleasedWithThePicture) {
  const int before = TextureCount();
  EXPECT_FALSE(cursor.LoadCursorTexture("PICTURES/CURSORS/none.dds", 0, 0, 8, true, 16));
  EXPECT_EQ(TextureCount(), before + 1) << "the texture stays on the list until the picture goes";
  cursor.ReleaseSurfaceTexture();
  EXPECT_EQ(cursor.texture, nullptr);
  EXPECT_EQ(TextureCount(), before);
}

} // namespace
