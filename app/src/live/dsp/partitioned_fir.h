#pragma once
// Uniformly partitioned FFT convolution of one stereo sample at a time, for the long
// linear-phase kernels of the live chain (the precision EQ and the precision saturation split).
//
// Latency is one 256-sample block: the wet output for kernel h is the input convolved with h and
// delayed by 256 samples; a symmetric kernel of odd length L adds floor(L / 2), and the dry output
// is the input delayed by exactly floor(L / 2) + 256, so dry and wet line up. New kernels come
// from the main thread through three slots without locks; a kernel of the same length is
// crossfaded in over about 85 ms (linearly within each block, so the change never steps), one of
// another length switches at the next block boundary.
//
// Threads: create, destroy and publish on the main thread (one writer); process on the render
// thread; reset on the thread that resets the chain (the render thread, or the main thread while
// the audio engine is stopped). Process never allocates, locks or calls into the system. The FFT
// plans are made at creation; publish and process each use their own plans and buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

extern "C" {

typedef struct PartitionedFIRState PartitionedFIRState;

typedef struct VelmarFIROutput {
    float wet1Left, wet1Right;  // mode 0: left * A, right * B; other modes: left * A, right * A
    float wet2Left, wet2Right;  // mode 0: 0, 0; other modes: left * B, right * B
    float dryLeft, dryRight;    // the input delayed like the wet path
} VelmarFIROutput;

// taps: capacity 1..65537; mode 0 gives two wet outputs, any other mode four. Null when taps is
// out of range or memory is short.
PartitionedFIRState* velmar_fir_create(int32_t taps, int32_t mode);
void velmar_fir_destroy(PartitionedFIRState* state);
// Transforms both kernels (count taps each) into a free slot and publishes it. Returns 1, or 0
// (changing nothing) for a null state or kernel, a count below 1, even or above the capacity, a
// sample rate outside 8000..768000 or not finite, or a tap that is not finite.
int32_t velmar_fir_publish(PartitionedFIRState* state, const float* kernel_a, const float* kernel_b, int32_t count,
                           double sample_rate);
// Clears all signal history and forgets the adopted kernel: the next process call adopts the
// newest published kernel at once, without crossfade. Null-safe.
void velmar_fir_reset(PartitionedFIRState* state);
// One sample in, one sample out. A null state returns the input in all three pairs.
VelmarFIROutput velmar_fir_process(PartitionedFIRState* state, float left, float right);

}  // extern "C"

namespace velmar::live {

// Owns one convolver.
class PartitionedFIR {
public:
    // Null when the convolver cannot be created.
    static std::unique_ptr<PartitionedFIR> make(int32_t taps, int32_t mode);
    ~PartitionedFIR();
    PartitionedFIR(const PartitionedFIR&) = delete;
    PartitionedFIR& operator=(const PartitionedFIR&) = delete;

    // False when the kernels differ in length, else whether the convolver accepted them.
    bool publish(std::span<const float> kernelA, std::span<const float> kernelB, double sampleRate);
    void reset();
    VelmarFIROutput process(float left, float right) noexcept { return velmar_fir_process(state, left, right); }

    PartitionedFIRState* state;

private:
    explicit PartitionedFIR(PartitionedFIRState* owned) : state(owned) {}
};

// The stereo delay line that keeps dry and original signals aligned with the convolver: 33,025
// samples per channel (32,769 + 256), so delays of 0..33,024 samples.
class PrecisionStereoDelay {
public:
    static constexpr int LENGTH = 33025;

    PrecisionStereoDelay();

    // Writes the pair at `cursor`, returns the pair `delay` positions behind it (delay held to
    // 0..33,024) and advances. Inline: the colour stage and the stem path take it on every sample.
    std::pair<float, float> process(float leftIn, float rightIn, int delay) noexcept {
        left[static_cast<size_t>(cursor)] = leftIn;
        right[static_cast<size_t>(cursor)] = rightIn;
        const int d = std::clamp(delay, 0, LENGTH - 1);
        // cursor and d both lie in 0..LENGTH - 1, so one wrap each replaces the remainders.
        const int behind = cursor - d;
        const size_t read = static_cast<size_t>(behind < 0 ? behind + LENGTH : behind);
        const std::pair<float, float> out{left[read], right[read]};
        cursor = cursor + 1 < LENGTH ? cursor + 1 : 0;
        return out;
    }
    void reset() noexcept;

    std::vector<float> left;
    std::vector<float> right;
    int cursor = 0;
};

namespace PrecisionFIRDesign {

// The kernel-length rule: a non-finite length becomes the ceiling; x = max(min(length, ceiling),
// 512); the smallest power of two not below x, but at most the ceiling.
int powerOfTwo(double length, int ceiling);

}  // namespace PrecisionFIRDesign

}  // namespace velmar::live
