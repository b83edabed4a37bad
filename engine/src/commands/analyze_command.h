#pragma once
// The analyze road: one song in, the analysis document out. Measures the (trimmed) song,
// recommends settings, plans the tonal EQ and passes the suggestion through the Smart steps.
// Runs on the calling thread; the caller prints the document (non-finite numbers refused).
#include <cstdint>
#include <string>

#include "analysis/song_frames.h"
#include "core/audio_buffer.h"
#include "core/engine_error.h"
#include "io/audio_file.h"
#include "smart/smart_passages.h"
#include "text/json_text.h"

namespace velmar::master {

// Largest absolute sample at or below which the kept audio counts as silent.
inline constexpr double AUDIBLE_SIGNAL_FLOOR = 1e-9;

inline constexpr const char* NO_AUDIBLE_SIGNAL_MESSAGE =
    "The selected audio contains no audible signal. Check that the source file was exported with audio, "
    "then try again.";

struct AnalyzeSettings {
    std::string intent = "balanced";     // any text; normalised before use
    std::int64_t processing_revision = 1;  // clamped to 1..3 in the document
    double trim_start_sec = 0.0;         // already floored at 0
    double trim_end_sec = 0.0;           // already floored at 0
    // Every master option at its default under its destination name: the Smart steps render
    // passages through the complete chain the suggestion would build.
    text::Json master_option_defaults = text::Json::object();
};

// Fails with ValueError "The selected audio is <s> s long; at least 0.4 s is needed to measure
// its loudness. Check the trims and the source file." when trims of `trim_start_sec` and
// `trim_end_sec` (negative counts as 0) leave less than one loudness block of `frames` frames
// at `rate`: trims that meet or cross, or a song shorter than a block. `master` refuses the
// same selections with the same words.
void check_selected_length(std::int64_t frames, int rate, double trim_start_sec, double trim_end_sec);

// Fails with ValueError NO_AUDIBLE_SIGNAL_MESSAGE when `selected` (the song after its trims)
// has no frames or no sample above AUDIBLE_SIGNAL_FLOOR (a NaN counts as none). `master`
// refuses the same selections with the same words.
void check_audible_selection(const SongFrames& selected);

// Settings from the `analyze` option record (`intent`, `processing_revision`, `trim_start`,
// `trim_end`): a trim that is absent, null or empty text counts as 0 and negative trims as 0;
// a revision that is not a whole number is truncated.
AnalyzeSettings analyze_settings_from_record(const text::Json& record);

// The analysis document of already trimmed audio: the analysis record, then
// `_processing_revision`, `_source_trim_start`, `_source_trim_end`, `tonal_plan` and
// `suggestion` (after closed-loop refinement, candidate selection and the low-end guard).
// Fails with ValueError NO_AUDIBLE_SIGNAL_MESSAGE when `kept` has no frames, no sample above
// AUDIBLE_SIGNAL_FLOOR, or an integrated loudness at the meter's -70 LUFS floor (the record's
// `lufs` at or below ANALYSIS_SILENT_LUFS).
text::Json analysis_document(const AudioBuffer& kept, int rate, const AnalyzeSettings& settings);

// The song `kept` (frames from `first_frame` on of the file `reader` reads, at `rate`) for the
// Smart steps, with its power per second measured now and its passages read back from the file,
// so that `kept` can be let go. A passage the file no longer holds fails with OSError naming
// `input`.
SmartSong song_read_back(io::AudioRangeReader& reader, const std::string& input, std::int64_t first_frame,
                         const AudioBuffer& kept, int rate);

// Frames [first_frame, first_frame + frames) of the file `reader` reads, read back range by
// range. A range the file no longer holds fails with OSError "The input file '…' changed while
// it was being analysed.".
class FileSongFrames final : public SongFrames {
public:
    FileSongFrames(io::AudioRangeReader& reader, std::string input, std::int64_t first_frame, std::size_t frames)
        : reader_(reader), input_(std::move(input)), first_frame_(first_frame), frames_(frames) {}
    std::size_t frames() const override { return frames_; }
    std::size_t channel_count() const override { return 2; }
    AudioBuffer read(std::size_t first, std::size_t end) const override;

    // The failure of a range the file no longer holds.
    class ShortRead : public EngineError {
    public:
        using EngineError::EngineError;
    };

private:
    io::AudioRangeReader& reader_;
    std::string input_;
    std::int64_t first_frame_;
    std::size_t frames_;
};

// The same for a song read range by range: its power per second is measured a run of whole
// seconds at a time.
SmartSong song_read_back(io::AudioRangeReader& reader, const std::string& input, std::int64_t first_frame,
                         const SongFrames& kept, int rate);

// The whole analyze run of the option record: decode `input` (two channels), trim, then
// `analysis_document`. `master_option_defaults` as in AnalyzeSettings.
text::Json run_analyze(const text::Json& record, const text::Json& master_option_defaults);

}  // namespace velmar::master
