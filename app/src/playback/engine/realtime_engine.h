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
#include <QSettings>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "live/dsp/partitioned_fir.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/mapping/colour_settings_mapping.h"
#include "live/mapping/dsp_parameter_block.h"
#include "live/mapping/live_eq_design.h"
#include "live/render_path/headphone_output_stage.h"
#include "live/render_path/meter_taps.h"
#include "live/render_path/stem_path.h"
#include "live/stages/analog_depth.h"
#include "live/stages/color_saturation_stage.h"
#include "live/stages/de_ess.h"
#include "live/stages/input_stages.h"
#include "live/stages/live_bass_control.h"
#include "live/stages/live_dynamic_eq.h"
#include "live/stages/live_dynamics_section.h"
#include "live/stages/live_limiter_stage.h"
#include "live/stages/mono_bass.h"
#include "live/stages/realtime_air_bank.h"
#include "live/stages/realtime_clarity.h"
#include "live/stages/realtime_smoothness_bank.h"
#include "live/stages/resonance_notch_bank.h"
#include "live/stages/stereo_detail_processor.h"
#include "live/stages/temporal_processor.h"
#include "live/stages/width_stage.h"
#include "live/state/realtime_atomics.h"
#include "model/processing/clarity_settings.h"
#include "model/processing/eq_band.h"
#include "model/processing/reference_match.h"
#include "model/processing/setting_enums.h"
#include "model/source/stem.h"
#include "playback/loading/audio_data.h"
#include "playback/loading/resonance_learning.h"
#include "playback/loading/stem_memory_estimate.h"
#include "playback/loading/stem_mix.h"
#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/monitoring/translation_check.h"
#include "playback/monitoring/visual_feed_pumps.h"
#include "playback/output/audio_output.h"
#include "playback/output/audio_stats.h"
#include "playback/output/file_player.h"
#include "scheduling/scheduler.h"

namespace velmar::playback {

// The transport's fades and waits are tasks on the application's one scheduler.
using scheduling::Scheduler;
using scheduling::Sleep;
using scheduling::SubTask;
using scheduling::Task;
using scheduling::TaskControl;
using scheduling::TaskEnd;
using scheduling::TaskGroup;
using scheduling::TaskHandle;

struct PreparedSongResult;

// How an engine reaches the outside world; every field has a default for the application.
struct RealtimeEngineOptions {
    std::optional<AudioBackendKind> backend;    // default: chosenAudioBackend()
    std::optional<double> outputSampleRate;     // default: the backend's device rate
    uint32_t bufferFrames = DEFAULT_BUFFER_FRAMES;
    std::function<SystemMemory()> systemMemory;  // default: SystemMemory::read()
    // The clock of the transport's fades and waits; default: Qt timers on the main thread.
    std::shared_ptr<Scheduler> clock;
    // The null output refuses this many start calls of the live stream before it starts
    // (a device that will not start); none by default.
    std::shared_ptr<std::atomic<int>> refusedStarts;
    // The clock that ticks the visual feed pumps and the transport and stamps their frames;
    // default: the application's shared display clock.
    std::shared_ptr<DisplayClockInterface> displayClock;
    // The preferences of the headphone profile store: the engine starts with the stored default
    // profile and remembers each profile it switches to. None: no correction, nothing remembered.
    QSettings* headphonePreferences = nullptr;
    // An engine that never opens a stream: its callback is driven on the caller's thread (the
    // chain loudness probe), and its buffers stay out of the process-wide audio statistics.
    bool offline = false;
};

class RealtimeEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool masteredReady READ masteredReady NOTIFY masteredReadyChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString liveEngineError READ liveEngineErrorText NOTIFY liveEngineErrorChanged)
    Q_PROPERTY(bool playingMastered READ playingMastered NOTIFY playingMasteredChanged)
    Q_PROPERTY(bool playingReference READ playingReference NOTIFY playingReferenceChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(float dsp_widthGain READ dspWidthGain NOTIFY dspWidthGainChanged)
    Q_PROPERTY(float dsp_sourcePeakDB READ dspSourcePeakDB NOTIFY dspSourcePeakDBChanged)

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
    // An offline engine's song: what its rate, trims and bounds are read from. No stream is
    // built; the caller feeds the same audio to fillBuffer.
    void adoptOfflineAudio(AudioDataPtr box);

    // ---- Audio engine (the output stream) ----------------------------------------------------
    // True when the stream runs or starts now; a stream that fails to start is stopped again.
    bool startLiveEngineIfNeeded();
    // Stops the stream; the engine counts as not running only once the stop has returned.
    void stopAudioEngine();
    bool isAudioEngineRunning() const { return audioEngineRunning_; }
    // Rebuilds the live stream for the current output device: the song served at the device's
    // rate (serveAtOutputRate), else the installed audio as it is, on a stream opened anew.
    void rebuildForCurrentOutputDevice();

    // ---- Output device (engine_output_device.cpp) --------------------------------------------
    // Binds the live stream to a device (none: the default one) running at `deviceRate` (0 when
    // unknown). The installed audio keeps its rate: the stream is re-opened on the device at it,
    // so a paused engine plays there next, converted by the device's server.
    void setOutputDevice(std::optional<uint32_t> device, double deviceRate);
    const std::optional<uint32_t>& outputDevice() const { return outputDevice_; }
    // Moves the plain players (unprocessed fallback, rendered master, reference) to a device,
    // keeping playing ones going.
    void routePlayersTo(std::optional<uint32_t> device);
    // Serves the song at the output device's rate: one converted copy per rate, kept while the
    // song is loaded, and the live stream rebuilt on it at the same song position. False (and
    // the previous audio kept) without audio or when the conversion fails.
    bool serveAtOutputRate();
    // The start on a newly chosen device failed: report `message` and stop playback.
    void outputStartFailed(const std::string& message);
    // The live stream was started but its device stopped it.
    bool liveStreamFailed() const;

    // ---- Transport (main thread) -------------------------------------------------------------
    // Plays the heard source. During a stem reload only the request is remembered.
    void play();
    // Pauses everything and keeps the position; empties the deferred transport queue.
    void pause();
    // Stops everything and returns to the start of the playback range; a processing change
    // waiting behind a fade is applied at once.
    void stop();
    // Moves to a fraction of the song (of the reference while it is heard); hidden behind a
    // short fade while playing. Non-finite fractions, or no usable duration or rate, are ignored.
    void seek(double fraction);
    // Selects the mastered (true) or unprocessed (false) side.
    void switchTo(bool mastered);
    // Selects the reference; nothing without a reference player.
    void switchToReference();
    // Unprocessed -> mastered -> reference (when loaded) -> unprocessed.
    void cyclePlaybackSource();
    // Sets the loop region, or clears it when an end is missing, not finite, outside
    // 0..604,800 s, or the region is 0.005 s long or shorter.
    void setLoopRegion(std::optional<double> start, std::optional<double> end);
    // Sets the audition passage (cleaned against the song length) or clears it.
    void setAuditionRegion(std::optional<model::AuditionRegion> region);
    const std::optional<model::AuditionRegion>& auditionRegion() const { return auditionRegion_; }
    const model::ReferenceCuePair& referenceCues() const { return referenceCues_; }
    void setReferenceCues(const model::ReferenceCuePair& cues);
    // Opens the reference player; on failure liveEngineError says why.
    void loadReference(const std::string& path);
    // Stops and drops the reference player and leaves reference playback.
    void clearReference();
    // Starts a stem reload: pauses, remembers whether to play afterwards, makes running loads
    // lapse and returns the new load generation.
    uint64_t beginStemReload();
    // Ends the stem reload of `generation` once its stems are installed: clears the reload and
    // plays when a play request arrived meanwhile. False (and nothing done) when stale.
    bool completeStemReload(uint64_t generation);
    // Ends a stem reload that failed or was abandoned: pauses, stops the stream and drops the
    // half-loaded audio, the stem mix and the plain song and rendered-master players.
    void discardStemReloadAudio();
    // Gives up a pending stem reload: its stem and song loads lapse (the load generation moves
    // on) and its half-loaded audio is discarded. Nothing without a pending reload.
    void abandonStemReload();
    // A stem reload that failed: its audio is discarded and `message` becomes liveEngineError.
    void failStemReload(const std::string& message);
    // Called before a new processing revision is written; `apply` writes it. True when the
    // change was deferred behind the revision fade (the caller does nothing more); false when
    // the caller applies it now.
    bool deferProcessingRevisionChange(int revision, std::function<void()> apply);
    // Live mastered playback, or the rendered-master player without live audio.
    void playMastered();
    void playRenderedMaster();
    // Whether a repeating region repeats (set while a stem-repair preview plays).
    void setLoopsPlaybackRegion(bool value) { loopsPlaybackRegion_ = value; }
    // Called each time playback starts (the application claims the coordinator here).
    void setOnPlaybackStart(std::function<void()> action) { onPlaybackStart_ = std::move(action); }
    // Ends a running translation check, restoring the listener's own headphone setup and monitor
    // mode; called on every switch to the reference. Set by the owner of the check.
    void setEndTranslationCheck(std::function<void()> action) { endTranslationCheck_ = std::move(action); }
    // True while headphone monitoring is on with a room in use and a room mix above 0: the room
    // adds its tail to the drain frames. Set by the owner of the headphone setup; false when unset.
    void setHeadphoneRoomHeard(std::function<bool()> heard) { headphoneRoomHeard_ = std::move(heard); }
    // Installs a finished render as the mastered source: switches the live chain on, selects the
    // mastered side when `forcePlay` or when it is heard already, and moves the playhead to
    // `seekTo` seconds (none keeps it). Without live audio the file becomes the rendered-master
    // player; on failure liveEngineError says why. `forcePlay` then plays. The clip arguments do
    // not change what it does.
    void installMastered(const std::string& path, std::optional<double> seekTo, bool forcePlay, bool isClip = false,
                         double clipStart = 0.0);
    // One display tick (30 a second while something plays): moves `progress`, loops or ends
    // playback at the end of the playback range, then drains the meters.
    void tick();
    bool displayTimerActive() const { return monitoring_->displayTimerActive(); }

    // ---- Settings ----------------------------------------------------------------------------
    live::LiveDSPProperties& dsp() { return dsp_; }
    // Three processing values the views observe (engine_observable_dsp.cpp): each setter writes
    // the parameter field and notifies only when the value changed; none publishes.
    float dspWidthGain() const { return dsp_.dsp_widthGain; }
    void setDspWidthGain(float value);
    const model::ClaritySettings& dspClarity() const { return dspClarity_; }
    // The live clarity field takes every value but `enabled` (the settings pass decides whether
    // the stage runs, through dsp_clarityActive).
    void setDspClarity(const model::ClaritySettings& value);
    float dspSourcePeakDB() const { return dsp_.dsp_sourcePeakDB; }
    void setDspSourcePeakDB(float value);
    // For code that writes `dsp()` as a whole (the settings sync): notifies the width gain and
    // the clarity when they differ from what the views were last told.
    void announceObservedDsp();
    // Resonance settings proposed for a stem held in memory (any thread; pure).
    static ResonanceLearnResult learnResonanceProfile(const AudioData& audio) {
        return playback::learnResonanceProfile(audio);
    }
    void publishDSPParameters();
    // The three-band saturator's split kernels for crossovers clamped to 60..800 Hz and
    // 800..12,000 Hz (upper at least 1.5 x lower), at the song's rate: from processing revision 2
    // the precision kernels go to the convolver when rate or crossovers changed; below, with the
    // linear-phase split chosen, the 513-tap kernels go through their three-slot exchange. The
    // render thread adopts either at the top of a buffer, so a kernel is never torn.
    void publishSaturatorKernels(double lowerHz, double upperHz);
    // The live dynamics and colour stages, for checks (read them only while nothing renders).
    const live::LiveLimiterStage& limiterStage() const { return limiterStage_; }
    const live::LiveDynamicsSection& dynamicsSection() const { return dynamicsSection_; }
    const live::ColorSaturationStage& colourStage() const { return *colourStage_; }
    const live::AnalogDepthLiveProcessor& analogDepthProcessor() const { return analogDepthProcessor_; }
    const live::HeadphoneOutputStage& headphoneOutput() const { return headphoneOutput_; }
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
    bool playingMastered() const { return playingMastered_; }
    bool playingReference() const { return playingReference_; }
    model::PlaybackSource playbackSource() const;
    double progress() const { return progress_; }
    // The reference player's duration while the reference is heard (0 without one), else `duration`.
    double transportDuration() const;
    // The render position (fractional frames) from the shared state.
    double renderFramePos() const;
    std::optional<uint64_t> stemReloadGeneration() const { return stemReloadGeneration_; }
    float monitorFade() const { return dsp_.dsp_monitorFade; }
    float sourceRMSDB() const { return dsp_sourceRMSDB_; }

    const AudioDataPtr& audioBox() const { return audioBox_; }
    const AudioDataPtr& originalAudioBox() const { return originalAudioBox_; }
    const std::map<int, AudioDataPtr>& resampledAudioCache() const { return resampledAudioCache_; }
    const std::vector<AudioDataPtr>& stemBoxesRetained() const { return stemBoxesRetained_; }
    std::shared_ptr<const StemMix> stemMix() const { return stemMix_; }
    FilePlayer* origPlayer() const { return origPlayer_.get(); }
    FilePlayer* renderedMasterPlayer() const { return renderedMasterPlayer_.get(); }
    FilePlayer* referencePlayer() const { return referencePlayer_.get(); }

    // A stretch of frames at the installed audio's rate, end exclusive.
    struct FrameRange {
        int64_t start = 0;
        int64_t end = 1;
    };
    // The trimmed song.
    FrameRange trimBounds() const;
    // The stretch playback covers: the loop region, else the audible audition passage, else the
    // trimmed song.
    FrameRange playbackBounds() const;
    // The audition passage cut to the trimmed song; none when shorter than 0.25 s.
    std::optional<model::AuditionRegion> audibleAuditionRegion() const;
    bool repeatsPlaybackRegion() const;
    // Frames the live chain still needs after the end frame before its output has left.
    int64_t playbackDrainFrames() const;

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
    // The headphone setup and its hand-off to the render thread; presets.
    HeadphoneHandoff& headphones() { return *headphones_; }
    // The visual feed pumps (engine_visual_feeds.cpp): spectrum, stem spectra and stereo scope,
    // ticked by the display clock while a feed is wanted.
    VisualFeedPumps& visualFeeds() { return *visualFeeds_; }
    StereoScopeFeedHub& stereoScopeFeed() { return stereoScopeFeed_; }
    // Whether a view showing the main spectrum is visible (the main window decides).
    void setSpectrumPumpActive(bool active) { visualFeeds_->setSpectrumPumpActive(active); }
    bool spectrumPumpActive() const { return visualFeeds_->spectrumPumpActive(); }
    // The translation check over the headphone setup and the monitor mode.
    TranslationCheck& translationCheck() { return *translationCheck_; }

Q_SIGNALS:
    void masteredReadyChanged();
    void durationChanged();
    void isPlayingChanged();
    void liveEngineErrorChanged();
    // The song of the last loadOriginal could not be read into memory (not sent for a load
    // that lapsed): `reason` is the reader's description, without the live engine's prefix.
    void originalLoadFailed(const std::string& path, const std::string& reason);
    // A song was installed for live playback: its level is known now, so the settings that
    // depend on it are due to be converted again. Not sent for a load that lapsed or failed.
    void songInstalled();
    void analysisSampleRateChanged(double rate);
    void playingMasteredChanged();
    void playingReferenceChanged();
    void progressChanged();
    void auditionRegionChanged();
    void referenceCuesChanged();
    // Sent on every assignment of isPlaying, changed or not.
    void isPlayingStream(bool value);
    void dspWidthGainChanged();
    void dspClarityChanged();
    void dspSourcePeakDBChanged();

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
    void setPlayingMastered(bool value);
    void setPlayingReference(bool value);
    void setProgress(double value);

    // ---- Transport internals -----------------------------------------------------------------
    // A transport request held back while the processing revision changes.
    struct DeferredProcessingTransport {
        enum class Kind { seek, mastered, reference };
        Kind kind = Kind::seek;
        double fraction = 0.0;  // seek
        bool mastered = false;  // mastered
        static DeferredProcessingTransport seekTo(double fraction) { return {Kind::seek, fraction, false}; }
        static DeferredProcessingTransport side(bool mastered) { return {Kind::mastered, 0.0, mastered}; }
        static DeferredProcessingTransport toReference() { return {Kind::reference, 0.0, false}; }
    };
    static constexpr size_t MAX_DEFERRED_TRANSPORT = 16;

    int64_t totalFrames() const;
    // The linear-phase EQ's share of the drain frames at `rate` (at least 8,000) and `revision`.
    int64_t linearEQDrainFrames(double rate, int32_t revision) const;
    int64_t frameOf(double seconds) const;
    int64_t clampedFrame(double seconds) const;
    bool loopRegionActive() const;
    // Hands the audible passage to the live settings the parameter block is packed from.
    void refreshAudibleAuditionRegion();
    std::optional<std::pair<double, double>> referenceAuditionBounds() const;
    double switchedPosition(double fraction, bool wasReference) const;
    void requestDSPReset();
    // Moves the frame and render positions to `frame` and notes a jump the callback treats as a seek.
    void jumpTo(int64_t frame);
    // Pauses the plain players; `rewind` also puts each back to 0.
    void pausePlainPlayers(bool rewind = false);
    // Live playback from the start of the playback range when the position lies outside it.
    void startLivePlayback();
    // Stop's follow-up: once the main thread has turned, a complete meter reset unless playback
    // or another pause or stop came first.
    void scheduleStoppedMeterReset();
    // The change of the heard side: the loudness readouts and the gain-reduction history restart.
    void resetSourceMeters();
    void pauseInternal(bool cancelSwitch, bool restoreFade);
    void playOrig();
    void playReference();
    void beginMasteredEnginePlayback();
    void playOrigWithBasicPlayer();
    void moveIntoPlaybackBounds();
    void performSeek(double fraction);
    // seek without offering the request to the deferred queue (a step of a switch or a change).
    void seekNow(double fraction);
    // The fraction clamped to 0..1; none when it is not finite or no duration or rate is usable.
    std::optional<double> seekTarget(double fraction) const;
    // Pauses (ending the fades when `endFades`; a fade's own switch keeps them), runs `change`
    // and moves to the same musical moment on the source now heard.
    void switchInPlace(bool endFades, const std::function<void()>& change);
    // A new switch ends the seek fade, its pending target and the previous switch.
    void cancelFadesForSwitch();
    void scheduleLiveEngineRecovery(std::function<void()> fallback, std::function<void()> playStep);
    // The three kinds of tick: the reference player, the live engine, a plain player. The first
    // and the last return false when the tick ends without a meter drain.
    bool tickReference();
    void tickLive();
    bool tickPlainPlayer();
    void startDisplayTimer() { monitoring_->startDisplayTimer(); }
    void stopDisplayTimer() { monitoring_->stopDisplayTimer(); }
    void applyMonitorFade(float gain);
    void setMonitorFadeStep(float gain);
    void applyChannelMuteToPlayers();
    void smoothLiveSourceSwitch(bool mastered);
    void smoothSwitch(std::function<void()> change);
    bool queueProcessingTransport(const DeferredProcessingTransport& request);
    void drainProcessingTransport();
    void cancelTask(TaskHandle& task);
    bool isCurrent(const TaskHandle& task, const TaskControl& self) const { return task && task.get() == &self; }

    // The tasks (coroutines resumed by the transport clock).
    SubTask rampMonitorFade(TaskControl& self, float target, double durationSec);
    Task seekFadeTask(TaskControl& self);
    Task liveSwitchTask(TaskControl& self, bool mastered);
    Task playerSwitchTask(TaskControl& self, std::function<void()> change);
    Task processingRevisionTask(TaskControl& self);
    Task processingTransportDrainTask(TaskControl& self);
    Sleep wait(TaskControl& self, double seconds) { return Sleep(*clock_, self, seconds); }
    void publishStemMix(std::shared_ptr<const StemMix> mix);
    void destroySource();
    void startWorker(std::function<void(std::stop_token)> work, std::stop_source stop);
    void pruneWorkers();
    bool loadIsCurrent(uint64_t generation, const std::stop_token& stop) const;
    // Main-thread continuation of a finished song load.
    void installSong(PreparedSongResult& result);
    void startSongLoad(const std::string& path, std::optional<uint64_t> generation, bool resumePlayback,
                       std::function<void(bool)> done, std::stop_source stop, bool original = false);

    // Per-buffer preparation of the chain's stages (filled by their own modules).
    void prepareStages(RenderContext& context) noexcept;
    // One frame through the 26 stages of the chain, in order.
    void runChain(StereoFrame& frame, RenderContext& context) noexcept;
    // Stages 1-6 (control smoothing to the input EQ, with the pre-EQ tap) and 7-26 of runChain.
    void runInputStages(StereoFrame& frame, RenderContext& context) noexcept;
    void runLaterStages(StereoFrame& frame, RenderContext& context) noexcept;
    // Whether this buffer runs stages 1-6 over all its frames before the frames run the rest,
    // and that pass (see InputBlock).
    bool inputStagesRunAsBlock(const RenderContext& context) const noexcept;
    void runInputStagesAsBlock(int64_t index, const AudioData& box, RenderContext& context) noexcept;
    // The chain input of frame index i from the stem mix, with the resonance listen pair.
    live::StemPath::Frame stemSectionOutput(int64_t index, bool inRange, const AudioData& box) noexcept;

    // Stage slots of the chain, each pass-through until its module fills it.
    void smoothControls(StereoFrame& frame, RenderContext& context) noexcept;
    void applyInputGain(StereoFrame& frame, RenderContext& context) noexcept;
    void removeDC(StereoFrame& frame, RenderContext& context) noexcept;
    void reduceSubRumble(StereoFrame& frame, RenderContext& context) noexcept;
    void suppressClicks(StereoFrame& frame, RenderContext& context) noexcept;
    void applyInputEQ(StereoFrame& frame, RenderContext& context) noexcept;
    void applyLinearPhaseEQ(StereoFrame& frame, RenderContext& context) noexcept;
    void applyDynamicEQ(StereoFrame& frame, RenderContext& context) noexcept;
    void applyBassControl(StereoFrame& frame, RenderContext& context) noexcept;
    void applyDeMud(StereoFrame& frame, RenderContext& context) noexcept;
    void applyHarshness(StereoFrame& frame, RenderContext& context) noexcept;
    void applyResonanceNotches(StereoFrame& frame, RenderContext& context) noexcept;
    void applySmoothness(StereoFrame& frame, RenderContext& context) noexcept;
    void applyAirBank(StereoFrame& frame, RenderContext& context) noexcept;
    void applyClarity(StereoFrame& frame, RenderContext& context) noexcept;
    void applyTemporal(StereoFrame& frame, RenderContext& context) noexcept;
    void applyBusCompressors(StereoFrame& frame, RenderContext& context) noexcept;
    void applyImpact(StereoFrame& frame, RenderContext& context) noexcept;
    void applyPostEQ(StereoFrame& frame, RenderContext& context) noexcept;
    void applyColour(StereoFrame& frame, RenderContext& context) noexcept;
    void applyAnalogDepth(StereoFrame& frame, RenderContext& context) noexcept;
    void applyDeEss(StereoFrame& frame, RenderContext& context) noexcept;
    void applyWidth(StereoFrame& frame, RenderContext& context) noexcept;
    void applyStereoDetail(StereoFrame& frame, RenderContext& context) noexcept;
    void applyMonoBass(StereoFrame& frame, RenderContext& context) noexcept;
    void applyOutputAndLimiter(StereoFrame& frame, RenderContext& context) noexcept;

    // ---- Dynamics and colour stages (render thread) -----------------------------------------
    // Bus compressors with Impact, the output gain, push and limiters, colour and analog depth,
    // and the shared crossover designs that later stages read. Built before any callback; the
    // render thread reconfigures them itself at the top of a buffer when the rate changed.
    // What the dynamics and colour stages add to the chain latency in this buffer (frames).
    struct DynamicsLatencies {
        double busCompressorDelay1 = 0.0, busCompressorDelay2 = 0.0, dynamicsEngagement = 0.0;
        int colourDelay = 0;
        double colourOversamplingLatency = 0.0;
        double limiterLookaheadSamples = 0.0;
        bool adaptiveLimiterActive = false;
    };
    DynamicsLatencies prepareDynamicsStages(const DSPParameterBlock& block, double sampleRate) noexcept;
    void resetDynamicsState() noexcept;
    live::RealtimeCrossovers crossovers_;
    live::LiveDynamicsSection dynamicsSection_;
    live::LiveLimiterStage limiterStage_;
    std::unique_ptr<live::ColorSaturationStage> colourStage_;
    live::AnalogDepthLiveProcessor analogDepthProcessor_;
    live::AnalogDepthLiveParameters analogDepthParameters_{};
    // Per-buffer sums of analog depth for its report: what it changed, its input, the deepest dip.
    live::AnalogDepthMeters analogDepthMeters_;
    // The smoothed output gain and limiter push (10 ms glide; they start at their targets after a
    // reset), and the glide step of the buffer.
    float limiterOutputGain_ = 1.0f;
    float limiterPushGain_ = 1.0f;
    float limiterPostGain_ = 1.0f, limiterPostTarget_ = 1.0f;
    float limiterControlStep_ = 1.0f;
    float limiterGainTarget_ = 1.0f, limiterPushTarget_ = 1.0f;
    bool limiterControlsReady_ = false;
    // All three glides rest (glideRests) this buffer, so the frames leave them out.
    bool limiterControlsRest_ = false;
    // Main thread: what the precision split kernels were last designed for.
    live::PrecisionSatKernelKey precisionSatKernelKey_{};

    // ---- Tone stages (render thread) --------------------------------------------------------
    // Input gain, DC, rumble and click removal, the live EQ (input and post positions), the
    // linear-phase EQ and its minimum-phase reference. configureLiveEQ is the main thread's.
public:
    // Designs and publishes the live EQ for these bands at `sampleRate` (main thread); an
    // unchanged call publishes nothing.
    void configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity, double sampleRate);
    const live::LiveEQPublisher& liveEQPublisher() const { return liveEQPublisher_; }
    // The summed gain in dB at `frequency` of the enabled bands acting on mid, and the analyzer's
    // post-EQ trace from its pre-EQ trace (any thread; pure).
    static double eqGainDB(const std::vector<model::EQBandParam>& bands, double frequency, float intensity,
                           double sampleRate);
    static std::vector<float> postFromPre(const std::vector<float>& pre, const std::vector<model::EQBandParam>& bands,
                                          float intensity, double sampleRate);
    // Measures the loaded song below the bass-control frequency on a worker thread when the
    // control is on and its frequency moved by more than 0.5 Hz since the last measurement; the
    // result reaches the render thread only if the frequency still matches when it is done.
    void scheduleBassControlPrimeMeasurement();
    float bassControlPrimeLevel() const { return bcPrimeLevel_.load(); }
    // Takes another engine's measurement of the same song (an offline copy of the live chain).
    void adoptBassControlPrime(float level, float frequency) {
        bcPrimeFreq_ = frequency;
        bcPrimeLevel_.store(level);
    }
    float bassControlPrimeFrequency() const { return bcPrimeFreq_; }
    // The song's mean low-band level below `cutoff` (any thread); 0 when stopped early.
    static float measureBassPrimeLevel(const AudioData& song, float cutoff, const std::stop_token* stop = nullptr);

private:
    void prepareToneStages(RenderContext& context) noexcept;
    void resetToneState() noexcept;
    // Per-buffer linear-phase setup: ring, latency, kernel take-in and morph, enabling.
    void prepareLinearPhaseEQ(RenderContext& context) noexcept;
    float linearChannel(const float* history, const float* taps, bool identity, const RenderContext& context) noexcept;

    // The direct path's kernels: faded from, faded to, in use.
    struct LinearEQTaps {
        std::array<float, LINEAR_EQ_HISTORY_LENGTH> oldMid, oldSide, targetMid, targetSide, workingMid, workingSide;
    };

    live::LiveEQPublisher liveEQPublisher_;  // main thread
    bool controlSmoothingReady_ = false;
    float smoothInputGain_ = 1.0f, smoothOutputGain_ = 1.0f, smoothLimiterPush_ = 1.0f;
    float smoothWidth_ = 1.0f, smoothWidthLow_ = 1.0f, smoothWidthLowMid_ = 1.0f, smoothWidthHighMid_ = 1.0f;
    float smoothWidthHigh_ = 1.0f, smoothWidthGain_ = 1.0f;
    float smoothCompThreshold_ = -60.0f, smoothCompRatio_ = 1.0f, smoothComp2Threshold_ = -60.0f;
    float smoothComp2Ratio_ = 1.0f;
    float dcLpL_ = 0.0f, dcLpR_ = 0.0f, rumbleLpL_ = 0.0f, rumbleLpR_ = 0.0f, clickPrevL_ = 0.0f, clickPrevR_ = 0.0f;
    live::LiveEQBank liveEQ_;  // input-position bands
    live::LiveEQBank postEQ_;  // post-placed bands
    std::unique_ptr<LinearEQTaps> linearEQTaps_ = std::make_unique<LinearEQTaps>();
    // A buffer whose controls rest and that plays no stems runs stages 1-6 over all its frames
    // first: none of them reads what a later stage or the frame around the chain writes, and the
    // input EQ then runs band after band over the buffer with its memories in registers. The
    // frames after the input EQ and before it (the pre-EQ tap), and the EQ's double-precision work.
    static constexpr uint32_t INPUT_BLOCK_FRAMES = 1024;
    struct InputBlock {
        std::array<float, INPUT_BLOCK_FRAMES> l{}, r{}, preL{}, preR{};
        std::array<double, 2 * INPUT_BLOCK_FRAMES> work{};
    };
    std::unique_ptr<InputBlock> inputBlock_ = std::make_unique<InputBlock>();
    int64_t linearEQRenderedRevision_ = -1;
    float linearEQKernelMorph_ = 1.0f;
    bool linearEQTargetMidIdentity_ = true, linearEQTargetSideIdentity_ = true;
    // The six-band dynamic EQ; its per-buffer band readings are dynamicEQ_.meterDB(). Its timing
    // comes from the crossover designs (configured here too; configuring is idempotent).
    live::LiveDynamicEQ dynamicEQ_;
    live::RealtimeCrossovers dynamicEQCrossovers_;
    live::LiveBassControl bassControl_;  // its buffer reading is bassControl_.bufferGain()
    live::BandCleaner deMud_, harshness_;
    std::atomic<float> bcPrimeLevel_{0.0f};     // written by the main thread, read by the render thread
    float bcPrimeFreq_ = -1.0f;                 // main thread
    std::optional<std::stop_source> bcPrimeTask_;  // main thread

    // ---- Cleanup stages (render thread) ----------------------------------------------------
    // Notches, smoothness, air, clarity, temporal shaping, de-ess, width, stereo detail and mono
    // bass: built here, prepared once per buffer, reset with the chain. Their per-buffer values
    // live in these members, so the stages need nothing of the render context.
    // Per buffer, before the frames; returns the clarity latency (frames).
    int prepareCleanupStages(const DSPParameterBlock& block, double sampleRate, bool chainActive,
                             int32_t processingRevision) noexcept;
    void resetCleanupState() noexcept;
    // End of a buffer: the smoothness band reductions, the air reduction and the clarity bands to
    // the shared state; the smoothness gain reduction stays in `smoothnessGainReductionDB_`.
    void finishCleanupStages() noexcept;
    // The original pair delayed like the clarity stage (call before `applyClarity` in a sample),
    // and the clarity ring kept running on the original pair while the chain is off.
    StereoFrame clarityDelayOriginal(float left, float right) noexcept;
    void clarityProcessOriginal(float left, float right) noexcept;

    uint32_t cleanupFrames_ = 0;  // frames of the current buffer
    int32_t cleanupRevision_ = 1;
    bool notchesActive_ = false;
    bool smoothnessActive_ = false;
    float smoothnessMinGain_ = 1.0f;
    float smoothnessGainReductionDB_ = 0.0f;  // of the last buffer, for the meters
    float lostSide_ = 0.0f;                   // side the width stage removed, for stereo detail
    live::WidthControls widthTargets_;
    bool widthControlsRest_ = false;          // the width controls' glides rest this buffer
    live::WidthCrossovers widthCrossovers_;
    live::ResonanceNotchBank resonanceNotchBank_;
    live::RealtimeSmoothnessBank smoothnessBank_;
    bool smoothnessWasActive_ = false;
    live::RealtimeAirBank airBank_;
    live::RealtimeClarity clarityBank_;
    live::TemporalProcessor temporalProcessor_;
    live::DeEsser deEsser_;
    live::RealtimeCrossovers cleanupCrossovers_;
    live::WidthStage widthStage_;
    live::StereoDetailProcessor stereoDetailProcessor_;
    live::MonoBassStage monoBass_;

    // ---- Meters stages (render thread) ----
    // The measuring taps and end-of-buffer reports; the stages leave their pairs, gains and
    // reports in the buffer's `live::MeterBufferContext`, or in their own members, which the end
    // of the buffer collects. Stem meters: the per-stem path notes each stem's gain, level,
    // resonance cut and bands in `context.meters.stems` (live::StemMeterAccumulators) while the
    // frames run; prepareMeters sets its stem count and the reports go out in stem order.
    live::LiveMeterTaps meterTaps_;
    void prepareMeters(RenderContext& context) noexcept;
    void resetMeterTaps() noexcept;
    // Bypass route: the pre, post and colour-input pairs take the raw source pair, colour added 0.
    static void noteBypassAnalyzerTap(live::MeterBufferContext& meters, float left, float right) noexcept;
    // After the colour stage of a frame: its aligned dry pair and what its single band added.
    void noteColourAnalyzerTap(live::MeterBufferContext& meters) const noexcept;
    // End of a buffer: the values the stages kept in their members this buffer (compressor,
    // bass-control, smoothing and dynamic-EQ gains; Impact, colour, saturation, analog-depth and
    // stem reports) into the buffer's accumulators and reports.
    void collectStageMeters(live::MeterBufferContext& meters) const noexcept;
    // Tail steps of every frame: the analyzer rings, the output taps on the faded pair and the
    // sample peak of the pair handed to the headphone stage.
    void tapAnalyzer(const live::MeterBufferContext& meters) noexcept;
    void tapMeteredOutput(float left, float right, uint32_t frameInBuffer) noexcept;
    void tapHeardOutput(float left, float right) noexcept;
    // End of a playing buffer: stage reports, the eighteen buffer meters, the analyzer publication.
    void reportMeters(uint32_t frameCount, live::MeterBufferContext& meters) noexcept;
    // Main thread: the monitoring controls and readouts, wired to this engine at construction.
    std::unique_ptr<MonitoringControls> monitoring_;
    void setUpMonitoring();

    // ---- Stems stages (render thread) ----
    // The stem mix exchange, the stem-EQ snapshot and the per-stem section of the callback.
public:
    // Publishes decoded stems (already at the output rate; the first 12 are used) as the stem
    // mix with their gains and headroom in dB; the last step of a stem load.
    void installStemBoxes(std::vector<AudioDataPtr> boxes, const std::vector<float>& gainsDB, double headroomDB,
                          bool stereoEQ);
    // Another engine's mix, its audio shared, played whole (no solo or delta) at these gains in dB
    // (none: every stem at unity) and headroom in dB (none: the mix's own); none withdraws the
    // mix. For an offline copy of a live chain.
    void adoptStemMix(const std::shared_ptr<const StemMix>& mix, const std::vector<double>& gainsDB,
                      std::optional<double> headroomDB);
    // Gains in dB (one per stem of the current mix; -inf silences a stem) and the headroom in dB:
    // a new mix is published; nothing happens without a mix or for a list of another length.
    void updateStemGains(const std::vector<double>& gainsDB, double headroomDB);
    // Publishes the mix with stem `index`'s audio replaced by these channels (at the output rate;
    // gains, headroom and every other stem kept). False, nothing published, without a mix or when
    // the mix has no stem `index`.
    bool replaceStemAudio(int index, std::vector<float> left, std::vector<float> right);
    // Stereo stem EQ: solos one source (none: all heard) or plays only the EQ changes (delta).
    // Only for a mix of stereo stem-EQ sources.
    void updateStereoStemEQAudition(std::optional<int> solo, bool delta);
    // Withdraws the mix and clears the stem meters; 50 ms later, when no mix has come since,
    // every mix still kept for a slot that the render thread does not hold is let go.
    void clearStemMix();
    // The stereo stem-EQ sources converted to a new output rate with their snapshot rebuilt;
    // false (nothing changed) when a conversion fails. True without a stereo stem-EQ mix.
    bool reconfigureStereoStemEQSampleRate(double sampleRate);
    // Designs and publishes the stem-EQ snapshot for these stems (see buildStemEQSnapshot);
    // with stable slots the stems are kept for a later rate change.
    void updateStemEQ(const std::vector<model::Stem>& stems, double sampleRate, const std::vector<double>& stemReferenceDB,
                      const std::set<model::Uuid>& listening, bool stableSlots);
    const std::vector<model::Stem>& stereoStemEQControls() const { return stereoStemEQControls_; }
    // The mix each slot of the exchange keeps alive (for checks).
    const std::shared_ptr<const StemMix>& retainedStemMixSlot(int slot) const {
        return retainedStemMixSlots_[static_cast<size_t>(slot)];
    }
    // Stems whose post-EQ signal feeds the stem spectrum analyzer (bit i for stem i).
    void setRenderAnalyzedStemMask(uint32_t mask) { renderAnalyzedStemMask_.store(mask, std::memory_order_relaxed); }
    uint32_t renderAnalyzedStemMask() const { return renderAnalyzedStemMask_.load(std::memory_order_relaxed); }
    // The stem section (read it only while nothing renders, or its analyzer rings at any time).
    const live::StemPath& stemPath() const { return stemPath_; }

private:
    // Per buffer: decodes the snapshot and prepares the stems of the acquired mix.
    void prepareStemSection(RenderContext& context) noexcept;
    // End of a playing buffer: the stem meter reports and the listen-state clearing.
    void reportStemMeters(live::MeterBufferContext& meters) noexcept;
    void resetStemState() noexcept { stemPath_.reset(); }
    live::StemPath stemPath_;
    std::atomic<uint32_t> renderAnalyzedStemMask_{0};
    std::vector<model::Stem> stereoStemEQControls_;  // main thread

    // ---- Construction facts ------------------------------------------------------------------
    Options options_;
    // An offline engine's own statistics, made with the engine so the callback never builds them:
    // its buffers are not playback and stay out of the process-wide figures.
    std::unique_ptr<AudioStats> offlineStats_;
    AudioBackendKind backend_;
    double outputRate_;
    RealtimeState* realtimeState_ = nullptr;
    std::optional<uint32_t> outputDevice_;  // none: the default output device
    double outputDeviceRate_ = 0.0;         // its rate; 0 when unknown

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

    // ---- Transport state (main thread) -------------------------------------------------------
    std::shared_ptr<Scheduler> clock_;
    std::unique_ptr<FilePlayer> referencePlayer_;
    double progress_ = 0.0;
    std::optional<model::AuditionRegion> auditionRegion_;
    model::ReferenceCuePair referenceCues_;
    bool loopsPlaybackRegion_ = false;
    std::function<void()> endTranslationCheck_;
    std::function<bool()> headphoneRoomHeard_;
    int64_t liveEngineStartGeneration_ = 0;
    std::function<void()> onPlaybackStart_;
    std::optional<double> pendingSeekFraction_;
    TaskHandle seekFadeTask_;
    TaskHandle switchFadeTask_;
    TaskHandle processingRevisionTask_;
    TaskHandle processingTransportDrain_;
    std::function<void()> pendingProcessingApply_;
    bool applyingProcessingRevision_ = false;
    bool applyingProcessingTransport_ = false;
    std::vector<DeferredProcessingTransport> processingTransport_;
    // Last member of the transport: its destructor ends the tasks before the state they use.
    TaskGroup tasks_;
    std::unique_ptr<LiveSource> source_;
    std::vector<std::unique_ptr<LoadWorker>> workers_;

    live::LiveDSPProperties dsp_;

    // ---- Render path (render thread, allocated here before any callback) ---------------------
    std::unique_ptr<live::PartitionedFIR> precisionEQ_;
    live::PrecisionStereoDelay precisionColorOriginal_;
    live::HeadphoneOutputStage headphoneOutput_;

    std::vector<float> linearEQHistoryA_, linearEQHistoryB_;
    std::vector<float> minimumEQDelayL_, minimumEQDelayR_, originalEQDelayL_, originalEQDelayR_;

    int linearEQHistoryIndex_ = 0;
    int linearEQWarmupRemaining_ = 0;
    float linearEQBlend_ = 0.0f;
    bool linearEQWasEnabled_ = false;
    bool masteredEQPathWasEnabled_ = false;
    float renderAuditionGain_ = 1.0f;
    float renderOriginalAuditionGain_ = 1.0f;
    float monitorFadeRendered_ = 1.0f;

    // Per-buffer copies of the published blocks.
    DSPParameterBlock renderParameters_{};
    LiveEQBlock renderEQ_{};
    VelmarStemEQSnapshot renderStemEQ_{};

    // ---- Headphones (main thread; engine_headphones.cpp) ------------------------------------
    // Last members: they end (and wait for a monitor being prepared) before the stage goes.
    void setUpHeadphones();
    std::unique_ptr<HeadphoneHandoff> headphones_;
    std::unique_ptr<TranslationCheck> translationCheck_;

    // ---- Visual feeds (main thread; engine_visual_feeds.cpp) ---------------------------------
    void setUpVisualFeeds();
    // The rate the analyzers read the rings at: the live source's, else the loaded audio's,
    // else 44,100 Hz.
    double visualAnalysisRate() const;
    model::ClaritySettings dspClarity_;
    float announcedWidthGain_ = dsp_.dsp_widthGain;
    StereoScopeFeedHub stereoScopeFeed_;
    // Last: its workers are waited for and joined before the rings and the hub go.
    std::shared_ptr<VisualFeedPumps> visualFeeds_;
};

}  // namespace velmar::playback
