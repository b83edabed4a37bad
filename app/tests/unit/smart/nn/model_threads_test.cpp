// One loaded model shared by two threads that predict at the same time: every result is the same
// bits as a prediction made alone. Also built as a ThreadSanitizer program (app.smart.nn.tsan.*),
// which fails on any data race inside `run`.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "smart/nn/model.h"
#include "support/vnn_writer.h"

namespace velmar::nn {
namespace model_threads_test {

// Every layer kind on a [1, 24, 16] picture: Conv2D 3 × 3 (4 filters, same), ReLU, MaxPool2D 2 × 2,
// Conv2D 3 × 3 (6 filters, valid, strides 2), GlobalAvgPool, Dense 12, Sigmoid.
Model sharedModel() {
    vnn_writer::VnnFile file;
    file.inputShape = {1, 24, 16};
    file.outputShape = {1, 12};
    const auto weights = [](int count, int seed) {
        std::vector<float> w;
        for (int i = 0; i < count; ++i) w.push_back(0.05f * static_cast<float>(((i * 13 + seed) % 17) - 8));
        return w;
    };
    file.layer({{"type", "Conv2D"}, {"filters", 4}, {"kernel", {3, 3}}, {"padding", "same"}}, weights(3 * 3 * 1 * 4 + 4, 1))
        .layer({{"type", "ReLU"}})
        .layer({{"type", "MaxPool2D"}, {"pool", {2, 2}}})
        .layer({{"type", "Conv2D"}, {"filters", 6}, {"kernel", {3, 3}}, {"strides", {2, 2}}}, weights(3 * 3 * 4 * 6 + 6, 2))
        .layer({{"type", "GlobalAvgPool"}})
        .layer({{"type", "Dense"}, {"units", 12}}, weights(6 * 12 + 12, 3))
        .layer({{"type", "Sigmoid"}});
    const std::string bytes = file.bytes();
    std::optional<Model> model = Model::parse({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
    if (!model) throw std::runtime_error("fixture model did not load");
    return std::move(*model);
}

std::vector<float> picture(int variant) {
    std::vector<float> input(24 * 16);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.1f * static_cast<float>(static_cast<int>((i * 31 + static_cast<std::size_t>(variant) * 7) % 23) - 11);
    return input;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(VnnSharedModel, TwoThreadsPredictingAtOnceAgreeBitForBitWithAPredictionAlone) {
    const Model model = sharedModel();
    constexpr int VARIANTS = 4;
    constexpr int ROUNDS = 40;
    std::vector<std::vector<float>> alone;
    for (int v = 0; v < VARIANTS; ++v) alone.push_back(*model.run("log_mel", picture(v)));

    std::vector<int> mismatches(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                const int v = (round + t) % VARIANTS;
                const std::optional<std::vector<float>> out = model.run("log_mel", picture(v));
                if (!out || !sameBits(*out, alone[static_cast<std::size_t>(v)])) ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    // The outputs are not trivially equal to one another.
    EXPECT_FALSE(sameBits(alone[0], alone[1]));
}

}  // namespace model_threads_test
}  // namespace velmar::nn
