#pragma once
// The chain loudness probe: how loud the live chain makes the song, measured on the chain's own
// output. The live master sets its output gain from a simple estimate (target minus source
// loudness); the chain itself adds or removes loudness on top of that (compression, saturation,
// EQ), which the export's loudness stage measures and makes up for. The probe runs a private copy
// of the chain over the song (or, for a long song, five fixed excerpts) on a worker thread, then
// plays the export's loudness stage over that output with the live limiter, by the same loudness
// target law (laws/loudness_target_law.h): the make-up gain toward the target, corrected while
// the limited loudness falls short, the limiter's ceiling moved for the true-peak reading,
// lowered when the push leaves it above. The result is the drive into the live limiter, its
// ceiling and the gain after it, for the live master to be limited as hard and sound as loud as
// the export.
//
// The copy is a RealtimeEngine that never opens a stream: the main thread writes its settings
// while the probe is idle, and the worker thread then drives its render callback (the role of the
// render thread), so the hand-over is the engine's own published parameter blocks. Deterministic:
// the same settings and song give the same figures on every machine and run.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "live/stages/live_limiter_stage.h"
#include "playback/loading/audio_data.h"

namespace velmar::playback {

class RealtimeEngine;
struct RealtimeEngineOptions;

// What one measurement found.
struct ChainLoudnessEstimate {
    double makeupDB = 0.0;          // the output gain toward the target before the limiter, without the limiter push
    double ceilingLoweringDB = 0.0;  // the limiter's ceiling below the target's, for its true-peak reading (<= 0)
    double postLimiterDB = 0.0;     // the lowering after the limiter onto the target, or the true-peak trim (<= 0; 0 none)
    double preLimiterLUFS = 0.0;    // the chain's output before the output stage, of the whole song
    double outputLUFS = 0.0;        // the output at `makeupDB`, limited and lowered, of the whole song
    double limiterReductionDB = 0.0;  // the classic limiter's mean reduction while it works, at `makeupDB`
};

// The export's loudness stage played over the chain's output with the live limiter; exposed for
// the checks. Each segment is a stretch of the chain's output (left, right), measured whole.
struct ChainLoudnessSegments {
    std::vector<std::vector<float>> left, right;
    bool excerpts = false;  // excerpts cut from a longer song, not the whole song
};

// Gated integrated loudness (BS.1770: K-weighted, 400 ms blocks every 100 ms, gated at -70 LUFS
// and 10 LU below the mean) over all segments together, in double precision; none when no block
// passes the gates. `gain` scales every sample first.
std::optional<double> segmentsLoudnessLUFS(const ChainLoudnessSegments& segments, double sampleRate,
                                           double gain = 1.0);

// The make-up search: from target - pre-limiter loudness (held to -12 dB and the cap, +18 dB
// plus what a lowering `inputGainDB` took), limited with the output stage's settings and push.
// Each run's true peak is read as the export reads its master (live/dsp/true_peak_reading.h);
// a reading above the ceiling limits the run once more with the ceiling lowered by the excess
// (raised again when it falls short), and the loudness counted is the one after the trim to the
// ceiling still to come. Corrected while that loudness falls more than 0.3 LU short (aiming
// within 0.1 LU, at most four corrections, stopping when a dB gains less than 0.1 LU); the
// loudest run is kept, lowered onto the target when it stands more than 0.1 LU above, else
// trimmed to the ceiling with the true-peak safety lock. `offsetLU` turns a loudness of the
// segments into one of the whole song (0 when the segments are the whole song). None when the
// output is silent.
std::optional<ChainLoudnessEstimate> searchMakeup(const ChainLoudnessSegments& segments, double sampleRate,
                                                  const live::LiveLimiterStage::Settings& limiter, float push,
                                                  double targetLUFS, double inputGainDB, double offsetLU,
                                                  const std::stop_token& stop);

class ChainLoudnessProbe {
public:
    explicit ChainLoudnessProbe(const RealtimeEngineOptions& options);
    ~ChainLoudnessProbe();
    ChainLoudnessProbe(const ChainLoudnessProbe&) = delete;
    ChainLoudnessProbe& operator=(const ChainLoudnessProbe&) = delete;

    // Main thread. The private chain, to be set up like the live one; stops a running measurement
    // first (its result is dropped), so the worker never renders while it is written. A chain that
    // has measured is replaced by a new one: its reset keeps the live EQ's gliding coefficients
    // where the last measurement left them (a cancelled one anywhere on their way), which would
    // make the next figures depend on what was measured before and when it was stopped.
    RealtimeEngine& chain();
    // Main thread: measures `song` through the chain as it is set up now, toward `targetLUFS` with
    // the settings' input gain `inputGainDB` (the make-up's cap counts from the level before it),
    // on the chain as set up after `chain()`;
    // `done` runs on the main thread with the estimate (none when the chain's loudness section is
    // off, the song is silent or too short). A later start or cancel drops an earlier result.
    void start(AudioDataPtr song, double targetLUFS, double inputGainDB, std::function<void(std::optional<ChainLoudnessEstimate>)> done);
    // Stops a running measurement and drops its result.
    void cancel();
    bool running() const { return running_; }

    // The measurement itself, on the calling thread (the worker's body; also for the checks):
    // `chain` as set up by the main thread, which must not touch it meanwhile.
    static std::optional<ChainLoudnessEstimate> measure(RealtimeEngine& chain, const AudioData& song, double targetLUFS,
                                                        double inputGainDB, const std::stop_token& stop);

    // A song up to this long is measured whole; a longer one on excerpts.
    static constexpr double WHOLE_SONG_SECONDS = 45.0;
    static constexpr int EXCERPTS = 5;
    static constexpr double EXCERPT_SECONDS = 8.0;
    static constexpr double EXCERPT_LEAD_SECONDS = 2.0;

private:
    void join();

    std::unique_ptr<RealtimeEngineOptions> options_;
    std::unique_ptr<RealtimeEngine> chain_;
    QObject context_;  // main thread: where the results land
    std::thread worker_;
    std::stop_source stop_;
    uint64_t generation_ = 0;
    bool running_ = false;
    bool chainMeasured_ = false;  // the chain has started a measurement since it was made
};

}  // namespace velmar::playback
