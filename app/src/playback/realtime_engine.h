#pragma once
// The live playback engine: holds a song (or a stem mix) whole in memory, plays it through the
// live mastering chain on its own output stream, and keeps every control adjustable while it
// plays. The main thread owns the object; the render thread runs only `fillBuffer` and meets the
// main thread through the shared real-time state and the immutable audio it was handed.
//
// Threads: every method is for the main thread unless it says otherwise. Song and stem loads do
// their reading, cleaning, measuring and conversion on worker threads and come back to the main
// thread to install; generation numbers make a load that another load, a release or the engine's
// end overtook lapse without a trace. Audio objects are freed on the main thread, after the
// stream that played them is closed.
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "live/dsp_parameter_block.h"
#include "live/headphone_output_stage.h"
#include "live/meter_taps.h"
#include "live/partitioned_fir.h"
#include "live/realtime_atomics.h"
#include "playback/audio_data.h"
#include "playback/audio_output.h"
#include "playback/file_player.h"
#include "playback/monitoring_controls.h"
#include "playback/stem_memory_estimate.h"
#include "playback/stem_mix.h"

namespace velmar::playback {

struct PreparedSongResult;

// How an engine reaches the outside world; every field has a default for the application.
struct RealtimeEngineOptions {
    std::optional<AudioBackendKind> backend;    // default: chosenAudioBackend()
    std::optional<double> outputSampleRate;     // default: the backend's device rate
    uint32_t bufferFrames = DEFAULT_BUFFER_FRAMES;
    std::function<SystemMemory()> systemMemory;  // default: SystemMemory::read()
};

class RealtimeEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool masteredReady READ masteredReady NOTIFY masteredReadyChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString liveEngineError READ liveEngineErrorText NOTIFY liveEngineErrorChanged)

public:
    // Ring and line sizes allocated before the first callback.
    static constexpr int EQ_DELAY_LENGTH = 33025;
    static constexpr int LINEAR_EQ_HISTORY_LENGTH = 8193;
    static constexpr int ANALYZER_RING_LENGTH = 8192;
    static constexpr int SCOPE_RING_LENGTH = 3600;
    static constexpr int SCOPE_BANDS = 4;
    static constexpr int PRECISION_TAPS = 32769;

    using Options = RealtimeEngineOptions;

    // The state the application shell prepared at launch, taken (and cleared) by the next
    // engine built; null when none waits.
    static std::atomic<RealtimeState*> launchState;

    // Builds every buffer the render thread touches and publishes the parameter block once.
    // Throws std::runtime_error("Unable to allocate real-time state") when no real-time state
    // (or convolver) can be had.
    explicit RealtimeEngine(Options options = {}, QObject* parent = nullptr);
    ~RealtimeEngine() override;
    RealtimeEngine(const RealtimeEngine&) = delete;
    RealtimeEngine& operator=(const RealtimeEngine&) = delete;

    // ---- Loading ------------------------------------------------------------------------------
    // Decodes a whole file into AudioData at its own rate (any thread; see decodeAudioFile).
    static AudioDataPtr decode(const std::string& path);

    // Opens a song: releases the previous one, makes the fallback player on the file and starts
    // the live load with the current generation and playback resumption.
    void loadOriginal(const std::string& path);
    // Loads a song into the live engine; `done` (main thread) receives true when it was
    // installed. No generation: this load replaces every earlier one.
    void loadAudioIntoEngine(const std::string& path, std::optional<uint64_t> generation, bool resumePlayback,
                             std::function<void(bool)> done = {});
    // Loads 0..n stems (the first 12 are used) as the stem mix; `done` receives true when the
    // mix was installed.
    void loadStemsIntoEngine(const std::vector<std::string>& paths, const std::vector<float>& gainsDB,
                             double headroomDB, std::optional<uint64_t> generation, bool stereoEQ,
                             std::function<void(bool)> done = {});
    // Replaces the live source: the stream that plays `box` at `rate` through fillBuffer. The
    // stream is created stopped.
    void rebuildSourceNode(double rate, AudioDataPtr box);
    // Drops everything held for the session and makes running loads lapse.
    void releaseSessionAudio();

    // ---- Audio engine (the output stream) ----------------------------------------------------
    // True when the stream runs or starts now.
    bool startLiveEngineIfNeeded();
    // Stops the stream; the engine counts as not running only once the stop has returned.
    void stopAudioEngine();
    bool isAudioEngineRunning() const { return audioEngineRunning_; }
    // Live mastered playback of the installed audio (the transport's entry point).
    void playMastered();
    void pause();

    // ---- Settings ----------------------------------------------------------------------------
    live::LiveDSPProperties& dsp() { return dsp_; }
    void publishDSPParameters();
    RealtimeState* realtimeState() const { return realtimeState_; }

    // ---- Observable state --------------------------------------------------------------------
    bool masteredReady() const { return masteredReady_; }
    bool hasData() const { return hasData_; }
    double duration() const { return duration_; }
    bool isPlaying() const { return isPlaying_; }
    const std::optional<std::string>& liveEngineError() const { return liveEngineError_; }
    QString liveEngineErrorText() const;
    double analysisSampleRate() const { return analysisSampleRate_; }
    uint64_t audioLoadGeneration() const { return audioLoadGeneration_.load(); }
    bool pendingMasteredPlay() const { return pendingMasteredPlay_; }
    void setPendingMasteredPlay(bool value) { pendingMasteredPlay_ = value; }
    bool playingMastered() const { return playingMastered_; }
    float sourceRMSDB() const { return dsp_sourceRMSDB_; }

    const AudioDataPtr& audioBox() const { return audioBox_; }
    const AudioDataPtr& originalAudioBox() const { return originalAudioBox_; }
    const std::map<int, AudioDataPtr>& resampledAudioCache() const { return resampledAudioCache_; }
    const std::vector<AudioDataPtr>& stemBoxesRetained() const { return stemBoxesRetained_; }
    std::shared_ptr<const StemMix> stemMix() const { return stemMix_; }
    FilePlayer* origPlayer() const { return origPlayer_.get(); }
    FilePlayer* renderedMasterPlayer() const { return renderedMasterPlayer_.get(); }

    // `audioBox`'s rate, or 44,100 without audio.
    double sampleRate() const;
    // The output device's rate (the rate songs are converted to).
    double outputSampleRate() const { return outputRate_; }
    AudioBackendKind backend() const { return backend_; }

    // ---- Render thread -----------------------------------------------------------------------
    // One buffer of live playback: `abl` buffer 0 left, buffer 1 right, `box` the audio at the
    // output rate. Never allocates, frees, locks or waits.
    void fillBuffer(uint32_t frameCount, AudioBufferList& abl, const AudioData& box) noexcept;
    // Clears the chain's memories (the render thread at a consumed reset request, or the main
    // thread while the stream is stopped).
    void resetDSPState() noexcept;
    // The analyzer and scope rings the render thread writes (read behind the published index).
    const live::LiveMeterTaps& meterTaps() const noexcept { return meterTaps_; }
    // Listening controls, live readouts with their meter tick, and the visual feed switches.
    MonitoringControls& monitoring() { return *monitoring_; }

Q_SIGNALS:
    void masteredReadyChanged();
    void durationChanged();
    void isPlayingChanged();
    void liveEngineErrorChanged();
    void analysisSampleRateChanged(double rate);

private:
    class SourceRenderer;
    struct LiveSource;
    struct LoadWorker;
    struct RenderContext;
    struct StereoFrame {
        float l;
        float r;
    };

    void setMasteredReady(bool value);
    void setDuration(double value);
    void setIsPlaying(bool value);
    void setLiveEngineError(std::optional<std::string> value);
    void publishStemMix(std::shared_ptr<const StemMix> mix);
    void destroySource();
    void startWorker(std::function<void(std::stop_token)> work, std::stop_source stop);
    void pruneWorkers();
    bool loadIsCurrent(uint64_t generation, const std::stop_token& stop) const;
    // Main-thread continuation of a finished song load.
    void installSong(PreparedSongResult& result);
    void startSongLoad(const std::string& path, std::optional<uint64_t> generation, bool resumePlayback,
                       std::function<void(bool)> done, std::stop_source stop);

    // Per-buffer preparation of the chain's stages (filled by their own modules).
    void prepareStages(RenderContext& context) noexcept;
    // One frame through the 26 stages of the chain, in order.
    void runChain(StereoFrame& frame, RenderContext& context) noexcept;
    // The source pair of frame index i from the stem mix.
    StereoFrame stemSectionOutput(const StemMix& mix, int64_t index) noexcept;

    // Stage slots of the chain, each pass-through until its module fills it.
    void smoothControls(StereoFrame&, RenderContext&) noexcept {}
    void applyInputGain(StereoFrame&, RenderContext&) noexcept {}
    void removeDC(StereoFrame&, RenderContext&) noexcept {}
    void reduceSubRumble(StereoFrame&, RenderContext&) noexcept {}
    void suppressClicks(StereoFrame&, RenderContext&) noexcept {}
    void applyInputEQ(StereoFrame&, RenderContext&) noexcept {}
    void applyLinearPhaseEQ(StereoFrame& frame, RenderContext& context) noexcept;
    void applyDynamicEQ(StereoFrame&, RenderContext&) noexcept {}
    void applyBassControl(StereoFrame&, RenderContext&) noexcept {}
    void applyDeMud(StereoFrame&, RenderContext&) noexcept {}
    void applyHarshness(StereoFrame&, RenderContext&) noexcept {}
    void applyResonanceNotches(StereoFrame&, RenderContext&) noexcept {}
    void applySmoothness(StereoFrame&, RenderContext&) noexcept {}
    void applyAirBank(StereoFrame&, RenderContext&) noexcept {}
    void applyClarity(StereoFrame&, RenderContext&) noexcept {}
    void applyTemporal(StereoFrame&, RenderContext&) noexcept {}
    void applyBusCompressors(StereoFrame&, RenderContext&) noexcept {}
    void applyImpact(StereoFrame&, RenderContext&) noexcept {}
    void applyPostEQ(StereoFrame&, RenderContext&) noexcept {}
    void applyColour(StereoFrame&, RenderContext&) noexcept {}
    void applyAnalogDepth(StereoFrame&, RenderContext&) noexcept {}
    void applyDeEss(StereoFrame&, RenderContext&) noexcept {}
    void applyWidth(StereoFrame&, RenderContext&) noexcept {}
    void applyStereoDetail(StereoFrame&, RenderContext&) noexcept {}
    void applyMonoBass(StereoFrame&, RenderContext&) noexcept {}
    void applyOutputAndLimiter(StereoFrame&, RenderContext&) noexcept {}

    // ---- Meters stages (render thread) ----
    // The measuring taps and end-of-buffer reports; the stages leave their pairs, gains and
    // reports in the buffer's `live::MeterBufferContext`.
    live::LiveMeterTaps meterTaps_;
    void prepareMeters(live::MeterBufferContext& meters, double sampleRate) noexcept;
    void resetMeterTaps() noexcept;
    // Bypass route: the pre, post and colour-input pairs take the raw source pair, colour added 0.
    static void noteBypassAnalyzerTap(live::MeterBufferContext& meters, float left, float right) noexcept;
    // Tail steps of every frame: the analyzer rings, the output taps on the faded pair and the
    // sample peak of the pair handed to the headphone stage.
    void tapAnalyzer(const live::MeterBufferContext& meters) noexcept;
    void tapMeteredOutput(float left, float right, uint32_t frameInBuffer) noexcept;
    void tapHeardOutput(float left, float right) noexcept;
    // End of a playing buffer: stage reports, the eighteen buffer meters, the analyzer publication.
    void reportMeters(uint32_t frameCount, const live::MeterBufferContext& meters) noexcept;
    // Main thread: the monitoring controls and readouts, wired to this engine at construction.
    std::unique_ptr<MonitoringControls> monitoring_;
    void setUpMonitoring();

    // ---- Construction facts ------------------------------------------------------------------
    Options options_;
    AudioBackendKind backend_;
    double outputRate_;
    RealtimeState* realtimeState_ = nullptr;

    // ---- Loading state (main thread) ---------------------------------------------------------
    AudioDataPtr audioBox_;
    AudioDataPtr originalAudioBox_;
    std::map<int, AudioDataPtr> resampledAudioCache_;
    bool hasData_ = false;
    bool masteredReady_ = false;
    std::atomic<uint64_t> audioLoadGeneration_{0};
    std::optional<std::stop_source> audioLoadTask_;
    std::optional<uint64_t> stemReloadGeneration_;
    bool pendingMasteredPlay_ = false;
    std::vector<AudioDataPtr> stemBoxesRetained_;
    std::shared_ptr<const StemMix> stemMix_;
    std::array<std::shared_ptr<const StemMix>, 3> retainedStemMixSlots_;
    double duration_ = 0.0;
    double analysisSampleRate_ = 44100.0;
    float dsp_sourceRMSDB_ = -20.0f;
    std::optional<std::string> liveEngineError_;
    std::unique_ptr<FilePlayer> origPlayer_;
    std::unique_ptr<FilePlayer> renderedMasterPlayer_;
    bool playingMastered_ = false;
    bool playingReference_ = false;
    bool isPlaying_ = false;
    bool audioEngineRunning_ = false;
    std::unique_ptr<LiveSource> source_;
    std::vector<std::unique_ptr<LoadWorker>> workers_;

    live::LiveDSPProperties dsp_;

    // ---- Render path (render thread, allocated here before any callback) ---------------------
    std::unique_ptr<live::PartitionedFIR> precisionEQ_;
    std::unique_ptr<live::PartitionedFIR> precisionSaturation_;
    live::PrecisionStereoDelay precisionColorDry_;
    live::PrecisionStereoDelay precisionColorOriginal_;
    live::HeadphoneOutputStage headphoneOutput_;

    std::vector<float> stemAnalyzerL_, stemAnalyzerR_;
    std::array<int32_t, StemMix::MAX_STEMS> stemAnalyzerWrite_{};
    std::array<int64_t, StemMix::MAX_STEMS> stemAnalyzerTotal_{};
    std::vector<float> linearEQHistoryA_, linearEQHistoryB_;
    std::vector<float> minimumEQDelayL_, minimumEQDelayR_, originalEQDelayL_, originalEQDelayR_;
    std::vector<float> stemBandResScratch_;

    int linearEQHistoryIndex_ = 0;
    int linearEQWarmupRemaining_ = 0;
    float linearEQBlend_ = 0.0f;
    bool linearEQWasEnabled_ = false;
    bool masteredEQPathWasEnabled_ = false;
    float renderAuditionGain_ = 1.0f;
    float renderOriginalAuditionGain_ = 1.0f;
    float monitorFadeRendered_ = 1.0f;
    float resListenBlend_ = 0.0f;
    uint32_t resListenHeldMask_ = 0;

    // Per-buffer copies of the published blocks.
    DSPParameterBlock renderParameters_{};
    LiveEQBlock renderEQ_{};
    VelmarStemEQSnapshot renderStemEQ_{};
};

}  // namespace velmar::playback
