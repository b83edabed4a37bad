#pragma once
// The stereo scope feed: the live engine's per-band stereo samples fanned out to the scope
// renderers. The hub holds its receivers weakly, one list per band, so a scope tile that goes
// away stops receiving without unregistering. It keeps no samples. Main thread only.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velmar::playback {

// The four bands of the stereo image, in frame order.
enum class StereoImageBand : int { low = 0, lowMid = 1, highMid = 2, high = 3 };

// The band of a raw value 0...3; none for any other value.
inline std::optional<StereoImageBand> stereoImageBand(int rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<StereoImageBand>(rawValue);
}

// One instant of one stereo band, equal-power: left = (mid + side) * 0.70710678, right = (mid -
// side) * 0.70710678, so a full-scale mono signal has mid = sqrt(2) and side = 0.
struct StereoScopeSample {
    float mid = 0.0f;
    float side = 0.0f;
    bool operator==(const StereoScopeSample&) const = default;
};

// A receiver of one band's frames.
class StereoScopeFrameSink {
public:
    virtual ~StereoScopeFrameSink() = default;
    // The newest samples of the band, oldest first, and the frame's media time in seconds.
    virtual void ingest(const std::vector<StereoScopeSample>& samples, double at) = 0;
};

class StereoScopeFeedHub {
public:
    // Band positions follow the stereo image bands: 0 low, 1 low-mid, 2 high-mid, 3 high.
    static constexpr int BAND_COUNT = 4;
    using WeakSink = std::weak_ptr<StereoScopeFrameSink>;

    // Makes `sink` receive band `band`'s frames; a band outside 0...3 is ignored. Drops the band's
    // entries whose receiver is gone first; registering a receiver again changes nothing. There
    // is no unregister: a receiver leaves by being destroyed.
    void registerSink(const std::shared_ptr<StereoScopeFrameSink>& sink, int band);

    // Hands `frames[i]` (an empty list when the frame has no band i) to every live receiver of
    // band i, in registration order, with `at`. Bands beyond the fourth are ignored; dead entries
    // are skipped, not removed.
    void publish(std::span<const std::vector<StereoScopeSample>> frames, double at) const;

    // Entries of a band, dead ones included until the band's next registration (0 out of range).
    size_t entryCount(int band) const;

private:
    std::array<std::vector<WeakSink>, BAND_COUNT> sinks_;
};

}  // namespace velmar::playback
