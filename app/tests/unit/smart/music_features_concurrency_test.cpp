// Two threads extract both models' features at once, reaching the once-made mel tables and the
// shared transform plan together: each gets the same bits. Also built as a ThreadSanitizer program
// (app.smart.tsan.*), where these are the first uses of the tables in the process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "smart/music_context_advisor.h"
#include "smart/music_nn_context_provider.h"

namespace velmar::smart {
namespace music_features_concurrency_test {

std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)) + 0.5 * std::sin(0.31 * static_cast<double>(i)));
    return samples;
}

bool sameBits(const std::optional<std::vector<float>>& a, const std::optional<std::vector<float>>& b) {
    return a && b && a->size() == b->size() && std::memcmp(a->data(), b->data(), a->size() * sizeof(float)) == 0;
}

TEST(MusicFeaturesConcurrency, TwoThreadsGetTheSameFeaturesBitForBit) {
    const std::vector<float> shortExcerpt = tone(15600);
    const std::vector<float> longExcerpt = tone(48000);
    std::optional<std::vector<float>> patches[2];
    std::optional<std::vector<float>> tensors[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            patches[t] = MusicContextAdvisor::logMelFeatures(shortExcerpt);
            tensors[t] = MusicNNContextProvider::logMelFeatures(longExcerpt);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(sameBits(patches[0], patches[1]));
    EXPECT_TRUE(sameBits(tensors[0], tensors[1]));
    EXPECT_TRUE(sameBits(patches[0], MusicContextAdvisor::logMelFeatures(shortExcerpt)));
}

}  // namespace music_features_concurrency_test
}  // namespace velmar::smart
