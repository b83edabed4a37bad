// The visual feed workers: the spectrum analyzer's ring snapshot and its 160 band levels
// (silence, a flat spectrum from an impulse, the bands above 0.49 x rate), and the stereo-scope
// snapshotter's band copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "playback/monitoring/realtime_spectrum_analyzer.h"
#include "playback/monitoring/realtime_stereo_scope_snapshotter.h"

namespace velmar::playback {
namespace realtime_spectrum_analyzer_test {

constexpr int64_t CAPACITY = 8192;

struct Ring {
    explicit Ring(int64_t size) : slots(new std::atomic<float>[static_cast<size_t>(size)]), size(size) {
        for (int64_t k = 0; k < size; ++k) slots[k].store(0.0f);
    }
    void set(int64_t k, float v) { slots[k].store(v); }
    std::unique_ptr<std::atomic<float>[]> slots;
    int64_t size;
};

// The analyzer's window at sample n: 0.5 - 0.5 cos(2 pi n / 2047).
double window(int n) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / 2047.0); }

// Runs one post-only request and returns its trace.
std::vector<float> analyse(RealtimeSpectrumAnalyzer& analyzer, const Ring& left, const Ring& right, int64_t write,
                           int64_t available, double rate) {
    std::vector<float> trace;
    analyzer.schedule({}, {left.slots.get(), right.slots.get()}, CAPACITY, write, available, rate, false, true,
                      [&](std::vector<float> pre, std::vector<float> post) {
                          EXPECT_TRUE(pre.empty());
                          trace = std::move(post);
                      });
    analyzer.waitUntilIdle();
    return trace;
}

TEST(RealtimeSpectrumAnalyzer, SilenceReadsMinus96InEveryBand) {
    RealtimeSpectrumAnalyzer analyzer;
    Ring left(CAPACITY), right(CAPACITY);
    const std::vector<float> trace = analyse(analyzer, left, right, 1234, CAPACITY, 48000.0);
    ASSERT_EQ(trace.size(), 160u);
    for (float v : trace) EXPECT_EQ(v, -96.0f);
    EXPECT_EQ(analyzer.requestCount(), 1u);
    EXPECT_NEAR(analyzer.coherentGain(), 1023.5f, 1e-3f);
}

// An impulse of height a at snapshot position 1024 in both channels has the same DFT magnitude
// a w[1024] in every bin. The packed transform doubles it, so each channel's bin power is
// 4 (a w)^2 and the mean of the two channels p = 4 (a w)^2 in every bin: every computed band
// reads 20 log10(2 sqrt(p) / 1023.5), whatever the band's weights.
TEST(RealtimeSpectrumAnalyzer, EqualPowerInEveryBinReadsTwoRootPOverTheCoherentGain) {
    RealtimeSpectrumAnalyzer analyzer;
    Ring left(CAPACITY), right(CAPACITY);
    const int64_t write = 3000;
    const int64_t impulseSlot = write - 2048 + 1024;
    for (const double a : {0.5, 0.01}) {
        left.set(impulseSlot, static_cast<float>(a));
        right.set(impulseSlot, static_cast<float>(a));
        const double p = 4.0 * std::pow(a * window(1024), 2.0);
        const double expected = 20.0 * std::log10(2.0 * std::sqrt(p) / 1023.5);
        const std::vector<float> trace = analyse(analyzer, left, right, write, CAPACITY, 48000.0);
        ASSERT_EQ(trace.size(), 160u);
        for (size_t band = 0; band < trace.size(); ++band) EXPECT_NEAR(trace[band], expected, 0.01) << band;
    }
}

// At 8 kHz nothing at or above 3920 Hz (0.49 x rate) is analysed.
TEST(RealtimeSpectrumAnalyzer, AtEightKilohertzBandsFromThe3920HzEdgeUpStayAtTheFloor) {
    RealtimeSpectrumAnalyzer analyzer;
    Ring left(CAPACITY), right(CAPACITY);
    left.set(1024, 0.5f);
    right.set(1024, 0.5f);
    const std::vector<float> trace = analyse(analyzer, left, right, 2048, CAPACITY, 8000.0);
    ASSERT_EQ(trace.size(), 160u);
    int floored = 0;
    for (int i = 0; i < 160; ++i) {
        const double lowerEdge = std::max(20.0 * std::pow(1000.0, (i - 0.5) / 159.0), 20.0);
        if (lowerEdge >= 3920.0) {
            EXPECT_EQ(trace[static_cast<size_t>(i)], -96.0f) << i;
            ++floored;
        } else {
            EXPECT_GT(trace[static_cast<size_t>(i)], -60.0f) << i;
        }
    }
    EXPECT_GT(floored, 20);
}

// The bands' bins and weights follow the sample rate: an analyzer that has worked at one rate reads
// a signal at another exactly as a new analyzer at that rate does, and back again as before.
TEST(RealtimeSpectrumAnalyzer, AfterARateChangeTheBandsReadAsANewAnalyzersAtThatRate) {
    Ring left(CAPACITY), right(CAPACITY);
    for (int64_t k = 0; k < CAPACITY; ++k) {
        const double t = double(k);
        left.set(k, float(0.3 * std::sin(0.031 * t) + 0.1 * std::sin(0.7 * t)));
        right.set(k, float(0.2 * std::sin(0.0047 * t) + 0.05 * std::sin(2.1 * t)));
    }
    RealtimeSpectrumAnalyzer used;
    const std::vector<float> at48 = analyse(used, left, right, 5000, CAPACITY, 48000.0);
    const std::vector<float> at441 = analyse(used, left, right, 5000, CAPACITY, 44100.0);
    RealtimeSpectrumAnalyzer fresh;
    EXPECT_EQ(at441, analyse(fresh, left, right, 5000, CAPACITY, 44100.0));
    EXPECT_NE(at441, at48);
    EXPECT_EQ(analyse(used, left, right, 5000, CAPACITY, 48000.0), at48);
}

TEST(RealtimeSpectrumAnalyzer, SnapshotsAreTheNewestSamplesZeroPaddedInFront) {
    Ring ring(CAPACITY);
    for (int64_t k = 0; k < CAPACITY; ++k) ring.set(k, static_cast<float>(k + 1));
    std::vector<float> out(2048);
    std::span<float, 2048> view(out.data(), 2048);

    // 300 available: 1748 zeros, then slots 200 ... 499 (the write index is 500).
    RealtimeSpectrumAnalyzer::copySnapshot(ring.slots.get(), CAPACITY, 500, 300, view);
    for (int i = 0; i < 1748; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;
    for (int i = 0; i < 300; ++i) ASSERT_EQ(out[static_cast<size_t>(1748 + i)], float(200 + i + 1)) << i;

    // Write index 0: the newest 2048 are slots 6144 ... 8191.
    RealtimeSpectrumAnalyzer::copySnapshot(ring.slots.get(), CAPACITY, 0, CAPACITY, view);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], float(6144 + i + 1)) << i;

    // Across the ring's end: write index 10, 2048 samples from slot 8192 - 2038.
    RealtimeSpectrumAnalyzer::copySnapshot(ring.slots.get(), CAPACITY, 10, 5000, view);
    EXPECT_EQ(out[0], float(CAPACITY - 2038 + 1));
    EXPECT_EQ(out[2037], float(CAPACITY));
    EXPECT_EQ(out[2038], 1.0f);
    EXPECT_EQ(out[2047], 10.0f);

    // No capacity: all zeros.
    RealtimeSpectrumAnalyzer::copySnapshot(ring.slots.get(), 0, 10, 5000, view);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(RealtimeStereoScopeSnapshotter, CopiesTheNewestSamplesOfEachBandOldestFirst) {
    constexpr int64_t cap = 10;
    Ring mid(4 * cap), side(4 * cap);
    for (int64_t k = 0; k < 4 * cap; ++k) {
        mid.set(k, float(k));
        side.set(k, -float(k));
    }
    // Three samples before write index 1: slots 8, 9, 0 of each band.
    const StereoScopeFrame frame = RealtimeStereoScopeSnapshotter::snapshot(mid.slots.get(), side.slots.get(), cap, 1, 3, 3);
    ASSERT_EQ(frame.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        const auto& band = frame[static_cast<size_t>(j)];
        ASSERT_EQ(band.size(), 3u);
        const float base = float(j * cap);
        EXPECT_EQ(band[0], (StereoScopeSample{base + 8, -(base + 8)}));
        EXPECT_EQ(band[1], (StereoScopeSample{base + 9, -(base + 9)}));
        EXPECT_EQ(band[2], (StereoScopeSample{base + 0, -(base + 0)}));
    }
    // Five source samples thinned to three: indices 0, 2 and 4 of the stretch (slots 5, 7, 9).
    const StereoScopeFrame thin = RealtimeStereoScopeSnapshotter::snapshot(mid.slots.get(), side.slots.get(), cap, 0, 5, 3);
    ASSERT_EQ(thin.size(), 4u);
    EXPECT_EQ(thin[0][0].mid, 5.0f);
    EXPECT_EQ(thin[0][1].mid, 7.0f);
    EXPECT_EQ(thin[0][2].mid, 9.0f);
}

// Every sample (no thinning): sample i of band j is the ring's slot (write − count + i) mod
// capacity, whether the run ends before the ring's end, ends exactly there, wraps once, starts at
// slot 0, takes the whole ring, or takes more than the ring holds (it goes round again).
TEST(RealtimeStereoScopeSnapshotter, EverySampleIsTheRingsSlotCountedBackFromTheWriteIndex) {
    constexpr int64_t cap = 7;
    Ring mid(4 * cap), side(4 * cap);
    for (int64_t k = 0; k < 4 * cap; ++k) {
        mid.set(k, float(100 + k));
        side.set(k, -float(k) - 0.5f);
    }
    struct Case {
        int64_t write, count;
    };
    for (const Case c : {Case{5, 3}, Case{7, 3}, Case{2, 5}, Case{3, 3}, Case{0, 7}, Case{4, 7}, Case{1, 1}, Case{6, 12}, Case{17, 4}}) {
        const StereoScopeFrame frame =
            RealtimeStereoScopeSnapshotter::snapshot(mid.slots.get(), side.slots.get(), cap, c.write, c.count, c.count);
        ASSERT_EQ(frame.size(), 4u) << c.write << " " << c.count;
        for (int64_t j = 0; j < 4; ++j) {
            const auto& band = frame[static_cast<size_t>(j)];
            ASSERT_EQ(band.size(), static_cast<size_t>(c.count)) << c.write << " " << c.count;
            for (int64_t i = 0; i < c.count; ++i) {
                const int64_t slot = j * cap + (((c.write - c.count + i) % cap) + 3 * cap) % cap;
                EXPECT_EQ(band[static_cast<size_t>(i)], (StereoScopeSample{float(100 + slot), -float(slot) - 0.5f}))
                    << "write " << c.write << " count " << c.count << " band " << j << " sample " << i;
            }
        }
    }
}

// A frame written over one that held another snapshot (more bands, longer or shorter lists,
// other values) holds exactly the new snapshot: every sample the ring's slot counted back from the
// write index, thinned by index when asked for fewer, and no list at all for an empty request.
TEST(RealtimeStereoScopeSnapshotter, AFrameWrittenOverAnotherHoldsOnlyTheNewSnapshot) {
    constexpr int64_t cap = 9;
    Ring mid(4 * cap), side(4 * cap);
    for (int64_t k = 0; k < 4 * cap; ++k) {
        mid.set(k, float(200 + k));
        side.set(k, float(k) * 0.25f);
    }
    struct Case {
        int64_t write, source, output;
    };
    const std::vector<StereoScopeSample> junk(12, StereoScopeSample{-7.0f, -7.0f});
    for (const Case c : {Case{4, 3, 3}, Case{2, 7, 7}, Case{8, 9, 9}, Case{1, 5, 3}, Case{6, 2, 40}, Case{3, 0, 5}}) {
        StereoScopeFrame frame(6, junk);  // six lists of twelve: longer and more than any case
        frame[2].resize(1);               // and one shorter
        RealtimeStereoScopeSnapshotter::snapshotInto(frame, mid.slots.get(), side.slots.get(), cap, c.write, c.source,
                                                     c.output);
        const int64_t count = std::min(c.source, c.output);
        if (count == 0) {
            EXPECT_TRUE(frame.empty()) << c.write << " " << c.source;
            continue;
        }
        ASSERT_EQ(frame.size(), 4u) << c.write << " " << c.source;
        for (int64_t j = 0; j < 4; ++j) {
            const auto& band = frame[static_cast<size_t>(j)];
            ASSERT_EQ(band.size(), static_cast<size_t>(count)) << c.write << " " << c.source << " band " << j;
            for (int64_t i = 0; i < count; ++i) {
                // The i-th of `count` evenly spread over the `source` newest samples.
                const int64_t back = count == c.source ? i : (c.source - 1) * i / (count - 1);
                const int64_t slot = j * cap + (((c.write - c.source + back) % cap) + 2 * cap) % cap;
                EXPECT_EQ(band[static_cast<size_t>(i)], (StereoScopeSample{float(200 + slot), float(slot) * 0.25f}))
                    << "write " << c.write << " source " << c.source << " band " << j << " sample " << i;
            }
        }
    }
}

// A frame handed back to the worker is written in place: the completion's lists are the handed
// lists' storage (no new memory a frame), holding the new samples.
TEST(RealtimeStereoScopeSnapshotter, AScheduledSnapshotIsWrittenIntoTheFrameHandedBack) {
    constexpr int64_t cap = 10;
    Ring mid(4 * cap), side(4 * cap);
    for (int64_t k = 0; k < 4 * cap; ++k) mid.set(k, float(k));
    StereoScopeFrame reuse(4, std::vector<StereoScopeSample>(8, StereoScopeSample{1.0f, 1.0f}));
    std::array<const StereoScopeSample*, 4> storage{};
    for (size_t j = 0; j < 4; ++j) storage[j] = reuse[j].data();
    RealtimeStereoScopeSnapshotter worker;
    StereoScopeFrame seen;
    worker.schedule(
        mid.slots.get(), side.slots.get(), cap, 6, 5, 5, [&](StereoScopeFrame frame) { seen = std::move(frame); },
        std::move(reuse));
    worker.waitUntilIdle();
    ASSERT_EQ(seen.size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(seen[j].data(), storage[j]) << "band " << j;
        ASSERT_EQ(seen[j].size(), 5u);
        // The five samples before write index 6: slots 1 … 5 of the band.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[j][i], (StereoScopeSample{float(j * cap + 1 + i), 0.0f}));
    }
}

// A snapshot is a few thousand samples: it is taken, and its completion called, on the asking
// thread before schedule() returns (no worker to wake, and the result joins the asking turn).
TEST(RealtimeStereoScopeSnapshotter, TheCompletionRunsOnTheAskingThreadBeforeScheduleReturns) {
    constexpr int64_t cap = 8;
    Ring mid(4 * cap), side(4 * cap);
    for (int64_t k = 0; k < 4 * cap; ++k) side.set(k, float(100 + k));
    RealtimeStereoScopeSnapshotter worker;
    std::thread::id ranOn;
    StereoScopeFrame seen;
    // Write index 1, three samples: slots 6, 7 and 0 of each band (the ring wraps).
    worker.schedule(mid.slots.get(), side.slots.get(), cap, 1, 3, 3, [&](StereoScopeFrame frame) {
        ranOn = std::this_thread::get_id();
        seen = std::move(frame);
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ASSERT_EQ(seen.size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        const float base = float(100 + j * cap);
        EXPECT_EQ(seen[j], (std::vector<StereoScopeSample>{{0.0f, base + 6}, {0.0f, base + 7}, {0.0f, base + 0}})) << "band " << j;
    }
    EXPECT_EQ(worker.requestCount(), 1u);
}

TEST(RealtimeStereoScopeSnapshotter, SourceCountZeroGivesAnEmptyListNotFourEmptyBands) {
    Ring mid(40), side(40);
    RealtimeStereoScopeSnapshotter worker;
    bool called = false;
    StereoScopeFrame seen{{StereoScopeSample{}}};
    worker.schedule(mid.slots.get(), side.slots.get(), 10, 3, 0, 1350, [&](StereoScopeFrame frame) {
        called = true;
        seen = std::move(frame);
    });
    worker.waitUntilIdle();
    EXPECT_TRUE(called);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(worker.requestCount(), 1u);
}

}  // namespace realtime_spectrum_analyzer_test
}  // namespace velmar::playback
