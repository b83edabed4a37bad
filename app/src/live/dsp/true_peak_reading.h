#pragma once
// The true peak of a finished stretch of stereo output as a close-to-ideal reconstruction reads it:
// 8x oversampling through a long Kaiser-windowed sinc (64 input frames either side), the reading
// the export holds its master to. The live limiter's own detector is a short 4x estimate that
// reads bright, dense content a little low; the chain's loudness probe needs the reading the
// export's true-peak trim would act on. Offline only (it allocates its phase table once).
#include <span>
#include <vector>

namespace velmar::live {

class TruePeakReading {
public:
    static constexpr int kOversample = 8;
    static constexpr int kReach = 64;  // input frames either side of an interpolated point

    TruePeakReading();
    // How a stretch's edges are read: the frames beyond them are silence (a whole song, as the
    // export reads it), or unknown (an excerpt cut from the middle of music, whose cut would read
    // as an onset that overshoots): then only points whose whole reach lies inside are read.
    enum class Edges { silent, open };
    // Reads one stretch (both channels as long as each other); stretches are read on their own
    // (no history crosses between them) and the reading is the largest over all of them.
    void add(std::span<const float> left, std::span<const float> right, Edges edges = Edges::silent);
    // Linear reading, >= 0 (0 before any sample).
    double peak() const noexcept { return peak_; }
    // The reading in dBTP (-240 for silence).
    double peakDB() const noexcept;

private:
    void addChannel(std::span<const float> x, float floor, Edges edges);
    // The weights of frame n - kReach + 1 + j for the seven points between frames n and n + 1
    // (phase p at lane p - 1; the eighth lane is zero): the points are summed side by side, each
    // in frame order, in single precision (a hundred terms err by far less than 0.001 dB).
    static constexpr int kLanes = 8;
    float taps_[2 * kReach][kLanes];
    double peak_ = 0.0;
    std::vector<float> padded_;
};

}  // namespace velmar::live
