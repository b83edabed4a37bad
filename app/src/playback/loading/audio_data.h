#pragma once
// A decoded song or stem held whole in memory for live playback, and the errors of the playback
// library that carry a domain and a code.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace velmar::playback {

// Immutable once built and shared by the main thread, the render callback and the caches: it is
// freed when the last holder lets go. A one-channel song keeps one array: `r` is `l`'s storage.
class AudioData {
public:
    // `total` is the smaller of the two lengths. A missing right channel shares the left one.
    static std::shared_ptr<const AudioData> make(std::vector<float> left, double sampleRate);
    static std::shared_ptr<const AudioData> make(std::vector<float> left, std::vector<float> right,
                                                 double sampleRate);

    const float* l = nullptr;
    const float* r = nullptr;
    int64_t total = 0;
    double sr = 0.0;

    const std::shared_ptr<const std::vector<float>>& leftStorage() const { return left_; }
    const std::shared_ptr<const std::vector<float>>& rightStorage() const { return right_; }
    bool sharesChannels() const { return left_ == right_; }

private:
    std::shared_ptr<const std::vector<float>> left_;
    std::shared_ptr<const std::vector<float>> right_;
};

using AudioDataPtr = std::shared_ptr<const AudioData>;

// An error with a domain, a code and a user-facing description.
class DomainError : public std::exception {
public:
    DomainError(std::string domain, int code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    const std::string& localizedDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string domain_;
    int code_;
    std::string description_;
};

}  // namespace velmar::playback
