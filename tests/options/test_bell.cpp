// The bell: tone synthesis, the bell thread's queue, the volume keys, and the
// tone as the sound device receives it (ALSA's file plugin).
#include "base/clock.h"
#include "base/flags.h"
#include "options/bell.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace {
const char* const NoSuchDevice = "kestrix_no_such_pcm";

class BellTest : public ::testing::Test {
protected:
    // No tone queued, the volume of a start without settings, and a sound
    // device that does not exist.
    void SetUp() override
    {
        ResetProgramFlags();
        bell.Device = NoSuchDevice;
    }

    TBellPlayer bell;
};

// The expected sample k of a tone of n samples, from the closed form of the
// phase: after k samples the accumulator has moved ceil(k * f * 360 / 48000)
// whole degrees.
int ExpectedSample(int64_t k, int64_t n, int frequency, int volume, bool pulsed)
{
    const int64_t degrees = (k * frequency * 360 + 47999) / 48000;
    const int entry = int(std::nearbyint(std::sin(double(degrees % 360) * std::numbers::pi / 180) * volume));
    const int64_t left = n - k;
    int64_t sample = entry + 128;
    if (k < 480)
        sample = entry * k / 480 + 128;
    else if (left < 480)
        sample = entry * left / 480 + 128;
    if (pulsed && (k / 120) % 2 == 1)
        sample = 128;
    return int(sample);
}

void ExpectTone(const std::vector<uint8_t>& tone, int64_t used, int frequency, int volume, bool pulsed)
{
    ASSERT_GE(int64_t(tone.size()), used);
    for (int64_t k = 0; k < used; k++)
        ASSERT_EQ(tone[size_t(k)], ExpectedSample(k, used, frequency, volume, pulsed)) << "sample " << k;
    for (size_t k = size_t(used); k < tone.size(); k++)
        ASSERT_EQ(tone[k], 128) << "padding " << k;
}

// Upward passes through the silence level, counted over the whole stream.
int RisingCrossings(const std::vector<uint8_t>& samples)
{
    int count = 0;
    for (size_t i = 1; i < samples.size(); i++)
        if (samples[i - 1] <= 128 && samples[i] > 128)
            count++;
    return count;
}
}

TEST_F(BellTest, BellToneIsOneBlockOfPulsedSineWithRamps)
{
    int64_t used = 0;
    const std::vector<uint8_t> tone = SynthesizeTone(BellFrequency, BellDurationMs, 50, true, &used);
    EXPECT_EQ(used, 4896);
    EXPECT_EQ(tone.size(), 4896u);
    ExpectTone(tone, used, 420, 50, true);

    // Worked by hand: fade-in (truncated toward zero), the pulse gaps, the
    // full wave, and the fade-out.
    const std::pair<int, int> known[] = {{0, 128},    {100, 121},  {240, 142},  {479, 128},
                                         {960, 157},  {1000, 78},  {4416, 89},  {4417, 89},
                                         {4895, 128}};
    for (auto [k, value] : known)
        EXPECT_EQ(tone[size_t(k)], value) << "sample " << k;
    for (int k = 120; k < 240; k++)
        EXPECT_EQ(tone[size_t(k)], 128) << "pulse gap " << k;

    const std::vector<uint8_t> steady = SynthesizeTone(420, 102, 50, false);
    EXPECT_EQ(steady[479], 174);
    ExpectTone(steady, 4896, 420, 50, false);
}

TEST_F(BellTest, ToneParametersAreHeldToTheirLimits)
{
    struct Case {
        int frequency, durationMs, volume;
        bool pulsed;
        int asFrequency, asVolume;
        int64_t used;
        size_t written;
    };
    const Case cases[] = {
        {5, 10, 50, false, 20, 50, 2400, 2400},         // 20 Hz and 50 ms at least
        {420, 0, 50, true, 420, 50, 2400, 2400},
        {-420, -102, -50, true, 420, 50, 4896, 4896},   // magnitudes are used
        {420, 102, 300, false, 420, 100, 4896, 4896},   // volume capped at 100
        {420, 210, 50, false, 420, 50, 10080, 12000},   // second block padded to 2400
        {420, 250, 50, false, 420, 50, 12000, 12000},
        {1000, 400, 70, true, 1000, 70, 19200, 19200},  // two full blocks
        {420, 102, 0, true, 420, 0, 4896, 4896},        // silence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz " << c.durationMs << " ms vol " << c.volume);
        int64_t used = 0;
        const std::vector<uint8_t> tone = SynthesizeTone(c.frequency, c.durationMs, c.volume, c.pulsed, &used);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(tone.size(), c.written);
        ExpectTone(tone, used, c.asFrequency, c.asVolume, c.pulsed);
    }
    const std::vector<uint8_t> loud = SynthesizeTone(420, 102, 100, false);
    const auto [low, high] = std::minmax_element(loud.begin(), loud.end());
    EXPECT_EQ(*low, 28);
    EXPECT_EQ(*high, 228);
}

TEST_F(BellTest, ExtremeArgumentsStayBounded)
{
    int64_t used = 0;
    const std::vector<uint8_t> tone = SynthesizeTone(INT32_MIN, 1, INT32_MIN, true, &used);
    EXPECT_EQ(used, 2400);
    EXPECT_EQ(tone.size(), 2400u);
    TToneGenerator longTone(INT32_MAX, INT32_MAX, 100, false);
    EXPECT_EQ(longTone.UsedSamples(), int64_t(INT32_MAX) * 48);
    uint8_t block[ToneBlockSize];
    EXPECT_EQ(longTone.NextBlock(block), ToneBlockSize);
}

TEST_F(BellTest, WithoutSoundDeviceToneFailsAndQueueIsCountedOff)
{
    EXPECT_FALSE(PlayTone(bell.Device, 420, 102, 50, true));

    Flags.BellPending.store(3);
    for (int left = 2; left >= 0; left--) {
        EXPECT_TRUE(BellThreadPass(bell));
        EXPECT_EQ(Flags.BellPending.load(), left);
    }
    EXPECT_FALSE(BellThreadPass(bell)); // nothing queued: the thread would sleep

    bell.Volume.store(0);
    Flags.BellPending.store(2);
    EXPECT_TRUE(BellThreadPass(bell));
    EXPECT_EQ(Flags.BellPending.load(), 1);
}

TEST_F(BellTest, SeventeenBellsQueueSixteen)
{
    for (int i = 0; i < 17; i++)
        QueueBell();
    EXPECT_EQ(Flags.BellPending.load(), 16);
}

TEST_F(BellTest, BellThreadDrainsTheQueueAndStops)
{
    StartBellThread(bell);
    for (int i = 0; i < 3; i++)
        QueueBell();
    const uint64_t start = NowMs();
    while (Flags.BellPending.load() > 0 && ElapsedMs(start) < 10000)
        SleepMs(5);
    EXPECT_EQ(Flags.BellPending.load(), 0);
    StopBellThread(bell);
}

TEST_F(BellTest, VolumeStepsAndOverlayCaption)
{
    struct Case {
        int from, direction, to;
        const char* bar;
    };
    const Case cases[] = {
        {3, -1, 0, "--------------------"},
        {98, +1, 100, "||||||||||||||||||||"},
        {100, +1, 100, "||||||||||||||||||||"},
        {50, -1, 45, "|||||||||-----------"},
        {47, +1, 52, "||||||||||----------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        bell.Volume.store(uint8_t(c.from));
        Flags.BellPending.store(7);
        BellVolumeStep(bell, c.direction);
        EXPECT_EQ(bell.Volume.load(), c.to);
        EXPECT_EQ(Flags.BellPending.load(), 1); // the queue becomes one test tone
        EXPECT_EQ(BellOverlayCaption(bell), std::string("BELL volume:\r") + c.bar);
    }
}

// Plays into ALSA's file plugin through the test configuration beside this
// file and reads back what the device received.
class BellCaptureTest : public BellTest {
protected:
    void SetUp() override
    {
        BellTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        capture = dir.filePath("bell.raw").toStdString();
        // The source folder as ctest names it: __FILE__ may be relative to
        // the build folder (a compiler cache rewrites it), and ctest runs the
        // program elsewhere.
        const char* source = std::getenv("KESTRIX_SOURCE_DIR");
        const std::filesystem::path here = source ? std::filesystem::path(source) / "tests/options"
                                                  : std::filesystem::path(__FILE__).parent_path();
        const std::string config = here / "asound-file.conf";
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        setenv("KESTRIX_BELL_CAPTURE", capture.c_str(), 1);
        bell.Device = "bellcapture";
    }
    void TearDown() override
    {
        unsetenv("ALSA_CONFIG_PATH");
        unsetenv("KESTRIX_BELL_CAPTURE");
        BellTest::TearDown();
    }
    std::vector<uint8_t> Captured() const
    {
        std::ifstream in(capture, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    QTemporaryDir dir;
    std::string capture;
};

TEST_F(BellCaptureTest, BellReachesTheDeviceAsSynthesized)
{
    ASSERT_TRUE(PlayTone(bell.Device, BellFrequency, BellDurationMs, 50, true));
    const std::vector<uint8_t> played = Captured();
    EXPECT_EQ(played.size(), 4896u); // 102 ms at 48000 samples a second
    EXPECT_EQ(played, SynthesizeTone(BellFrequency, BellDurationMs, 50, true));

    // The same tone unpulsed: 420 Hz over 102 ms is about 43 cycles.
    ASSERT_TRUE(PlayTone(bell.Device, BellFrequency, BellDurationMs, 50, false));
    const std::vector<uint8_t> steady = Captured();
    ASSERT_EQ(steady.size(), 4896u);
    const int cycles = RisingCrossings(steady);
    EXPECT_GE(cycles, 42);
    EXPECT_LE(cycles, 44);
    EXPECT_GT(std::count_if(steady.begin(), steady.end(), [](uint8_t s) { return s > 128; }), 2000);
}

TEST_F(BellCaptureTest, ThreadPassPlaysOneQueuedBell)
{
    bell.Volume.store(30);
    Flags.BellPending.store(1);
    EXPECT_TRUE(BellThreadPass(bell));
    EXPECT_EQ(Flags.BellPending.load(), 0);
    EXPECT_EQ(Captured(), SynthesizeTone(BellFrequency, BellDurationMs, 30, true));
}
