#include "platform/lazylibrary.h"
#include "platform/sdl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether a shared object whose path holds the text is mapped into this process.
bool Mapped(const std::string& text) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// This suite links no media library: SDL is mapped only once the first call through the layer
// needs it, and the call then reaches the library itself.
TEST(LazyLibrary, OpensTheLibraryAtTheFirstCall) {
  ASSERT_FALSE(Mapped("libSDL2")) << "the suite was linked against SDL";
  EXPECT_EQ(platform::sdl::SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_TRUE(Mapped("libSDL2"));
  // A second function of the same library, with a text result.
  const char* driver = platform::sdl::SDL_GetCurrentAudioDriver();
  EXPECT_EQ(driver, nullptr); // the audio subsystem was never started
}

TEST(LazyLibrary, AMissingLibraryOrSymbolEndsTheProgramNamingIt) {
  EXPECT_EXIT(platform::LazySymbol("libmok-no-such-library.so.1", "f"), testing::ExitedWithCode(127),
              "cannot load the shared library libmok-no-such-library.so.1");
  EXPECT_EXIT(platform::LazySymbol("libSDL2-2.0.so.0", "SDL_NoSuchFunction"), testing::ExitedWithCode(127),
              "the shared library libSDL2-2.0.so.0 has no symbol SDL_NoSuchFunction");
}

} // namespace
