// The worker's checkpoint store: widths, fingerprints, input binding, budgets and eviction.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "render/render_cache.h"

namespace velmar::master {
namespace render_cache_test {

using text::Json;

constexpr std::uint64_t MIB = 1024 * 1024;
const std::string SEP(1, '\x1f');

// `frames` of a ramp whose values are not representable as 32-bit floats.
AudioBuffer ramp(std::size_t frames, std::size_t channels = 2, double offset = 0.0) {
    AudioBuffer x(channels, frames);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) x[c][i] = offset + 0.1 + 1e-3 * static_cast<double>(i) + 0.5 * c;
    }
    return x;
}

ChainGains gains_with(double first, std::optional<double> bass) {
    ChainGains g;
    for (std::size_t k = 0; k < DYNEQ_NODE_COUNT; ++k) g.dyneq_gr_db[k] = first + static_cast<double>(k);
    g.bass_control_gr_db = bass;
    return g;
}

const Json KEY = Json::array({"song.wav", Json::array({10, 20}), 0.0, 0.0});

TEST(RenderCacheBudgets, FromPhysicalMemory) {
    struct Case {
        std::uint64_t physical;
        std::size_t render_budget;
        std::size_t decoded_budget;
    };
    const Case cases[] = {
        {8192 * MIB, 256 * MIB, 128 * MIB},    // the 8 GiB fallback
        {1024 * MIB, 128 * MIB, 64 * MIB},     // both at their floors
        {4096 * MIB, 128 * MIB, 64 * MIB},     // 4 GiB: exactly the floors
        {8192 * MIB + 127, 256 * MIB + 3, 128 * MIB + 1},  // divisions rounded down
        {16384 * MIB, 512 * MIB, 256 * MIB},
        {24576 * MIB, 768 * MIB, 384 * MIB},   // 24 GiB: exactly the ceilings
        {65536 * MIB, 768 * MIB, 384 * MIB},   // both at their ceilings
        {0, 128 * MIB, 64 * MIB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker_memory_budget(c.physical), c.render_budget) << c.physical;
        EXPECT_EQ(decoded_input_cache_budget(c.physical), c.decoded_budget) << c.physical;
    }
    EXPECT_EQ(RenderCache(std::nullopt).budget_bytes(), worker_memory_budget());
    EXPECT_EQ(RenderCache(-5).budget_bytes(), 0u);
    EXPECT_EQ(RenderCache(1234).budget_bytes(), 1234u);
}

TEST(RenderCache, LevelThreeIsExactLevelsOneAndTwoAreSinglePrecision) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 100);
    const AudioBuffer x = ramp(100);
    cache.put(1, "a", x, gains_with(-1.0, std::nullopt));
    cache.put(2, "a" + SEP + "b", x, gains_with(-2.0, -0.5));
    cache.put(3, "a" + SEP + "b" + SEP + "c", x, gains_with(-3.0, -0.75));

    for (int level = 1; level <= 2; ++level) {
        const std::string fp = level == 1 ? "a" : "a" + SEP + "b";
        const std::optional<RenderCheckpoint> got = cache.get(level, fp);
        ASSERT_TRUE(got) << level;
        ASSERT_EQ(got->audio.channel_count(), 2u);
        ASSERT_EQ(got->audio.frames(), 100u);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < 100; ++i) {
                ASSERT_EQ(got->audio[c][i], static_cast<double>(static_cast<float>(x[c][i])));
            }
        }
        EXPECT_NE(got->audio.channels, x.channels);
    }
    const std::optional<RenderCheckpoint> top = cache.get(3, "a" + SEP + "b" + SEP + "c");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->audio.channels, x.channels);
    EXPECT_EQ(top->gains.dyneq_gr_db, gains_with(-3.0, -0.75).dyneq_gr_db);
    EXPECT_EQ(top->gains.bass_control_gr_db, std::optional<double>(-0.75));
    EXPECT_EQ(cache.get(1, "a")->gains.bass_control_gr_db, std::nullopt);
    EXPECT_EQ(cache.stored_bytes(), 100u * 2 * 4 * 2 + 100u * 2 * 8);
}

// A scaled get gives every sample times the gain its callback picks from the checkpoint's gains,
// at level 3 as stored (the products taken as the samples are copied out), below it widened
// from single precision first; the stored checkpoint stays as it was, and a get that finds
// nothing never asks for a gain.
TEST(RenderCache, AScaledGetGivesEverySampleTimesTheGainAndKeepsTheStoredOne) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 100);
    const AudioBuffer x = ramp(100);
    ChainGains kept = gains_with(-3.0, -0.75);
    kept.stage_input_loudness = ChainGains::StageInputLoudness{0, -17.25};
    const std::string fp2 = "a" + SEP + "b", fp3 = "a" + SEP + "b" + SEP + "c";
    cache.put(2, fp2, x, kept);
    cache.put(3, fp3, x, kept);
    const double gain = 1.2345678901234567;
    int asked = 0;
    std::optional<double> read_lufs;
    const auto gain_of = [&](const ChainGains& g) -> std::optional<double> {
        ++asked;
        read_lufs = g.stage_input_loudness ? std::optional<double>(g.stage_input_loudness->lufs) : std::nullopt;
        return gain;
    };

    const std::optional<RenderCheckpoint> top = cache.get_scaled(3, fp3, gain_of);
    ASSERT_TRUE(top);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_lufs, std::optional<double>(-17.25));
    EXPECT_EQ(top->gains.bass_control_gr_db, std::optional<double>(-0.75));
    const std::optional<RenderCheckpoint> below = cache.get_scaled(2, fp2, gain_of);
    ASSERT_TRUE(below);
    EXPECT_EQ(asked, 2);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(top->audio[c].size(), 100u);
        ASSERT_EQ(below->audio[c].size(), 100u);
        for (std::size_t i = 0; i < 100; ++i) {
            ASSERT_EQ(top->audio[c][i], x[c][i] * gain) << c << " " << i;
            ASSERT_EQ(below->audio[c][i], static_cast<double>(static_cast<float>(x[c][i])) * gain) << c << " " << i;
        }
    }
    EXPECT_EQ(cache.get(3, fp3)->audio.channels, x.channels);

    // No gain: the samples as stored.
    const auto none = [](const ChainGains&) { return std::optional<double>(); };
    EXPECT_EQ(cache.get_scaled(3, fp3, none)->audio.channels, x.channels);
    asked = 0;
    EXPECT_FALSE(cache.get_scaled(3, fp3 + " ", gain_of));
    EXPECT_FALSE(cache.get_scaled(1, "a", gain_of));
    EXPECT_EQ(asked, 0);
}

TEST(RenderCache, GetNeedsTheExactFingerprintAndLevel) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 10);
    cache.put(2, "a" + SEP + "b", ramp(10), gains_with(0.0, std::nullopt));
    EXPECT_TRUE(cache.get(2, "a" + SEP + "b"));
    EXPECT_FALSE(cache.get(2, "a" + SEP + "b "));
    EXPECT_FALSE(cache.get(2, "a"));
    EXPECT_FALSE(cache.get(1, "a" + SEP + "b"));
    EXPECT_FALSE(cache.get(3, "a" + SEP + "b"));
    EXPECT_FALSE(cache.get(0, "a" + SEP + "b"));
    EXPECT_FALSE(cache.get(4, "a" + SEP + "b"));
}

TEST(RenderCache, ANewPutReplacesTheLevelsOldCheckpoint) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 10);
    cache.put(3, "f", ramp(10), gains_with(0.0, std::nullopt));
    cache.put(3, "g", ramp(12, 1, 2.0), gains_with(5.0, 1.0));
    EXPECT_FALSE(cache.get(3, "f"));
    const std::optional<RenderCheckpoint> got = cache.get(3, "g");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->audio.channels, ramp(12, 1, 2.0).channels);
    EXPECT_EQ(got->gains.bass_control_gr_db, std::optional<double>(1.0));
    EXPECT_EQ(cache.stored_bytes(), 12u * 8);
}

TEST(RenderCache, BindingAnotherInputDropsEveryCheckpoint) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 10);
    cache.put(1, "a", ramp(10), {});
    cache.put(3, "a" + SEP + "b" + SEP + "c", ramp(10), {});

    cache.bind_input(KEY, 10);  // the same source again keeps them
    EXPECT_TRUE(cache.holds(1));
    EXPECT_TRUE(cache.holds(3));

    Json touched = KEY;
    touched[1] = Json::array({10, 21});
    cache.bind_input(touched, 10);
    EXPECT_FALSE(cache.holds(1));
    EXPECT_FALSE(cache.holds(3));
    EXPECT_FALSE(cache.get(1, "a"));
    EXPECT_EQ(cache.stored_bytes(), 0u);

    // And back to the first key: nothing from the other source is served.
    cache.put(1, "a", ramp(10, 2, 7.0), {});
    cache.bind_input(KEY, 10);
    EXPECT_FALSE(cache.holds(1));
}

TEST(RenderCache, ALongSourceIsNeverCheckpointed) {
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 10);
    cache.put(1, "a", ramp(10), {});
    cache.bind_input(KEY, RenderCache::MAX_FRAMES + 1);
    EXPECT_FALSE(cache.enabled());
    EXPECT_FALSE(cache.holds(1));
    cache.put(1, "a", ramp(10), {});
    cache.put(3, "c", ramp(10), {});
    EXPECT_EQ(cache.stored_bytes(), 0u);
    EXPECT_FALSE(cache.get(1, "a"));

    cache.bind_input(KEY, RenderCache::MAX_FRAMES);  // 20 minutes at 48 kHz exactly is allowed
    EXPECT_TRUE(cache.enabled());
    cache.put(1, "a", ramp(10), {});
    EXPECT_TRUE(cache.holds(1));
}

// The proportions of a 4-minute stereo song against a 256 MiB budget, scaled down: levels 1
// and 2 take 8000 bytes each, level 3 takes 16000.
TEST(RenderCache, EvictsLowerLevelsFirstUntilTheBuffersFit) {
    const AudioBuffer x = ramp(1000);
    const std::string f1 = "a", f2 = f1 + SEP + "b", f3 = f2 + SEP + "c";
    struct Case {
        std::int64_t budget;
        bool l1, l2, l3;
    };
    const Case cases[] = {
        {32000, true, true, true},
        {31999, false, true, true},
        {24000, false, true, true},
        {23999, false, false, true},  // the 4-minute case: only level 3 remains
        {16000, false, false, true},
        {15999, false, true, false},  // level 2 pushes level 1 out; level 3 alone is over the budget
    };
    for (const Case& c : cases) {
        RenderCache cache(c.budget);
        cache.bind_input(KEY, 1000);
        cache.put(1, f1, x, {});
        cache.put(2, f2, x, {});
        cache.put(3, f3, x, {});
        EXPECT_EQ(cache.holds(1), c.l1) << c.budget;
        EXPECT_EQ(cache.holds(2), c.l2) << c.budget;
        EXPECT_EQ(cache.holds(3), c.l3) << c.budget;
        EXPECT_LE(cache.stored_bytes(), static_cast<std::size_t>(c.budget));
    }
}

TEST(RenderCache, TheCheckpointJustStoredCanBeEvicted) {
    const AudioBuffer x = ramp(1000);
    RenderCache cache(20000);
    cache.bind_input(KEY, 1000);
    cache.put(3, "a" + SEP + "b" + SEP + "c", x, {});
    cache.put(2, "a" + SEP + "b", x, {});  // 8000 + 16000 > 20000: level 2 goes before level 3
    EXPECT_FALSE(cache.holds(2));
    EXPECT_TRUE(cache.holds(3));
    cache.put(1, "a", x, {});  // 8000 + 16000: level 1 goes first
    EXPECT_FALSE(cache.holds(1));
    EXPECT_TRUE(cache.holds(3));
}

TEST(RenderCache, ABufferOverTheBudgetEmptiesItsLevel) {
    RenderCache cache(8000);
    cache.bind_input(KEY, 1000);
    cache.put(1, "a", ramp(1000), {});
    EXPECT_TRUE(cache.holds(1));
    cache.put(1, "b", ramp(1001), {});
    EXPECT_FALSE(cache.holds(1));
    EXPECT_FALSE(cache.get(1, "a"));

    RenderCache none(-1);
    none.bind_input(KEY, 1);
    none.put(3, "a", ramp(1), {});
    EXPECT_FALSE(none.holds(3));
}

TEST(RenderCache, HigherLevelsThatDoNotContinueTheNewFingerprintAreDropped) {
    const AudioBuffer x = ramp(10);
    const std::string f1 = "a", f2 = f1 + SEP + "b", f3 = f2 + SEP + "c";
    RenderCache cache(1 << 20);
    cache.bind_input(KEY, 10);
    cache.put(1, f1, x, {});
    cache.put(2, f2, x, {});
    cache.put(3, f3, x, {});

    cache.put(1, f1, x, {});  // the same upstream: both stay
    EXPECT_TRUE(cache.holds(2));
    EXPECT_TRUE(cache.holds(3));

    cache.put(2, f1 + SEP + "z", x, {});  // level 3 was made from another level 2
    EXPECT_TRUE(cache.holds(1));
    EXPECT_TRUE(cache.get(2, f1 + SEP + "z"));
    EXPECT_FALSE(cache.holds(3));

    cache.put(3, f1 + SEP + "z" + SEP + "c", x, {});
    cache.put(1, "ab", x, {});  // "a" + "b..." is a text prefix but not a continuation
    EXPECT_FALSE(cache.holds(2));
    EXPECT_FALSE(cache.holds(3));

    // A level above the one stored may also hold exactly its fingerprint.
    cache.put(2, "q", x, {});
    cache.put(3, "q", x, {});
    cache.put(2, "q", x, {});
    EXPECT_TRUE(cache.holds(3));
}

TEST(RenderCache, KeepsTheSourceAnalysisOfTheBoundInputOnly) {
    RenderCache cache(0);
    cache.bind_input(KEY, RenderCache::MAX_FRAMES + 1);  // no checkpoints, the analysis still kept
    EXPECT_EQ(cache.input_analysis(), nullptr);
    cache.keep_input_analysis(Json{{"lufs", -14.0}});
    ASSERT_NE(cache.input_analysis(), nullptr);
    EXPECT_EQ(*cache.input_analysis(), (Json{{"lufs", -14.0}}));
    cache.bind_input(KEY, RenderCache::MAX_FRAMES + 1);
    EXPECT_NE(cache.input_analysis(), nullptr);
    Json other = KEY;
    other[2] = 1.0;  // another trim
    cache.bind_input(other, 10);
    EXPECT_EQ(cache.input_analysis(), nullptr);
}

TEST(RenderCache, GivesTheSourceReadingsForTheBoundInputOnly) {
    RenderCache cache(0);
    Json other = KEY;
    other[2] = 1.0;  // another trim
    cache.bind_input(KEY, RenderCache::MAX_FRAMES + 1);  // no checkpoints, the readings still kept
    EXPECT_FALSE(cache.source_readings(KEY));
    SourceReadings readings;
    readings.lufs = -14.0;
    readings.at_gain = SourceReadings::AtGain{-6.0, -20.0};
    cache.keep_source_readings(readings);
    ASSERT_TRUE(cache.source_readings(KEY));
    EXPECT_EQ(cache.source_readings(KEY)->lufs, -14.0);
    EXPECT_EQ(cache.source_readings(KEY)->at_gain->lufs, -20.0);
    // Asking for another source neither answers nor unbinds this one.
    EXPECT_FALSE(cache.source_readings(other));
    EXPECT_TRUE(cache.source_readings(KEY));
    cache.bind_input(KEY, 10);
    EXPECT_TRUE(cache.source_readings(KEY));
    cache.bind_input(other, 10);
    EXPECT_FALSE(cache.source_readings(other));
    EXPECT_FALSE(cache.source_readings(KEY));
}

TEST(FileStamp, ChangesWhenTheFileIsTouchedOrReplaced) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmar-stamp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.wav").string();
    std::ofstream(path) << "abcd";
    const timespec fixed[2] = {{1700000000, 5}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), fixed, 0), 0);
    EXPECT_EQ(file_stamp(path), Json::array({4, 1700000000123456789LL}));

    // One nanosecond later, same size.
    const timespec later[2] = {{1700000000, 5}, {1700000000, 123456790}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(file_stamp(path), Json::array({4, 1700000000123456790LL}));

    // Replaced by other content with the old time put back: the size still tells.
    std::ofstream(path, std::ios::trunc) << "abcdef";
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), fixed, 0), 0);
    EXPECT_EQ(file_stamp(path), Json::array({6, 1700000000123456789LL}));

    EXPECT_TRUE(file_stamp((dir / "missing.wav").string()).is_null());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmar::master
