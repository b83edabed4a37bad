#pragma once
// Writes `.vnn` model files for tests: every fixture model is built here from weights the test sets
// by hand, so no model file is kept in the repository. The layout follows FORMAT.md beside the
// loader: "VNN1", the header length (little-endian 32 bits), the JSON header, then the weights as
// little-endian 32-bit floats in layer order.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmar::nn::vnn_writer {

struct VnnFile {
    std::string inputName = "log_mel";
    std::vector<std::int64_t> inputShape;
    std::string outputName = "Identity";
    std::vector<std::int64_t> outputShape;
    nlohmann::json layers = nlohmann::json::array();
    std::vector<float> weights;

    // Appends a layer and the weights it carries (kernel rows, then the bias).
    VnnFile& layer(nlohmann::json description, const std::vector<float>& layerWeights = {}) {
        layers.push_back(std::move(description));
        weights.insert(weights.end(), layerWeights.begin(), layerWeights.end());
        return *this;
    }

    nlohmann::json header() const {
        return {{"format", 1},
                {"inputs", {{{"name", inputName}, {"shape", inputShape}}}},
                {"outputs", {{{"name", outputName}, {"shape", outputShape}}}},
                {"layers", layers}};
    }

    // The whole file, with `headerText` in place of the header when it is not empty.
    std::string bytes(const std::string& headerText = {}) const {
        const std::string text = headerText.empty() ? header().dump() : headerText;
        std::string out = "VNN1";
        const auto length = static_cast<std::uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xffu));
        out += text;
        for (float w : weights) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &w, sizeof bits);
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xffu));
        }
        return out;
    }
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

inline void write(const std::string& path, const VnnFile& model) { writeBytes(path, model.bytes()); }

// A model whose output is `scores` whatever its input: the input averaged to one value, then a
// Dense layer with a zero kernel and `scores` as its bias.
inline VnnFile constantModel(std::vector<std::int64_t> inputShape, const std::vector<float>& scores,
                             std::int64_t channels = 1) {
    VnnFile model;
    model.inputShape = std::move(inputShape);
    model.outputShape = {1, static_cast<std::int64_t>(scores.size())};
    std::vector<float> weights(static_cast<std::size_t>(channels) * scores.size(), 0.0f);
    weights.insert(weights.end(), scores.begin(), scores.end());
    model.layer({{"type", "GlobalAvgPool"}}).layer({{"type", "Dense"}, {"units", scores.size()}}, weights);
    return model;
}

}  // namespace velmar::nn::vnn_writer
