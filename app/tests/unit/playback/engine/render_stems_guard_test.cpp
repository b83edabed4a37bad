// Twelve fully processed stems under the render guard: a stem session plays on the null backend
// with every stem's EQ, resonance (one stem listened to), compressor (glue and punchy) and
// saturation on, while the main thread republishes gains, the stem-EQ snapshot and the listen
// set, requests a chain reset, swaps in a stereo stem-EQ mix with audition changes and finally
// withdraws the mix. No callback may allocate, free, lock or write.
#include <gtest/gtest.h>

#include <cmath>

#include "unit/playback/engine_test_support.h"
#include "unit/playback/render_guard.h"
#include "unit/playback/wav_fixture.h"
#include "unit/playback/whole_chain_run.h"

namespace velmar::playback {
namespace render_stems_guard_test {

using testing::nullOptions;
using testing::RenderViolations;
using testing::TempAudioFolder;
using testing::playFrames;
using testing::processedStems;
using testing::waitFor;

std::string stemFile(const TempAudioFolder& folder, int k) {
    const int frames = 48000 * 2;
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        const double t = n / 48000.0;
        const double burst = std::exp(-30.0 * std::fmod(t + 0.02 * k, 0.25));
        const double v = 0.2 * std::sin(2.0 * 3.14159265 * (60.0 + 90.0 * k) * t) +
                         0.3 * burst * std::sin(2.0 * 3.14159265 * (900.0 + 410.0 * k) * t);
        samples[2 * static_cast<size_t>(n)] = static_cast<float>(v);
        samples[2 * static_cast<size_t>(n) + 1] = static_cast<float>(0.8 * v);
    }
    return folder.write("stem" + std::to_string(k) + ".wav", samples, 2, 48000);
}

TEST(RenderGuardStems, TwelveFullyProcessedStems) {
    TempAudioFolder folder;
    std::vector<std::string> paths;
    for (int k = 0; k < 12; ++k) paths.push_back(stemFile(folder, k));

    RealtimeEngine engine(nullOptions(48000.0));
    // The session's song (its stem sum in the application) sets the playing range.
    bool song = false;
    engine.loadAudioIntoEngine(paths[0], std::nullopt, false, [&](bool ok) { song = ok; });
    ASSERT_TRUE(waitFor([&] { return song; }));
    bool loaded = false;
    engine.loadStemsIntoEngine(paths, std::vector<float>(12, -3.0f), -6.0, std::nullopt, false,
                               [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    std::vector<model::Stem> stems = processedStems(12);
    engine.updateStemEQ(stems, 48000.0, std::vector<double>(12, -18.0), {stems[3].id}, false);
    engine.setRenderAnalyzedStemMask(0b101);
    engine.dsp().dsp_enabled = true;
    engine.publishDSPParameters();

    // The song is 2 s long: it repeats, so a busy machine never runs out of song between steps.
    engine.setLoopRegion(0.0, 2.0);
    engine.setLoopsPlaybackRegion(true);
    testing::installRenderGuard();
    testing::resetRenderViolations();
    engine.playMastered();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_TRUE(playFrames(engine, 12000));

    // Gains, a new snapshot with the listen set emptied, and a chain reset while playing.
    engine.updateStemGains(std::vector<double>(12, -1.0), -4.0);
    stems[5].compressionMode = "glue";
    stems[7].saturation = 0.0;
    engine.updateStemEQ(stems, 48000.0, std::vector<double>(12, -18.0), {}, false);
    EXPECT_TRUE(playFrames(engine, 8000));
    velmar_realtime_request_dsp_reset(engine.realtimeState());
    EXPECT_TRUE(playFrames(engine, 4000));

    // A stereo stem-EQ mix of four sources with its audition modes.
    bool stereo = false;
    engine.loadStemsIntoEngine({paths[0], paths[1], paths[2], paths[3]}, {}, 0.0, std::nullopt, true,
                               [&](bool ok) { stereo = ok; });
    ASSERT_TRUE(waitFor([&] { return stereo; }));
    engine.updateStemEQ(processedStems(4), 48000.0, {}, {}, true);
    EXPECT_TRUE(playFrames(engine, 4000));
    engine.updateStereoStemEQAudition(1, false);
    EXPECT_TRUE(playFrames(engine, 4000));
    engine.updateStereoStemEQAudition(std::nullopt, true);
    EXPECT_TRUE(playFrames(engine, 4000));
    engine.clearStemMix();
    EXPECT_TRUE(playFrames(engine, 4000));

    engine.pause();
    engine.stopAudioEngine();
    testing::removeRenderGuard();
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << "allocations " << seen.allocations << ", frees " << seen.frees << ", locks "
                                << seen.locks << ", writes " << seen.writes;
}

}  // namespace
}  // namespace velmar::playback
