// A noise profile file of arbitrary bytes: refused with the engine's failure, or read into
// floors that both de-noisers take on a short stereo buffer without a non-finite sample.
#include <cmath>

#include "fuzz_support.h"
#include "restore/advanced_denoise.h"
#include "restore/de_noise.h"
#include "restore/noise_profile.h"

namespace {

void require_finite(const velmar::AudioBuffer& audio) {
    for (const auto& channel : audio.channels)
        for (double v : channel) velmar::fuzz::require(std::isfinite(v), "finite de-noised audio");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar;
    const std::string path = fuzz::scratch_file("profile.json", fuzz::as_text(data, size));
    fuzz::refusal_allowed([&] {
        const std::optional<restore::NoiseFloors> floors = restore::load_noise_profile(path);
        if (!floors) return;
        AudioBuffer audio(2, 2048);
        std::uint32_t state = 12345;
        for (auto& channel : audio.channels)
            for (double& v : channel) {
                state = state * 1664525u + 1013904223u;
                v = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.2;
            }
        require_finite(restore::de_noise(audio, 48000.0, 0.8, 256, floors));
        restore::DenoiseSettings settings;
        settings.multires = false;
        require_finite(restore::denoise(audio, 48000.0, 0.8, floors, settings));
    });
    return 0;
}
