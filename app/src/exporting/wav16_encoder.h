#pragma once
// The 16-bit WAV deliverable, made in this process through libsndfile.
//
// Each sample of the render (read as full-scale doubles) becomes a 16-bit integer:
//   off     rounded to the nearest step, exactly half a step away from zero;
//   gentle  with TPDF dither of ±1 step (the difference of two uniform values) added first;
//   shaped  with the same dither inside an error-feedback loop whose filter moves the
//           requantisation noise out of the range where hearing is most sensitive (below about
//           4 kHz at 44.1 kHz) towards the top of the band.
// Values beyond full scale are clipped to -32768...32767. The dither comes from one generator
// with a fixed seed, drawn frame by frame, channel by channel, so the same render always
// gives the same bytes.
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bridge/render_process_handle.h"
#include "model/processing/setting_enums.h"

namespace velmar::exporting {

class Wav16Quantizer {
public:
    // Error-feedback filter of the shaped mode: the noise reaches the output through
    // 1 - (c1 z^-1 + c2 z^-2 + c3 z^-3), the three-tap psychoacoustic weights usually quoted
    // from Wannamaker (1992). At 44.1 kHz that is -12 dB up to 1 kHz, -19 dB at 4 kHz, 0 dB near
    // 9 kHz and +11 dB at the top of the band; the loop stays bounded because the fed-back error
    // is that of the unclipped rounding, at most 1.5 steps.
    static constexpr std::array<double, 3> SHAPING_COEFFICIENTS = {1.623, -0.982, 0.109};
    static constexpr std::uint32_t DITHER_SEED = 0x5EED1600u;

    Wav16Quantizer(model::DitherMode mode, int channels);

    // `input` holds whole interleaved frames at full scale ±1; `output` gets as many values.
    void quantize(std::span<const double> input, std::span<std::int16_t> output);

private:
    double nextUniform();  // in [0, 1)

    model::DitherMode mode_;
    std::size_t channels_;
    std::mt19937 random_{DITHER_SEED};
    std::vector<std::array<double, 3>> errors_;  // per channel, the latest first
};

// Writes `source` (any file libsndfile reads; the render is 24-bit PCM WAV) as a 16-bit PCM WAV
// to a staging file beside `destination` and puts it in place (export_placement.h). No child
// process is started, so `registerProcess` is never called; it is taken so that every encoder
// is called alike.
// Failures: ExportError code 1 with libsndfile's text, or "16-bit WAV encoder failed." when it
// has none; the placement failures (disk full, read-only folder, a destination that is not a
// regular file). Nothing partial stays.
void encodeWAV16(const std::string& source, const std::string& destination, model::DitherMode ditherMode,
                 const bridge::RegisterProcess& registerProcess = {});

}  // namespace velmar::exporting
