#pragma once
// The headphone output stage that ends every render path, its two binaural monitors and the
// programme level match inside each monitor.
//
// The stage delays the programme by 512 frames whether monitoring is on or off, so the monitored
// and the bypassed signals stay time-aligned; it ramps every change (monitoring on or off over
// 45 ms, one prepared monitor to another by a crossfade) and applies the monitor's headroom
// reserve to the bypassed signal too, so switching never steps the level.
//
// A monitor convolves the programme with a four-path room response (uniform partitions of 512
// samples, 1024-point single-precision FFTs), blends it with the time-aligned dry signal by the
// room mix, or applies crossfeed through a head-shadow shelf when no room is loaded, then runs up
// to 15 correction and listening-target biquads per channel, the preamp, the calibrated gain
// match, the programme match, a protection that holds peaks at 0.8 and a soft clipper; it hands
// its meters to the main thread every 128 samples through its lock-free meter.
//
// Threads: begin, process, end and reset of the stage and HeadphoneMonitor::process, reset and
// publishMeters run on the render thread and never allocate, lock or call the system. A monitor is
// configured (loadRoom, setCrossfeed, setEQ, the gains, calibrateGainMatch) only on a preparation
// thread while the stage does not use it: the slot publish and acknowledge exchange of the shared
// real-time state is the only hand-over. The main thread may set renderSlot, fadeTargetSlot and
// fadePos (to 1) only while no render thread runs for the stage.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_atomics.h"

namespace velmar::live {

inline constexpr int HEADPHONE_LATENCY_FRAMES = 512;
inline constexpr int HEADPHONE_MAX_FILTERS = 15;
inline constexpr int HEADPHONE_MAX_CORRECTION_BANDS = 12;

// Delays a stereo pair by the length of its lines (512 in the stage).
class HeadphoneReferenceDelay {
public:
    explicit HeadphoneReferenceDelay(int lengthFrames = 0);
    // The pair written one line length earlier; the inputs are stored in its place.
    std::pair<float, float> process(float left, float right) noexcept;
    // Zeroes both delay lines and the write position.
    void reset() noexcept;

    std::vector<float> left;
    std::vector<float> right;
    int writePosition = 0;
};

// One correction or listening-target band as the monitor designs it.
struct HeadphoneFilterBand {
    EQBandType type = EQBandType::bell;
    double frequency = 1000.0;  // Hz
    double gainDB = 0.0;
    double q = 0.70710678;
    bool operator==(const HeadphoneFilterBand&) const = default;
};

// The band's biquad with its gain multiplied by `gainFactor`, as headphone profiles define it:
// design rate at least 8000 Hz, corner within 10 Hz .. 0.49 x that rate, gain within +-24 dB, Q
// within 0.05..100 (the pass filters at 1/sqrt 2), a0 floored at 1e-12; 64-bit design, 32-bit
// result. Pure; any thread.
MasteringDSPMath::BiquadCoefficients headphoneBandCoefficients(const HeadphoneFilterBand& band, double gainFactor,
                                                               double sampleRate);
// The head-shadow shelf of the crossfeed: -6 dB above min(1100 Hz, 0.49 x rate), Q 1/sqrt 2
// (below 8000 Hz the shelf of 1100 Hz at 8000 Hz).
MasteringDSPMath::BiquadCoefficients headphoneShadowCoefficients(double sampleRate);

// Learns, on the music itself, how much louder the programme is than the monitored signal
// (K-weighted energy over 30 accepted blocks of 100 ms after 300 ms of settling) and how much
// headroom both paths need, then glides the two gains there over 200 ms.
class HeadphoneProgramMatch {
public:
    struct Filter {
        float z1 = 0.0f, z2 = 0.0f;
    };
    static constexpr int BLOCKS = 30;

    // Starts a fresh match (preparation thread).
    void prepare(double sampleRate, bool enabled, float trimGain);
    // Installs learned values at once and ends learning: gain within -12..+12 dB, reserve within
    // 0..60 dB, a value that is not finite reads as 0 (preparation thread).
    void freeze(float gainDB, float reserveDB);
    // Clears the signal history after a discontinuity; a completed match keeps what it learned.
    void resetHistory() noexcept;
    // One frame: the dry reference pair, the monitored pair, and whether it may be measured.
    void process(float dryL, float dryR, float wetL, float wetR, bool capture) noexcept;

    MasteringDSPMath::BiquadCoefficients shelf;
    MasteringDSPMath::BiquadCoefficients highpass;
    Filter inputShelfL, inputShelfR, inputHighL, inputHighR;
    Filter outputShelfL, outputShelfR, outputHighL, outputHighR;
    int blockLength = 4800;
    int blockCount = 0;
    int acceptedBlocks = 0;
    int settlingSamples = 0;
    double inputEnergy = 0.0, outputEnergy = 0.0;
    double blockInput = 0.0, blockOutput = 0.0;
    float dryPeak = 0.0f, wetPeak = 0.0f;
    float blockDryPeak = 0.0f, blockWetPeak = 0.0f;
    float targetGain = 1.0f, targetReserve = 1.0f;
    float smoothing = 0.0001f;
    float trimGain = 1.0f;
    float gain = 1.0f;
    float reserveGain = 1.0f;
    float additionalDB = 0.0f;
    float reserveDB = 0.0f;
    bool enabled = false;

private:
    void clearBlock() noexcept;
};

struct HeadphoneMonitorFFT;

// One monitor slot: created pass-through (no room, no filters, unity gains, not prepared).
class HeadphoneMonitor {
public:
    struct BiquadState {
        float z1 = 0.0f, z2 = 0.0f;
    };
    static constexpr int BLOCK = 512;
    static constexpr int FFT_SIZE = 1024;
    static constexpr int CROSS_LINE = 64;
    static constexpr int METER_INTERVAL = 128;

    HeadphoneMonitor();
    ~HeadphoneMonitor();
    HeadphoneMonitor(const HeadphoneMonitor&) = delete;
    HeadphoneMonitor& operator=(const HeadphoneMonitor&) = delete;

    // ---- Configuration (preparation thread, while no render thread uses the monitor) ----
    // Builds the room partitions from the four paths (left speaker to left and right ear, right
    // speaker to left and right ear), cut at Int(rate x 32768 / 48000) samples and then at a whole
    // number of partitions; an empty left-to-left path clears the room.
    void loadRoom(std::span<const float> leftToLeft, std::span<const float> leftToRight,
                  std::span<const float> rightToLeft, std::span<const float> rightToRight);
    void clearRoom() { loadRoom({}, {}, {}, {}); }
    // Crossfeed amount 0..1: delay of 0.26 ms (1..63 samples) and the head-shadow shelf.
    void setCrossfeed(float amount);
    // The first 12 correction bands (scaled by the correction amount) and the first 3 target bands.
    void setEQ(const std::vector<HeadphoneFilterBand>& correction, const std::vector<HeadphoneFilterBand>& targets);
    // Plays a fixed stereo test noise through the monitor's own processing and stores the
    // K-weighted loudness difference as gainMatchDB / matchGain (-12..+30 dB); leaves the monitor
    // reset and the trim as it was. A silent measurement leaves the match unchanged.
    void calibrateGainMatch();
    // Takes the gainMatchDB and matchGain that calibrateGainMatch measured for this very setup
    // before, right after the filters were set (setEQ) and the monitor reset, and leaves the
    // monitor as the measurement would have left it.
    void takeGainMatch(double matchDB, float gain) noexcept;

    // ---- Render thread ----
    // Clears all signal history; filters, gains, the room and the smoothed room mix stay.
    void reset() noexcept;
    // One frame in place, with the live correction amount and room mix.
    void process(float& left, float& right, float correctionAmount, float roomMix) noexcept;
    // Hands the collected meters to the meter and restarts collection.
    void publishMeters() noexcept;

    double sampleRate = 48000.0;
    bool prepared = false;
    int partitions = 0;
    bool fixedLatency = false;
    int processedSamples = 0;  // since the last reset, counted to 513
    float correctionAmount = 1.0f;
    float roomMix = 1.0f;
    float smoothedRoomMix = 1.0f;
    float roomMixSmoothing = 0.001f;
    float crossfeedAmount = 0.0f;
    int crossDelaySamples = 0;
    MasteringDSPMath::BiquadCoefficients shadowCoefficients;
    std::array<MasteringDSPMath::BiquadCoefficients, HEADPHONE_MAX_FILTERS> eqCoefficients{};
    std::array<MasteringDSPMath::BiquadCoefficients, HEADPHONE_MAX_FILTERS> eqTargets{};
    int eqRampRemaining = 0;
    float preampCorrectionAmount = 1.0f;
    int activeEQBands = 0;
    int correctionBandCount = 0;
    std::array<HeadphoneFilterBand, HEADPHONE_MAX_FILTERS> profileBands{};
    float appliedCorrectionAmount = -1.0f;
    float preampGain = 1.0f;
    float targetPreampGain = 1.0f;
    float trimGain = 1.0f;
    float matchGain = 1.0f;
    double gainMatchDB = 0.0;
    float autoLevelGain = 1.0f;
    float autoLevelRelease = 0.9999f;
    HeadphoneProgramMatch programMatch;
    HeadphoneMeterState* meter;  // never null (a failed creation ends the program)

private:
    void convolveBlock() noexcept;
    void inverse(const float* real, const float* imag, float* ring) noexcept;
    void designTargets(float amount) noexcept;

    std::unique_ptr<HeadphoneMonitorFFT> fft_;
    // Room partitions: for each path `partitions` packed spectra of 512 split-complex values.
    std::vector<float> pathLLReal_, pathLLImag_, pathLRReal_, pathLRImag_;
    std::vector<float> pathRLReal_, pathRLImag_, pathRRReal_, pathRRImag_;
    std::vector<float> histLReal_, histLImag_, histRReal_, histRImag_;
    int histWrite_ = 0;
    std::array<float, BLOCK> inBlockL_{}, inBlockR_{};
    int blockFill_ = 0;
    std::array<float, BLOCK> accLReal_{}, accLImag_{}, accRReal_{}, accRImag_{};
    std::array<float, FFT_SIZE> outRingL_{}, outRingR_{};
    int outRead_ = 0;
    std::array<float, CROSS_LINE> crossDelayL_{}, crossDelayR_{};
    int crossDelayWrite_ = 0;
    BiquadState shadowL_, shadowR_;
    std::array<BiquadState, HEADPHONE_MAX_FILTERS> eqStateL_{}, eqStateR_{};
    std::array<float, BLOCK> dryDelayL_{}, dryDelayR_{};
    int dryDelayWrite_ = 0;
    int meterSamples_ = 0;
    float meterPeak_ = 0.0f;
    float meterProtection_ = 0.0f;
    float preampPowerAmount_ = -1.0f;
    float preampPowerBase_ = -1.0f;
    float preampPower_ = 1.0f;
};

class HeadphoneOutputStage {
public:
    // The per-buffer values that begin hands to process, end and reset (on the render stack).
    struct Buffer {
        bool enabled = false;         // monitoring switched on
        bool active = false;          // the monitor path runs in this buffer
        float correctionAmount = 1.0f;
        float roomMix = 1.0f;
        float currentMix = 0.0f;      // bypassed (0) to monitored (1), moved by mixStep per sample
        float mixStep = 0.0f;         // every ramp's step: 1 / max(rate x 0.045, 1)
        int32_t slot = 0;             // the published slot
        int32_t previousSlot = 0;     // the slot adopted when the buffer began
        float fadePosition = 1.0f;    // crossfade previousSlot -> slot; 1 = complete
    };

    HeadphoneOutputStage();

    // Start of every render call, also of calls that output silence.
    Buffer begin(RealtimeState* state, double rate, bool playing) noexcept;
    // One stereo frame; non-finite inputs become 0.
    std::pair<float, float> process(float left, float right, Buffer& buffer) noexcept;
    // A whole buffer in place, frame by frame what process gives. A buffer without the monitor
    // path runs the delay and the reserve glide alone, with the reserve read once (nothing in
    // such a buffer moves it).
    void processBuffer(float* left, float* right, uint32_t frameCount, Buffer& buffer) noexcept;
    // End of the buffer: stores the reached fade position and mix, acknowledges an adopted slot.
    void end(RealtimeState* state, const Buffer& buffer) noexcept;
    // Right after a consumed chain reset.
    void reset(const Buffer& buffer) noexcept;

    std::array<std::unique_ptr<HeadphoneMonitor>, 2> monitors;  // never replaced
    HeadphoneReferenceDelay bypassDelay;
    int32_t renderSlot = 0;
    int32_t fadeTargetSlot = 0;
    float fadePos = 1.0f;
    float reserveGain = 1.0f;         // the reserve last applied to the bypassed signal
    bool previousEnabled = false;     // the enabled flag seen at the previous begin

private:
    float reserveAt(const Buffer& buffer) const noexcept;
};

}  // namespace velmar::live
