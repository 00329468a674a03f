// The device's start-up: its log lines, the pools and free-buffer counts, the hardware-mixing
// self-test with its fall-backs, the failures of every creation step, the master volumes and
// shutdown.
#include "sound/sounddevice.h"

#include "soundfixture.h"
#include "utils/log.h"

#include <sstream>

namespace {

using soundtest::DeviceTest;

// std::getline yields no extra empty line after a final newline, so a log ending in one compares
// equal to a plain list of its lines. Blank lines in the middle are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The lines of one start-up with the standard arguments, after the device line.
std::vector<std::string> StartUpLines(bool software) {
  // The texts are compared character for character and in order, odd spellings included, so they
  // must change together with the device's log calls. The software flag alters just the processing
  // line.
  std::vector<std::string> lines = {
      "Creating direct sound objects.",
      "\tEnumerating devices.",
      "\tEnumeration completed.",
      "\tBuffers: Static:2 Streaming:4 Music size:10.000000s Static size:2.000000s Streaming size:2.000000s "
      "Video size:1.000000s",
      software ? "\tSoftware processing" : "\tHardware processing",
      "\tCreating primary buffer. Samplerate:44100 Kanalu:2 Bitu:16",
  };
  for (const char* seconds : {"10.000000", "10.000000", "1.000000"})
    lines.push_back(std::string("\tCreating streaming buffer. Size:") + seconds +
                    "s Samplerate:44100 Kanalu:2 Bitu:16 Paning support:No");
  for (int i = 0; i < 2; ++i)
    lines.push_back("\tCreating static buffer. Size:2.000000s Samplerate:44100 Kanalu:2 Bitu:16");
  // Four buffers of each kind make 16. The streamings array follows the same order, so index 9 is
  // a 22050 Hz stereo buffer.
  for (const char* kind : {"44100 Kanalu:2", "44100 Kanalu:1", "22050 Kanalu:2", "22050 Kanalu:1"})
    for (int i = 0; i < 4; ++i)
      lines.push_back(std::string("\tCreating streaming buffer. Size:2.000000s Samplerate:") + kind +
                      " Bitu:16 Paning support:Yes");
  return lines;
}

// The log without the device line of the enumeration, which carries the device's GUID.
std::vector<std::string> LinesWithoutDevices(const std::string& log) {
  std::vector<std::string> lines = Lines(log);
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    // rfind with position 0 is a prefix test, so the GUID behind the prefix does not matter. A
    // line for a device of another name stays in and fails the comparison.
    if (line.rfind("\t\tnull(Null audio device) GUID:", 0) == 0)
      continue;
    kept.push_back(line);
  }
  return kept;
}

TEST_F(DeviceTest, SoftwareStartUpLogsEveryStepAndFillsThePools) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(LinesWithoutDevices(Log()), StartUpLines(true));
  EXPECT_NE(Log().find("\t\tnull(Null audio device) GUID:"), std::string::npos);
  EXPECT_EQ(LogNestingLevel, 0);
  EXPECT_EQ(device.staticCount, 2);
  EXPECT_EQ(device.streamingCount, 16);
  // Two events for each of the two music buffers, the video sound and the 16 pooled buffers: 2 * 3
  // + 2 * 16 = 38. Static buffers have none.
  EXPECT_EQ(device.EventCount(), 38);
  EXPECT_EQ(device.staticFrames, 88200);
  EXPECT_EQ(device.staticList.PoolLength(), 2);
  EXPECT_TRUE(device.playingList.PoolEmpty());
  EXPECT_TRUE(device.fadeList.fadeNext == &device.fadeList);
  struct Count {
    uint8_t mask;
    int32_t free;
  };
  // A pool counts when the mask holds both its channel bit and its rate bit. kFreeStereo alone
  // therefore gives 0, both channel bits with kFree44100 give 4 + 4 = 8, and 15 holds all four
  // bits and gives 16.
  for (const Count& c :
       {Count{kFreeStereo | kFree44100, 4}, Count{0, 0}, Count{kFreeStereo, 0},
        Count{kFreeMono | kFree22050, 4}, Count{kFreeStereo | kFreeMono | kFree44100, 8}, Count{15, 16}}) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    EXPECT_EQ(device.CountFreeBuffers(c.mask), c.free);
  }
  // Events: the music pair, the video sound, then two per pooled buffer in creation order.
  EXPECT_EQ(device.events[0], device.music[0].event0.get());
  EXPECT_EQ(device.events[5], device.videoSound.event1.get());
  EXPECT_EQ(device.events[6 + 2 * 15 + 1], device.streamings[15]->event1.get());
}

TEST_F(DeviceTest, HardwareMixingPassesTheNotificationSelfTest) {
  clock.preciseSteps = {1}; // every reading moves the clock on by 1 ms, so the busy wait ends
  ASSERT_TRUE(Start(false));
  EXPECT_FALSE(device.softwareMixing);
  std::vector<std::string> expected = StartUpLines(false);
  expected.push_back("\tHW mixinq requested. Testing for invalid notifications.");
  expected.push_back("\tTest succeeded.");
  EXPECT_EQ(LinesWithoutDevices(Log()), expected);
  EXPECT_EQ(LogNestingLevel, 0);
  EXPECT_EQ(device.CountFreeBuffers(15), 16);
  // The self-test must leave no event set, or a later poll could take it for a real notification.
  for (int32_t i = 0; i < device.EventCount(); ++i)
    EXPECT_FALSE(device.events[i]->IsSet()) << i;
}

// Both faults let the hardware start-up create all its buffers and show up in the self-test. The
// device then starts over from the beginning, so the log holds the full hardware lines, the
// reason, and the full software lines.
TEST_F(DeviceTest, ABadSelfTestStartsAgainWithSoftwareMixing) {
  struct Case {
    const char* name;
    platform::AudioFaults faults;
    const char* line;
  };
  platform::AudioFaults silent;
  silent.silentNotifications = true;
  platform::AudioFaults lockFails;
  lockFails.failSecondaryBuffer = 6; // pooled buffer 1, after 3 streaming and 2 static buffers
  for (const Case& c :
       {Case{"silent", silent, "\tBuggy notifications detected. Switching to SW mixing."},
        Case{"lock fails", lockFails, "\tDirectSound function call failed. Switching to SW mixing."}}) {
    SCOPED_TRACE(c.name);
    // The loop runs the fixture's teardown and setup by hand, with an emptied log between them, so
    // that the second case does not see the lines of the first.
    soundtest::SoundTest::TearDown();
    dir.WriteFile("mok.log", "");
    CloseAllLogs();
    soundtest::SoundTest::SetUp();
    clock.preciseSteps = {1};
    platform::AudioSettings settings;
    settings.output = platform::AudioOutput::Capture;
    settings.faults = c.faults;
    platform::SetAudioSettings(settings);
    ASSERT_TRUE(Start(false));
    EXPECT_TRUE(device.softwareMixing);
    std::vector<std::string> expected = StartUpLines(false);
    expected.push_back("\tHW mixinq requested. Testing for invalid notifications.");
    expected.push_back(c.line);
    for (const std::string& line : StartUpLines(true))
      expected.push_back(line);
    EXPECT_EQ(LinesWithoutDevices(Log()), expected);
    EXPECT_EQ(LogNestingLevel, 0);
    EXPECT_EQ(device.streamingCount, 16);
    EXPECT_EQ(device.CountFreeBuffers(15), 16) << "the lists hold only the second start's buffers";
    device.Shutdown();
  }
}

// The calls are counted from 1, so the last pooled buffer is 6 + 16 = 22. The same device object
// is started again for each row without a Shutdown, so a failed start has to undo whatever it had
// created before the failing call.
TEST_F(DeviceTest, EveryFailedCreationStepCleansUpAndFails) {
  struct Case {
    const char* name;
    int32_t failingCall;
  };
  // Creation calls: 1 primary, 2 and 3 music, 4 video sound, 5 and 6 static, 7 on pooled.
  for (const Case& c : {Case{"primary", 1}, Case{"music", 2}, Case{"video sound", 4}, Case{"static", 6},
                        Case{"pooled", 7}, Case{"last pooled", 22}}) {
    SCOPED_TRACE(c.name);
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
    platform::AudioSettings settings;
    settings.output = platform::AudioOutput::Capture;
    settings.faults.failCreateBufferCall = c.failingCall;
    platform::SetAudioSettings(settings);
    EXPECT_FALSE(Start());
    EXPECT_NE(Log().find("Buffer creation failed:8007000e(DSERR_OUTOFMEMORY)\n"), std::string::npos);
    EXPECT_EQ(LogNestingLevel, 0);
    EXPECT_EQ(device.directSound, nullptr);
    EXPECT_EQ(device.CountFreeBuffers(15), 0);
    EXPECT_TRUE(device.staticList.PoolEmpty());
    // Polling a device that did not start still returns true.
    EXPECT_TRUE(device.PollStreams(true));
  }
  // A new settings object drops the buffer fault of the last row, leaving the device creation as
  // the one failing step.
  platform::AudioSettings settings;
  settings.output = platform::AudioOutput::Capture;
  settings.faults.failDeviceCreate = true;
  platform::SetAudioSettings(settings);
  CloseAllLogs();
  dir.WriteFile("mok.log", "");
  EXPECT_FALSE(Start());
  EXPECT_NE(Log().find("\tDirectSound create failed:88780078(DSERR_NODRIVER)\n"), std::string::npos);
  EXPECT_EQ(LogNestingLevel, 0);
}

TEST_F(DeviceTest, MasterVolumesScaleTheirBuffersAndSkipUnchangedValues) {
  ASSERT_TRUE(Start());
  device.music[0].SetVolume(0.5f);
  EXPECT_EQ(VolumeOf(device.music[0]), -602);
  device.SetMusicVolume(0.5f);
  EXPECT_EQ(VolumeOf(device.music[0]), SoundBuffer::VolumeToHundredths(0.25f));
  // Writes a marker straight to the underlying buffer, past the volume the device keeps. It
  // survives the next call because setting the music volume to its current value does no work.
  device.music[0].buffer->SetVolume(-5000);
  device.SetMusicVolume(0.5f);
  EXPECT_EQ(VolumeOf(device.music[0]), -5000) << "the same value reapplies nothing";
  EXPECT_FLOAT_EQ(device.GetMusicVolume(), 0.5f);

  // The buffers' own volume is 1.0, so 0.1 gives 20 * log10(0.1) = -20 dB, or -2000 hundredths.
  device.SetEffectsVolume(0.1f);
  EXPECT_EQ(VolumeOf(*device.statics[0]), -2000);
  EXPECT_EQ(VolumeOf(*device.streamings[9]), -2000);
  EXPECT_EQ(VolumeOf(device.music[1]), -602) << "music follows the music volume (0.5) only";
}

TEST_F(DeviceTest, ShutdownEmptiesEveryList) {
  ASSERT_TRUE(Start());
  // Looping and a 2 s fade keep the sound playing and fading when Shutdown comes, so its buffer
  // has to leave both the playing list and the fade list.
  cRefPtr<soundtest::ConstantStream> loud = AdoptRef(new soundtest::ConstantStream(1000, 0, 22050, false));
  ASSERT_EQ(device.PlayStream(loud.Get(), 1.0f, 0.0f, 2.0f, true, 0), kPlayStarted);
  device.Shutdown();
  EXPECT_EQ(device.directSound, nullptr);
  EXPECT_TRUE(device.playingList.PoolEmpty());
  EXPECT_TRUE(device.staticList.PoolEmpty());
  EXPECT_TRUE(device.fadeList.fadeNext == &device.fadeList);
  // Zero rather than 16: the pooled buffers are gone, not returned to their free lists. The stream
  // outlives them, so its owner must be cleared too.
  EXPECT_EQ(device.CountFreeBuffers(15), 0);
  EXPECT_TRUE(device.PollStreams(true));
  EXPECT_EQ(loud->owner, nullptr);
}

} // namespace
