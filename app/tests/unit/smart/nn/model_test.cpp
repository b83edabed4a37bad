// The `.vnn` loader and the layers it runs. Expected outputs come from hand arithmetic or from a
// direct loop over the layer's definition, never from the module's own matrix form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "smart/nn/model.h"
#include "support/vnn_writer.h"

namespace velmar::nn {
namespace model_test {

using vnn_writer::VnnFile;

std::optional<Model> parseText(const std::string& bytes, LoadError* error = nullptr) {
    return Model::parse({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()}, error);
}

// Input [1, 3] through Dense(2): kernel rows (1, 2), (3, 4), (5, 6), bias (0.5, -1).
VnnFile denseModel() {
    VnnFile model;
    model.inputName = "x";
    model.inputShape = {1, 3};
    model.outputName = "y";
    model.outputShape = {1, 2};
    model.layer({{"type", "Dense"}, {"units", 2}}, {1, 2, 3, 4, 5, 6, 0.5f, -1});
    return model;
}

TEST(VnnModel, DenseIsTheRowVectorTimesTheKernelPlusTheBias) {
    const std::optional<Model> model = parseText(denseModel().bytes());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->inputName(), "x");
    EXPECT_EQ(model->outputName(), "y");
    EXPECT_EQ(model->inputShape(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(model->outputSize(), 2u);
    // (1, -1, 2): 1·1 − 1·3 + 2·5 + 0.5 = 8.5 and 1·2 − 1·4 + 2·6 − 1 = 9.
    const std::vector<float> input = {1, -1, 2};
    EXPECT_EQ(model->run("x", input), (std::vector<float>{8.5f, 9.0f}));
}

TEST(VnnModel, ActivationsFollowTheirDefinitions) {
    VnnFile relu = denseModel();
    relu.layer({{"type", "ReLU"}});
    VnnFile sigmoid = denseModel();
    sigmoid.layer({{"type", "Sigmoid"}}).layer({{"type", "Identity"}});
    const std::vector<float> input = {-1, 0, 0};  // Dense gives (−1 + 0.5, −2 − 1) = (−0.5, −3)
    EXPECT_EQ(parseText(relu.bytes())->run("x", input), (std::vector<float>{0.0f, 0.0f}));
    const std::vector<float> squashed = *parseText(sigmoid.bytes())->run("x", input);
    EXPECT_NEAR(squashed[0], 1.0 / (1.0 + std::exp(0.5)), 1e-7);
    EXPECT_NEAR(squashed[1], 1.0 / (1.0 + std::exp(3.0)), 1e-7);
}

TEST(VnnModel, RunRefusesAnotherInputNameOrSize) {
    const std::optional<Model> model = parseText(denseModel().bytes());
    ASSERT_TRUE(model);
    const std::vector<float> three = {1, 2, 3};
    const std::vector<float> four = {1, 2, 3, 4};
    EXPECT_FALSE(model->run("log_mel", three));
    EXPECT_FALSE(model->run("x", four));
}

// Input value at (y, x, c) of an H × W × C picture, and a kernel weight, both from simple formulas.
float pictureValue(int y, int x, int c) { return 0.25f * static_cast<float>(((y * 7 + x * 3 + c * 5) % 11) - 5); }
float kernelValue(int ky, int kx, int ci, int f) { return 0.125f * static_cast<float>(((ky * 5 + kx * 3 + ci * 2 + f * 7) % 9) - 4); }

struct ConvCase {
    const char* padding;
    int strideY;
    int strideX;
};

class VnnConv : public ::testing::TestWithParam<ConvCase> {};

TEST_P(VnnConv, MatchesTheDirectSumOverTheWindow) {
    constexpr int H = 5, W = 6, C = 2, KH = 3, KW = 2, F = 3;
    const ConvCase setup = GetParam();
    const bool same = std::string(setup.padding) == "same";
    const int outH = same ? (H + setup.strideY - 1) / setup.strideY : (H - KH) / setup.strideY + 1;
    const int outW = same ? (W + setup.strideX - 1) / setup.strideX : (W - KW) / setup.strideX + 1;
    // "same": the padding before is half the total, rounded down.
    const int padTop = same ? std::max((outH - 1) * setup.strideY + KH - H, 0) / 2 : 0;
    const int padLeft = same ? std::max((outW - 1) * setup.strideX + KW - W, 0) / 2 : 0;

    VnnFile file;
    file.inputName = "picture";
    file.inputShape = {1, H, W, C};
    file.outputShape = {1, outH, outW, F};
    std::vector<float> weights;
    for (int ky = 0; ky < KH; ++ky)
        for (int kx = 0; kx < KW; ++kx)
            for (int ci = 0; ci < C; ++ci)
                for (int f = 0; f < F; ++f) weights.push_back(kernelValue(ky, kx, ci, f));
    const std::vector<float> bias = {0.5f, -0.25f, 0.0f};
    weights.insert(weights.end(), bias.begin(), bias.end());
    file.layer({{"type", "Conv2D"}, {"filters", F}, {"kernel", {KH, KW}}, {"strides", {setup.strideY, setup.strideX}},
                {"padding", setup.padding}},
               weights);
    const std::optional<Model> model = parseText(file.bytes());
    ASSERT_TRUE(model);

    std::vector<float> input;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) input.push_back(pictureValue(y, x, c));
    const std::vector<float> out = *model->run("picture", input);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(outH * outW * F));
    for (int oy = 0; oy < outH; ++oy) {
        for (int ox = 0; ox < outW; ++ox) {
            for (int f = 0; f < F; ++f) {
                double expected = bias[static_cast<std::size_t>(f)];
                for (int ky = 0; ky < KH; ++ky) {
                    for (int kx = 0; kx < KW; ++kx) {
                        const int y = oy * setup.strideY + ky - padTop;
                        const int x = ox * setup.strideX + kx - padLeft;
                        if (y < 0 || y >= H || x < 0 || x >= W) continue;
                        for (int c = 0; c < C; ++c) expected += double(pictureValue(y, x, c)) * kernelValue(ky, kx, c, f);
                    }
                }
                EXPECT_NEAR(out[static_cast<std::size_t>((oy * outW + ox) * F + f)], expected, 1e-5)
                    << oy << "," << ox << "," << f;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PaddingAndStrides, VnnConv,
                         ::testing::Values(ConvCase{"valid", 1, 1}, ConvCase{"same", 1, 1}, ConvCase{"valid", 2, 1},
                                           ConvCase{"same", 2, 3}));

TEST(VnnModel, MaxPoolTakesEachWindowsLargestAndGlobalPoolTheMean) {
    // A 4 × 5 one-channel picture: MaxPool [2, 2] keeps 2 × 2 windows (the fifth column is left out).
    VnnFile pooled;
    pooled.inputShape = {1, 4, 5};
    pooled.outputShape = {1, 2, 2, 1};
    pooled.layer({{"type", "MaxPool2D"}, {"pool", {2, 2}}});
    VnnFile averaged;
    averaged.inputShape = {1, 4, 5};
    averaged.outputShape = {1, 1};
    averaged.layer({{"type", "GlobalAvgPool"}});
    std::vector<float> input;
    for (int i = 0; i < 20; ++i) input.push_back(static_cast<float>((i * 7) % 20));
    // Rows: 0 7 14 1 8 | 15 2 9 16 3 | 10 17 4 11 18 | 5 12 19 6 13.
    EXPECT_EQ(parseText(pooled.bytes())->run("log_mel", input), (std::vector<float>{15, 16, 17, 19}));
    EXPECT_EQ(parseText(averaged.bytes())->run("log_mel", input), (std::vector<float>{9.5f}));  // 0...19 once each
}

// The file with weight `weightIndex` (of `weightCount`) replaced by `value`.
std::string withWeight(std::string bytes, std::size_t weightIndex, float value, std::size_t weightCount) {
    const std::size_t at = bytes.size() - 4 * (weightCount - weightIndex);
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

struct RefusedCase {
    const char* name;
    const char* reason;  // part of the reason given
    std::string bytes;
};

std::vector<RefusedCase> refusedCases() {
    const VnnFile good = denseModel();
    const std::string bytes = good.bytes();
    VnnFile wrongOutput = good;
    wrongOutput.outputShape = {1, 3};
    VnnFile batchTwo = good;
    batchTwo.inputShape = {2, 3};
    VnnFile unknownLayer = good;
    unknownLayer.layer({{"type", "Softmax"}});
    VnnFile bigKernel;
    bigKernel.inputShape = {1, 2, 2};
    bigKernel.outputShape = {1, 1, 1, 1};
    bigKernel.layer({{"type", "Conv2D"}, {"filters", 1}, {"kernel", {3, 3}}}, std::vector<float>(10, 0.0f));
    VnnFile hugeDense = good;
    hugeDense.outputShape = {1, 1 << 20};
    hugeDense.layers[0]["units"] = 1 << 20;
    std::string hugeHeaderLength = bytes;
    hugeHeaderLength[7] = '\x7f';
    std::string badMagic = bytes;
    badMagic[0] = 'X';
    return {
        {"Empty", "preamble", ""},
        {"ShortPreamble", "preamble", bytes.substr(0, 6)},
        {"TruncatedHeader", "shorter than its header", bytes.substr(0, 20)},
        {"TruncatedWeights", "shorter than its weights", bytes.substr(0, bytes.size() - 1)},
        {"BytesAfterTheWeights", "after its weights", bytes + '\0'},
        {"NaNWeight", "not a finite", withWeight(bytes, 3, std::numeric_limits<float>::quiet_NaN(), 8)},
        {"InfiniteBias", "not a finite", withWeight(bytes, 7, -std::numeric_limits<float>::infinity(), 8)},
        {"OutputShapeMismatch", "declared output shape", wrongOutput.bytes()},
        {"BatchOfTwo", "batch", batchTwo.bytes()},
        {"UnknownLayer", "unknown layer type", unknownLayer.bytes()},
        {"KernelLargerThanInput", "larger than its input", bigKernel.bytes()},
        {"WeightsFarBeyondTheFile", "shorter than its weights", hugeDense.bytes()},
        {"HeaderLengthBeyondTheFile", "header length", hugeHeaderLength},
        {"NotAModel", "not a .vnn", badMagic},
        {"HeaderNotJSON", "not a JSON", good.bytes("{\"format\": 1,")},
        {"UnknownLayerKey", "unknown key", good.bytes(R"({"format":1,"inputs":[{"name":"x","shape":[1,3]}],"outputs":[{"name":"y","shape":[1,2]}],"layers":[{"type":"Dense","units":2,"activation":"relu"}]})")},
        {"FormatTwo", "format version", good.bytes(R"({"format":2,"inputs":[{"name":"x","shape":[1,3]}],"outputs":[{"name":"y","shape":[1,2]}],"layers":[{"type":"Dense","units":2}]})")},
    };
}

class VnnRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VnnRefused, LoadsAsUnavailableWithAReason) {
    LoadError error;
    EXPECT_FALSE(parseText(GetParam().bytes, &error));
    EXPECT_NE(error.reason.find(GetParam().reason), std::string::npos) << error.reason;
}

INSTANTIATE_TEST_SUITE_P(Files, VnnRefused, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VnnModel, LoadReadsTheFileAndRefusesAMissingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("Dense.vnn").toStdString();
    vnn_writer::write(path, denseModel());
    const std::optional<Model> model = Model::load(path);
    ASSERT_TRUE(model);
    const std::vector<float> input = {1, -1, 2};
    EXPECT_EQ(model->run("x", input), (std::vector<float>{8.5f, 9.0f}));
    LoadError error;
    EXPECT_FALSE(Model::load(dir.filePath("Missing.vnn").toStdString(), &error));
    EXPECT_FALSE(error.reason.empty());
}

}  // namespace model_test
}  // namespace velmar::nn
