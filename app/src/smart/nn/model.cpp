#include "smart/nn/model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <utility>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

namespace velmar::nn {

namespace {

constexpr char MODEL_MAGIC[4] = {'V', 'N', 'N', '1'};
constexpr std::size_t MODEL_PREAMBLE_BYTES = 8;  // magic + header length
constexpr std::int64_t MODEL_MAX_DIMENSION = std::int64_t{1} << 20;

// Activations are kept as (height × width) rows of `channels` values: row-major, so the data is in
// height, width, channel order, the order of the file's flattened shapes. Eigen's own allocation
// gives every buffer the same alignment, so every call takes the same arithmetic path.
using ModelRows = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct ModelShape {
    std::size_t height = 1;
    std::size_t width = 1;
    std::size_t channels = 1;
    std::size_t size() const { return height * width * channels; }
    bool operator==(const ModelShape&) const = default;
};

enum class ModelLayerKind { dense, conv2D, relu, maxPool2D, globalAvgPool, sigmoid, identity };

struct ModelLayer {
    ModelLayerKind kind = ModelLayerKind::identity;
    ModelShape in;
    ModelShape out;
    // Dense and Conv2D: kernel rows (inputs, or kernel height × width × input channels) by outputs,
    // and one bias per output.
    ModelRows kernel;
    Eigen::RowVectorXf bias;
    std::size_t kernelHeight = 1, kernelWidth = 1, strideY = 1, strideX = 1;
    std::size_t padTop = 0, padLeft = 0;
};

struct ModelFail {
    std::string reason;
};

[[noreturn]] void modelFail(std::string reason) { throw ModelFail{std::move(reason)}; }

bool modelCheckedMultiply(std::size_t a, std::size_t b, std::size_t& product) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
    product = a * b;
    return true;
}

std::size_t modelBoundedProduct(std::initializer_list<std::size_t> factors, const char* what) {
    std::size_t product = 1;
    for (std::size_t factor : factors) {
        if (!modelCheckedMultiply(product, factor, product) || product > Model::MAX_ACTIVATION_VALUES)
            modelFail(std::string(what) + " is too large");
    }
    return product;
}

std::int64_t modelDimension(const nlohmann::json& value, const char* what) {
    if (!value.is_number_integer()) modelFail(std::string(what) + " must be a whole number");
    const std::int64_t n = value.get<std::int64_t>();
    if (n < 1 || n > MODEL_MAX_DIMENSION) modelFail(std::string(what) + " is out of range");
    return n;
}

std::vector<std::int64_t> modelReadShape(const nlohmann::json& value) {
    if (!value.is_array() || value.size() < 2 || value.size() > 4) modelFail("a shape must list 2 to 4 dimensions");
    std::vector<std::int64_t> shape;
    for (const nlohmann::json& d : value) shape.push_back(modelDimension(d, "a dimension"));
    if (shape[0] != 1) modelFail("the batch dimension must be 1");
    return shape;
}

// [1, n] is a vector, [1, h, w] a one-channel picture, [1, h, w, c] a picture of c channels.
ModelShape modelShape3(const std::vector<std::int64_t>& shape) {
    ModelShape s;
    if (shape.size() == 2) {
        s.channels = static_cast<std::size_t>(shape[1]);
    } else {
        s.height = static_cast<std::size_t>(shape[1]);
        s.width = static_cast<std::size_t>(shape[2]);
        if (shape.size() == 4) s.channels = static_cast<std::size_t>(shape[3]);
    }
    modelBoundedProduct({s.height, s.width, s.channels}, "a tensor");
    return s;
}

std::pair<std::string, std::vector<std::int64_t>> modelReadPort(const nlohmann::json& header, const char* key) {
    const auto list = header.find(key);
    if (list == header.end() || !list->is_array() || list->size() != 1)
        modelFail(std::string("the header must list exactly one entry under \"") + key + "\"");
    const nlohmann::json& port = list->front();
    if (!port.is_object() || !port.contains("name") || !port["name"].is_string() || port["name"].get<std::string>().empty())
        modelFail(std::string("every entry of \"") + key + "\" needs a name");
    if (!port.contains("shape")) modelFail(std::string("every entry of \"") + key + "\" needs a shape");
    return {port["name"].get<std::string>(), modelReadShape(port["shape"])};
}

std::pair<std::size_t, std::size_t> modelReadPair(const nlohmann::json& layer, const char* key, std::size_t fallback) {
    const auto it = layer.find(key);
    if (it == layer.end()) return {fallback, fallback};
    if (!it->is_array() || it->size() != 2) modelFail(std::string("\"") + key + "\" must be two whole numbers");
    return {static_cast<std::size_t>(modelDimension((*it)[0], key)),
            static_cast<std::size_t>(modelDimension((*it)[1], key))};
}

void modelOnlyKeys(const nlohmann::json& layer, std::initializer_list<const char*> allowed) {
    for (const auto& item : layer.items()) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return item.key() == k; }))
            modelFail("unknown key \"" + item.key() + "\" in a layer");
    }
}

// Reads the weights in file order, little-endian, refusing any that is not finite.
class ModelWeightReader {
public:
    explicit ModelWeightReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    float next() {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes_.data() + offset_, sizeof bits);
        if constexpr (std::endian::native == std::endian::big) bits = byteSwapped(bits);
        offset_ += sizeof bits;
        const float value = std::bit_cast<float>(bits);
        if (!std::isfinite(value)) modelFail("a weight is not a finite number");
        return value;
    }

private:
    static std::uint32_t byteSwapped(std::uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    }
    std::span<const std::byte> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

struct Model::Impl {
    std::string inputName;
    std::string outputName;
    std::vector<std::int64_t> inputShape;
    std::vector<std::int64_t> outputShape;
    ModelShape input;
    std::vector<ModelLayer> layers;
};

namespace {

// Builds the layer chain from the header; returns the number of weights it needs.
std::size_t modelPlanLayers(const nlohmann::json& header, Model::Impl& impl) {
    const auto list = header.find("layers");
    if (list == header.end() || !list->is_array() || list->empty()) modelFail("the header lists no layers");
    if (list->size() > Model::MAX_LAYERS) modelFail("too many layers");
    ModelShape shape = impl.input;
    std::size_t weights = 0;
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) modelFail("a layer has no type");
        const std::string type = entry["type"].get<std::string>();
        ModelLayer layer;
        layer.in = shape;
        std::size_t needed = 0;
        if (type == "Dense") {
            modelOnlyKeys(entry, {"type", "units"});
            if (!entry.contains("units")) modelFail("a Dense layer needs \"units\"");
            const auto units = static_cast<std::size_t>(modelDimension(entry["units"], "units"));
            layer.kind = ModelLayerKind::dense;
            layer.out = ModelShape{1, 1, units};
            needed = modelBoundedProduct({shape.size(), units}, "a Dense kernel") + units;
        } else if (type == "Conv2D") {
            modelOnlyKeys(entry, {"type", "filters", "kernel", "strides", "padding"});
            if (!entry.contains("filters") || !entry.contains("kernel")) modelFail("a Conv2D layer needs \"filters\" and \"kernel\"");
            const auto filters = static_cast<std::size_t>(modelDimension(entry["filters"], "filters"));
            std::tie(layer.kernelHeight, layer.kernelWidth) = modelReadPair(entry, "kernel", 1);
            std::tie(layer.strideY, layer.strideX) = modelReadPair(entry, "strides", 1);
            std::string padding = "valid";
            if (entry.contains("padding")) {
                if (!entry["padding"].is_string()) modelFail("\"padding\" must be \"valid\" or \"same\"");
                padding = entry["padding"].get<std::string>();
            }
            std::size_t outH = 0, outW = 0;
            if (padding == "same") {
                // Output of ceil(input / stride); the padding is split with the odd one at the end.
                outH = (shape.height + layer.strideY - 1) / layer.strideY;
                outW = (shape.width + layer.strideX - 1) / layer.strideX;
                const std::size_t spanH = (outH - 1) * layer.strideY + layer.kernelHeight;
                const std::size_t spanW = (outW - 1) * layer.strideX + layer.kernelWidth;
                layer.padTop = spanH > shape.height ? (spanH - shape.height) / 2 : 0;
                layer.padLeft = spanW > shape.width ? (spanW - shape.width) / 2 : 0;
            } else if (padding == "valid") {
                if (layer.kernelHeight > shape.height || layer.kernelWidth > shape.width)
                    modelFail("a Conv2D kernel is larger than its input");
                outH = (shape.height - layer.kernelHeight) / layer.strideY + 1;
                outW = (shape.width - layer.kernelWidth) / layer.strideX + 1;
            } else {
                modelFail("\"padding\" must be \"valid\" or \"same\"");
            }
            layer.kind = ModelLayerKind::conv2D;
            layer.out = ModelShape{outH, outW, filters};
            modelBoundedProduct({outH, outW, filters}, "a Conv2D output");
            const std::size_t patch =
                modelBoundedProduct({layer.kernelHeight, layer.kernelWidth, shape.channels}, "a Conv2D kernel");
            modelBoundedProduct({outH, outW, patch}, "a Conv2D input window");
            needed = modelBoundedProduct({patch, filters}, "a Conv2D kernel") + filters;
        } else if (type == "MaxPool2D") {
            modelOnlyKeys(entry, {"type", "pool"});
            std::tie(layer.kernelHeight, layer.kernelWidth) = modelReadPair(entry, "pool", 2);
            if (layer.kernelHeight > shape.height || layer.kernelWidth > shape.width)
                modelFail("a MaxPool2D window is larger than its input");
            layer.kind = ModelLayerKind::maxPool2D;
            layer.out = ModelShape{shape.height / layer.kernelHeight, shape.width / layer.kernelWidth, shape.channels};
        } else if (type == "GlobalAvgPool") {
            modelOnlyKeys(entry, {"type"});
            layer.kind = ModelLayerKind::globalAvgPool;
            layer.out = ModelShape{1, 1, shape.channels};
        } else if (type == "ReLU" || type == "Sigmoid" || type == "Identity") {
            modelOnlyKeys(entry, {"type"});
            layer.kind = type == "ReLU" ? ModelLayerKind::relu : type == "Sigmoid" ? ModelLayerKind::sigmoid : ModelLayerKind::identity;
            layer.out = shape;
        } else {
            modelFail("unknown layer type \"" + type + "\"");
        }
        weights += needed;
        if (weights > std::numeric_limits<std::size_t>::max() / 8) modelFail("too many weights");
        shape = layer.out;
        impl.layers.push_back(std::move(layer));
    }
    if (!(shape == modelShape3(impl.outputShape))) modelFail("the layers do not produce the declared output shape");
    return weights;
}

void modelFillWeights(Model::Impl& impl, ModelWeightReader& reader) {
    for (ModelLayer& layer : impl.layers) {
        if (layer.kind != ModelLayerKind::dense && layer.kind != ModelLayerKind::conv2D) continue;
        const std::size_t rows = layer.kind == ModelLayerKind::dense
                                     ? layer.in.size()
                                     : layer.kernelHeight * layer.kernelWidth * layer.in.channels;
        const std::size_t cols = layer.out.channels;
        layer.kernel.resize(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c)
                layer.kernel(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = reader.next();
        layer.bias.resize(static_cast<Eigen::Index>(cols));
        for (std::size_t c = 0; c < cols; ++c) layer.bias(static_cast<Eigen::Index>(c)) = reader.next();
    }
}

ModelRows modelConv2D(const ModelLayer& layer, const ModelRows& in) {
    const std::size_t patch = layer.kernelHeight * layer.kernelWidth * layer.in.channels;
    ModelRows windows = ModelRows::Zero(static_cast<Eigen::Index>(layer.out.height * layer.out.width), static_cast<Eigen::Index>(patch));
    for (std::size_t oy = 0; oy < layer.out.height; ++oy) {
        for (std::size_t ox = 0; ox < layer.out.width; ++ox) {
            float* row = windows.row(static_cast<Eigen::Index>(oy * layer.out.width + ox)).data();
            for (std::size_t ky = 0; ky < layer.kernelHeight; ++ky) {
                // Positions in padded coordinates; those outside the input stay 0.
                const std::size_t py = oy * layer.strideY + ky;
                if (py < layer.padTop || py - layer.padTop >= layer.in.height) continue;
                const std::size_t y = py - layer.padTop;
                for (std::size_t kx = 0; kx < layer.kernelWidth; ++kx) {
                    const std::size_t px = ox * layer.strideX + kx;
                    if (px < layer.padLeft || px - layer.padLeft >= layer.in.width) continue;
                    const std::size_t x = px - layer.padLeft;
                    const float* source = in.row(static_cast<Eigen::Index>(y * layer.in.width + x)).data();
                    std::copy(source, source + layer.in.channels, row + (ky * layer.kernelWidth + kx) * layer.in.channels);
                }
            }
        }
    }
    ModelRows out = windows * layer.kernel;
    out.rowwise() += layer.bias;
    return out;
}

ModelRows modelMaxPool(const ModelLayer& layer, const ModelRows& in) {
    ModelRows out(static_cast<Eigen::Index>(layer.out.height * layer.out.width), static_cast<Eigen::Index>(layer.out.channels));
    for (std::size_t oy = 0; oy < layer.out.height; ++oy) {
        for (std::size_t ox = 0; ox < layer.out.width; ++ox) {
            for (std::size_t c = 0; c < layer.out.channels; ++c) {
                float best = -std::numeric_limits<float>::infinity();
                for (std::size_t ky = 0; ky < layer.kernelHeight; ++ky) {
                    for (std::size_t kx = 0; kx < layer.kernelWidth; ++kx) {
                        const std::size_t y = oy * layer.kernelHeight + ky;
                        const std::size_t x = ox * layer.kernelWidth + kx;
                        best = std::max(best, in(static_cast<Eigen::Index>(y * layer.in.width + x), static_cast<Eigen::Index>(c)));
                    }
                }
                out(static_cast<Eigen::Index>(oy * layer.out.width + ox), static_cast<Eigen::Index>(c)) = best;
            }
        }
    }
    return out;
}

ModelRows modelGlobalAveragePool(const ModelLayer& layer, const ModelRows& in) {
    ModelRows out = ModelRows::Zero(1, static_cast<Eigen::Index>(layer.out.channels));
    // Summed in position order by a plain loop, so the order never depends on vector width.
    for (Eigen::Index c = 0; c < in.cols(); ++c) {
        double sum = 0.0;
        for (Eigen::Index r = 0; r < in.rows(); ++r) sum += in(r, c);
        out(0, c) = static_cast<float>(sum / static_cast<double>(in.rows()));
    }
    return out;
}

}  // namespace

std::optional<Model> Model::parse(std::span<const std::byte> bytes, LoadError* error) {
    try {
        if (bytes.size() < MODEL_PREAMBLE_BYTES) modelFail("the file is shorter than its preamble");
        if (std::memcmp(bytes.data(), MODEL_MAGIC, sizeof MODEL_MAGIC) != 0) modelFail("the file is not a .vnn model");
        std::uint32_t headerBytes = 0;
        for (int i = 3; i >= 0; --i)
            headerBytes = (headerBytes << 8) | std::to_integer<std::uint32_t>(bytes[4 + static_cast<std::size_t>(i)]);
        if (headerBytes == 0 || headerBytes > MAX_HEADER_BYTES) modelFail("the header length is out of range");
        if (bytes.size() - MODEL_PREAMBLE_BYTES < headerBytes) modelFail("the file is shorter than its header");
        const auto* text = reinterpret_cast<const char*>(bytes.data() + MODEL_PREAMBLE_BYTES);
        const nlohmann::json header = nlohmann::json::parse(text, text + headerBytes, nullptr, false);
        if (header.is_discarded() || !header.is_object()) modelFail("the header is not a JSON object");
        if (!header.contains("format") || header["format"] != 1) modelFail("the format version is not 1");

        auto impl = std::make_unique<Impl>();
        std::tie(impl->inputName, impl->inputShape) = modelReadPort(header, "inputs");
        std::tie(impl->outputName, impl->outputShape) = modelReadPort(header, "outputs");
        impl->input = modelShape3(impl->inputShape);
        const std::size_t weights = modelPlanLayers(header, *impl);

        const std::size_t weightBytes = bytes.size() - MODEL_PREAMBLE_BYTES - headerBytes;
        if (weightBytes < weights * 4) modelFail("the file is shorter than its weights");
        if (weightBytes > weights * 4) modelFail("the file has bytes after its weights");
        ModelWeightReader reader(bytes.subspan(MODEL_PREAMBLE_BYTES + headerBytes));
        modelFillWeights(*impl, reader);
        return Model(std::move(impl));
    } catch (const ModelFail& failure) {
        if (error) error->reason = failure.reason;
    } catch (const std::exception& failure) {
        if (error) error->reason = failure.what();
    }
    return std::nullopt;
}

std::optional<Model> Model::load(const std::string& path, LoadError* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) error->reason = "the file cannot be opened";
        return std::nullopt;
    }
    // Read in bounded chunks up to the largest size a model can sensibly have, so a huge or endless
    // file costs no more than that.
    constexpr std::size_t MODEL_MAX_FILE_BYTES = std::size_t{1} << 30;
    std::vector<std::byte> bytes;
    std::vector<char> chunk(1 << 16);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        const auto got = static_cast<std::size_t>(file.gcount());
        if (bytes.size() + got > MODEL_MAX_FILE_BYTES) {
            if (error) error->reason = "the file is too large";
            return std::nullopt;
        }
        const auto* first = reinterpret_cast<const std::byte*>(chunk.data());
        bytes.insert(bytes.end(), first, first + got);
        if (file.eof()) break;
    }
    if (file.bad()) {
        if (error) error->reason = "the file cannot be read";
        return std::nullopt;
    }
    return parse(bytes, error);
}

Model::Model(std::unique_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

const std::string& Model::inputName() const { return impl_->inputName; }
const std::string& Model::outputName() const { return impl_->outputName; }
const std::vector<std::int64_t>& Model::inputShape() const { return impl_->inputShape; }
const std::vector<std::int64_t>& Model::outputShape() const { return impl_->outputShape; }
std::size_t Model::inputSize() const { return impl_->input.size(); }
std::size_t Model::outputSize() const { return impl_->layers.back().out.size(); }

std::optional<std::vector<float>> Model::run(std::string_view inputName, std::span<const float> input) const {
    if (inputName != impl_->inputName || input.size() != impl_->input.size()) return std::nullopt;
    ModelRows activation(static_cast<Eigen::Index>(impl_->input.height * impl_->input.width),
                    static_cast<Eigen::Index>(impl_->input.channels));
    std::copy(input.begin(), input.end(), activation.data());
    for (const ModelLayer& layer : impl_->layers) {
        switch (layer.kind) {
            case ModelLayerKind::dense: {
                const Eigen::Map<const Eigen::RowVectorXf> flat(activation.data(), activation.size());
                ModelRows out = flat * layer.kernel;
                out += layer.bias;
                activation = std::move(out);
                break;
            }
            case ModelLayerKind::conv2D: activation = modelConv2D(layer, activation); break;
            case ModelLayerKind::maxPool2D: activation = modelMaxPool(layer, activation); break;
            case ModelLayerKind::globalAvgPool: activation = modelGlobalAveragePool(layer, activation); break;
            case ModelLayerKind::relu: activation = activation.cwiseMax(0.0f); break;
            case ModelLayerKind::sigmoid:
                activation = activation.unaryExpr([](float v) { return 1.0f / (1.0f + std::exp(-v)); });
                break;
            case ModelLayerKind::identity: break;
        }
    }
    return std::vector<float>(activation.data(), activation.data() + activation.size());
}

}  // namespace velmar::nn
