#include "options/bell.h"

#include "base/clock.h"
#include "base/flags.h"
#include "base/worker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <numbers>

namespace {
constexpr int RampSamples = 480; // 10 ms fade at both ends, against clicks
constexpr int PulseSamples = 120; // 2.5 ms on, 2.5 ms off
constexpr unsigned LatencyUs = 500000;
constexpr unsigned BellSleepMs = 100;

int64_t Magnitude(int value)
{
    return value < 0 ? -int64_t(value) : int64_t(value);
}
}

TToneGenerator::TToneGenerator(int frequency, int durationMs, int volume, bool pulsed)
    : Pulsed(pulsed)
{
    const int64_t hz = std::max<int64_t>(Magnitude(frequency), 20);
    const int64_t ms = std::max<int64_t>(Magnitude(durationMs), 50);
    const int64_t vol = std::min<int64_t>(Magnitude(volume), 100);
    // Built once per tone, so no floating point is needed per sample.
    // nearbyint rounds half to even in the default rounding mode.
    for (int i = 0; i < 360; i++)
        Sine[i] = int8_t(std::nearbyint(std::sin(i * std::numbers::pi / 180) * double(vol)));
    Step = hz * 360;
    Total = ms * (ToneRate / 1000);
    Left = Total;
}

int TToneGenerator::NextBlock(uint8_t* block)
{
    if (Left <= 0)
        return 0;
    int used = 0;
    for (int j = 0; j < ToneBlockSize; j++) {
        if (Left > 0) {
            const int64_t entry = Sine[Phase];
            int64_t sample;
            if (Count < RampSamples)
                sample = entry * Count / RampSamples + 128;
            else if (Left < RampSamples)
                sample = entry * Left / RampSamples + 128;
            else
                sample = entry + 128;
            if (Pulsed && (Count / PulseSamples) % 2 == 1)
                sample = 128;
            block[j] = uint8_t(sample);
            used++;
        } else {
            block[j] = 128;
        }
        // The phase moves by whole degrees: one for every 48000 in the
        // accumulator, the remainder carried to the next sample.
        Accu += Step;
        if (Accu > 0) {
            const int64_t degrees = (Accu + ToneRate - 1) / ToneRate;
            Accu -= degrees * ToneRate;
            Phase = int((Phase + degrees) % 360);
        }
        Count++;
        Left--;
    }
    return std::max(used, ToneMinFrames);
}

std::vector<uint8_t> SynthesizeTone(int frequency, int durationMs, int volume, bool pulsed,
                                    int64_t* usedSamples)
{
    TToneGenerator tone(frequency, durationMs, volume, pulsed);
    std::vector<uint8_t> out;
    uint8_t block[ToneBlockSize];
    while (int frames = tone.NextBlock(block))
        out.insert(out.end(), block, block + frames);
    if (usedSamples)
        *usedSamples = tone.UsedSamples();
    return out;
}

namespace {
// alsa-lib prints its own complaints on standard error; standard output and
// error are not the place for a missing sound card.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

void SilenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaError); });
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

PcmHandle OpenBellDevice(const std::string& device)
{
    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking so that a device held by another program
    // cannot hang the bell thread in the open, then switched to blocking
    // writes, which pace the tone.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    PcmHandle handle(pcm);
    if (snd_pcm_nonblock(pcm, 0) < 0)
        return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, ToneRate, 1,
                           LatencyUs) < 0)
        return nullptr;
    return handle;
}
}

bool PlayTone(const std::string& device, int frequency, int durationMs, int volume, bool pulsed)
{
    PcmHandle pcm = OpenBellDevice(device);
    if (!pcm)
        return false;
    TToneGenerator tone(frequency, durationMs, volume, pulsed);
    uint8_t block[ToneBlockSize];
    while (int frames = tone.NextBlock(block)) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), block, snd_pcm_uframes_t(frames));
        if (written < 0 && snd_pcm_recover(pcm.get(), int(written), 0) < 0)
            break; // the rest of this tone is dropped
    }
    snd_pcm_drain(pcm.get());
    return true; // the handle closes the device
}

bool BellThreadPass(TBellPlayer& bell)
{
    if (Flags.BellPending.load() == 0)
        return false;
    const uint8_t volume = bell.Volume.load();
    if (volume > 0)
        PlayTone(bell.Device, BellFrequency, BellDurationMs, volume, true);
    // Counted off even when the device failed; never below 0.
    uint8_t n = Flags.BellPending.load();
    while (n > 0 && !Flags.BellPending.compare_exchange_weak(n, uint8_t(n - 1))) {
    }
    return true;
}

TBellPlayer::~TBellPlayer()
{
    StopBellThread(*this);
}

void TBellThread::run()
{
    RunUntilStopped(bell_.Stop, [this] {
        if (!BellThreadPass(bell_))
            SleepMs(BellSleepMs);
    });
}

void StartBellThread(TBellPlayer& bell)
{
    StartWorker<TBellThread>(bell.Thread, bell.Stop, bell);
}

void StopBellThread(TBellPlayer& bell)
{
    StopWorker(bell.Thread, bell.Stop);
}

void BellVolumeStep(TBellPlayer& bell, int direction)
{
    const int step = direction < 0 ? -5 : 5;
    bell.Volume.store(uint8_t(std::clamp(int(bell.Volume.load()) + step, 0, 100)));
    Flags.BellPending.store(1);
}

std::string BellOverlayCaption(const TBellPlayer& bell)
{
    const int bars = std::min<int>(bell.Volume.load(), 100) / 5;
    return "BELL volume:\r" + std::string(bars, '|') + std::string(20 - bars, '-');
}
