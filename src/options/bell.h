#pragma once
// The bell: tones queued by BEL and played by the bell thread through ALSA.
#include <QThread>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>


// The bell's tone.
constexpr int BellFrequency = 420;
constexpr int BellDurationMs = 102;

// Sound format: 48000 unsigned 8-bit mono samples a second, 128 is silence.
constexpr int ToneRate = 48000;
constexpr int ToneBlockSize = 9600;
// Every block is written with at least this many frames (50 ms).
constexpr int ToneMinFrames = 2400;

// The tone as the sound device gets it, one block at a time, so that a long
// tone needs no more memory than a short one.
struct TToneGenerator {
    TToneGenerator(int frequency, int durationMs, int volume, bool pulsed);
    // Fills the next block; returns the frames to write from it (the used
    // samples, padded with silence to ToneMinFrames), 0 when the tone is done.
    int NextBlock(uint8_t* block);
    // Samples of the tone itself, without the padding.
    int64_t UsedSamples() const { return Total; }

private:
    int8_t Sine[360];
    int64_t Step;     // frequency x 360, added to the phase accumulator per sample
    int64_t Total;
    int64_t Left;     // n: samples still to come
    int64_t Count = 0; // k: samples done
    int64_t Accu = 0;  // a: phase accumulator
    int Phase = 0;     // p: index into Sine
    bool Pulsed;
};

// Every sample PlayTone writes for these parameters, padding included.
// usedSamples, when given, receives the samples of the tone itself.
std::vector<uint8_t> SynthesizeTone(int frequency, int durationMs, int volume, bool pulsed,
                                    int64_t* usedSamples = nullptr);

// The bell player: its volume, its sound device and its thread; the
// initialisers are the start state. The main window owns the program's one.
// The tones still to play are counted in Flags.BellPending (base/flags.h),
// which BEL bytes queue from below. A player stops its thread before it goes.
struct TBellPlayer {
    TBellPlayer() = default;
    TBellPlayer(const TBellPlayer&) = delete;
    TBellPlayer& operator=(const TBellPlayer&) = delete;
    ~TBellPlayer();

    // Loudness 0..100: changed by the volume keys, read by the bell thread.
    std::atomic<uint8_t> Volume{50};
    // The ALSA playback device; set it before the bell thread starts.
    std::string Device = "default";
    // The thread and the request that stops it.
    QThread* Thread = nullptr;
    std::atomic<bool> Stop{false};
};

// Plays a tone on the ALSA device and waits until it has been played. False
// when the device could not be opened or configured (the tone is then skipped).
bool PlayTone(const std::string& device, int frequency, int durationMs, int volume, bool pulsed);

// One pass of the bell thread: plays one queued tone (silently counted off at
// volume 0 or without a sound device) and returns true, or returns false when
// nothing is queued and the thread should sleep.
bool BellThreadPass(TBellPlayer& bell);

// The bell thread: plays the queue of its player, otherwise sleeps 100 ms.
class TBellThread : public QThread {
public:
    explicit TBellThread(TBellPlayer& bell) : bell_(bell) {}

protected:
    void run() override;

private:
    TBellPlayer& bell_;
};

// Starts the player's thread (4 MiB stack); does nothing if it runs already.
void StartBellThread(TBellPlayer& bell);
// Asks the player's thread to end and waits for it (at most one tone).
void StopBellThread(TBellPlayer& bell);

// Alt+comma (direction < 0) lowers, Alt+full stop (otherwise) raises the
// volume by 5 within 0..100, and queues one test tone in place of any
// queued tones. The window then shows BellOverlayCaption in its overlay for
// BellOverlayMs.
void BellVolumeStep(TBellPlayer& bell, int direction);
constexpr int BellOverlayMs = 3000;
// "BELL volume:" and a CR, then a bar of 20: one "|" per 5 % of volume, "-" for the rest.
std::string BellOverlayCaption(const TBellPlayer& bell);
