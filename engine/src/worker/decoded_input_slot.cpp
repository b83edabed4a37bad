#include "worker/decoded_input_slot.h"

#include "io/audio_file.h"
#include "render/render_cache.h"

namespace velmar::master {

const AudioBuffer& DecodedInputSlot::load(const std::string& path, int& rate, AudioBuffer& scratch) {
    const text::Json key = text::Json::array({path, file_stamp(path)});
    if (key_ && *key_ == key) {
        rate = rate_;
        return audio_;
    }
    clear();
    io::LoadedAudio loaded = io::load_audio(path);
    ++decodes_;
    rate = loaded.sample_rate;
    const std::size_t bytes = loaded.audio.frames() * 2 * sizeof(double);
    if (bytes > budget_) {
        scratch = std::move(loaded.audio);
        return scratch;
    }
    audio_ = std::move(loaded.audio);
    rate_ = loaded.sample_rate;
    key_ = key;
    return audio_;
}

void DecodedInputSlot::clear() {
    key_.reset();
    std::vector<std::vector<double>>().swap(audio_.channels);
    rate_ = 0;
}

}  // namespace velmar::master
