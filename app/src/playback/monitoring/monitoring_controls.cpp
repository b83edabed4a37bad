#include "playback/monitoring/monitoring_controls.h"

#include <algorithm>
#include <cmath>

namespace velmar::playback {

namespace {

constexpr double PLAYER_VOLUME_FADE_SEC = 0.04;
constexpr float SPECTRUM_FLOOR_DB = -96.0f;

int32_t monitorModeRaw(model::MonitorMode mode) {
    switch (mode) {
        case model::MonitorMode::stereo: return 0;
        case model::MonitorMode::mono: return 1;
        case model::MonitorMode::mid: return 2;
        case model::MonitorMode::side: return 3;
    }
    return 0;
}

int32_t channelMuteRaw(model::OutputChannelMute mute) {
    switch (mute) {
        case model::OutputChannelMute::none: return 0;
        case model::OutputChannelMute::left: return 1;
        case model::OutputChannelMute::right: return 2;
    }
    return 0;
}

template <typename T>
bool assignChanged(T& stored, const T& value) {
    if (stored == value) return false;
    stored = value;
    return true;
}

}  // namespace

const std::vector<float>& MonitoringControls::spectrumFrequencies() {
    static const std::vector<float> frequencies = [] {
        std::vector<float> f(COLOUR_SPECTRUM_VALUES);
        for (size_t j = 0; j < f.size(); ++j) f[j] = static_cast<float>(20.0 * std::pow(1000.0, double(j) / 159.0));
        return f;
    }();
    return frequencies;
}

MonitoringControls::MonitoringControls(MonitoringHost host, QObject* parent)
    : QObject(parent),
      host_(std::move(host)),
      displayTicks_(DISPLAY_TICK_MS / 1000.0,
                    [this](double) {
                        if (host_.displayTick) {
                            host_.displayTick();
                        } else {
                            updateMeters();
                        }
                    },
                    host_.displayClock),
      preEQSpectrum_(PRE_POST_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB),
      postEQSpectrum_(PRE_POST_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB),
      colorInputSpectrum_(COLOUR_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB),
      colorAddedSpectrum_(COLOUR_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB) {}

void MonitoringControls::publish() const {
    if (host_.publishDSPParameters) host_.publishDSPParameters();
}

// ---- Listening controls ----------------------------------------------------------------------

void MonitoringControls::setMonitorMode(model::MonitorMode mode) {
    if (assignChanged(monitorMode_, mode)) Q_EMIT monitorModeChanged();
    const bool mono = mode == model::MonitorMode::mono;
    if (assignChanged(monoCheckEnabled_, mono)) Q_EMIT monoCheckEnabledChanged();
    if (host_.dsp) {
        host_.dsp->dsp_monoCheck = mono;
        host_.dsp->dsp_monitorModeRaw = monitorModeRaw(mode);
    }
    if (mode != model::MonitorMode::stereo) clearChannelMute();
    publish();
}

void MonitoringControls::setMonoCheck(bool on) {
    if (assignChanged(monoCheckEnabled_, on)) Q_EMIT monoCheckEnabledChanged();
    if (host_.dsp) host_.dsp->dsp_monoCheck = on;
    if (on) {
        setMonitorMode(model::MonitorMode::mono);
    } else if (monitorMode_ == model::MonitorMode::mono) {
        setMonitorMode(model::MonitorMode::stereo);
    } else {
        publish();
    }
}

void MonitoringControls::toggleChannelMute(model::OutputChannelMute side) {
    if (side == model::OutputChannelMute::none) return;
    if (monitorMode_ != model::MonitorMode::stereo) setMonitorMode(model::MonitorMode::stereo);
    const model::OutputChannelMute next = side == channelMute_ ? model::OutputChannelMute::none : side;
    if (assignChanged(channelMute_, next)) Q_EMIT channelMuteChanged();
    if (host_.dsp) host_.dsp->dsp_channelMuteRaw = channelMuteRaw(next);
    publish();
    if (host_.applyChannelMuteToPlayers) host_.applyChannelMuteToPlayers();
}

void MonitoringControls::clearChannelMute() {
    if (channelMute_ == model::OutputChannelMute::none) return;
    channelMute_ = model::OutputChannelMute::none;
    Q_EMIT channelMuteChanged();
    if (host_.dsp) host_.dsp->dsp_channelMuteRaw = 0;
    publish();
    if (host_.applyChannelMuteToPlayers) host_.applyChannelMuteToPlayers();
}

void MonitoringControls::setGainMatchEnabled(bool on) {
    if (assignChanged(gainMatchEnabled_, on)) Q_EMIT gainMatchEnabledChanged();
    applyGainMatch();
}

void MonitoringControls::setPassageMatchGains(std::optional<PassageMatchGains> gains) {
    if (assignChanged(passageMatchGains_, gains)) Q_EMIT passageMatchGainsChanged();
    applyGainMatch();
}

void MonitoringControls::applyGainMatch() {
    // The louder source is lowered to the quieter one so that a comparison is not won by level.
    float mastered = 1.0f, original = 1.0f, reference = 1.0f;
    if (gainMatchEnabled_) {
        if (passageMatchGains_ && passageMatchGains_->isValid()) {
            mastered = passageMatchGains_->mastered;
            original = passageMatchGains_->original;
            reference = passageMatchGains_->reference;
        } else if (measuredLoudnessOffsetDB_ && std::isfinite(*measuredLoudnessOffsetDB_)) {
            const float e = *measuredLoudnessOffsetDB_;
            mastered = e >= 0.0f ? std::max(std::pow(10.0f, -e / 20.0f), 0.05f) : 1.0f;
            original = std::max(std::pow(10.0f, std::min(e, 0.0f) / 20.0f), 0.05f);
        } else if (host_.dsp) {
            const float f = host_.dsp->dsp_gain * host_.dsp->dsp_inputGain;
            mastered = f >= 0.05f ? std::clamp(1.0f / f, 0.05f, 1.0f) : 1.0f;
        }
    }
    if (assignChanged(referenceAuditionGain_, reference)) Q_EMIT referenceAuditionGainChanged();
    float fade = 1.0f;
    if (host_.dsp) {
        host_.dsp->dsp_auditionGain = mastered;
        host_.dsp->dsp_originalAuditionGain = original;
        fade = host_.dsp->dsp_monitorFade;
    }
    publish();
    if (host_.setOriginalVolume) host_.setOriginalVolume(original * fade, PLAYER_VOLUME_FADE_SEC);
    if (host_.setRenderedMasterVolume) host_.setRenderedMasterVolume(mastered * fade, PLAYER_VOLUME_FADE_SEC);
    if (host_.setReferenceVolume) host_.setReferenceVolume(referenceAuditionGain_ * fade, PLAYER_VOLUME_FADE_SEC);
}

void MonitoringControls::syncMeasuredGainMatch(bool reportCurrent, std::optional<double> sourceLUFS,
                                               std::optional<double> masterLUFS) {
    if (reportCurrent && sourceLUFS && masterLUFS && std::isfinite(*sourceLUFS) && std::isfinite(*masterLUFS)) {
        measuredLoudnessOffsetDB_ = static_cast<float>(*masterLUFS - *sourceLUFS);
    } else {
        measuredLoudnessOffsetDB_.reset();
    }
    if (gainMatchEnabled_) applyGainMatch();
}

// ---- Readouts --------------------------------------------------------------------------------

bool MonitoringControls::playbackLoudnessAvailable() const {
    return ask(host_.isPlaying) && !ask(host_.playingReference) && ask(host_.hasData) && host_.state != nullptr &&
           velmar_realtime_get_should_play(host_.state);
}

template <typename T>
void MonitoringControls::publishValue(T& shown, const T& next, void (MonitoringControls::*changed)()) {
    if (shown == next) return;
    shown = next;
    Q_EMIT(this->*changed)();
}

void MonitoringControls::publishReadouts() {
    const MeterReadouts& next = meters_.readouts();
    publishValue(shown_.liveMomentaryLUFS, next.liveMomentaryLUFS, &MonitoringControls::liveMomentaryLUFSChanged);
    publishValue(shown_.liveShortTermLUFS, next.liveShortTermLUFS, &MonitoringControls::liveShortTermLUFSChanged);
    publishValue(shown_.liveIntegratedLUFS, next.liveIntegratedLUFS, &MonitoringControls::liveIntegratedLUFSChanged);
    publishValue(shown_.liveLoudnessRange, next.liveLoudnessRange, &MonitoringControls::liveLoudnessRangeChanged);
    publishValue(shown_.liveTruePeakDB, next.liveTruePeakDB, &MonitoringControls::liveTruePeakDBChanged);
    publishValue(shown_.liveCrestFactorDB, next.liveCrestFactorDB, &MonitoringControls::liveCrestFactorDBChanged);
    publishValue(shown_.outputPeakDB, next.outputPeakDB, &MonitoringControls::outputPeakDBChanged);
    publishValue(shown_.outputPeakHoldDB, next.outputPeakHoldDB, &MonitoringControls::outputPeakHoldDBChanged);
    publishValue(shown_.grMeterDB, next.grMeterDB, &MonitoringControls::grMeterDBChanged);
    publishValue(shown_.bassGRMeterDB, next.bassGRMeterDB, &MonitoringControls::bassGRMeterDBChanged);
    publishValue(shown_.sootheGRMeterDB, next.sootheGRMeterDB, &MonitoringControls::sootheGRMeterDBChanged);
    publishValue(shown_.airGRMeterDB, next.airGRMeterDB, &MonitoringControls::airGRMeterDBChanged);
    publishValue(shown_.colorAddedRatio, next.colorAddedRatio, &MonitoringControls::colorAddedRatioChanged);
    publishValue(shown_.analogDepthAddedRatio, next.analogDepthAddedRatio, &MonitoringControls::analogDepthAddedRatioChanged);
    publishValue(shown_.analogDepthMotionDB, next.analogDepthMotionDB, &MonitoringControls::analogDepthMotionDBChanged);
    publishValue(shown_.stereoCorrelation, next.stereoCorrelation, &MonitoringControls::stereoCorrelationChanged);
    publishValue(shown_.stereoWidthMeter, next.stereoWidthMeter, &MonitoringControls::stereoWidthMeterChanged);
    publishValue(shown_.stereoEnergy, next.stereoEnergy, &MonitoringControls::stereoEnergyChanged);
    publishValue(shown_.stereoPulse, next.stereoPulse, &MonitoringControls::stereoPulseChanged);
    publishValue(shown_.headphoneProgramMatchProgress, next.headphoneProgramMatchProgress, &MonitoringControls::headphoneProgramMatchProgressChanged);
    publishValue(shown_.headphoneProgramMatchDB, next.headphoneProgramMatchDB, &MonitoringControls::headphoneProgramMatchDBChanged);
    publishValue(shown_.headphoneReservedHeadroomDB, next.headphoneReservedHeadroomDB, &MonitoringControls::headphoneReservedHeadroomDBChanged);
    publishValue(shown_.headphoneAutoLevelDB, next.headphoneAutoLevelDB, &MonitoringControls::headphoneAutoLevelDBChanged);
    publishValue(shown_.headphoneMonitorPeakDB, next.headphoneMonitorPeakDB, &MonitoringControls::headphoneMonitorPeakDBChanged);
    publishValue(shown_.loudnessHistory, next.loudnessHistory, &MonitoringControls::loudnessHistoryChanged);
    publishValue(shown_.bassGRHistory, next.bassGRHistory, &MonitoringControls::bassGRHistoryChanged);
    publishValue(shown_.sootheBandGR, next.sootheBandGR, &MonitoringControls::sootheBandGRChanged);
    publishValue(shown_.clarityCurve, next.clarityCurve, &MonitoringControls::clarityCurveChanged);
    publishValue(shown_.saturatorBandDensity, next.saturatorBandDensity, &MonitoringControls::saturatorBandDensityChanged);
    publishValue(shown_.impactGainDB, next.impactGainDB, &MonitoringControls::impactGainDBChanged);
    publishValue(shown_.stemGRMeterDB, next.stemGRMeterDB, &MonitoringControls::stemGRMeterDBChanged);
    publishValue(shown_.stemLevelDB, next.stemLevelDB, &MonitoringControls::stemLevelDBChanged);
    publishValue(shown_.stemResonanceDB, next.stemResonanceDB, &MonitoringControls::stemResonanceDBChanged);
    publishValue(shown_.stemBandReductionDB, next.stemBandReductionDB, &MonitoringControls::stemBandReductionDBChanged);
    publishValue(shown_.compressionGRHistory, next.compressionGRHistory, &MonitoringControls::compressionGRHistoryChanged);
    shown_.dynEqGRLive = next.dynEqGRLive;
}

void MonitoringControls::drainDiscarding() {
    if (host_.state) (void)velmar_realtime_drain_meters(host_.state);
}

void MonitoringControls::updateMeters() {
    MeterTickInput in;
    RealtimeState* const state = host_.state;
    if (state) in.totals = velmar_realtime_drain_meters(state);
    in.sampleRate = host_.sampleRate ? host_.sampleRate() : std::nullopt;
    in.isPlaying = ask(host_.isPlaying);
    in.playingMastered = ask(host_.playingMastered);
    in.playingReference = ask(host_.playingReference);
    in.now = now(host_.upTime);
    if (state) {
        in.air = velmar_realtime_consume_air(state);
        in.colour = velmar_realtime_consume_color(state);
        in.analogDepth = velmar_realtime_consume_analog_depth(state);
        in.analogMotion = velmar_realtime_consume_analog_motion(state);
        for (int b = 0; b < 3; ++b) {
            in.saturationBand[static_cast<size_t>(b)] = velmar_realtime_consume_sat_band(state, b);
            in.impact[static_cast<size_t>(b)] = velmar_realtime_consume_impact(state, b);
        }
        for (int b = 0; b < 24; ++b) in.sootheBand[static_cast<size_t>(b)] = velmar_realtime_consume_soothe_band(state, b);
        for (int b = 0; b < 32; ++b) in.clarityBand[static_cast<size_t>(b)] = velmar_realtime_read_clarity_band(state, b);
        in.stemCount = std::clamp(host_.stemCount ? host_.stemCount() : 0, 0, 12);
        for (int s = 0; s < in.stemCount; ++s) {
            const auto i = static_cast<size_t>(s);
            in.stemGR[i] = velmar_realtime_consume_stem_gr(state, s);
            in.stemPeak[i] = velmar_realtime_consume_stem_peak(state, s);
            in.stemResonance[i] = velmar_realtime_consume_stem_resonance(state, s);
            for (int j = 0; j < 9; ++j) in.stemBand[i][static_cast<size_t>(j)] = velmar_realtime_consume_stem_band(state, s, j);
        }
    }
    if (host_.headphoneMeter) {
        if (const auto reading = host_.headphoneMeter()) {
            in.headphoneActive = true;
            in.headphoneProgress = reading->progress;
            in.headphoneMatchDB = reading->matchDB;
            in.headphoneReserveDB = reading->reserveDB;
            in.headphoneProtectionDB = reading->protectionDB;
            in.headphonePeak = reading->peak;
        }
    }
    meters_.tick(in);
    publishReadouts();
    Q_EMIT dynEqGRLiveStream(QList<float>(shown_.dynEqGRLive.begin(), shown_.dynEqGRLive.end()));
}

void MonitoringControls::resetPlaybackLoudness() {
    meters_.resetPlaybackLoudness();
    publishReadouts();
    drainDiscarding();
}

void MonitoringControls::resetCompressionGRHistory() {
    meters_.resetCompressionGRHistory();
    publishReadouts();
}

void MonitoringControls::resetMeters(bool preservingCompressionHistory) {
    meters_.resetMeters(preservingCompressionHistory);
    publishReadouts();
    drainDiscarding();
    if (RealtimeState* const state = host_.state) {
        (void)velmar_realtime_consume_air(state);
        (void)velmar_realtime_consume_color(state);
        for (int b = 0; b < 3; ++b) (void)velmar_realtime_consume_sat_band(state, b);
        velmar_realtime_reset_scope(state);
    }
    ++stereoScopeRequestGeneration_;
    stereoScopeSnapshotBusy_ = false;
    lastStereoScopeScheduleAt_ = 0.0;
    lastScopeAnalyzedWrites_ = -1;
    if (host_.clearScopeRings) host_.clearScopeRings();
    setStereoBandScopeSamples({});
    stereoScopeUpdatedAt_ = 0.0;
    Q_EMIT stereoScopeUpdatedAtStream(0.0);
    if (host_.stereoScopeFeed) host_.stereoScopeFeed->publish(stereoBandScopeSamples_, now(host_.mediaTime));
}

void MonitoringControls::showHeadphoneBuild(float progress, float matchDB, float reserveDB) {
    meters_.showHeadphoneBuild(progress, matchDB, reserveDB);
    publishReadouts();
}

void MonitoringControls::startDisplayTimer() { displayTicks_.start(); }

void MonitoringControls::stopDisplayTimer() { displayTicks_.stop(); }

// ---- Visual feeds ----------------------------------------------------------------------------

void MonitoringControls::setStereoBandScopeSamples(std::array<std::vector<StereoScopeSample>, 4> samples) {
    if (assignChanged(stereoBandScopeSamples_, samples)) Q_EMIT stereoBandScopeSamplesChanged();
}

void MonitoringControls::setSpectrumEnabled(bool on) {
    if (spectrumEnabled_ == on) return;
    spectrumEnabled_ = on;
    Q_EMIT spectrumEnabledChanged();
    ++spectrumRequestGeneration_;
    if (host_.state) velmar_realtime_set_analyzer_enabled(host_.state, on);
    if (on) {
        lastSpectrumAnalysisAt_ = 0.0;
        lastSpectrumAnalyzedWrites_ = -1;
    } else {
        spectrumAnalysisBusy_ = false;
    }
    if (host_.refreshVisualPumpRegistration) host_.refreshVisualPumpRegistration();
}

void MonitoringControls::setSpectrumAnalyzerMode(EQAnalyzerMode mode) {
    requestedSpectrumMode_ = mode;
    const bool pre = mode != EQAnalyzerMode::post;
    const bool post = mode == EQAnalyzerMode::pre ? meterSpectrumRequired_ : true;
    if (pre == spectrumCapturePre_ && post == spectrumCapturePost_) return;
    spectrumCapturePre_ = pre;
    spectrumCapturePost_ = post;
    ++spectrumRequestGeneration_;
    spectrumAnalysisBusy_ = false;
    lastSpectrumAnalysisAt_ = 0.0;
    lastSpectrumAnalyzedWrites_ = -1;
}

void MonitoringControls::setSingleBandColorSpectrumEnabled(bool on) {
    if (singleBandColorSpectrumEnabled_ == on) return;
    singleBandColorSpectrumEnabled_ = on;
    Q_EMIT singleBandColorSpectrumEnabledChanged();
    ++spectrumRequestGeneration_;
    spectrumAnalysisBusy_ = false;
    lastSpectrumAnalysisAt_ = 0.0;
    lastSpectrumAnalyzedWrites_ = -1;
    colorInputSpectrum_.assign(COLOUR_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB);
    colorAddedSpectrum_.assign(COLOUR_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB);
    publishSpectrumTraceFrame();
}

void MonitoringControls::setStereoScopeEnabled(bool on) {
    if (host_.state == nullptr || velmar_realtime_get_scope_enabled(host_.state) == on) return;
    velmar_realtime_set_scope_enabled(host_.state, on);
    lastStereoScopeScheduleAt_ = 0.0;
    lastScopeAnalyzedWrites_ = -1;
    ++stereoScopeRequestGeneration_;
    stereoScopeSnapshotBusy_ = false;
    const bool anyPoints = std::any_of(stereoBandScopeSamples_.begin(), stereoBandScopeSamples_.end(),
                                       [](const auto& list) { return !list.empty(); });
    if (on && anyPoints) {
        // A scope view that opens shows the last points at once.
        stereoScopeUpdatedAt_ = now(host_.mediaTime);
        Q_EMIT stereoScopeUpdatedAtStream(stereoScopeUpdatedAt_);
    }
    if (host_.refreshVisualPumpRegistration) host_.refreshVisualPumpRegistration();
}

void MonitoringControls::setAnalyzedStems(const std::set<int>& stems) {
    uint32_t mask = 0;
    for (int j : stems) {
        if (j >= 0 && j < 12) mask |= uint32_t{1} << j;
    }
    if (mask == analyzedStemMask_) return;
    for (int j = 0; j < 12; ++j) {
        if ((mask >> j) & 1u) continue;
        stemSpectra_.erase(j);
        stemAnalysisState_[static_cast<size_t>(j)] = StemAnalysisState{};
    }
    analyzedStemMask_ = mask;
    if (host_.setAnalyzedStemMask) host_.setAnalyzedStemMask(mask);
    if (host_.refreshVisualPumpRegistration) host_.refreshVisualPumpRegistration();
}

std::map<int, std::shared_ptr<SpectrumTraceSink>> MonitoringControls::stemTraceSinks() const {
    std::map<int, std::shared_ptr<SpectrumTraceSink>> sinks;
    for (const auto& [index, weak] : stemTraceSinkBox_) {
        if (auto sink = weak.lock()) sinks.emplace(index, std::move(sink));
    }
    return sinks;
}

void MonitoringControls::resetSpectrumAnalysis() {
    spectrumAnalysisBusy_ = false;
    lastSpectrumAnalyzedWrites_ = -1;
    for (std::vector<float>* trace : {&preEQSpectrum_, &postEQSpectrum_, &colorInputSpectrum_, &colorAddedSpectrum_}) {
        trace->assign(COLOUR_SPECTRUM_VALUES, SPECTRUM_FLOOR_DB);
    }
    publishSpectrumTraceFrame();
}

void MonitoringControls::publishSpectrumTraceFrame() {
    spectrumFrameAt_ = now(host_.mediaTime);
    static const std::vector<float> none;
    if (auto sink = spectrumTraceSink_.lock()) sink->spectrumTraceDidUpdate(preEQSpectrum_, postEQSpectrum_, spectrumFrameAt_);
    const std::vector<float>& post = singleBandColorSpectrumEnabled_ ? colorInputSpectrum_ : postEQSpectrum_;
    if (auto sink = meterSpectrumSink_.lock()) sink->spectrumTraceDidUpdate(none, post, spectrumFrameAt_);
    if (auto sink = colorSpectrumSink_.lock()) {
        sink->spectrumTraceDidUpdate(singleBandColorSpectrumEnabled_ ? colorAddedSpectrum_ : none, post, spectrumFrameAt_);
    }
}

}  // namespace velmar::playback
