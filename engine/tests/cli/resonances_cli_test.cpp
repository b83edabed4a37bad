// resonances end to end: the indented document, the count and persistence clamps, the live
// Tonal EQ heard before the scan, trims, and a generated song with a fixed ring.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "cli/restore_cli_support.h"
#include "demo_song.h"

namespace velmar::test {
namespace resonances_cli_test {

constexpr int RATE = 44100;

// Deterministic noise: a 64-bit linear congruential generator, sums of four uniforms
// (close enough to Gaussian for a noise bed).
std::vector<double> noise(std::size_t frames, double level, std::uint64_t seed) {
    std::vector<double> out(frames);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (double& x : out) x = level * 1.7 * (uniform() + uniform() + uniform() + uniform());
    return out;
}

// Adds a sine of `freq_hz` to both channels over [begin, end) frames (end 0 = to the end).
void add_ring(AudioBuffer& audio, double freq_hz, double amplitude, std::size_t begin = 0, std::size_t end = 0) {
    if (end == 0) end = audio.frames();
    for (std::size_t i = begin; i < end; ++i) {
        const double x = amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / RATE);
        audio[0][i] += x;
        audio[1][i] += x;
    }
}

AudioBuffer noise_bed(double seconds, std::uint64_t seed) {
    const std::size_t frames = static_cast<std::size_t>(seconds * RATE);
    AudioBuffer audio;
    audio.channels = {noise(frames, 0.05, seed), noise(frames, 0.05, seed + 1)};
    return audio;
}

const text::Json& resonances_of(const text::Json& doc) { return doc.at("resonances"); }

// Runs the scan, checking exit status 0 and the two-blank indentation of the document.
text::Json scan(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"resonances"};
    full.insert(full.end(), args.begin(), args.end());
    const RunResult result = run_engine(full);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    if (result.exit_status != 0) return text::Json::object();
    const text::Json doc = text::parse_json(result.out);
    EXPECT_EQ(result.out, text::dump_json(doc, text::NonFinitePolicy::Write, 2) + "\n");
    return doc;
}

bool reports_near(const text::Json& doc, double freq_hz, double tolerance_hz) {
    for (const text::Json& notch : resonances_of(doc)) {
        if (std::abs(notch.at("freq_hz").get<double>() - freq_hz) <= tolerance_hz) return true;
    }
    return false;
}

TEST(ResonancesCommand, DocumentIsIndentedByTwoBlanks) {
    const TempDir dir;
    AudioBuffer audio = noise_bed(20.0, 1);
    add_ring(audio, 1187.0, 0.02);
    const std::string path = write_wav(dir, "ring.wav", audio, RATE);
    const RunResult result = run_engine({"resonances", path});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("{\n  \"resonances\": [\n    {\n      \"freq_hz\": ", 0), 0u) << result.out;
    const text::Json doc = text::parse_json(result.out);
    ASSERT_EQ(resonances_of(doc).size(), 1u);
    const text::Json& notch = resonances_of(doc)[0];
    EXPECT_EQ(keys_of(notch), (std::vector<std::string>{"freq_hz", "q", "depth_db", "prominence_db", "persistence",
                                                        "field"}));
    EXPECT_NEAR(notch["freq_hz"].get<double>(), 1187.0, 3.0);
    EXPECT_EQ(notch["field"], "mid");  // the same ring in both channels

    // Too short to scan: an empty list, still indented.
    const std::string short_path = write_wav(dir, "short.wav", noise_bed(0.5, 3), RATE);
    EXPECT_EQ(run_engine({"resonances", short_path}).out, "{\n  \"resonances\": []\n}\n");
}

TEST(ResonancesCommand, CountIsClampedToOneToFour) {
    const TempDir dir;
    AudioBuffer audio = noise_bed(20.0, 5);
    // Unrelated frequencies (no simple ratios) at different levels.
    const double freqs[] = {313.0, 1187.0, 2911.0, 5303.0, 7717.0};
    const double levels[] = {0.01, 0.05, 0.02, 0.04, 0.03};
    for (int i = 0; i < 5; ++i) add_ring(audio, freqs[i], levels[i]);
    const std::string path = write_wav(dir, "rings.wav", audio, RATE);

    const text::Json all = scan({path, "--max-count", "9"});
    ASSERT_EQ(resonances_of(all).size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_GE(resonances_of(all)[i - 1]["prominence_db"].get<double>(),
                  resonances_of(all)[i]["prominence_db"].get<double>());
    }
    EXPECT_EQ(scan({path}), all);  // the default count is 4
    const text::Json one = scan({path, "--max-count", "0"});
    ASSERT_EQ(resonances_of(one).size(), 1u);
    EXPECT_EQ(scan({path, "--max-count=-3"}), one);
    EXPECT_EQ(resonances_of(scan({path, "--max-count", "2"})).size(), 2u);
    // The strongest single find is the strongest of the full list.
    EXPECT_EQ(resonances_of(one)[0]["freq_hz"], resonances_of(all)[0]["freq_hz"]);

    // The scan band limits what is searched.
    const text::Json low = scan({path, "--low-hz", "40", "--high-hz", "2000"});
    EXPECT_FALSE(resonances_of(low).empty());
    for (const text::Json& notch : resonances_of(low)) EXPECT_LE(notch["freq_hz"].get<double>(), 2000.0);
}

TEST(ResonancesCommand, PersistenceIsClampedToZeroToOne) {
    const TempDir dir;
    AudioBuffer audio = noise_bed(20.0, 7);
    add_ring(audio, 1187.0, 0.03);                       // the whole song
    add_ring(audio, 5303.0, 0.03, 0, 14 * RATE);         // 70 % of it
    const std::string path = write_wav(dir, "partial.wav", audio, RATE);

    const text::Json loose = scan({path});
    EXPECT_TRUE(reports_near(loose, 1187.0, 3.0));
    EXPECT_TRUE(reports_near(loose, 5303.0, 10.0));
    // 1.5 is used as 1.0: the steady ring stands out in every frame and is still reported.
    const text::Json strict = scan({path, "--min-persistence", "1.5"});
    EXPECT_EQ(strict, scan({path, "--min-persistence", "1.0"}));
    EXPECT_TRUE(reports_near(strict, 1187.0, 3.0));
    EXPECT_FALSE(reports_near(strict, 5303.0, 10.0));
    EXPECT_EQ(scan({path, "--min-persistence", "-2"}), scan({path, "--min-persistence", "0"}));
}

TEST(ResonancesCommand, PreCompressorEqBandsAreHeardFirst) {
    const TempDir dir;
    AudioBuffer audio = noise_bed(20.0, 9);
    add_ring(audio, 1187.0, 0.003);  // about 9 dB proud: a 24 dB cut takes it under the gate
    add_ring(audio, 5303.0, 0.01);
    const std::string path = write_wav(dir, "eq.wav", audio, RATE);
    const text::Json plain = scan({path});
    ASSERT_TRUE(reports_near(plain, 1187.0, 3.0));
    ASSERT_TRUE(reports_near(plain, 5303.0, 10.0));

    // Invalid JSON, an object and an empty list all mean no bands.
    for (const char* eq : {"{not json", R"({"type": "bell"})", "[]"}) {
        EXPECT_EQ(scan({path, "--eq-json", eq}), plain) << eq;
    }

    const std::string cut = R"({"type": "bell", "freq": 1187, "gain": -24, "q": 8, "enabled": true)";
    const text::Json cut_pre = scan({path, "--eq-json", "[" + cut + "}]"});
    EXPECT_FALSE(reports_near(cut_pre, 1187.0, 3.0));
    EXPECT_TRUE(reports_near(cut_pre, 5303.0, 10.0));
    // The same cut after the compressor does not change what the scan hears; nor does a
    // disabled band.
    EXPECT_EQ(scan({path, "--eq-json", "[" + cut + R"(, "placement": "post"}])"}), plain);
    const std::string disabled = R"([{"type": "bell", "freq": 1187, "gain": -24, "q": 8, "enabled": false}])";
    EXPECT_EQ(scan({path, "--eq-json", disabled}), plain);
    // A linear-phase cut (live kernel quality) is heard too.
    const text::Json linear = scan({path, "--eq-json", "[" + cut + R"(, "linear_phase": true}])"});
    EXPECT_FALSE(reports_near(linear, 1187.0, 3.0));
}

TEST(ResonancesCommand, TrimsChooseWhatIsScanned) {
    const TempDir dir;
    AudioBuffer audio = noise_bed(30.0, 11);
    add_ring(audio, 2911.0, 0.03, 0, 10 * RATE);  // only in the first third
    const std::string path = write_wav(dir, "trim.wav", audio, RATE);
    EXPECT_TRUE(reports_near(scan({path, "--trim-end", "20"}), 2911.0, 6.0));
    EXPECT_FALSE(reports_near(scan({path, "--trim-start", "10"}), 2911.0, 6.0));
}

TEST(ResonancesCommand, GeneratedSongWithAFixedRing) {
    const TempDir dir;
    AudioBuffer song = demo::make_demo_song({.duration_sec = 30.0, .sample_rate_hz = RATE, .seed = 1});
    // A quarter-tone between F#8 and G8: no note of the song lands there.
    constexpr double RING_HZ = 6100.0;
    const std::string clean_path = write_wav(dir, "song.wav", song, RATE);
    add_ring(song, RING_HZ, 0.01);
    const std::string ring_path = write_wav(dir, "song_ring.wav", song, RATE);

    EXPECT_FALSE(reports_near(scan({clean_path}), RING_HZ, 30.0));
    const text::Json doc = scan({ring_path});
    ASSERT_TRUE(reports_near(doc, RING_HZ, 6.0)) << text::dump_json(doc, text::NonFinitePolicy::Write);
    for (const text::Json& notch : resonances_of(doc)) {
        if (std::abs(notch["freq_hz"].get<double>() - RING_HZ) > 6.0) continue;
        EXPECT_EQ(notch["field"], "mid");
        EXPECT_GE(notch["persistence"].get<double>(), 0.35);
        EXPECT_LE(notch["depth_db"].get<double>(), 6.0);
    }
}

TEST(ResonancesCommand, ArgumentAndInputFailures) {
    const TempDir dir;
    const std::string path = write_wav(dir, "short.wav", noise_bed(0.5, 13), RATE);
    EXPECT_EQ(run_engine({"resonances", path, "--max-count", "1.5"}).exit_status, 2);
    EXPECT_EQ(run_engine({"resonances", path, "--processing-revision", "4"}).exit_status, 2);
    EXPECT_EQ(run_engine({"resonances", path, "--min-persistence", "nan"}).exit_status, 2);
    expect_input_failures("resonances");
}

}  // namespace
}  // namespace velmar::test
