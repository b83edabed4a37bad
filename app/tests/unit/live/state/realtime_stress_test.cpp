// One writer and one reader hammer the exchanges at once. Every published record is filled
// entirely from its serial number, so a record that mixes two publishes (a torn read) or a held
// slot that changes under the reader shows up as a word that does not match the record's own
// serial. This test is also built under ThreadSanitizer, which then reports any data race on
// the slots themselves.
#include "live/state/realtime_atomics.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace realtime_stress_test {

constexpr int PUBLISHES = 20000;

// The 32-bit word i of a parameter block published with serial n.
uint32_t patternWord(uint32_t serial, size_t word) { return serial * 2654435761u + static_cast<uint32_t>(word); }

void fillParameters(DSPParameterBlock& block, uint32_t serial) {
    uint32_t words[sizeof(DSPParameterBlock) / 4];
    for (size_t i = 0; i < std::size(words); ++i) words[i] = patternWord(serial, i);
    words[0] = serial;
    std::memcpy(&block, words, sizeof block);
}

// 0 when the published block is whole, else the index of the first word that does not belong
// to it.
size_t firstTornWord(const DSPParameterBlock& block) {
    uint32_t words[sizeof(DSPParameterBlock) / 4];
    std::memcpy(words, &block, sizeof block);
    const uint32_t serial = words[0];
    for (size_t i = 1; i < std::size(words); ++i) {
        if (words[i] != patternWord(serial, i)) return i;
    }
    return 0;
}

TEST(RealtimeStress, ReaderNeverSeesATornBlockOrAHeldSlotChange) {
    RealtimeState* state = velmar_realtime_state_create();
    ASSERT_NE(state, nullptr);
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        auto parameters = std::make_unique<DSPParameterBlock>();
        auto linear = std::make_unique<LinearEQBlock>();
        std::memset(linear.get(), 0, sizeof(LinearEQBlock));
        std::vector<float> taps(VELMAR_LINEAR_EQ_MAX_TAPS);
        for (uint32_t serial = 1; serial <= PUBLISHES; ++serial) {
            fillParameters(*parameters, serial);
            velmar_realtime_publish_dsp_parameters(state, parameters.get());
            if (serial % 4 == 0) {
                linear->revision = serial;
                linear->tapCount = 257;
                std::fill(taps.begin(), taps.begin() + 257, static_cast<float>(serial));
                velmar_realtime_linear_eq_set_taps(linear.get(), taps.data(), taps.data(), 257);
                velmar_realtime_publish_linear_eq(state, linear.get());
            }
        }
        writerDone.store(true, std::memory_order_release);
    });

    const DSPParameterBlock defaults = velmar::live::defaultDSPParameterBlock();
    long reads = 0, torn = 0, backwards = 0, heldChanged = 0, linearWrong = 0;
    uint32_t lastSerial = 0;
    int64_t lastRevision = 0;
    while (!writerDone.load(std::memory_order_acquire) || reads < 1000) {
        const DSPParameterBlock block = velmar_realtime_read_dsp_parameters(state);
        ++reads;
        uint32_t serial = 0;  // the defaults, before the first publish
        if (std::memcmp(&block, &defaults, sizeof block) != 0) {
            if (firstTornWord(block) != 0) ++torn;
            std::memcpy(&serial, &block, sizeof serial);
        }
        if (serial < lastSerial) ++backwards;
        lastSerial = serial;

        // Hold the linear-EQ slot across a stretch of work, checking it before and after.
        const LinearEQBlock* held = velmar_realtime_acquire_linear_eq(state);
        const int64_t revision = held->revision;
        const float expected = static_cast<float>(revision);
        const int32_t count = held->tapCount;
        for (int32_t i = 0; i < count; ++i) {
            if (held->midTaps[i] != expected || held->sideTaps[i] != expected) {
                ++linearWrong;
                break;
            }
        }
        for (int spin = 0; spin < 3; ++spin) (void)velmar_realtime_read_dsp_parameters(state);
        if (held->revision != revision || held->tapCount != count ||
            (count > 0 && held->midTaps[count - 1] != expected)) {
            ++heldChanged;
        }
        if (revision < lastRevision) ++backwards;
        lastRevision = revision;
        velmar_realtime_release_linear_eq(state);
    }
    writer.join();
    uint32_t finalSerial;
    const DSPParameterBlock finalBlock = velmar_realtime_read_dsp_parameters(state);
    std::memcpy(&finalSerial, &finalBlock, sizeof finalSerial);

    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(heldChanged, 0);
    EXPECT_EQ(linearWrong, 0);
    EXPECT_EQ(finalSerial, static_cast<uint32_t>(PUBLISHES));
    velmar_realtime_state_destroy(state);
}

TEST(RealtimeStress, MetersReportedDuringDrainsAreNeverLost) {
    RealtimeState* state = velmar_realtime_state_create();
    ASSERT_NE(state, nullptr);
    constexpr int BUFFERS = 20000;
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int i = 0; i < BUFFERS; ++i) {
            velmar_realtime_accumulate_meters(state, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0);
            velmar_realtime_report_air(state, static_cast<float>(i));
        }
        done.store(true, std::memory_order_release);
    });
    uint64_t frames = 0;
    double sum = 0.0;
    float largestAir = 0.0f;
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        const MeterTotals totals = velmar_realtime_drain_meters(state);
        frames += totals.frameCount;
        sum += totals.sumSquares;
        largestAir = std::max(largestAir, velmar_realtime_consume_air(state));
        if (finished) break;
    }
    render.join();
    EXPECT_EQ(frames, static_cast<uint64_t>(BUFFERS));
    EXPECT_EQ(sum, static_cast<double>(BUFFERS));
    EXPECT_EQ(largestAir, static_cast<float>(BUFFERS - 1));
    velmar_realtime_state_destroy(state);
}

}  // namespace
