#pragma once
// One gliding RBJ shelf (slope 1) whose gain follows a per-frame reduction: the shelf circuit
// of the six-band dynamic EQ from processing revision 3 on, the same as the application's live
// dynamic-EQ shelf. A new target is designed every 16 frames and the coefficients glide towards
// it with a 4 ms one-pole step per frame, so gain changes never click. Filters one chunk at a
// time with every state carried, so the chunk size never changes the result. One object
// belongs to one thread at a time.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Which part of a two-channel signal a dynamic-EQ band changes.
enum class DyneqRoute { stereo, mid, side };

class DynamicEqShelf {
public:
    // Cycle of the target design, in frames.
    static constexpr int DESIGN_CYCLE_FRAMES = 16;
    // Bounds of the shelf gain 1 - reduction: -12 dB .. +3 dB.
    static constexpr double MIN_GAIN = 0.251188643150958;
    static constexpr double MAX_GAIN = 1.4125375446227544;

    // rate = max(8000, fs); the centre is bounded as the biquad designer bounds it; channels 1
    // or 2. Throws the designer's ValueError for a non-finite or non-positive input.
    DynamicEqShelf(double fs, double center_hz, bool high, std::size_t channels);

    // Filters frames first .. first + count - 1 of `output` in place. The shelf gain of a
    // frame is 1 - reduction (clamped as above); `reduction` holds one value per frame, or the
    // scalar form one value for all. Two channels are filtered as mid and side; with route
    // "mid" only the mid is written back, with "side" only the side (both are filtered either
    // way, so the histories stay continuous). One channel is written back unless the route
    // is "side".
    void process(AudioBuffer& output, std::size_t first, std::size_t count, std::span<const double> reduction,
                 DyneqRoute route = DyneqRoute::stereo);
    void process(AudioBuffer& output, std::size_t first, std::size_t count, double reduction,
                 DyneqRoute route = DyneqRoute::stereo);

    double rate() const { return rate_; }
    double center() const { return center_; }
    // Coefficients in use: b0, b1, b2, a1, a2.
    const std::array<double, 5>& current() const { return current_; }

private:
    template <class Reduction>
    void run(AudioBuffer& output, std::size_t first, std::size_t count, Reduction reduction, DyneqRoute route);
    void design_target(double reduction);

    double rate_;
    double center_;
    bool high_;
    double step_;
    std::array<double, 5> current_{1.0, 0.0, 0.0, 0.0, 0.0};
    std::array<double, 5> target_{1.0, 0.0, 0.0, 0.0, 0.0};
    bool target_is_identity_ = true;
    std::vector<std::array<double, 4>> history_;  // x1, x2, y1, y2 per work channel
    int counter_ = 0;
};

}  // namespace velmar::dsp
