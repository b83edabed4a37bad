#pragma once
// The readouts of the live meters and every law that moves them: one `tick` per display-timer
// firing (30 a second) turns what was drained from the render side into loudness (momentary,
// short-term, gated integrated, range), true peak, crest factor, output peak and hold, the
// gain-reduction meters and histories, the tone-stage activity meters, the stereo meters, the
// per-stem meters and the headphone meters. Plain values, no Qt and no real-time state: the
// engine drains, this decides, the engine publishes what changed.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "live/state/realtime_records.h"

namespace velmar::playback {

// One sample of the bus compressors' gain-reduction trace.
struct CompressionGRSample {
    double at = 0.0;  // media time (mediaTimeSeconds()), seconds
    float db = 0.0f;  // reduction, 0 or more
    bool operator==(const CompressionGRSample&) const = default;
};

// One tick's worth of metered audio.
struct LoudnessBlock {
    float duration = 0.0f;  // seconds
    float energy = 0.0f;    // sum of the K-weighted left^2 + right^2
    float peak = 0.0f;      // linear true peak
};

// Everything one tick drains from the render side, with the facts of the engine it needs.
struct MeterTickInput {
    MeterTotals totals{};
    // The source format's rate, else the loaded audio's; none without either.
    std::optional<double> sampleRate;
    bool isPlaying = false;
    bool playingMastered = false;
    bool playingReference = false;
    double now = 0.0;  // media time (mediaTimeSeconds()), seconds
    float air = 0.0f, colour = 0.0f, analogDepth = 0.0f, analogMotion = 0.0f;
    std::array<float, 3> saturationBand{}, impact{};
    std::array<float, 24> sootheBand{};
    std::array<float, 32> clarityBand{};
    // Stems of the installed mix (0 without a mix) and what each reported.
    int stemCount = 0;
    std::array<float, 12> stemGR{}, stemPeak{}, stemResonance{};
    std::array<std::array<float, 9>, 12> stemBand{};
    // Headphone monitor meter (read only while monitoring is active).
    bool headphoneActive = false;
    float headphoneProgress = 0.0f, headphoneMatchDB = 0.0f, headphoneReserveDB = 0.0f;
    float headphoneProtectionDB = 0.0f, headphonePeak = 0.0f;
};

// The published readouts; the defaults are the start values.
struct MeterReadouts {
    float liveMomentaryLUFS = -96.0f;
    float liveShortTermLUFS = -96.0f;
    float liveIntegratedLUFS = -96.0f;
    float liveLoudnessRange = 0.0f;
    float liveTruePeakDB = -96.0f;
    float liveCrestFactorDB = 0.0f;
    std::vector<float> loudnessHistory;
    float outputPeakDB = -96.0f;
    float outputPeakHoldDB = -96.0f;
    float grMeterDB = 0.0f;
    std::vector<CompressionGRSample> compressionGRHistory;
    float bassGRMeterDB = 0.0f;
    std::vector<float> bassGRHistory;
    float sootheGRMeterDB = 0.0f;
    std::vector<float> sootheBandGR = std::vector<float>(24, 0.0f);
    float airGRMeterDB = 0.0f;
    std::vector<float> clarityCurve = std::vector<float>(32, 0.0f);
    float colorAddedRatio = 0.0f;
    std::vector<float> saturatorBandDensity = std::vector<float>(3, 0.0f);
    float analogDepthAddedRatio = 0.0f;
    float analogDepthMotionDB = 0.0f;
    std::vector<float> impactGainDB = std::vector<float>(3, 0.0f);
    float stereoCorrelation = 1.0f;
    float stereoWidthMeter = 0.0f;
    float stereoEnergy = 0.0f;
    float stereoPulse = 0.0f;
    std::vector<float> stemGRMeterDB, stemLevelDB, stemResonanceDB, stemBandReductionDB;
    float headphoneProgramMatchProgress = 0.0f;
    float headphoneProgramMatchDB = 0.0f;
    float headphoneReservedHeadroomDB = 0.0f;
    float headphoneAutoLevelDB = 0.0f;
    float headphoneMonitorPeakDB = -96.0f;
    // The smoothed dynamic-EQ gain changes (empty until the first tick).
    std::vector<float> dynEqGRLive;
};

class MeterState {
public:
    static constexpr float FLOOR_DB = -96.0f;
    static constexpr double MAX_LOUDNESS_SECONDS = 600.0;
    static constexpr size_t MAX_HISTORY = 600;
    static constexpr size_t MAX_BASS_HISTORY = 180;
    static constexpr double COMPRESSION_HISTORY_SECONDS = 8.0;

    // One meter drain (the laws of the tick, in their order).
    void tick(const MeterTickInput& input);

    const MeterReadouts& readouts() const { return readouts_; }
    MeterReadouts& readouts() { return readouts_; }

    // Loudness over the newest `seconds` of blocks (LUFS, -96 below 0.05 s of audio).
    float recentLoudness(double seconds) const;
    // Gated loudness over the held blocks.
    float gatedIntegratedLoudness() const;

    // Loudness readouts, blocks, histories and counters back to rest (the drain that discards
    // the render side's values is the engine's).
    void resetPlaybackLoudness();
    // Empty trace, pending peak 0, last sample time 0.
    void resetCompressionGRHistory();
    // Every readout but the per-stem, smoothness-band, dynamic-EQ and headphone meters back to
    // rest; the loudness too, and the compression history unless it is kept.
    void resetMeters(bool preservingCompressionHistory);
    // A headphone monitor build finished: the programme-match readouts take the new monitor's
    // meter (progress, level offset, reserved headroom) and the monitored peak and the
    // protection start again from -96 dB and 0 dB.
    void showHeadphoneBuild(float progress, float matchDB, float reserveDB);

    const std::deque<LoudnessBlock>& loudnessBlocks() const { return blocks_; }
    double loudnessAccumulatedDuration() const { return accumulatedDuration_; }
    const std::vector<float>& shortTermLoudnessHistory() const { return shortTermHistory_; }

    // The ballistics, one tick each (exposed for the table tests).
    static float fallBy(float current, float next, float step, float floor);
    static float shrinkBy(float current, float next, float factor);
    static float signedShrink(float current, float next);
    static float truePeakStep(float current, float peak);

private:
    // Rates: the gated loudness and the block durations hold the rate at 8000 or more; the
    // recent loudness takes it as it is.
    std::optional<double> rate_;
    double meteringRate() const;
    double recentRate() const;
    void stemMeters(const MeterTickInput& input);
    void stereoMeters(const MeterTotals& totals);

    MeterReadouts readouts_;
    std::deque<LoudnessBlock> blocks_;
    double accumulatedDuration_ = 0.0;
    std::vector<float> shortTermHistory_;
    double meteredSeconds_ = 0.0;   // every metered second since the last reset, never held
    int64_t rangeValuesTaken_ = 0;  // short-term values taken for the range since then
    int loudnessMeterCounter_ = 0;
    int loudnessHistoryCounter_ = 0;
    int bassGRHistoryCounter_ = 0;
    int peakHoldCounter_ = 0;
    float compressionGRPendingPeak_ = 0.0f;
    double lastCompressionGRSampleAt_ = 0.0;
};

}  // namespace velmar::playback
