// The monitoring controls of the live engine: monitor mode, mono check and channel mute, the gain
// match rules, readouts that notify only on change, loudness availability and its reset, the
// meter reset, the feed switches and the analyzer frame hand-over to the display sinks. A small
// fake host stands in for the engine; the last tests run the real engine on the null backend.
#include <gtest/gtest.h>

#include <QVariant>

#include <cmath>
#include <limits>
#include <string>

#include "playback/monitoring/monitoring_controls.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace monitoring_controls_test {

using model::MonitorMode;
using model::OutputChannelMute;

struct FakeEngine {
    FakeEngine() : state(velmar_realtime_state_create()) {}
    ~FakeEngine() { velmar_realtime_state_destroy(state); }

    MonitoringHost host() {
        MonitoringHost h;
        h.state = state;
        h.dsp = &dsp;
        h.publishDSPParameters = [this] { ++publishes; };
        h.isPlaying = [this] { return isPlaying; };
        h.playingReference = [this] { return playingReference; };
        h.playingMastered = [this] { return playingMastered; };
        h.hasData = [this] { return hasData; };
        h.sampleRate = [] { return std::optional<double>(48000.0); };
        h.stemCount = [this] { return stems; };
        h.setOriginalVolume = [this](float v, double fade) {
            originalVolume = v;
            fadeSeconds = fade;
        };
        h.setRenderedMasterVolume = [this](float v, double) { masterVolume = v; };
        h.setReferenceVolume = [this](float v, double) { referenceVolume = v; };
        h.applyChannelMuteToPlayers = [this] { ++panUpdates; };
        h.refreshVisualPumpRegistration = [this] { ++pumpRefreshes; };
        h.mediaTime = [this] { return media; };
        h.upTime = [this] { return media; };
        h.clearScopeRings = [this] { ++ringClears; };
        return h;
    }

    RealtimeState* state;
    live::LiveDSPProperties dsp;
    int publishes = 0, panUpdates = 0, pumpRefreshes = 0, ringClears = 0, stems = 0;
    bool isPlaying = false, playingReference = false, playingMastered = false, hasData = false;
    float originalVolume = -1.0f, masterVolume = -1.0f, referenceVolume = -1.0f;
    double fadeSeconds = 0.0, media = 12.5;
};

// A buffer's worth of meters as the render side would merge it.
void accumulate(RealtimeState* state, uint64_t frames, float samplePeak, float lufs) {
    const float power = static_cast<float>(std::pow(10.0, (lufs + 0.691) / 10.0));
    velmar_realtime_accumulate_meters(state, frames, 0, 0, 0, 0, 0, 0, 0, 0, 0, samplePeak, samplePeak, 0, 0, 0, 0, 0,
                                      0, power * static_cast<float>(frames));
}

TEST(MonitoringControls, MonoCheckOffReturnsToStereoButLeavesSide) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.setMonoCheck(true);
    EXPECT_EQ(c.monitorMode(), MonitorMode::mono);
    EXPECT_TRUE(engine.dsp.dsp_monoCheck);
    EXPECT_EQ(engine.dsp.dsp_monitorModeRaw, 1);
    c.setMonoCheck(false);
    EXPECT_EQ(c.monitorMode(), MonitorMode::stereo);
    EXPECT_FALSE(c.monoCheckEnabled());
    EXPECT_EQ(engine.dsp.dsp_monitorModeRaw, 0);

    c.setMonitorMode(MonitorMode::side);
    const int before = engine.publishes;
    c.setMonoCheck(false);
    EXPECT_EQ(c.monitorMode(), MonitorMode::side);
    EXPECT_EQ(engine.dsp.dsp_monitorModeRaw, 3);
    EXPECT_EQ(engine.publishes, before + 1);
}

TEST(MonitoringControls, ChannelMuteToggles) {
    const struct {
        std::vector<OutputChannelMute> presses;
        OutputChannelMute muted;
        int raw;
    } table[] = {
        {{OutputChannelMute::left, OutputChannelMute::left}, OutputChannelMute::none, 0},
        {{OutputChannelMute::left, OutputChannelMute::right}, OutputChannelMute::right, 2},
        {{OutputChannelMute::left}, OutputChannelMute::left, 1},
        {{OutputChannelMute::none}, OutputChannelMute::none, 0},
    };
    for (const auto& row : table) {
        FakeEngine engine;
        MonitoringControls c(engine.host());
        for (auto side : row.presses) c.toggleChannelMute(side);
        EXPECT_EQ(c.channelMute(), row.muted);
        EXPECT_EQ(engine.dsp.dsp_channelMuteRaw, row.raw);
    }
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.toggleChannelMute(OutputChannelMute::none);
    EXPECT_EQ(engine.publishes, 0);
    EXPECT_EQ(engine.panUpdates, 0);
}

TEST(MonitoringControls, AMuteWhileInMidReturnsToStereoFirst) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.setMonitorMode(MonitorMode::mid);
    c.toggleChannelMute(OutputChannelMute::left);
    EXPECT_EQ(c.monitorMode(), MonitorMode::stereo);
    EXPECT_EQ(engine.dsp.dsp_monitorModeRaw, 0);
    EXPECT_EQ(c.channelMute(), OutputChannelMute::left);
    EXPECT_EQ(engine.panUpdates, 1);
    // Any mode but stereo clears the mute again.
    c.setMonitorMode(MonitorMode::side);
    EXPECT_EQ(c.channelMute(), OutputChannelMute::none);
    EXPECT_EQ(engine.dsp.dsp_channelMuteRaw, 0);
    EXPECT_EQ(engine.panUpdates, 2);
}

TEST(MonitoringControls, GainMatchRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::string name;
        bool on;
        std::optional<PassageMatchGains> passage;
        std::optional<float> offset;
        float gain, inputGain;
        float mastered, original, reference;
    } table[] = {
        {"+3 dB measured", true, std::nullopt, 3.0f, 1.0f, 1.0f, 0.70795f, 1.0f, 1.0f},
        {"-40 dB measured", true, std::nullopt, -40.0f, 1.0f, 1.0f, 1.0f, 0.05f, 1.0f},
        {"-6 dB measured", true, std::nullopt, -6.0f, 1.0f, 1.0f, 1.0f, 0.50119f, 1.0f},
        {"+40 dB measured", true, std::nullopt, 40.0f, 1.0f, 1.0f, 0.05f, 1.0f, 1.0f},
        {"output gain 2", true, std::nullopt, std::nullopt, 2.0f, 1.0f, 0.5f, 1.0f, 1.0f},
        {"output gain 0.5", true, std::nullopt, std::nullopt, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"gain product 0.01", true, std::nullopt, std::nullopt, 0.1f, 0.1f, 1.0f, 1.0f, 1.0f},
        {"gain product 40", true, std::nullopt, std::nullopt, 8.0f, 5.0f, 0.05f, 1.0f, 1.0f},
        {"non-finite offset", true, std::nullopt, nan, 2.0f, 1.0f, 0.5f, 1.0f, 1.0f},
        {"passage gains", true, PassageMatchGains{0.5f, 0.8f, 0.9f}, 3.0f, 2.0f, 1.0f, 0.8f, 0.5f, 0.9f},
        {"passage gain of 0", true, PassageMatchGains{0.0f, 0.8f, 0.9f}, 3.0f, 1.0f, 1.0f, 0.70795f, 1.0f, 1.0f},
        {"passage gain above 1", true, PassageMatchGains{0.5f, 1.5f, 0.9f}, std::nullopt, 2.0f, 1.0f, 0.5f, 1.0f, 1.0f},
        {"off", false, PassageMatchGains{0.5f, 0.8f, 0.9f}, 3.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& row : table) {
        FakeEngine engine;
        engine.dsp.dsp_gain = row.gain;
        engine.dsp.dsp_inputGain = row.inputGain;
        engine.dsp.dsp_monitorFade = 0.5f;
        MonitoringControls c(engine.host());
        c.setMeasuredLoudnessOffsetDB(row.offset);
        c.setPassageMatchGains(row.passage);
        c.setGainMatchEnabled(row.on);
        EXPECT_NEAR(engine.dsp.dsp_auditionGain, row.mastered, 1e-4f) << row.name;
        EXPECT_NEAR(engine.dsp.dsp_originalAuditionGain, row.original, 1e-4f) << row.name;
        EXPECT_NEAR(c.referenceAuditionGain(), row.reference, 1e-4f) << row.name;
        // The plain players follow at the transport's fade.
        EXPECT_NEAR(engine.masterVolume, 0.5f * row.mastered, 1e-4f) << row.name;
        EXPECT_NEAR(engine.originalVolume, 0.5f * row.original, 1e-4f) << row.name;
        EXPECT_NEAR(engine.referenceVolume, 0.5f * row.reference, 1e-4f) << row.name;
        EXPECT_EQ(engine.fadeSeconds, 0.04) << row.name;
    }
}

TEST(MonitoringControls, AssigningTheSameGainMatchValueStillRepublishes) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    int changes = 0;
    QObject::connect(&c, &MonitoringControls::gainMatchEnabledChanged, [&] { ++changes; });
    c.setGainMatchEnabled(false);
    c.setGainMatchEnabled(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(engine.publishes, 2);
    engine.masterVolume = -1.0f;
    c.setPassageMatchGains(std::nullopt);
    EXPECT_EQ(engine.publishes, 3);
    EXPECT_EQ(engine.masterVolume, 1.0f);
    c.setGainMatchEnabled(true);
    EXPECT_EQ(changes, 1);
}

TEST(MonitoringControls, TheMeasuredOffsetComesFromACurrentReport) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.syncMeasuredGainMatch(true, -14.0, -11.0);
    EXPECT_EQ(c.measuredLoudnessOffsetDB(), std::optional<float>(3.0f));
    EXPECT_EQ(engine.publishes, 0);  // gain match off: nothing re-applied
    c.setGainMatchEnabled(true);
    EXPECT_NEAR(engine.dsp.dsp_auditionGain, 0.70795f, 1e-4f);
    const int before = engine.publishes;
    c.syncMeasuredGainMatch(false, -14.0, -11.0);  // a stale report
    EXPECT_FALSE(c.measuredLoudnessOffsetDB().has_value());
    EXPECT_EQ(engine.publishes, before + 1);
    EXPECT_EQ(engine.dsp.dsp_auditionGain, 1.0f);
    c.syncMeasuredGainMatch(true, -14.0, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(c.measuredLoudnessOffsetDB().has_value());
    c.syncMeasuredGainMatch(true, std::nullopt, -11.0);
    EXPECT_FALSE(c.measuredLoudnessOffsetDB().has_value());
}

TEST(MonitoringControls, PlaybackLoudnessIsAvailableOnlyWhileLiveAudioPlays) {
    const struct {
        bool playing, reference, data, shouldPlay, available;
    } table[] = {
        {true, false, true, true, true},   {true, true, true, true, false},  {false, false, true, true, false},
        {true, false, false, true, false}, {true, false, true, false, false},
    };
    for (const auto& row : table) {
        FakeEngine engine;
        engine.isPlaying = row.playing;
        engine.playingReference = row.reference;
        engine.hasData = row.data;
        velmar_realtime_set_should_play(engine.state, row.shouldPlay);
        MonitoringControls c(engine.host());
        EXPECT_EQ(c.playbackLoudnessAvailable(), row.available);
    }
}

TEST(MonitoringControls, ReadoutsNotifyOnlyWhenTheyChange) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    int momentary = 0, peak = 0, gr = 0, clarity = 0;
    QObject::connect(&c, &MonitoringControls::liveMomentaryLUFSChanged, [&] { ++momentary; });
    QObject::connect(&c, &MonitoringControls::outputPeakDBChanged, [&] { ++peak; });
    QObject::connect(&c, &MonitoringControls::grMeterDBChanged, [&] { ++gr; });
    QObject::connect(&c, &MonitoringControls::clarityCurveChanged, [&] { ++clarity; });
    for (int t = 0; t < 5; ++t) c.updateMeters();  // nothing rendered: meters at rest stay silent
    EXPECT_EQ(momentary + peak + gr + clarity, 0);
    accumulate(engine.state, 4800, 0.5f, -20.0f);  // 0.1 s: more than the 0.05 s a reading needs
    c.updateMeters();
    EXPECT_EQ(momentary, 1);
    EXPECT_EQ(peak, 1);
    EXPECT_NEAR(c.outputPeakDB(), -6.0206f, 1e-3f);
    EXPECT_NEAR(c.liveMomentaryLUFS(), -20.0f, 0.01f);
    EXPECT_EQ(gr, 0);
    velmar_realtime_report_clarity_band(engine.state, 3, 1.25f);
    c.updateMeters();
    EXPECT_EQ(clarity, 1);
    EXPECT_EQ(c.clarityCurve()[3], 1.25f);
    EXPECT_EQ(c.property("clarityCurve").value<QList<float>>().at(3), 1.25f);
}

TEST(MonitoringControls, AfterALoudnessResetTheFirstTickReportsOnlyNewerAudio) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    accumulate(engine.state, 4800, 0.9f, -8.0f);
    c.updateMeters();
    EXPECT_NEAR(c.liveMomentaryLUFS(), -8.0f, 0.01f);
    accumulate(engine.state, 4800, 0.9f, -8.0f);  // rendered before the reset, not yet drained
    c.resetPlaybackLoudness();
    EXPECT_EQ(c.liveMomentaryLUFS(), -96.0f);
    EXPECT_EQ(c.liveTruePeakDB(), -96.0f);
    accumulate(engine.state, 4800, 0.1f, -30.0f);
    c.updateMeters();
    EXPECT_NEAR(c.liveMomentaryLUFS(), -30.0f, 0.01f);
    EXPECT_NEAR(c.liveTruePeakDB(), -20.0f, 0.01f);
}

TEST(MonitoringControls, TheMeterResetRestartsTheScopeAndDropsStageAccumulators) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    velmar_realtime_publish_scope(engine.state, 40, 40);
    velmar_realtime_report_air(engine.state, 4.0f);
    c.setStereoBandScopeSamples({std::vector<StereoScopeSample>{{0.1f, 0.2f}}, {}, {}, {}});
    std::vector<double> sent;
    QObject::connect(&c, &MonitoringControls::stereoScopeUpdatedAtStream, [&](double at) { sent.push_back(at); });
    const int64_t generation = c.stereoScopeRequestGeneration();
    c.resetMeters(true);
    EXPECT_EQ(velmar_realtime_get_scope_total_writes(engine.state), 0);
    EXPECT_EQ(velmar_realtime_consume_air(engine.state), 0.0f);
    EXPECT_EQ(engine.ringClears, 1);
    EXPECT_EQ(c.stereoScopeRequestGeneration(), generation + 1);
    EXPECT_TRUE(c.stereoBandScopeSamples()[0].empty());
    EXPECT_EQ(sent, std::vector<double>{0.0});
}

TEST(MonitoringControls, AnalyzedStemsKeepOnlyIndicesZeroToEleven) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.setAnalyzedStems({3, 15});
    EXPECT_EQ(c.analyzedStemMask(), 1u << 3);
    EXPECT_EQ(engine.pumpRefreshes, 1);
    c.setAnalyzedStems({3, 15});
    EXPECT_EQ(engine.pumpRefreshes, 1);  // the same set does nothing
    c.stemSpectra()[3] = {1.0f};
    c.setAnalyzedStems({5});
    EXPECT_EQ(c.stemSpectra().count(3), 0u);
    EXPECT_EQ(c.stemAnalysisState()[3], StemAnalysisState{});
}

TEST(MonitoringControls, SpectrumSwitches) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    c.setSpectrumEnabled(true);
    EXPECT_TRUE(velmar_realtime_get_analyzer_enabled(engine.state));
    const int64_t generation = c.spectrumRequestGeneration();
    c.setSpectrumEnabled(true);
    EXPECT_EQ(c.spectrumRequestGeneration(), generation);

    c.setMeterSpectrumRequired(true);
    c.setSpectrumAnalyzerMode(EQAnalyzerMode::pre);
    EXPECT_TRUE(c.spectrumCapturePre());
    EXPECT_TRUE(c.spectrumCapturePost());
    c.setMeterSpectrumRequired(false);
    c.setSpectrumAnalyzerMode(EQAnalyzerMode::pre);
    EXPECT_FALSE(c.spectrumCapturePost());
    EXPECT_EQ(c.requestedSpectrumMode(), EQAnalyzerMode::pre);

    c.setStereoScopeEnabled(true);
    EXPECT_TRUE(velmar_realtime_get_scope_enabled(engine.state));
    const int64_t scopeGeneration = c.stereoScopeRequestGeneration();
    c.setStereoScopeEnabled(true);
    EXPECT_EQ(c.stereoScopeRequestGeneration(), scopeGeneration);
}

struct RecordingSink : SpectrumTraceSink {
    RecordingSink(std::string name, std::vector<std::string>& order) : name(std::move(name)), order(order) {}
    void spectrumTraceDidUpdate(const std::vector<float>& p, const std::vector<float>& q, double at) override {
        pre = p;
        post = q;
        time = at;
        order.push_back(name);
    }
    std::string name;
    std::vector<std::string>& order;
    std::vector<float> pre, post;
    double time = -1.0;
};

TEST(MonitoringControls, TheSingleBandColourSpectrumSendsCleanTracesAtOnce) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    std::vector<std::string> order;
    auto trace = std::make_shared<RecordingSink>("trace", order);
    auto meter = std::make_shared<RecordingSink>("meter", order);
    auto colour = std::make_shared<RecordingSink>("colour", order);
    c.setSpectrumTraceSink(trace);
    c.setMeterSpectrumSink(meter);
    c.setColorSpectrumSink(colour);
    c.colorInputSpectrum().assign(160, 3.0f);
    c.colorAddedSpectrum().assign(160, 4.0f);
    c.setSingleBandColorSpectrumEnabled(true);
    const std::vector<float> floor160(160, -96.0f);
    EXPECT_EQ(colour->pre, floor160);
    EXPECT_EQ(colour->post, floor160);
    EXPECT_TRUE(meter->pre.empty());
    EXPECT_EQ(meter->post, floor160);
    EXPECT_EQ(trace->pre, std::vector<float>(192, -96.0f));
    EXPECT_EQ(order, (std::vector<std::string>{"trace", "meter", "colour"}));
    EXPECT_EQ(colour->time, 12.5);
    EXPECT_EQ(c.spectrumFrameAt(), 12.5);

    // Without the single band the meter and colour views show the post-EQ trace.
    c.setSingleBandColorSpectrumEnabled(false);
    c.postEQSpectrum()[0] = -10.0f;
    meter.reset();  // a sink that has gone is skipped
    order.clear();
    c.publishSpectrumTraceFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"trace", "colour"}));
    EXPECT_TRUE(colour->pre.empty());
    EXPECT_EQ(colour->post[0], -10.0f);
}

TEST(MonitoringControls, StemTraceSinksLeaveOutSinksThatHaveGone) {
    FakeEngine engine;
    MonitoringControls c(engine.host());
    std::vector<std::string> order;
    auto kept = std::make_shared<RecordingSink>("kept", order);
    {
        auto gone = std::make_shared<RecordingSink>("gone", order);
        c.stemTraceSinkBox()[1] = kept;
        c.stemTraceSinkBox()[2] = gone;
    }
    const auto sinks = c.stemTraceSinks();
    ASSERT_EQ(sinks.size(), 1u);
    EXPECT_EQ(sinks.begin()->first, 1);
    EXPECT_EQ(c.stemTraceSinkBox().size(), 2u);  // not pruned
}

TEST(MonitoringControls, TheDisplayTimerTicksOnTheEventLoop) {
    FakeEngine engine;
    int ticks = 0;
    MonitoringHost host = engine.host();
    host.displayTick = [&] { ++ticks; };
    MonitoringControls c(host);
    c.startDisplayTimer();
    EXPECT_TRUE(c.displayTimerActive());
    EXPECT_TRUE(testing::waitFor([&] { return ticks >= 3; }));
    c.stopDisplayTimer();
    const int stopped = ticks;
    testing::settle(100);
    EXPECT_EQ(ticks, stopped);
}

TEST(MonitoringControls, AnalyzerFrequenciesSpanTwentyHertzToTwentyKilohertz) {
    const auto& f = MonitoringControls::spectrumFrequencies();
    ASSERT_EQ(f.size(), 160u);
    EXPECT_FLOAT_EQ(f[0], 20.0f);
    EXPECT_NEAR(f[53], 200.0f, 0.01f);  // 1000^(53/159) = 10
    EXPECT_NEAR(f[106], 2000.0f, 0.1f);
    EXPECT_NEAR(f[159], 20000.0f, 0.5f);
}

TEST(MonitoringControls, TheEngineMetersWhatItRenders) {
    RealtimeEngine engine(testing::nullOptions());
    EXPECT_FALSE(engine.monitoring().playbackLoudnessAvailable());  // before live audio
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_should_play(state, true);
    const AudioDataPtr box = AudioData::make(std::vector<float>(9600, 0.5f), std::vector<float>(9600, -0.5f), 48000.0);
    testing::BoxRenderer renderer(engine, box);
    OfflineAudioDriver driver(renderer, 512);
    for (int b = 0; b < 10; ++b) driver.renderBuffer(512);
    engine.monitoring().updateMeters();
    EXPECT_NEAR(engine.monitoring().outputPeakDB(), -6.0206f, 1e-3f);
    EXPECT_GT(engine.monitoring().liveMomentaryLUFS(), -96.0f);
    EXPECT_NEAR(engine.monitoring().stereoCorrelation(), 0.28f * -1.0f + 0.72f, 1e-4f);
    // The mute reaches the parameter block the render thread reads.
    engine.monitoring().toggleChannelMute(OutputChannelMute::right);
    EXPECT_EQ(velmar_realtime_read_dsp_parameters(state).channelMute, 2);
}

// The engine's headphone readouts: the tick shows the published monitor's meter, and a finished
// build shows the new monitor's meter at once, the peak and protection back at rest.
TEST(MonitoringControls, TheEnginesHeadphoneReadoutsStartAgainFromEachFinishedBuild) {
    RealtimeEngine engine(testing::nullOptions());
    HeadphoneHandoff& headphones = engine.headphones();
    MonitoringControls& monitoring = engine.monitoring();
    headphones.setEnabled(true);
    ASSERT_TRUE(testing::waitFor([&] { return !headphones.reconfiguring() && !headphones.appliedSignature().empty(); }));

    // The monitor reports while it plays: 0.5 peak, 3 dB protection, -2 dB match, 75 %, 1.5 dB.
    const int32_t slot = velmar_realtime_get_headphone_slot(engine.realtimeState()) & 1;
    HeadphoneMeterState* meter = engine.headphoneOutput().monitors[static_cast<size_t>(slot)]->meter;
    ASSERT_NE(meter, nullptr);
    velmar_headphone_meter_report(meter, 0.5f, 3.0f, -2.0f, 0.75f, 1.5f);
    monitoring.updateMeters();
    EXPECT_EQ(monitoring.headphoneProgramMatchProgress(), 0.75f);
    EXPECT_EQ(monitoring.headphoneProgramMatchDB(), -2.0f);
    EXPECT_EQ(monitoring.headphoneReservedHeadroomDB(), 1.5f);
    EXPECT_EQ(monitoring.headphoneAutoLevelDB(), 3.0f);
    EXPECT_NEAR(monitoring.headphoneMonitorPeakDB(), -6.0206f, 1e-4f);

    int progressChanges = 0, peakChanges = 0;
    QObject::connect(&monitoring, &MonitoringControls::headphoneProgramMatchProgressChanged, [&] { ++progressChanges; });
    QObject::connect(&monitoring, &MonitoringControls::headphoneMonitorPeakDBChanged, [&] { ++peakChanges; });
    const std::string before = headphones.appliedSignature();
    headphones.recheck();
    ASSERT_TRUE(testing::waitFor([&] { return !headphones.reconfiguring(); }));
    ASSERT_NE(headphones.appliedSignature(), before);
    // The new monitor measures afresh: nothing matched yet beyond its gain match, nothing reserved.
    const int32_t built = velmar_realtime_get_headphone_slot(engine.realtimeState()) & 1;
    EXPECT_EQ(monitoring.headphoneProgramMatchProgress(), 0.0f);
    EXPECT_EQ(monitoring.headphoneProgramMatchDB(),
              static_cast<float>(engine.headphoneOutput().monitors[static_cast<size_t>(built)]->gainMatchDB));
    EXPECT_EQ(monitoring.headphoneReservedHeadroomDB(), 0.0f);
    EXPECT_EQ(monitoring.headphoneAutoLevelDB(), 0.0f);
    EXPECT_EQ(monitoring.headphoneMonitorPeakDB(), -96.0f);
    EXPECT_EQ(progressChanges, 1);
    EXPECT_EQ(peakChanges, 1);
}

}  // namespace
}  // namespace velmar::playback
