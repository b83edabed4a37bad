#pragma once
// The worker's decoded input: the last song decoded, kept while its file is unchanged and its
// samples fit the budget, so that repeated renders of one song skip the decoder.
#include <cstddef>
#include <optional>
#include <string>

#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

class DecodedInputSlot {
public:
    // `budget_bytes`: the most the held samples (frames x 2 channels x 8 bytes) may take.
    explicit DecodedInputSlot(std::size_t budget_bytes) : budget_(budget_bytes) {}

    // The decoded audio of `path` and its rate. Reused when the slot holds the same path whose
    // file has the same size and nanosecond modification time; otherwise the slot is emptied
    // first, the file decoded, and the result kept when it fits the budget. `scratch` holds a
    // result that is not kept; the result refers to the slot or to `scratch`.
    const AudioBuffer& load(const std::string& path, int& rate, AudioBuffer& scratch);

    // Forgets the held audio and gives its memory back.
    void clear();

    bool holds_audio() const { return key_.has_value(); }
    std::size_t budget_bytes() const { return budget_; }
    // Decodes done so far (a reuse is none).
    std::size_t decode_count() const { return decodes_; }

private:
    std::size_t budget_;
    std::optional<text::Json> key_;
    AudioBuffer audio_;
    int rate_ = 0;
    std::size_t decodes_ = 0;
};

}  // namespace velmar::master
