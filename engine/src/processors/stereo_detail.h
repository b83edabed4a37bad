#pragma once
// Stereo detail after the multiband width stage: recovery returns the side content that
// narrowing removed (above 250 Hz) to the centre as a phase-shifted mono signal, and stereoize
// adds an all-pass-decorrelated copy of the mid (above 250 Hz) to the side. Causal, offline,
// calling thread; runs in blocks with every filter state carried across, so the block size
// never changes the result. The input is never modified (pass an rvalue to let the result
// reuse its memory).
#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "core/audio_buffer.h"

namespace velmar::dsp {

// Values are used as given apart from the 0..0.5 clamp of both amounts; the precision
// settings reader has already clamped them.
struct StereoDetailSettings {
    bool recover_enabled = false;
    bool stereoize_enabled = false;
    double recover = 0.2;
    double stereoize = 0.2;
};

// Width factors of the stage before: overall, then the bands below 180 Hz, 180 Hz - 1 kHz,
// 1 - 5 kHz and above 5 kHz (1 = unchanged).
using StereoWidths = std::array<double, 5>;

inline constexpr std::size_t STEREO_DETAIL_BLOCK_FRAMES = 32768;

// x: the widened audio; original: the same frames before the width stage (same length).
// recovery = recover when enabled, stereoize likewise, both clamped to 0..0.5; the loss of
// band b is max(0, 1 - overall x width b). Per frame: lost = sum over the four bands of the
// original side (RBJ low-pass split at 180, 1000, 5000 Hz, Q 0.70710678118) times their loss,
// high-passed at 250 Hz; centred = first-order 700 Hz all-pass of lost x recovery; widened =
// side + 0.5 stereoize (two all-passes at 700 and 2300 Hz of the 250 Hz high-passed mid,
// minus that mid); L = mid + centred + widened, R = mid + centred - widened.
// Returns x unchanged when it does not have two channels, or when stereoize is 0 and either
// recovery is 0 or no band lost width. Throws ValueError when original differs in shape.
AudioBuffer stereo_detail(AudioBuffer x, const AudioBuffer& original, double fs, const StereoWidths& widths,
                          const StereoDetailSettings& settings,
                          std::size_t block_frames = STEREO_DETAIL_BLOCK_FRAMES);

// The same processing fed a piece at a time, in place, with every filter state carried: the
// pieces give exactly the whole-buffer result. `original_*` are the same frames before the
// width stage (read only when recovery runs; they must be at least as long).
class StereoDetail {
public:
    StereoDetail(double fs, const StereoWidths& widths, const StereoDetailSettings& settings);
    ~StereoDetail();
    StereoDetail(StereoDetail&&) noexcept;
    StereoDetail& operator=(StereoDetail&&) noexcept;

    // False when stereo_detail would return its input unchanged (for a stereo pair).
    bool active() const;
    // True when process reads `original_*` (recovery runs).
    bool reads_original() const;
    void process(std::span<double> left, std::span<double> right, std::span<const double> original_left,
                 std::span<const double> original_right);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmar::dsp
