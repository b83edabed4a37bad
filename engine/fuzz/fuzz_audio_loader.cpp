// The audio loader on arbitrary file bytes under each native extension (libsndfile reads the
// headers; the decoder is never started for these names): every input loads as finite stereo
// at a supported rate, or is refused with the engine's own failure.
#include <cmath>
#include <vector>

#include "fuzz_support.h"
#include "io/audio_file.h"
#include "io/input_checks.h"
#include "io/sound_file_reader.h"

namespace {

using namespace velmar;

void check_loaded(const io::LoadedAudio& loaded) {
    fuzz::require(loaded.audio.channel_count() == 2, "two channels");
    fuzz::require(loaded.sample_rate >= io::MIN_SAMPLE_RATE_HZ && loaded.sample_rate <= io::MAX_SAMPLE_RATE_HZ,
                  "supported rate");
    for (const auto& channel : loaded.audio.channels) {
        fuzz::require(channel.size() == loaded.audio.frames(), "equal channel lengths");
        for (double v : channel) fuzz::require(std::isfinite(v), "finite samples");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const EXTENSIONS[] = {".wav", ".aiff", ".flac", ".ogg"};
    if (size < 1) return 0;
    const std::string path = fuzz::scratch_file(std::string("input") + EXTENSIONS[data[0] % 4],
                                                fuzz::as_text(data + 1, size - 1));
    fuzz::refusal_allowed([&] { check_loaded(io::load_audio(path)); });
    fuzz::refusal_allowed([&] { check_loaded(io::load_audio_trimmed(path, 0.01, 0.01)); });
    fuzz::refusal_allowed([&] {
        io::SoundFileReader reader(path);
        std::vector<double> block(256 * static_cast<std::size_t>(reader.channels()));
        while (reader.read(block, 256) == 256) {
        }
    });
    return 0;
}
