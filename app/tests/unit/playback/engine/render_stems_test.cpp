// The stem mix on the main thread (gains, stereo stem-EQ audition, the delayed release), the
// stem-EQ snapshot builder, and stems through the render callback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "playback/engine/stem_eq_snapshot.h"
#include "playback/output/audio_output.h"
#include "unit/playback/engine_test_support.h"
#include "scheduling/manual_scheduler.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_stems_test {

using scheduling::ManualScheduler;
using testing::nullOptions;
using testing::TempAudioFolder;
using testing::waitFor;

AudioDataPtr constantBox(float left, float right, int64_t frames, double rate = 48000.0) {
    return AudioData::make(std::vector<float>(static_cast<size_t>(frames), left),
                           std::vector<float>(static_cast<size_t>(frames), right), rate);
}

TEST(StemMix, GainsAndHeadroomFallBackToUnity) {
    const std::vector<AudioDataPtr> boxes = {constantBox(0.1f, 0.1f, 10), constantBox(0.2f, 0.2f, 10),
                                             constantBox(0.3f, 0.3f, 10)};
    const StemMix mix(boxes, {0.5f, std::nanf("")}, std::numeric_limits<double>::infinity(), false);
    EXPECT_EQ(mix.gains(), (std::vector<float>{0.5f, 1.0f, 1.0f}));
    EXPECT_EQ(mix.headroom(), 1.0);
    EXPECT_EQ(mix.auditionMode(), StemMix::AUDITION_MIX);

    const StemMix replaced = mix.replacing(1, {0.7f, 0.7f}, {0.8f, 0.8f});
    EXPECT_EQ(replaced.boxes()[0], boxes[0]);
    EXPECT_EQ(replaced.boxes()[1]->l[1], 0.7f);
    EXPECT_EQ(replaced.boxes()[1]->r[0], 0.8f);
    EXPECT_EQ(replaced.gains(), mix.gains());
    EXPECT_EQ(mix.boxes()[1], boxes[1]);  // the original is untouched
}

struct StemEngine {
    TempAudioFolder folder;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<RealtimeEngine> engine;

    explicit StemEngine(int stems, bool stereoEQ) {
        RealtimeEngineOptions options = nullOptions();
        options.clock = clock;
        engine = std::make_unique<RealtimeEngine>(options);
        std::vector<std::string> paths;
        for (int k = 0; k < stems; ++k) {
            paths.push_back(folder.constant("stem" + std::to_string(k) + ".wav", 0.1f * float(k + 1),
                                            -0.05f * float(k + 1), 48000, 48000));
        }
        bool installed = false;
        engine->loadStemsIntoEngine(paths, std::vector<float>(static_cast<size_t>(stems), 0.0f), 0.0, std::nullopt,
                                    stereoEQ, [&](bool ok) { installed = ok; });
        EXPECT_TRUE(waitFor([&] { return installed; }));
    }
};

TEST(StemMixUpdates, GainListsOfAnotherLengthPublishNothing) {
    StemEngine s(5, false);
    RealtimeEngine& engine = *s.engine;
    const auto before = engine.stemMix();
    engine.updateStemGains({0.0, 0.0, 0.0, 0.0}, -3.0);
    EXPECT_EQ(engine.stemMix(), before);

    engine.updateStemGains({0.0, -6.0, -std::numeric_limits<double>::infinity(), 0.0, 6.0}, -3.0);
    ASSERT_NE(engine.stemMix(), before);
    const std::vector<float>& gains = engine.stemMix()->gains();
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_NEAR(gains[1], 0.501187f, 1e-6f);
    EXPECT_EQ(gains[2], 0.0f);
    EXPECT_NEAR(gains[4], 1.995262f, 1e-6f);
    EXPECT_NEAR(engine.stemMix()->headroom(), 0.707946, 1e-6);
    EXPECT_EQ(engine.stemMix()->boxes(), before->boxes());
    // The render thread is handed the new mix.
    EXPECT_EQ(velmar_realtime_acquire_stem_mix(engine.realtimeState()), engine.stemMix().get());
    velmar_realtime_release_stem_mix(engine.realtimeState());
}

TEST(StemMixUpdates, StereoStemEQAuditionSolosAndDeltas) {
    StemEngine s(4, true);
    RealtimeEngine& engine = *s.engine;
    engine.updateStereoStemEQAudition(2, false);
    EXPECT_EQ(engine.stemMix()->gains(), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(engine.stemMix()->auditionMode(), StemMix::AUDITION_SOLO);
    engine.updateStereoStemEQAudition(2, true);
    EXPECT_EQ(engine.stemMix()->auditionMode(), StemMix::AUDITION_DELTA);
    engine.updateStereoStemEQAudition(std::nullopt, true);
    EXPECT_EQ(engine.stemMix()->gains(), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(engine.stemMix()->auditionMode(), StemMix::AUDITION_DELTA);
    engine.updateStereoStemEQAudition(std::nullopt, false);
    EXPECT_EQ(engine.stemMix()->auditionMode(), StemMix::AUDITION_MIX);
    EXPECT_TRUE(engine.stemMix()->stereoEQ());
}

TEST(StemMixUpdates, AuditionIsIgnoredForAStemSession) {
    StemEngine s(4, false);
    const auto before = s.engine->stemMix();
    s.engine->updateStereoStemEQAudition(2, true);
    EXPECT_EQ(s.engine->stemMix(), before);
}

TEST(StemMixUpdates, AWithdrawnMixIsReleasedAfter50MillisecondsUnlessHeld) {
    StemEngine s(3, false);
    RealtimeEngine& engine = *s.engine;
    std::vector<std::weak_ptr<const StemMix>> mixes = {engine.stemMix()};
    engine.updateStemGains({0.0, 0.0, -1.0}, 0.0);
    mixes.push_back(engine.stemMix());
    engine.updateStemGains({0.0, 0.0, -2.0}, 0.0);
    mixes.push_back(engine.stemMix());
    engine.clearStemMix();
    EXPECT_EQ(engine.stemMix(), nullptr);
    EXPECT_TRUE(engine.stemBoxesRetained().empty());
    s.clock->advanceMs(49.0);
    // The last mix stays in its slot until the wait is over.
    EXPECT_FALSE(mixes.back().expired());
    s.clock->advanceMs(1.0);
    for (const auto& mix : mixes) EXPECT_TRUE(mix.expired());
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(engine.retainedStemMixSlot(slot), nullptr);
}

TEST(StemMixUpdates, ReleasingTheSessionAudioFreesEveryMixAndStopsTheStemAnalyzers) {
    StemEngine s(3, false);
    RealtimeEngine& engine = *s.engine;
    std::vector<std::weak_ptr<const StemMix>> mixes = {engine.stemMix()};
    engine.updateStemGains({0.0, -1.0, 0.0}, 0.0);
    mixes.push_back(engine.stemMix());
    engine.monitoring().setAnalyzedStems({0, 2});
    EXPECT_EQ(engine.renderAnalyzedStemMask(), 0b101u);

    engine.releaseSessionAudio();
    EXPECT_EQ(engine.stemMix(), nullptr);
    EXPECT_EQ(engine.renderAnalyzedStemMask(), 0u);
    s.clock->advanceMs(50.0);
    // No slot keeps the song-sized stem audio alive once the session is released.
    for (const auto& mix : mixes) EXPECT_TRUE(mix.expired());
}

TEST(StemMixUpdates, TheDelayedReleaseSparesAHeldMixAndASuccessor) {
    {
        StemEngine s(2, false);
        RealtimeEngine& engine = *s.engine;
        RealtimeState* state = engine.realtimeState();
        const std::weak_ptr<const StemMix> held = engine.stemMix();
        // The render thread holds the mix through a buffer while the main thread withdraws it.
        ASSERT_EQ(velmar_realtime_acquire_stem_mix(state), held.lock().get());
        engine.clearStemMix();
        s.clock->advanceMs(60.0);
        EXPECT_FALSE(held.expired());
        velmar_realtime_release_stem_mix(state);
    }
    {
        StemEngine s(2, false);
        RealtimeEngine& engine = *s.engine;
        RealtimeState* state = engine.realtimeState();
        const std::weak_ptr<const StemMix> first = engine.stemMix();
        // Held through the withdrawal, so the successor takes the third slot.
        ASSERT_EQ(velmar_realtime_acquire_stem_mix(state), first.lock().get());
        engine.clearStemMix();
        bool installed = false;
        engine.loadStemsIntoEngine({s.folder.constant("again.wav", 0.2f, 0.2f, 480, 48000)}, {0.0f}, 0.0,
                                   std::nullopt, false, [&](bool ok) { installed = ok; });
        ASSERT_TRUE(waitFor([&] { return installed; }));
        velmar_realtime_release_stem_mix(state);
        const std::weak_ptr<const StemMix> successor = engine.stemMix();
        s.clock->advanceMs(60.0);
        EXPECT_FALSE(successor.expired());
        // No release ran: a mix came within the wait, so the first one's slot still keeps it.
        EXPECT_FALSE(first.expired());
    }
}

TEST(StemMixUpdates, AStereoStemEQMixFollowsANewOutputRate) {
    StemEngine s(4, true);
    RealtimeEngine& engine = *s.engine;
    model::Stem source;
    source.resonanceResponse = "fast";
    engine.updateStemEQ({source, source, source, source}, 48000.0, {}, {}, true);
    engine.updateStereoStemEQAudition(1, false);
    const auto before = engine.stemMix();

    // A rate the converter refuses changes nothing.
    EXPECT_FALSE(engine.reconfigureStereoStemEQSampleRate(0.0));
    EXPECT_EQ(engine.stemMix(), before);
    EXPECT_EQ(engine.stemBoxesRetained()[0]->sr, 48000.0);

    EXPECT_TRUE(engine.reconfigureStereoStemEQSampleRate(44100.0));
    ASSERT_NE(engine.stemMix(), before);
    EXPECT_EQ(engine.stemMix()->boxes()[2]->sr, 44100.0);
    EXPECT_EQ(engine.stemBoxesRetained()[2]->sr, 44100.0);
    EXPECT_EQ(engine.stemMix()->gains(), before->gains());
    EXPECT_EQ(engine.stemMix()->auditionMode(), StemMix::AUDITION_SOLO);
    EXPECT_TRUE(engine.stemMix()->stereoEQ());
    // The snapshot was rebuilt at the new rate from the remembered sources.
    const VelmarStemEQSnapshot published = velmar_realtime_read_stem_eq(engine.realtimeState());
    EXPECT_EQ(published.stemCount, 4);
    EXPECT_FLOAT_EQ(published.strips[3].resonanceAttack, static_cast<float>(std::exp(-1.0 / (0.002 * 44100.0))));

    // A stem session has nothing to convert.
    StemEngine session(2, false);
    const auto kept = session.engine->stemMix();
    EXPECT_TRUE(session.engine->reconfigureStereoStemEQSampleRate(44100.0));
    EXPECT_EQ(session.engine->stemMix(), kept);
}

// ---- Snapshot ---------------------------------------------------------------------------------

model::EQBandParam band(model::EQBandType type, double freq, double gain, bool enabled = true) {
    model::EQBandParam b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.enabled = enabled;
    return b;
}

// The cookbook peaking filter with Q sqrt(2), normalised by a0, straight from its definition.
std::array<double, 5> cookbookBell(double frequency, double gainDB, double rate) {
    const double A = std::pow(10.0, gainDB / 40.0);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double alpha = std::sin(w) / (2.0 * std::sqrt(2.0));
    const double a0 = 1.0 + alpha / A;
    return {(1.0 + alpha * A) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos(w) / a0,
            (1.0 - alpha / A) / a0};
}

void expectBiquad(const VelmarStemBiquad& b, const std::array<double, 5>& want) {
    EXPECT_NEAR(b.b0, want[0], 1e-12);
    EXPECT_NEAR(b.b1, want[1], 1e-12);
    EXPECT_NEAR(b.b2, want[2], 1e-12);
    EXPECT_NEAR(b.a1, want[3], 1e-12);
    EXPECT_NEAR(b.a2, want[4], 1e-12);
}

TEST(StemEQSnapshot, CompressorGateResonanceAndConstants) {
    model::Stem gated;
    gated.compression = 0.9;
    gated.compressionMix = 0.0005;
    model::Stem unknown;
    unknown.resonanceMode = "surgical";
    unknown.resonance = std::nan("");
    model::Stem glue;
    glue.compression = 0.5;
    glue.compressionMode = "glue";
    const VelmarStemEQSnapshot s = buildStemEQSnapshot({gated, unknown, glue, glue}, 48000.0, {-20.0, -20.0, -18.0}, {}, false);
    EXPECT_EQ(s.stemCount, 4);
    EXPECT_EQ(s.strips[0].compressorAmount, 0.0f);
    EXPECT_EQ(s.strips[0].compressorMix, 0.0005f);
    EXPECT_EQ(s.strips[1].resonanceThreshold, 6.0f);
    EXPECT_EQ(s.strips[1].resonanceAmount, 1.0f);  // NaN counts as 1
    EXPECT_EQ(s.strips[2].compressorThreshold, -16.0f);
    EXPECT_EQ(s.strips[2].compressorRatio, 1.375f);
    EXPECT_EQ(s.strips[2].compressorKnee, 9.0f);
    EXPECT_EQ(s.strips[2].compressorRMS, 1);
    EXPECT_EQ(s.strips[3].compressorThreshold, -18.0f);  // no reference level: -20 dB
    EXPECT_FLOAT_EQ(s.strips[2].compressorAttack[0], static_cast<float>(std::exp(-1.0 / (34.0 * 48.0))));
    // Unfilled strips stay zero.
    EXPECT_EQ(s.strips[4].resonanceThreshold, 0.0f);
}

TEST(StemEQSnapshot, EQSlots) {
    model::Stem stem;
    for (int k = 0; k < 9; ++k) stem.eq.push_back(band(model::EQBandType::bell, 200.0 * (k + 1), 3.0));
    const VelmarStemEQSnapshot nine = buildStemEQSnapshot({stem}, 48000.0, {}, {}, false);
    EXPECT_EQ(nine.strips[0].eqBandCount, 7);
    expectBiquad(nine.strips[0].eqBands[6], cookbookBell(1400.0, 3.0, 48000.0));

    model::Stem stable;
    stable.eq = {band(model::EQBandType::bell, 100.0, 2.0), band(model::EQBandType::bell, 500.0, 0.005),
                 band(model::EQBandType::bell, 1000.0, 4.0, false), band(model::EQBandType::bell, 3000.0, -4.0)};
    const VelmarStemEQSnapshot kept = buildStemEQSnapshot({stable}, 48000.0, {}, {}, true);
    EXPECT_EQ(kept.strips[0].eqBandCount, 4);
    expectBiquad(kept.strips[0].eqBands[1], {1.0, 0.0, 0.0, 0.0, 0.0});
    expectBiquad(kept.strips[0].eqBands[2], {1.0, 0.0, 0.0, 0.0, 0.0});
    expectBiquad(kept.strips[0].eqBands[3], cookbookBell(3000.0, -4.0, 48000.0));
    const VelmarStemEQSnapshot active = buildStemEQSnapshot({stable}, 48000.0, {}, {}, false);
    EXPECT_EQ(active.strips[0].eqBandCount, 2);
    expectBiquad(active.strips[0].eqBands[1], cookbookBell(3000.0, -4.0, 48000.0));
}

TEST(StemEQSnapshot, DesignFrequenciesAreHeldToTheDesignRate) {
    model::Stem high;
    high.eq = {band(model::EQBandType::bell, 30000.0, 6.0)};
    expectBiquad(buildStemEQSnapshot({high}, 44100.0, {}, {}, false).strips[0].eqBands[0],
                 cookbookBell(21609.0, 6.0, 44100.0));
    model::Stem low;
    low.eq = {band(model::EQBandType::bell, 5000.0, 6.0)};
    expectBiquad(buildStemEQSnapshot({low}, 6000.0, {}, {}, false).strips[0].eqBands[0],
                 cookbookBell(3920.0, 6.0, 8000.0));
}

TEST(StemEQSnapshot, ListeningAndResonanceBands) {
    model::Stem a, b;
    a.id = model::Uuid::random();
    b.id = model::Uuid::random();
    a.resonanceResponse = "fast";
    a.resonanceFocus = 1.0;
    const VelmarStemEQSnapshot s = buildStemEQSnapshot({a, b}, 48000.0, {}, {b.id}, false);
    EXPECT_EQ(s.strips[0].resonanceListen, 0);
    EXPECT_EQ(s.strips[1].resonanceListen, 1);
    EXPECT_FLOAT_EQ(s.strips[0].resonanceAttack, static_cast<float>(std::exp(-1.0 / 96.0)));
    EXPECT_FLOAT_EQ(s.strips[0].resonanceRelease, static_cast<float>(std::exp(-1.0 / (48000.0 * 0.045))));
    // Band 7 sits at 200 x 40^(7/8) Hz with Q 5, rounded to single precision.
    const double w = 2.0 * std::numbers::pi * 200.0 * std::pow(40.0, 7.0 / 8.0) / 48000.0;
    const double alpha = std::sin(w) / 10.0;
    EXPECT_EQ(s.strips[0].resonanceBands[7].b0, static_cast<double>(static_cast<float>(alpha / (1.0 + alpha))));
    EXPECT_EQ(s.strips[0].resonanceBands[7].a2, static_cast<double>(static_cast<float>((1.0 - alpha) / (1.0 + alpha))));
}

// ---- Through the callback ----------------------------------------------------------------------

struct Rendered {
    std::vector<float> left, right;
};

Rendered renderFrames(RealtimeEngine& engine, const AudioDataPtr& box, int64_t frames) {
    testing::BoxRenderer renderer(engine, box);
    OfflineAudioDriver driver(renderer, 512);
    Rendered out;
    for (int64_t done = 0; done < frames;) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(512, frames - done));
        driver.renderBuffer(n);
        out.left.insert(out.left.end(), driver.left().begin(), driver.left().begin() + n);
        out.right.insert(out.right.end(), driver.right().begin(), driver.right().begin() + n);
        done += n;
    }
    return out;
}

TEST(RenderStems, UnprocessedStemsArriveSummedAndDelayed) {
    StemEngine s(3, false);
    RealtimeEngine& engine = *s.engine;
    engine.updateStemGains({0.0, -std::numeric_limits<double>::infinity(), 0.0}, -6.0);
    const float headroom = static_cast<float>(engine.stemMix()->headroom());
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    // The clarity frame (2048 at 48 kHz) plus round(0.003 x 48 kHz) + 31, and the headphone
    // output stage's 512.
    const int64_t latency = 2048 + 144 + 31 + live::HEADPHONE_LATENCY_FRAMES;
    const Rendered out = renderFrames(engine, constantBox(0.0f, 0.0f, 48000), latency + 1000);
    EXPECT_EQ(out.left[static_cast<size_t>(latency - 1)], 0.0f);
    EXPECT_FLOAT_EQ(out.left[static_cast<size_t>(latency + 500)], (0.1f + 0.3f) * headroom);
    EXPECT_FLOAT_EQ(out.right[static_cast<size_t>(latency + 500)], (-0.05f - 0.15f) * headroom);
    // Peaks are reported per stem; a compressor that never cut reports nothing.
    RealtimeState* state = engine.realtimeState();
    EXPECT_NEAR(velmar_realtime_consume_stem_peak(state, 0), 0.1f, 1e-6f);
    EXPECT_EQ(velmar_realtime_consume_stem_peak(state, 1), 0.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 0), 0.0f);
}

TEST(RenderStems, ACompressedStemReportsItsGainReduction) {
    StemEngine s(2, false);
    RealtimeEngine& engine = *s.engine;
    model::Stem loud, plain;
    loud.compression = 1.0;
    engine.updateStemEQ({loud, plain}, 48000.0, {-40.0, -20.0}, {}, false);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    renderFrames(engine, constantBox(0.0f, 0.0f, 48000), 9600);
    RealtimeState* state = engine.realtimeState();
    EXPECT_GT(velmar_realtime_consume_stem_gr(state, 0), 1.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 1), 0.0f);
}

// Settings published while the stems play are read again at the top of the next buffer, not only
// when the stems arrive.
TEST(RenderStems, ACompressorSetWhileTheStemsPlayCutsFromTheNextBuffers) {
    StemEngine s(2, false);
    RealtimeEngine& engine = *s.engine;
    model::Stem plain;
    engine.updateStemEQ({plain, plain}, 48000.0, {-40.0, -20.0}, {}, false);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    const AudioDataPtr song = constantBox(0.0f, 0.0f, 48000);
    renderFrames(engine, song, 4608);
    RealtimeState* state = engine.realtimeState();
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 0), 0.0f);
    model::Stem loud;
    loud.compression = 1.0;
    engine.updateStemEQ({loud, plain}, 48000.0, {-40.0, -20.0}, {}, false);
    renderFrames(engine, song, 9600);
    EXPECT_GT(velmar_realtime_consume_stem_gr(state, 0), 1.0f);
    EXPECT_EQ(velmar_realtime_consume_stem_gr(state, 1), 0.0f);
}

}  // namespace
}  // namespace velmar::playback
