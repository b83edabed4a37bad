#include "commands/analyze_command.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "core/engine_error.h"
#include "text/float_text.h"
#include "dsp/loudness_meter.h"
#include "io/audio_file.h"
#include "io/os_error.h"
#include "text/decimal_rounding.h"
#include "advice/intents.h"
#include "advice/recommendation.h"
#include "analysis/record_fields.h"
#include "analysis/section_focus.h"
#include "analysis/source_analysis.h"
#include "plan/tonal_plan.h"
#include "smart/candidate_selection.h"
#include "smart/closed_loop_refinement.h"
#include "smart/low_end_guard.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

constexpr std::int64_t MIN_PROCESSING_REVISION = 1;
constexpr std::int64_t MAX_PROCESSING_REVISION = 3;

// A trim option as seconds: absent, null and empty text count as 0; text must hold a number.
double trim_seconds(const text::Json& record, std::string_view key) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return 0.0;
    if (const auto number = text::number_value(*it)) return *number;
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        if (text.empty()) return 0.0;
        if (const auto value = text::parse_float_text(text)) return *value;
        throw value_error("could not convert string to float: '" + text + "'");
    }
    throw EngineError("TypeError", "'" + std::string(key) + "' must be a number");
}

bool analyze_command_any_audible(const AudioBuffer& audio) {
    for (const auto& channel : audio.channels) {
        for (const double x : channel) {
            if (std::abs(x) > AUDIBLE_SIGNAL_FLOOR) return true;
        }
    }
    return false;
}

// Whether any sample of the song is above AUDIBLE_SIGNAL_FLOOR; reading stops at the first.
bool has_audible_signal(const SongFrames& song) {
    if (const AudioBuffer* whole = song.in_memory()) return analyze_command_any_audible(*whole);
    constexpr std::size_t run = std::size_t{1} << 16;
    for (std::size_t first = 0; first < song.frames(); first += run) {
        if (analyze_command_any_audible(song.read(first, std::min(song.frames(), first + run)))) return true;
    }
    return false;
}

}  // namespace

void check_audible_selection(const SongFrames& selected) {
    if (selected.frames() == 0 || !has_audible_signal(selected)) throw value_error(NO_AUDIBLE_SIGNAL_MESSAGE);
}

AnalyzeSettings analyze_settings_from_record(const text::Json& record) {
    AnalyzeSettings settings;
    const auto intent = record.find("intent");
    settings.intent = (intent != record.end() && intent->is_string()) ? intent->get<std::string>() : std::string();
    const std::optional<double> revision = text::optional_number_field(record, "processing_revision");
    if (revision && std::isfinite(*revision)) {
        const double whole = std::clamp(std::trunc(*revision), static_cast<double>(MIN_PROCESSING_REVISION),
                                        static_cast<double>(MAX_PROCESSING_REVISION));
        settings.processing_revision = static_cast<std::int64_t>(whole);
    }
    settings.trim_start_sec = std::max(0.0, trim_seconds(record, "trim_start"));
    settings.trim_end_sec = std::max(0.0, trim_seconds(record, "trim_end"));
    return settings;
}

namespace {

// The document up to its tonal plan, with the recommendation the Smart steps start from.
struct MeasuredDocument {
    text::Json document;
    text::Json suggestion;
    std::string intent;
};

MeasuredDocument measured_document(const SongFrames& kept, int rate, const AnalyzeSettings& settings,
                                   const SongRunConsumer& also = {}) {
    check_audible_selection(kept);

    MeasuredDocument measured;
    text::Json& document = measured.document;
    document = analyze(kept, rate, also);
    // Audible samples whose integrated loudness sits at the meter's floor (a source some 100 dB
    // down) are silence by the meter's own gate: no recommendation can be made for them.
    if (!(text::require_number_field(document, "lufs") > ANALYSIS_SILENT_LUFS)) {
        throw value_error(NO_AUDIBLE_SIGNAL_MESSAGE);
    }
    document["_processing_revision"] =
        std::clamp(settings.processing_revision, MIN_PROCESSING_REVISION, MAX_PROCESSING_REVISION);
    document["_source_trim_start"] = settings.trim_start_sec;
    document["_source_trim_end"] = settings.trim_end_sec;

    measured.intent = std::string(normalize_intent(settings.intent));
    measured.suggestion = recommend(document, measured.intent);

    // The plan is stored before the Smart steps run, because they read it.
    const text::Json& decision = decision_focus_of(document);
    const auto curve = measured.suggestion.find("style_curve");
    const text::Json* style_curve = (curve != measured.suggestion.end() && !curve->is_null()) ? &*curve : nullptr;
    text::Json tonal_plan = plan_tonal(decision, measured.suggestion.at("preset").get<std::string>(),
                                       text::require_number_field(measured.suggestion, "intensity"), measured.intent, style_curve);
    document["tonal_plan"] = std::move(tonal_plan);
    return measured;
}

text::Json with_smart_steps(MeasuredDocument measured, const SmartSong& song, int rate,
                            const AnalyzeSettings& settings) {
    text::Json& document = measured.document;
    const std::string& intent = measured.intent;
    text::Json suggestion = closed_loop_refine_suggestion(song, rate, document, measured.suggestion, intent);
    suggestion = select_smart_candidate(song, rate, document, suggestion, settings.master_option_defaults, intent);
    suggestion = guard_smart_low_end(song, rate, document, suggestion, settings.master_option_defaults);
    document["suggestion"] = std::move(suggestion);
    return std::move(document);
}

}  // namespace

text::Json analysis_document(const AudioBuffer& kept, int rate, const AnalyzeSettings& settings) {
    MeasuredDocument measured = measured_document(BufferFrames(kept), rate, settings);
    return with_smart_steps(std::move(measured), SmartSong(kept, rate), rate, settings);
}

SmartSong song_read_back(io::AudioRangeReader& reader, const std::string& input, std::int64_t first_frame,
                         const AudioBuffer& kept, int rate) {
    return song_read_back(reader, input, first_frame, BufferFrames(kept), rate);
}

AudioBuffer FileSongFrames::read(std::size_t first, std::size_t end) const {
    if (first >= end) return AudioBuffer(channel_count(), 0);
    const auto offset = static_cast<std::size_t>(first_frame_);
    AudioBuffer passage =
        reader_.read(static_cast<std::int64_t>(offset + first), static_cast<std::int64_t>(offset + end)).audio;
    if (passage.frames() != end - first)
        throw ShortRead("OSError", "The input file " + io::quoted(input_) + " changed while it was being analysed.");
    return passage;
}

SmartSong song_read_back(io::AudioRangeReader& reader, const std::string& input, std::int64_t first_frame,
                         const SongFrames& kept, int rate) {
    // Each second's power is its own sum, so runs of whole seconds give the whole song's values.
    std::vector<double> powers;
    if (rate > 0 && kept.frames() > 0) {
        const auto second = static_cast<std::size_t>(rate);
        const std::size_t run = std::max<std::size_t>(1, SONG_CHUNK_FRAMES / second) * second;
        for_each_chunk(kept, run, [&](std::size_t, const AudioBuffer& chunk) {
            const std::vector<double> part = second_powers(chunk, rate);
            powers.insert(powers.end(), part.begin(), part.end());
        });
    }
    auto file = std::make_shared<FileSongFrames>(reader, input, first_frame, kept.frames());
    return SmartSong(kept.frames(), kept.channel_count(), std::move(powers),
                     [file](std::size_t first, std::size_t end) { return file->read(first, end); });
}

// Loudness needs one whole 400 ms gating block; trims that leave less (or meet, or pass the
// end) leave nothing to measure, and a document built on it would read as a confident one.
void check_selected_length(std::int64_t frames, int rate, double trim_start_sec, double trim_end_sec) {
    const std::int64_t selected = io::selected_frames(frames, rate, trim_start_sec, trim_end_sec);
    if (selected < static_cast<std::int64_t>(dsp::loudness_block_frames(rate)))
        throw value_error("The selected audio is " + text::fixed_text(static_cast<double>(selected) / rate, 3) +
                          " s long; at least " + text::fixed_text(dsp::LOUDNESS_BLOCK_SEC, 1) +
                          " s is needed to measure its loudness. Check the trims and the source file.");
}

namespace {

void check_selection(std::int64_t decoded_frames, int rate, const AnalyzeSettings& settings) {
    check_selected_length(decoded_frames, rate, settings.trim_start_sec, settings.trim_end_sec);
}

struct MeasuredFile {
    MeasuredDocument measured;
    std::shared_ptr<FileSongFrames> song;
    std::vector<double> powers;
};

// The measured document of the kept frames of a file of `frames` frames, read once; the
// Smart steps' power per second is measured in the same pass, a run of whole seconds at a
// time (each second is its own sum, so the values are the whole song's).
MeasuredFile measured_file(io::AudioRangeReader& reader, const std::string& input, std::int64_t frames, int rate,
                           const AnalyzeSettings& settings) {
    check_selection(frames, rate, settings);
    const io::FrameRange kept = io::trimmed_range(frames, rate, settings.trim_start_sec, settings.trim_end_sec);
    MeasuredFile result;
    result.song = std::make_shared<FileSongFrames>(reader, input, kept.first,
                                                   static_cast<std::size_t>(kept.end - kept.first));
    const auto second = static_cast<std::size_t>(rate);
    const std::size_t total = result.song->frames();
    std::vector<double>& powers = result.powers;
    const SongRunConsumer measure_seconds = [&](const AudioBuffer& window, std::size_t first, std::size_t,
                                                std::size_t end) {
        const std::size_t from = powers.size() * second;
        const std::size_t upto = end == total ? end : end / second * second;
        if (upto <= from) return;
        const std::vector<double> part = second_powers(slice_frames(window, from - first, upto - first), rate);
        powers.insert(powers.end(), part.begin(), part.end());
    };
    result.measured = measured_document(*result.song, rate, settings, measure_seconds);
    return result;
}

}  // namespace

text::Json run_analyze(const text::Json& record, const text::Json& master_option_defaults) {
    AnalyzeSettings settings = analyze_settings_from_record(record);
    settings.master_option_defaults = master_option_defaults;
    const std::string input = record.at("input").get<std::string>();
    // A file whose ranges read back exactly is never decoded whole: the measurements read it
    // once, a run of frames at a time, and the Smart steps read their passages back from it.
    // Other files are decoded once and kept.
    const std::unique_ptr<io::AudioRangeReader> reader = io::AudioRangeReader::open(input);
    if (!reader) {
        io::LoadedAudio loaded = io::load_audio(input);
        const int rate = loaded.sample_rate;
        const auto decoded_frames = static_cast<std::int64_t>(loaded.audio.frames());
        check_selection(decoded_frames, rate, settings);
        // Trims are cut one channel at a time: never two whole copies at once.
        if (io::selected_frames(decoded_frames, rate, settings.trim_start_sec, settings.trim_end_sec) != decoded_frames)
            io::trim_audio_in_place(loaded.audio, rate, settings.trim_start_sec, settings.trim_end_sec);
        MeasuredDocument measured = measured_document(BufferFrames(loaded.audio), rate, settings);
        return with_smart_steps(std::move(measured), SmartSong(loaded.audio, rate), rate, settings);
    }
    // The header's frame count is taken at its word; should the file hold fewer frames, its
    // frames are counted (as decoding it whole would find them) and it is measured again.
    // When the count agrees with the header, the file really changed while it was read.
    std::optional<io::AudioRangeReader::Length> length = reader->stated_length();
    std::optional<MeasuredFile> file;
    if (length) {
        try {
            file = measured_file(*reader, input, length->frames, length->sample_rate, settings);
        } catch (const FileSongFrames::ShortRead&) {
            const io::AudioRangeReader::Length counted = reader->length();
            if (counted.frames == length->frames) throw;
            length = counted;
        }
    } else {
        length = reader->length();
    }
    if (!file) file = measured_file(*reader, input, length->frames, length->sample_rate, settings);
    const std::shared_ptr<FileSongFrames> song = file->song;
    const SmartSong smart_song(song->frames(), song->channel_count(), std::move(file->powers),
                               [song](std::size_t first, std::size_t end) { return song->read(first, end); });
    return with_smart_steps(std::move(file->measured), smart_song, length->sample_rate, settings);
}

}  // namespace velmar::master
