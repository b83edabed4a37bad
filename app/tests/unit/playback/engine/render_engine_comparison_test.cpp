// The live chain against the engine's own master: the generated demo song is mastered by
// `velmar-engine master` and played through the live chain offline, and the two outputs are
// measured with libebur128. The engine's master takes its chain from its options while the live
// chain takes published settings, and no mapping between the two exists yet, so both sides use
// the simplest matching settings: the engine's default chain for the streaming target
// (-14 LUFS, -1 dBTP) and a live chain with loudness and the limiter on under a -1 dBFS ceiling,
// its gain set from the song's measured loudness to the same target. With the limiter on the
// integrated loudness must agree within 0.5 LU. How much each stage family moves the level on
// either side is printed as a report; it is not checked.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>

#include "demo_song.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_engine_comparison_test {

using testing::nullOptions;
using testing::Rendered;
using testing::TempAudioFolder;

constexpr int kRate = 44100;
constexpr double kSeconds = 12.0;
constexpr double kTargetLUFS = -14.0;

struct Level {
    double lufs = 0.0;
    double peakDB = 0.0;
};

Level measure(const std::vector<float>& left, const std::vector<float>& right, size_t skip = 0) {
    ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    std::vector<float> interleaved;
    interleaved.reserve(2 * left.size());
    for (size_t k = skip; k < left.size(); ++k) {
        interleaved.push_back(left[k]);
        interleaved.push_back(right[k]);
    }
    ebur128_add_frames_float(st, interleaved.data(), interleaved.size() / 2);
    Level level;
    ebur128_loudness_global(st, &level.lufs);
    double pl = 0.0, pr = 0.0;
    ebur128_sample_peak(st, 0, &pl);
    ebur128_sample_peak(st, 1, &pr);
    level.peakDB = 20.0 * std::log10(std::max({pl, pr, 1e-12}));
    ebur128_destroy(&st);
    return level;
}

// Runs the engine's master on `input` with `extra` options; returns the output's level.
Level engineMaster(const TempAudioFolder& folder, const std::string& input, const std::string& name,
                   const QStringList& extra) {
    const std::string output = folder.path() + "/" + name + ".wav";
    QProcess engine;
    QStringList arguments = {"master", QString::fromStdString(input), QString::fromStdString(output)};
    arguments += extra;
    engine.start(QStringLiteral(VELMAR_ENGINE_PATH), arguments);
    EXPECT_TRUE(engine.waitForFinished(120000));
    EXPECT_EQ(engine.exitCode(), 0) << engine.readAllStandardError().toStdString();
    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "the engine wrote no readable " << output;
        return {};
    }
    std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.samplerate, kRate);
    EXPECT_EQ(info.channels, 2);
    std::vector<float> left(static_cast<size_t>(info.frames)), right(static_cast<size_t>(info.frames));
    for (size_t k = 0; k < left.size(); ++k) {
        left[k] = samples[2 * k];
        right[k] = samples[2 * k + 1];
    }
    return measure(left, right);
}

// Plays the song once through the live chain with `configure` applied on top of loudness, the
// classic limiter under a -1 dBFS ceiling and the given gain; the chain's latency is rendered
// past the end and dropped from the front.
Level liveMaster(const AudioDataPtr& song, float gain, const std::function<void(live::LiveDSPProperties&)>& configure) {
    RealtimeEngine engine(nullOptions(kRate));
    live::LiveDSPProperties& d = engine.dsp();
    testing::restDynamics(d, kRate, true);
    d.dsp_enabled = true;
    d.dsp_ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
    d.dsp_gain = gain;
    configure(d);
    testing::publishMastered(engine);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    const int64_t tail = kRate / 4;
    const Rendered out = testing::renderFrames(engine, song, song->total + tail);
    return measure(out.left, out.right, static_cast<size_t>(tail));
}

TEST(RenderEngineComparison, TheDemoSongReachesTheEnginesLoudnessThroughTheLiveChain) {
    demo::DemoSongSettings settings;
    settings.duration_sec = kSeconds;
    settings.sample_rate_hz = kRate;
    const AudioBuffer demoSong = demo::make_demo_song(settings);
    std::vector<float> left(demoSong.frames()), right(demoSong.frames()), interleaved(2 * demoSong.frames());
    for (size_t k = 0; k < demoSong.frames(); ++k) {
        left[k] = static_cast<float>(demoSong[0][k]);
        right[k] = static_cast<float>(demoSong[1][k]);
        interleaved[2 * k] = left[k];
        interleaved[2 * k + 1] = right[k];
    }
    TempAudioFolder folder;
    const std::string input = folder.write("demo.wav", interleaved, 2, kRate);
    const Level source = measure(left, right);
    // The song plays once: the live chain's range would wrap, so it is padded with a short silence.
    std::vector<float> paddedLeft = left, paddedRight = right;
    paddedLeft.resize(left.size() + kRate / 2, 0.0f);
    paddedRight.resize(right.size() + kRate / 2, 0.0f);
    const AudioDataPtr song = AudioData::make(std::move(paddedLeft), std::move(paddedRight), kRate);
    const float gain = static_cast<float>(std::pow(10.0, (kTargetLUFS - source.lufs) / 20.0));

    // Stage families, each added on top of the one before, on both sides.
    struct Family {
        const char* name;
        QStringList engineOptions;
        std::function<void(live::LiveDSPProperties&)> live;
    };
    const auto limiterOnly = [](live::LiveDSPProperties&) {};
    const auto compressors = [](live::LiveDSPProperties& d) {
        d.dsp_thresh = -30.0f;
        d.dsp_ratio = 1.6f;
        d.dsp_compRMS = true;
    };
    const auto colour = [&](live::LiveDSPProperties& d) {
        compressors(d);
        d.dsp_drive = 0.5f;
        d.dsp_driveMultiplier = 4.0f;
        d.dsp_driveBiasMax = 0.1f;
        d.dsp_driveBlendMax = 1.0f;
        d.dsp_driveBandLo = 120.0f;
        d.dsp_driveBandHi = 9000.0f;
        d.dsp_driveEnergyCoeff = static_cast<float>(std::exp(-1.0 / (0.75 * kRate)));
        d.dsp_driveCompAlpha = static_cast<float>(1.0 - std::exp(-1.0 / (0.2 * kRate)));
        d.dsp_satOversample = 4;
    };
    const std::vector<Family> families = {
        {"limiter", {"--target", "streaming", "--compression", "0"}, limiterOnly},
        {"+ bus compression", {"--target", "streaming"}, compressors},
        {"+ colour", {"--target", "streaming", "--drive", "0.5"}, colour},
    };

    std::printf("demo song %.0f s at %d Hz: %.2f LUFS, peak %.2f dBFS; live gain %.2f dB\n", kSeconds, kRate,
                source.lufs, source.peakDB, 20.0 * std::log10(gain));
    std::printf("%-18s %12s %12s %12s %14s %14s\n", "stage family", "engine LUFS", "live LUFS", "difference",
                "engine step", "live step");
    Level lastEngine = source, lastLive = source;
    std::vector<Level> engineLevels, liveLevels;
    for (size_t k = 0; k < families.size(); ++k) {
        const Family& family = families[k];
        const Level e = engineMaster(folder, input, "master" + std::to_string(k), family.engineOptions);
        const Level l = liveMaster(song, gain, family.live);
        std::printf("%-18s %12.2f %12.2f %+12.2f %+14.2f %+14.2f\n", family.name, e.lufs, l.lufs, l.lufs - e.lufs,
                    e.lufs - lastEngine.lufs, l.lufs - lastLive.lufs);
        engineLevels.push_back(e);
        liveLevels.push_back(l);
        lastEngine = e;
        lastLive = l;
    }
    // The gate: with only the limiter on top of the default chain, both reach the same loudness.
    EXPECT_NEAR(liveLevels[0].lufs, engineLevels[0].lufs, 0.5);
    EXPECT_NEAR(engineLevels[0].lufs, kTargetLUFS, 0.5);
    for (const Level& l : liveLevels) EXPECT_LE(l.peakDB, -1.0 + 1e-3);
}

}  // namespace
}  // namespace velmar::playback
