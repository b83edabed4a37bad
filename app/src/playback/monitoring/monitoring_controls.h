#pragma once
// The monitoring face of the live engine: the listening controls (monitor mode, mono check,
// channel mute, gain matching of the original, the master and a reference), the live readouts
// that the views show (loudness, peaks, gain reductions, tone-stage activity, stereo, stems,
// headphones) with the 30-a-second meter tick that moves them, and the switches of the visual
// feeds with the hand-over of each analyzer frame to its display sinks.
//
// Main thread only. The render thread sees the controls through the parameter block and the feed
// switches through flags of the shared real-time state; the tick drains what the render thread
// accumulated. Every observable property notifies only when its value changes.
#include <QList>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "live/mapping/dsp_parameter_block.h"
#include "live/state/realtime_atomics.h"
#include "model/processing/setting_enums.h"
#include "playback/monitoring/meter_state.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "playback/monitoring/passage_match.h"
#include "playback/monitoring/stereo_scope_feed.h"

namespace velmar::playback {

// Which analyzer trace a view shows.
enum class EQAnalyzerMode : int { pre = 0, post = 1, both = 2 };

// A receiver of analyzer traces (levels in dB, one value per analyzer frequency; either list may
// be empty) with the media time of the frame; called on the main thread.
class SpectrumTraceSink {
public:
    virtual ~SpectrumTraceSink() = default;
    virtual void spectrumTraceDidUpdate(const std::vector<float>& pre, const std::vector<float>& post, double at) = 0;
};
using WeakSpectrumSink = std::weak_ptr<SpectrumTraceSink>;

// Per-stem bookkeeping of the stem spectrum pump.
struct StemAnalysisState {
    bool busy = false;
    int64_t lastWrites = -1;
    double requestedAt = 0.0;
    bool operator==(const StemAnalysisState&) const = default;
};

// The headphone monitor's meter as the tick reads it.
struct HeadphoneMeterReading {
    float progress = 0.0f, matchDB = 0.0f, reserveDB = 0.0f, protectionDB = 0.0f, peak = 0.0f;
};

// What the controls need from the engine that owns them; every hook may be empty (then it does
// nothing, or reads as false / none).
struct MonitoringHost {
    RealtimeState* state = nullptr;
    live::LiveDSPProperties* dsp = nullptr;
    std::function<void()> publishDSPParameters;
    std::function<bool()> isPlaying, playingReference, playingMastered, hasData;
    // The source format's rate, else the loaded audio's; none without either.
    std::function<std::optional<double>()> sampleRate;
    // Stems of the installed mix (0 without one).
    std::function<int()> stemCount;
    // Volume (0..1) of each plain player, with a fade in seconds; nothing without the player.
    std::function<void(float, double)> setOriginalVolume, setRenderedMasterVolume, setReferenceVolume;
    std::function<void()> applyChannelMuteToPlayers;
    std::function<void()> refreshVisualPumpRegistration;
    // Which stems' analyzer rings the render thread fills (bit j for stem j).
    std::function<void(uint32_t)> setAnalyzedStemMask;
    // Zeroes the four stereo-scope rings (the meter reset).
    std::function<void()> clearScopeRings;
    // Media time (frame times) and up-time (the reduction history), seconds; the engine gives both
    // from mediaTimeSeconds().
    std::function<double()> mediaTime, upTime;
    // The headphone monitor's meter while monitoring is active; none otherwise.
    std::function<std::optional<HeadphoneMeterReading>()> headphoneMeter;
    // One display tick (the transport's tick, which ends with updateMeters()); when empty the
    // tick calls updateMeters() itself.
    std::function<void()> displayTick;
    // The clock the display ticks ride (every second tick of a 60 Hz display); none: the
    // application's display clock.
    std::shared_ptr<DisplayClockInterface> displayClock;
    // The scope views' feed: the meter reset hands it an empty frame.
    StereoScopeFeedHub* stereoScopeFeed = nullptr;
};

class VisualFeedPumps;

class MonitoringControls : public QObject {
    Q_OBJECT
    Q_PROPERTY(int monitorMode READ monitorModeCode NOTIFY monitorModeChanged)
    Q_PROPERTY(bool monoCheckEnabled READ monoCheckEnabled NOTIFY monoCheckEnabledChanged)
    Q_PROPERTY(int channelMute READ channelMuteCode NOTIFY channelMuteChanged)
    Q_PROPERTY(bool gainMatchEnabled READ gainMatchEnabled WRITE setGainMatchEnabled NOTIFY gainMatchEnabledChanged)
    Q_PROPERTY(float referenceAuditionGain READ referenceAuditionGain NOTIFY referenceAuditionGainChanged)
    Q_PROPERTY(bool spectrumEnabled READ spectrumEnabled NOTIFY spectrumEnabledChanged)
    Q_PROPERTY(bool singleBandColorSpectrumEnabled READ singleBandColorSpectrumEnabled NOTIFY singleBandColorSpectrumEnabledChanged)
    Q_PROPERTY(bool playbackLoudnessAvailable READ playbackLoudnessAvailable)
    Q_PROPERTY(float liveMomentaryLUFS READ liveMomentaryLUFS NOTIFY liveMomentaryLUFSChanged)
    Q_PROPERTY(float liveShortTermLUFS READ liveShortTermLUFS NOTIFY liveShortTermLUFSChanged)
    Q_PROPERTY(float liveIntegratedLUFS READ liveIntegratedLUFS NOTIFY liveIntegratedLUFSChanged)
    Q_PROPERTY(float liveLoudnessRange READ liveLoudnessRange NOTIFY liveLoudnessRangeChanged)
    Q_PROPERTY(float liveTruePeakDB READ liveTruePeakDB NOTIFY liveTruePeakDBChanged)
    Q_PROPERTY(float liveCrestFactorDB READ liveCrestFactorDB NOTIFY liveCrestFactorDBChanged)
    Q_PROPERTY(float outputPeakDB READ outputPeakDB NOTIFY outputPeakDBChanged)
    Q_PROPERTY(float outputPeakHoldDB READ outputPeakHoldDB NOTIFY outputPeakHoldDBChanged)
    Q_PROPERTY(float grMeterDB READ grMeterDB NOTIFY grMeterDBChanged)
    Q_PROPERTY(float bassGRMeterDB READ bassGRMeterDB NOTIFY bassGRMeterDBChanged)
    Q_PROPERTY(float sootheGRMeterDB READ sootheGRMeterDB NOTIFY sootheGRMeterDBChanged)
    Q_PROPERTY(float airGRMeterDB READ airGRMeterDB NOTIFY airGRMeterDBChanged)
    Q_PROPERTY(float colorAddedRatio READ colorAddedRatio NOTIFY colorAddedRatioChanged)
    Q_PROPERTY(float analogDepthAddedRatio READ analogDepthAddedRatio NOTIFY analogDepthAddedRatioChanged)
    Q_PROPERTY(float analogDepthMotionDB READ analogDepthMotionDB NOTIFY analogDepthMotionDBChanged)
    Q_PROPERTY(float stereoCorrelation READ stereoCorrelation NOTIFY stereoCorrelationChanged)
    Q_PROPERTY(float stereoWidthMeter READ stereoWidthMeter NOTIFY stereoWidthMeterChanged)
    Q_PROPERTY(float stereoEnergy READ stereoEnergy NOTIFY stereoEnergyChanged)
    Q_PROPERTY(float stereoPulse READ stereoPulse NOTIFY stereoPulseChanged)
    Q_PROPERTY(float headphoneProgramMatchProgress READ headphoneProgramMatchProgress NOTIFY headphoneProgramMatchProgressChanged)
    Q_PROPERTY(float headphoneProgramMatchDB READ headphoneProgramMatchDB NOTIFY headphoneProgramMatchDBChanged)
    Q_PROPERTY(float headphoneReservedHeadroomDB READ headphoneReservedHeadroomDB NOTIFY headphoneReservedHeadroomDBChanged)
    Q_PROPERTY(float headphoneAutoLevelDB READ headphoneAutoLevelDB NOTIFY headphoneAutoLevelDBChanged)
    Q_PROPERTY(float headphoneMonitorPeakDB READ headphoneMonitorPeakDB NOTIFY headphoneMonitorPeakDBChanged)
    Q_PROPERTY(QList<float> loudnessHistory READ loudnessHistoryList NOTIFY loudnessHistoryChanged)
    Q_PROPERTY(QList<float> bassGRHistory READ bassGRHistoryList NOTIFY bassGRHistoryChanged)
    Q_PROPERTY(QList<float> sootheBandGR READ sootheBandGRList NOTIFY sootheBandGRChanged)
    Q_PROPERTY(QList<float> clarityCurve READ clarityCurveList NOTIFY clarityCurveChanged)
    Q_PROPERTY(QList<float> saturatorBandDensity READ saturatorBandDensityList NOTIFY saturatorBandDensityChanged)
    Q_PROPERTY(QList<float> impactGainDB READ impactGainDBList NOTIFY impactGainDBChanged)
    Q_PROPERTY(QList<float> stemGRMeterDB READ stemGRMeterDBList NOTIFY stemGRMeterDBChanged)
    Q_PROPERTY(QList<float> stemLevelDB READ stemLevelDBList NOTIFY stemLevelDBChanged)
    Q_PROPERTY(QList<float> stemResonanceDB READ stemResonanceDBList NOTIFY stemResonanceDBChanged)
    Q_PROPERTY(QList<float> stemBandReductionDB READ stemBandReductionDBList NOTIFY stemBandReductionDBChanged)

public:
    static constexpr int PRE_POST_SPECTRUM_VALUES = 192;
    static constexpr int COLOUR_SPECTRUM_VALUES = 160;
    static constexpr int DISPLAY_TICK_MS = 33;  // 1/30 s

    explicit MonitoringControls(MonitoringHost host, QObject* parent = nullptr);

    // The 160 analyzer frequencies, 20 Hz x 1000^(j / 159): 20 Hz to 20 kHz, logarithmically spaced.
    static const std::vector<float>& spectrumFrequencies();

    // ---- Listening controls ----
    model::MonitorMode monitorMode() const { return monitorMode_; }
    int monitorModeCode() const { return static_cast<int>(monitorMode_); }
    bool monoCheckEnabled() const { return monoCheckEnabled_; }
    model::OutputChannelMute channelMute() const { return channelMute_; }
    int channelMuteCode() const { return static_cast<int>(channelMute_); }
    bool gainMatchEnabled() const { return gainMatchEnabled_; }
    const std::optional<PassageMatchGains>& passageMatchGains() const { return passageMatchGains_; }
    float referenceAuditionGain() const { return referenceAuditionGain_; }
    const std::optional<float>& measuredLoudnessOffsetDB() const { return measuredLoudnessOffsetDB_; }

    // The monitor mode: the mono check follows it; every mode but stereo clears the mute.
    void setMonitorMode(model::MonitorMode mode);
    void setMonoCheck(bool on);
    // Left or right: the same side again un-mutes, the other side moves the mute; none does nothing.
    void toggleChannelMute(model::OutputChannelMute side);
    void clearChannelMute();
    // Each assignment, also of the value held, re-applies the gain match.
    void setGainMatchEnabled(bool on);
    void setPassageMatchGains(std::optional<PassageMatchGains> gains);
    // Plain: the caller re-applies the gain match when it wants it heard.
    void setMeasuredLoudnessOffsetDB(std::optional<float> offset) { measuredLoudnessOffsetDB_ = offset; }
    void applyGainMatch();
    // The measured offset from the export report: master minus source loudness when the report
    // is current and both values are finite, else none; then the gain match when it is on.
    void syncMeasuredGainMatch(bool reportCurrent, std::optional<double> sourceLUFS, std::optional<double> masterLUFS);

    // ---- Readouts ----
    bool playbackLoudnessAvailable() const;
    const MeterReadouts& readouts() const { return shown_; }
    const std::vector<CompressionGRSample>& compressionGRHistory() const { return shown_.compressionGRHistory; }
    const std::vector<float>& dynEqGRLive() const { return shown_.dynEqGRLive; }
    float liveMomentaryLUFS() const { return shown_.liveMomentaryLUFS; }
    float liveShortTermLUFS() const { return shown_.liveShortTermLUFS; }
    float liveIntegratedLUFS() const { return shown_.liveIntegratedLUFS; }
    float liveLoudnessRange() const { return shown_.liveLoudnessRange; }
    float liveTruePeakDB() const { return shown_.liveTruePeakDB; }
    float liveCrestFactorDB() const { return shown_.liveCrestFactorDB; }
    float outputPeakDB() const { return shown_.outputPeakDB; }
    float outputPeakHoldDB() const { return shown_.outputPeakHoldDB; }
    float grMeterDB() const { return shown_.grMeterDB; }
    float bassGRMeterDB() const { return shown_.bassGRMeterDB; }
    float sootheGRMeterDB() const { return shown_.sootheGRMeterDB; }
    float airGRMeterDB() const { return shown_.airGRMeterDB; }
    float colorAddedRatio() const { return shown_.colorAddedRatio; }
    float analogDepthAddedRatio() const { return shown_.analogDepthAddedRatio; }
    float analogDepthMotionDB() const { return shown_.analogDepthMotionDB; }
    float stereoCorrelation() const { return shown_.stereoCorrelation; }
    float stereoWidthMeter() const { return shown_.stereoWidthMeter; }
    float stereoEnergy() const { return shown_.stereoEnergy; }
    float stereoPulse() const { return shown_.stereoPulse; }
    float headphoneProgramMatchProgress() const { return shown_.headphoneProgramMatchProgress; }
    float headphoneProgramMatchDB() const { return shown_.headphoneProgramMatchDB; }
    float headphoneReservedHeadroomDB() const { return shown_.headphoneReservedHeadroomDB; }
    float headphoneAutoLevelDB() const { return shown_.headphoneAutoLevelDB; }
    float headphoneMonitorPeakDB() const { return shown_.headphoneMonitorPeakDB; }
    const std::vector<float>& loudnessHistory() const { return shown_.loudnessHistory; }
    QList<float> loudnessHistoryList() const { return QList<float>(shown_.loudnessHistory.begin(), shown_.loudnessHistory.end()); }
    const std::vector<float>& bassGRHistory() const { return shown_.bassGRHistory; }
    QList<float> bassGRHistoryList() const { return QList<float>(shown_.bassGRHistory.begin(), shown_.bassGRHistory.end()); }
    const std::vector<float>& sootheBandGR() const { return shown_.sootheBandGR; }
    QList<float> sootheBandGRList() const { return QList<float>(shown_.sootheBandGR.begin(), shown_.sootheBandGR.end()); }
    const std::vector<float>& clarityCurve() const { return shown_.clarityCurve; }
    QList<float> clarityCurveList() const { return QList<float>(shown_.clarityCurve.begin(), shown_.clarityCurve.end()); }
    const std::vector<float>& saturatorBandDensity() const { return shown_.saturatorBandDensity; }
    QList<float> saturatorBandDensityList() const { return QList<float>(shown_.saturatorBandDensity.begin(), shown_.saturatorBandDensity.end()); }
    const std::vector<float>& impactGainDB() const { return shown_.impactGainDB; }
    QList<float> impactGainDBList() const { return QList<float>(shown_.impactGainDB.begin(), shown_.impactGainDB.end()); }
    const std::vector<float>& stemGRMeterDB() const { return shown_.stemGRMeterDB; }
    QList<float> stemGRMeterDBList() const { return QList<float>(shown_.stemGRMeterDB.begin(), shown_.stemGRMeterDB.end()); }
    const std::vector<float>& stemLevelDB() const { return shown_.stemLevelDB; }
    QList<float> stemLevelDBList() const { return QList<float>(shown_.stemLevelDB.begin(), shown_.stemLevelDB.end()); }
    const std::vector<float>& stemResonanceDB() const { return shown_.stemResonanceDB; }
    QList<float> stemResonanceDBList() const { return QList<float>(shown_.stemResonanceDB.begin(), shown_.stemResonanceDB.end()); }
    const std::vector<float>& stemBandReductionDB() const { return shown_.stemBandReductionDB; }
    QList<float> stemBandReductionDBList() const { return QList<float>(shown_.stemBandReductionDB.begin(), shown_.stemBandReductionDB.end()); }
    const MeterState& meterState() const { return meters_; }

    // One meter drain: every buffer meter and stage report since the last one becomes readouts.
    void updateMeters();
    void resetPlaybackLoudness();
    void resetCompressionGRHistory();
    void resetMeters(bool preservingCompressionHistory);
    // A headphone monitor build finished (the hand-off reports its monitor's meter); the tick
    // refreshes the headphone readouts from then on while monitoring is active.
    void showHeadphoneBuild(float progress, float matchDB, float reserveDB);
    // The 30-a-second display tick (main thread), paced by the display clock so that what it
    // moves on screen is painted with the clock's frames.
    void startDisplayTimer();
    void stopDisplayTimer();
    bool displayTimerActive() const { return displayTicks_.active(); }

    // ---- Visual feeds ----
    bool spectrumEnabled() const { return spectrumEnabled_; }
    bool singleBandColorSpectrumEnabled() const { return singleBandColorSpectrumEnabled_; }
    EQAnalyzerMode requestedSpectrumMode() const { return requestedSpectrumMode_; }
    bool meterSpectrumRequired() const { return meterSpectrumRequired_; }
    void setMeterSpectrumRequired(bool value) { meterSpectrumRequired_ = value; }
    bool spectrumCapturePre() const { return spectrumCapturePre_; }
    bool spectrumCapturePost() const { return spectrumCapturePost_; }
    int64_t spectrumRequestGeneration() const { return spectrumRequestGeneration_; }
    int64_t stereoScopeRequestGeneration() const { return stereoScopeRequestGeneration_; }
    bool spectrumAnalysisBusy() const { return spectrumAnalysisBusy_; }
    void setSpectrumAnalysisBusy(bool value) { spectrumAnalysisBusy_ = value; }
    double lastSpectrumAnalysisAt() const { return lastSpectrumAnalysisAt_; }
    int64_t lastSpectrumAnalyzedWrites() const { return lastSpectrumAnalyzedWrites_; }
    bool stereoScopeSnapshotBusy() const { return stereoScopeSnapshotBusy_; }
    double lastStereoScopeScheduleAt() const { return lastStereoScopeScheduleAt_; }
    int64_t lastScopeAnalyzedWrites() const { return lastScopeAnalyzedWrites_; }
    double stereoScopeUpdatedAt() const { return stereoScopeUpdatedAt_; }
    const std::array<std::vector<StereoScopeSample>, 4>& stereoBandScopeSamples() const { return stereoBandScopeSamples_; }
    void setStereoBandScopeSamples(std::array<std::vector<StereoScopeSample>, 4> samples);
    uint32_t analyzedStemMask() const { return analyzedStemMask_; }
    const std::array<StemAnalysisState, 12>& stemAnalysisState() const { return stemAnalysisState_; }
    std::map<int, std::vector<float>>& stemSpectra() { return stemSpectra_; }

    // The latest traces (dB): before and after the tonal EQ, the colour stage's input and added.
    std::vector<float>& preEQSpectrum() { return preEQSpectrum_; }
    std::vector<float>& postEQSpectrum() { return postEQSpectrum_; }
    std::vector<float>& colorInputSpectrum() { return colorInputSpectrum_; }
    std::vector<float>& colorAddedSpectrum() { return colorAddedSpectrum_; }
    double spectrumFrameAt() const { return spectrumFrameAt_; }

    void setSpectrumEnabled(bool on);
    void setSpectrumAnalyzerMode(EQAnalyzerMode mode);
    void setSingleBandColorSpectrumEnabled(bool on);
    void setStereoScopeEnabled(bool on);
    void setAnalyzedStems(const std::set<int>& stems);

    // The display sinks of the analyzer frame and of the per-stem spectra.
    void setSpectrumTraceSink(WeakSpectrumSink sink) { spectrumTraceSink_ = std::move(sink); }
    void setMeterSpectrumSink(WeakSpectrumSink sink) { meterSpectrumSink_ = std::move(sink); }
    void setColorSpectrumSink(WeakSpectrumSink sink) { colorSpectrumSink_ = std::move(sink); }
    std::map<int, WeakSpectrumSink>& stemTraceSinkBox() { return stemTraceSinkBox_; }
    // Every stem whose sink still exists, with that sink (the box itself is not pruned).
    std::map<int, std::shared_ptr<SpectrumTraceSink>> stemTraceSinks() const;
    // Hands the current traces to the three display sinks, in order, with one media time.
    void publishSpectrumTraceFrame();
    // The analyzer back at rest when the session's audio goes: idle, nothing analysed yet, the
    // four traces at 160 values of -96 dB, handed to the sinks.
    void resetSpectrumAnalysis();

Q_SIGNALS:
    void monitorModeChanged();
    void monoCheckEnabledChanged();
    void channelMuteChanged();
    void gainMatchEnabledChanged();
    void passageMatchGainsChanged();
    void referenceAuditionGainChanged();
    void spectrumEnabledChanged();
    void singleBandColorSpectrumEnabledChanged();
    void compressionGRHistoryChanged();
    void stereoBandScopeSamplesChanged();
    // Sent on every tick with the smoothed dynamic-EQ gain changes.
    void dynEqGRLiveStream(QList<float> values);
    // Every new stereo-scope update time.
    void stereoScopeUpdatedAtStream(double at);
    void liveMomentaryLUFSChanged();
    void liveShortTermLUFSChanged();
    void liveIntegratedLUFSChanged();
    void liveLoudnessRangeChanged();
    void liveTruePeakDBChanged();
    void liveCrestFactorDBChanged();
    void outputPeakDBChanged();
    void outputPeakHoldDBChanged();
    void grMeterDBChanged();
    void bassGRMeterDBChanged();
    void sootheGRMeterDBChanged();
    void airGRMeterDBChanged();
    void colorAddedRatioChanged();
    void analogDepthAddedRatioChanged();
    void analogDepthMotionDBChanged();
    void stereoCorrelationChanged();
    void stereoWidthMeterChanged();
    void stereoEnergyChanged();
    void stereoPulseChanged();
    void headphoneProgramMatchProgressChanged();
    void headphoneProgramMatchDBChanged();
    void headphoneReservedHeadroomDBChanged();
    void headphoneAutoLevelDBChanged();
    void headphoneMonitorPeakDBChanged();
    void loudnessHistoryChanged();
    void bassGRHistoryChanged();
    void sootheBandGRChanged();
    void clarityCurveChanged();
    void saturatorBandDensityChanged();
    void impactGainDBChanged();
    void stemGRMeterDBChanged();
    void stemLevelDBChanged();
    void stemResonanceDBChanged();
    void stemBandReductionDBChanged();

private:
    // The pumps keep their request state here, beside the switches that reset it.
    friend class VisualFeedPumps;

    template <typename T>
    void publishValue(T& shown, const T& next, void (MonitoringControls::*changed)());
    void publishReadouts();
    void publish() const;
    void drainDiscarding();
    double now(const std::function<double()>& clock) const { return clock ? clock() : 0.0; }
    bool ask(const std::function<bool()>& hook) const { return hook && hook(); }

    MonitoringHost host_;
    MeterState meters_;
    MeterReadouts shown_;
    PacedDisplayTicks displayTicks_;

    model::MonitorMode monitorMode_ = model::MonitorMode::stereo;
    bool monoCheckEnabled_ = false;
    model::OutputChannelMute channelMute_ = model::OutputChannelMute::none;
    bool gainMatchEnabled_ = false;
    std::optional<PassageMatchGains> passageMatchGains_;
    float referenceAuditionGain_ = 1.0f;
    std::optional<float> measuredLoudnessOffsetDB_;

    bool spectrumEnabled_ = false;
    EQAnalyzerMode requestedSpectrumMode_ = EQAnalyzerMode::post;
    bool meterSpectrumRequired_ = false;
    bool spectrumCapturePre_ = false, spectrumCapturePost_ = true;
    bool singleBandColorSpectrumEnabled_ = false;
    std::vector<float> preEQSpectrum_, postEQSpectrum_, colorInputSpectrum_, colorAddedSpectrum_;
    double spectrumFrameAt_ = 0.0;
    WeakSpectrumSink spectrumTraceSink_, meterSpectrumSink_, colorSpectrumSink_;
    std::map<int, WeakSpectrumSink> stemTraceSinkBox_;
    std::map<int, std::vector<float>> stemSpectra_;
    std::array<StemAnalysisState, 12> stemAnalysisState_{};
    uint32_t analyzedStemMask_ = 0;
    int64_t spectrumRequestGeneration_ = 0, stereoScopeRequestGeneration_ = 0;
    bool spectrumAnalysisBusy_ = false;
    double lastSpectrumAnalysisAt_ = 0.0;
    int64_t lastSpectrumAnalyzedWrites_ = -1;
    bool stereoScopeSnapshotBusy_ = false;
    double lastStereoScopeScheduleAt_ = 0.0;
    int64_t lastScopeAnalyzedWrites_ = -1;
    double stereoScopeUpdatedAt_ = 0.0;
    std::array<std::vector<StereoScopeSample>, 4> stereoBandScopeSamples_;
};

}  // namespace velmar::playback
