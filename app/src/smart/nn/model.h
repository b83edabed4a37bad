#pragma once
// A small feed-forward network read from a `.vnn` file (FORMAT.md beside this header): one named
// input, a chain of layers (Dense, Conv2D, ReLU, MaxPool2D, GlobalAvgPool, Sigmoid, Identity) and
// one named output, in 32-bit floats.
//
// Loading checks everything before it keeps anything: the header, every shape along the chain, the
// exact number of weight bytes and that every weight is finite. A model that loads is immutable;
// `run` is const and keeps its working buffers on the caller's stack, so one loaded model serves
// any number of threads at once without a lock, and the same input gives the same bits on every
// thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::nn {

// Why a file did not load, in words for a log or a test.
struct LoadError {
    std::string reason;
};

class Model {
public:
    // Largest header and largest activation a file may ask for: an untrusted file never drives an
    // allocation beyond these or beyond its own size.
    static constexpr std::uint32_t MAX_HEADER_BYTES = 1u << 20;
    static constexpr std::size_t MAX_ACTIVATION_VALUES = std::size_t{1} << 24;
    static constexpr std::size_t MAX_LAYERS = 256;

    // The model in `path`, or why it is unusable.
    static std::optional<Model> load(const std::string& path, LoadError* error = nullptr);
    // The same from bytes already in memory.
    static std::optional<Model> parse(std::span<const std::byte> bytes, LoadError* error = nullptr);

    Model(Model&&) noexcept;
    Model& operator=(Model&&) noexcept;
    ~Model();

    const std::string& inputName() const;
    const std::string& outputName() const;
    // Declared shapes, batch dimension (always 1) included.
    const std::vector<std::int64_t>& inputShape() const;
    const std::vector<std::int64_t>& outputShape() const;
    // Number of values of the input and of the output.
    std::size_t inputSize() const;
    std::size_t outputSize() const;

    // The output for `input` (row-major in the declared input shape); nothing when `inputName` is
    // not the model's input or `input` holds the wrong number of values. Thread-safe.
    std::optional<std::vector<float>> run(std::string_view inputName, std::span<const float> input) const;

    // The loaded layers; defined in model.cpp only.
    struct Impl;

private:
    explicit Model(std::unique_ptr<const Impl> impl);
    std::unique_ptr<const Impl> impl_;
};

}  // namespace velmar::nn
