// The repair scan on signals made to trigger one detector each: flat tops, isolated clicks,
// digital dropouts, hum families and noise; chunk edges, merging and the candidate limit.
#include "restore/repair_scan.h"

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::restore {
namespace repair_scan_test {

constexpr int RATE = 44100;
constexpr std::size_t CHUNK = 8 * RATE;

AudioBuffer sine(double seconds, double amplitude, double hz) {
    AudioBuffer x(2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < x.frames(); ++i) {
        x[0][i] = x[1][i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / RATE);
    }
    return x;
}

// A square wave of +-amplitude with a half period of 50 frames: never zero.
AudioBuffer square(std::size_t frames, double amplitude) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) x[0][i] = x[1][i] = (i / 50) % 2 ? -amplitude : amplitude;
    return x;
}

std::vector<ScanEvent> events_of(const ScanReport& report, const std::string& tool) {
    std::vector<ScanEvent> found;
    for (const ScanEvent& e : report.events) {
        if (e.tool == tool) found.push_back(e);
    }
    return found;
}

TEST(RepairScan, SquareAtHalfScaleIsOneClipEventOverTheWholeFile) {
    const AudioBuffer x = square(20 * RATE, 0.5);
    const ScanReport report = scan(x, RATE);
    ASSERT_EQ(report.events.size(), 1u);
    const ScanEvent& e = report.events.front();
    EXPECT_EQ(e.tool, "deClip");
    EXPECT_EQ(e.start, 0.0);
    EXPECT_EQ(e.end, 20.0);
    EXPECT_EQ(e.confidence, 0.95);
    EXPECT_EQ(e.detail, "Flat-topped peak; inspect the clipping threshold.");
    EXPECT_EQ(e.amount, 0.4);
    EXPECT_EQ(report.duration, 20.0);
    EXPECT_FALSE(report.capped);
}

TEST(RepairScan, QuietSquareAndSilenceGiveNothing) {
    EXPECT_TRUE(scan(square(10 * RATE, 0.2), RATE).events.empty());
    EXPECT_TRUE(scan(AudioBuffer(2, 10 * RATE), RATE).events.empty());
    EXPECT_TRUE(scan(AudioBuffer(2, 0), RATE).events.empty());
}

TEST(RepairScan, AShortFinalChunkIsIgnored) {
    // 8 s + 50 frames: the first chunk's event ends one frame after it; the 50-frame rest is
    // not scanned (it would extend the event to the file's end).
    const ScanReport report = scan(square(CHUNK + 50, 0.5), RATE);
    ASSERT_EQ(report.events.size(), 1u);
    EXPECT_DOUBLE_EQ(report.events.front().end, static_cast<double>(CHUNK + 1) / RATE);
}

TEST(RepairScan, IsolatedClickIsReportedWithTwentyMillisecondsAround) {
    AudioBuffer x = sine(8.0, 0.3, 440.0);
    const std::size_t at = 3 * RATE;
    x[0][at] += 0.15;
    x[1][at] += 0.15;
    const ScanReport report = scan(x, RATE);
    const auto clicks = events_of(report, "deClick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_DOUBLE_EQ(clicks[0].start, static_cast<double>(at - 882) / RATE);
    EXPECT_DOUBLE_EQ(clicks[0].end, static_cast<double>(at + 1 + 882) / RATE);
    EXPECT_GT(clicks[0].confidence, 0.65);
    EXPECT_LE(clicks[0].confidence, 0.95);
    EXPECT_EQ(clicks[0].amount, 0.3);
    EXPECT_EQ(clicks[0].detail, "Short isolated discontinuity.");
    EXPECT_EQ(report.events.size(), 1u);
}

TEST(RepairScan, ClicksNearAChunkEdgeAreNotReportedAndNearbyClicksMerge) {
    AudioBuffer x = sine(16.0, 0.3, 440.0);
    const auto click = [&](std::size_t at) { x[0][at] += 0.2, x[1][at] += 0.2; };
    click(CHUNK - 500);          // 11 ms before the chunk's end
    click(CHUNK + 300);          // 7 ms into the next chunk
    click(4 * RATE);             // two clicks 10 ms apart: one event
    click(4 * RATE + 441);
    const auto clicks = events_of(scan(x, RATE), "deClick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_DOUBLE_EQ(clicks[0].start, static_cast<double>(4 * RATE - 882) / RATE);
    EXPECT_DOUBLE_EQ(clicks[0].end, static_cast<double>(4 * RATE + 441 + 1 + 882) / RATE);
}

TEST(RepairScan, AnotherToolBetweenKeepsEventsApart) {
    AudioBuffer x = sine(8.0, 0.3, 440.0);
    const auto click = [&](std::size_t at) { x[0][at] += 0.2, x[1][at] += 0.2; };
    click(2 * RATE);
    click(2 * RATE + 441);
    // A flat top of 10 frames whose event starts between the two click events' starts.
    for (std::size_t i = 2 * RATE - 600; i < 2 * RATE - 590; ++i) x[0][i] = x[1][i] = 0.9;
    const ScanReport report = scan(x, RATE);
    std::vector<std::string> tools;
    for (const ScanEvent& e : report.events) tools.push_back(e.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"deClick", "deClip", "deClick"}));
}

TEST(RepairScan, DigitalDropoutAfterAudibleMaterial) {
    AudioBuffer x = sine(8.0, 0.3, 440.0);
    const std::size_t at = 5 * RATE;
    for (std::size_t i = at; i < at + 441; ++i) x[0][i] = x[1][i] = 0.0;  // 10 ms
    const auto dropouts = events_of(scan(x, RATE), "dropout");
    ASSERT_EQ(dropouts.size(), 1u);
    EXPECT_DOUBLE_EQ(dropouts[0].start, static_cast<double>(at) / RATE);
    EXPECT_DOUBLE_EQ(dropouts[0].end, static_cast<double>(at + 441) / RATE);
    EXPECT_EQ(dropouts[0].confidence, 0.85);
    EXPECT_EQ(dropouts[0].amount, 0.8);
    EXPECT_EQ(dropouts[0].detail, "Short digital dropout; surrounding audio may support reconstruction.");
}

AudioBuffer harmonics(double seconds, const std::vector<double>& freqs) {
    AudioBuffer x(2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < x.frames(); ++i) {
        double v = 0.0;
        for (const double f : freqs) v += 0.05 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / RATE);
        x[0][i] = x[1][i] = v;
    }
    return x;
}

TEST(RepairScan, HumFamiliesPreferFiftyHertz) {
    struct Case {
        std::vector<double> freqs;
        std::string detail;  // empty: no hum
    };
    const Case cases[] = {
        {{50, 100, 150}, hum_detail(50)},
        {{60, 120, 180, 240}, hum_detail(60)},
        {{50, 100, 150, 60, 120, 180}, hum_detail(50)},
        {{50, 100}, ""},  // two harmonics are not a family
    };
    for (const Case& c : cases) {
        const auto hum = events_of(scan(harmonics(8.0, c.freqs), RATE), "deHum");
        if (c.detail.empty()) {
            EXPECT_TRUE(hum.empty());
            continue;
        }
        ASSERT_EQ(hum.size(), 1u) << c.detail;
        EXPECT_EQ(hum[0].detail, c.detail);
        EXPECT_EQ(hum[0].start, 0.0);
        EXPECT_EQ(hum[0].end, 8.0);
        EXPECT_EQ(hum[0].confidence, 0.8);
        EXPECT_EQ(hum[0].amount, 0.35);
    }
    EXPECT_EQ(hum_detail(60), "Persistent 60 Hz harmonic family; preview to distinguish musical tones.");
}

TEST(RepairScan, QuietWhiteNoiseIsOneNoiseEventAcrossChunks) {
    // Uniform noise (RMS 0.01): no outliers that the click detector would report between the
    // chunks' events and so keep them apart.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> uniform(-0.01 * std::sqrt(3.0), 0.01 * std::sqrt(3.0));
    AudioBuffer x(2, 20 * RATE);
    for (auto& channel : x.channels)
        for (double& v : channel) v = uniform(gen);
    const ScanReport report = scan(x, RATE);
    const auto noise = events_of(report, "deNoise");
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_EQ(noise[0].start, 0.0);
    EXPECT_EQ(noise[0].end, 20.0);
    EXPECT_EQ(noise[0].confidence, 0.55);
    EXPECT_EQ(noise[0].amount, 0.2);
    EXPECT_EQ(noise[0].detail, "Broad noise-like texture; confirm it is unwanted before reducing.");
    // Louder noise is no longer a quiet texture.
    for (auto& channel : x.channels)
        for (double& v : channel) v *= 10.0;
    EXPECT_TRUE(events_of(scan(x, RATE), "deNoise").empty());
}

TEST(RepairScan, TheCandidateLimitKeepsTheFirstTwoHundred) {
    // A click every 100 ms over 24 s: about 237 candidates, none close enough to merge.
    AudioBuffer x = sine(24.0, 0.3, 440.0);
    for (std::size_t at = RATE / 20; at < x.frames(); at += RATE / 10) x[0][at] = x[1][at] = x[0][at] + 0.2;
    const ScanReport report = scan(x, RATE);
    EXPECT_TRUE(report.capped);
    EXPECT_EQ(report.events.size(), MAX_SCAN_EVENTS);
    EXPECT_LT(report.events.back().start, 24.0 - 3.0);  // the last chunk's clicks came too late
    const ScanReport few = scan(x, RATE, 10);
    EXPECT_TRUE(few.capped);
    EXPECT_EQ(few.events.size(), 10u);
    EXPECT_LT(few.events.back().end, 1.1);
}

}  // namespace
}  // namespace velmar::restore
