#include "commands/master_command.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/song_frames.h"
#include "analysis/source_analysis.h"
#include "commands/analyze_command.h"
#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/loudness_meter.h"
#include "dsp/resample.h"
#include "dsp/true_peak.h"
#include "io/audio_file.h"
#include "io/input_checks.h"
#include "io/log.h"
#include "plan/master_plan.h"
#include "plan/plan_option_parsers.h"
#include "processors/tonal_eq.h"
#include "render/loudness_stage.h"
#include "render/render_cache.h"
#include "render/render_chain.h"
#include "render/stem_path.h"
#include "smart/smart_verify.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"
#include "text/json_text.h"

namespace velmar::master {
namespace {

constexpr double TRIM_MATCH_TOLERANCE_SEC = 0.001;
constexpr double SAFETY_TRIM_LOG_DB = -0.001;
constexpr int CEILING_OVERSAMPLE = 8;
constexpr int AFTER_TRUE_PEAK_OVERSAMPLE = 4;
constexpr const char* STEREO_STEM_EQ_NAMES[] = {"Vocals", "Drums", "Bass", "Other"};
// The largest peak, in dBFS, the input gain may raise the song to: the mirror of the engine's
// -240 dB floor (EPS). Beyond it the limiter's reduction leaves the range its gains are worked
// in, and a gain of some 430 dB already renders wrong loudness, some 480 dB pure silence.
constexpr double INPUT_GAIN_MAX_PEAK_DB = 240.0;

// The requested output rate: 0 keeps the source's rate.
int requested_output_rate(const text::Json& record) {
    const double value = text::number_field(record, "output_sample_rate", 0.0);
    if (!std::isfinite(value)) throw value_error("The output sample rate must be a whole number of Hz.");
    const double whole = std::trunc(value);
    if (whole == 0.0) return 0;
    if (whole < MIN_OUTPUT_SAMPLE_RATE || whole > MAX_OUTPUT_SAMPLE_RATE) {
        throw value_error("The output sample rate must be between " + std::to_string(MIN_OUTPUT_SAMPLE_RATE) +
                          " and " + std::to_string(MAX_OUTPUT_SAMPLE_RATE) + " Hz (0 keeps the source's rate); got " +
                          text::float_repr(value) + ".");
    }
    return static_cast<int>(whole);
}

// The application's analysis when it belongs to this selection, else nothing.
std::optional<text::Json> reusable_analysis(const std::string& analysis_json, double trim_start, double trim_end) {
    if (analysis_json.empty()) return std::nullopt;
    try {
        text::Json analysis = text::parse_json(analysis_json);
        if (!analysis.is_object() || !analysis.contains("lufs") || !analysis.contains("spectral_balance")) {
            return std::nullopt;
        }
        // A trim the document lacks (or gives as null, false or 0) is 0; any other value that
        // is no number fails the reuse.
        if (std::abs(text::number_field(analysis, "_source_trim_start", 0.0) - trim_start) <= TRIM_MATCH_TOLERANCE_SEC &&
            std::abs(text::number_field(analysis, "_source_trim_end", 0.0) - trim_end) <= TRIM_MATCH_TOLERANCE_SEC) {
            return analysis;
        }
    } catch (const std::exception&) {
        // Not reusable: the song is analysed afresh.
    }
    return std::nullopt;
}

std::string value_text(const text::Json& value) { return text::dump_json(value, text::NonFinitePolicy::Write); }

std::string joined(const text::Json& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += names[i].is_string() ? names[i].get<std::string>() : value_text(names[i]);
    }
    return out;
}

// The named field of a stem-report entry in single quotes.
std::string quoted_field(const text::Json& entry, const char* key) {
    const text::Json& value = text::require_field(entry, key);
    std::string out(1, '\'');
    out.append(value.is_string() ? value.get<std::string>() : value_text(value));
    out.push_back('\'');
    return out;
}

// The notes a stem render adds to the plan: the sum first, the bus trim second, then the
// findings of the stem checks.
void add_stem_notes(std::vector<std::string>& notes, const text::Json& stem_report) {
    std::vector<std::string> front;
    front.push_back("Summed " + value_text(text::require_field(stem_report, "count")) + " stems: " +
                    joined(text::require_field(stem_report, "names")) + ".");
    const double trim = text::require_number_field(stem_report, "headroom_trim_db");
    if (trim < 0.0) {
        front.push_back("Summed stems peaked at " + text::fixed_text(text::require_number_field(stem_report, "summed_peak_db"), 1, true) +
                        " dBFS, so the bus was trimmed " + text::fixed_text(trim, 1) + " dB before mastering.");
    }
    front.insert(front.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    notes = std::move(front);
    for (const text::Json& pair : text::require_field(stem_report, "duplicates")) {
        notes.push_back(quoted_field(pair, "a") + " and " + quoted_field(pair, "b") +
                        " are almost the same audio (correlation " + text::fixed_text(text::require_number_field(pair, "correlation"), 3) +
                        "). Check you have not loaded a full mix alongside its own stems.");
    }
    for (const text::Json& entry : text::require_field(stem_report, "alignment")) {
        notes.push_back(quoted_field(entry, "name") + " sits " +
                        text::fixed_text(text::require_number_field(entry, "offset_ms"), 1, true) +
                        " ms against the first stem. Not corrected; verify it is intentional.");
    }
    for (const text::Json& entry : text::require_field(stem_report, "padded")) {
        notes.push_back(quoted_field(entry, "name") + " was " +
                        text::fixed_text(text::require_number_field(entry, "added_sec"), 2) +
                        " s shorter and was padded with silence.");
    }
}

double largest_sample(const AudioBuffer& audio) {
    double peak = 0.0;
    for (const auto& channel : audio.channels) {
        for (const double x : channel) peak = std::max(peak, std::abs(x));
    }
    return peak;
}

// A level in dB for a refusal: one decimal with its sign, or the shortest scientific form
// once the fixed form would run to many digits (an input gain of 1e300 dB).
std::string level_text(double db) {
    if (std::isfinite(db) && std::abs(db) >= 1e16) return (db < 0.0 ? "-" : "+") + text::float_repr(std::abs(db));
    return text::fixed_text(db, 1, true);
}

// Whether the meter reads `loudness` as silence: at or below its -70 LUFS floor once rounded
// as the analysis reports it (no block passing the gate reads minus infinity).
bool at_loudness_floor(double loudness) {
    return loudness <= ANALYSIS_SILENT_LUFS || text::round_decimals(loudness, 2) <= ANALYSIS_SILENT_LUFS;
}

// A render that would only write silence is refused, as `analyze` refuses the selection: no
// audible sample in the trimmed source or an integrated loudness at the meter's floor, or
// nothing audible left once the input gain has scaled it (the peak under the sample floor or
// the loudness at the meter's floor), and an input gain that takes the peak further than the
// chain can bring it back. A request's JSON can carry a gain beyond the doubles (1e400 reads
// as infinite): minus infinity scales the song to zeros, plus infinity to nothing the chain
// can bring back. `known`: readings of these very samples taken before (a reading at another
// input gain is taken anew); returns the readings the decision used.
SourceReadings check_audible_after_input_gain(const AudioBuffer& trimmed, int rate, double input_gain_db,
                                              std::optional<SourceReadings> known = std::nullopt) {
    check_audible_selection(BufferFrames(trimmed));
    SourceReadings readings;
    if (known) {
        readings = std::move(*known);
    } else {
        readings.lufs = dsp::integrated_loudness(trimmed, rate);
    }
    if (at_loudness_floor(readings.lufs)) throw value_error(NO_AUDIBLE_SIGNAL_MESSAGE);
    if (input_gain_db == 0.0 || std::isnan(input_gain_db)) return readings;
    if (!readings.largest_sample) readings.largest_sample = largest_sample(trimmed);
    const double gained_peak_db = 20.0 * std::log10(*readings.largest_sample) + input_gain_db;
    const auto gained_at_floor = [&] {
        if (!readings.at_gain || readings.at_gain->input_gain_db != input_gain_db) {
            readings.at_gain = SourceReadings::AtGain{
                input_gain_db, dsp::integrated_loudness_at_gain(trimmed, rate, input_gain_db)};
        }
        return at_loudness_floor(readings.at_gain->lufs);
    };
    // A lower gain can only take blocks under the gate; a higher one keeps every block above it.
    if (gained_peak_db <= 20.0 * std::log10(AUDIBLE_SIGNAL_FLOOR) || (input_gain_db < 0.0 && gained_at_floor())) {
        throw value_error("The input gain of " + level_text(input_gain_db) + " dB lowers the song's peak to " +
                          level_text(gained_peak_db) +
                          " dBFS, where no audible signal is left. Raise the input gain, then try again.");
    }
    if (gained_peak_db > INPUT_GAIN_MAX_PEAK_DB) {
        throw value_error("The input gain of " + level_text(input_gain_db) + " dB raises the song's peak to " +
                          level_text(gained_peak_db) + " dBFS, more than the " +
                          text::fixed_text(INPUT_GAIN_MAX_PEAK_DB, 1, true) +
                          " dBFS the chain can bring back under its ceiling. Lower the input gain, then try again.");
    }
    return readings;
}

void require_finite(const AudioBuffer& audio) {
    // A whole-song read with one answer: the pieces on every processor, each noting its own.
    constexpr std::size_t PIECE_FRAMES = std::size_t{1} << 17;
    std::vector<char> piece_finite((audio.frames() + PIECE_FRAMES - 1) / PIECE_FRAMES, 1);
    run_pieces(piece_pool(), audio.frames(), PIECE_FRAMES, [&](std::size_t begin, std::size_t end) {
        bool finite = true;
        for (const auto& channel : audio.channels) {
            for (std::size_t i = begin; i < end; ++i) finite &= std::isfinite(channel[i]);
        }
        piece_finite[begin / PIECE_FRAMES] = finite ? 1 : 0;
    });
    if (std::find(piece_finite.begin(), piece_finite.end(), 0) != piece_finite.end()) {
        throw value_error(
            "The mastered audio contains non-finite samples (NaN or infinity), so nothing was written. "
            "Check the settings and the source file, then render again.");
    }
}

// The source of a stem render and what the chain needs of each stem.
struct StemSource {
    AudioBuffer sum;
    int rate = 0;
    text::Json report;
    std::vector<RenderStem> stems;
};

StemSource load_stem_source(const text::Json& specs) {
    LoadedStems loaded = load_stems(specs);
    SummedStems summed = sum_stems(loaded.stems, loaded.sample_rate);
    StemSource source;
    source.rate = loaded.sample_rate;
    source.report = stem_report(loaded.report, summed.report);
    source.sum = std::move(summed.audio);
    for (Stem& stem : loaded.stems) {
        RenderStem render_stem;
        render_stem.name = stem.name;
        render_stem.scaled = std::move(stem.scaled);
        source.stems.push_back(std::move(render_stem));
    }
    carry_stem_settings(source.stems, specs, summed.report);
    return source;
}

// What identifies the trimmed source for the checkpoints.
text::Json input_identity(const text::Json& record, const std::string& input, const text::Json* specs,
                          const std::vector<RenderStem>& stems, double trim_start, double trim_end) {
    text::Json identity = text::Json::array();
    if (specs == nullptr) {
        identity.push_back(input);
        identity.push_back(file_stamp(input));
    } else {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < specs->size(); ++i) {
            const text::Json& spec = (*specs)[i];
            text::Json entry = text::Json::array();
            const std::string path = text::text_field(spec, "path");
            entry.push_back(path);
            entry.push_back(file_stamp(path));
            entry.push_back(text::number_field(spec, "gain_db", 0.0));
            text::Json settings = i < stems.size() ? stems[i].settings : text::Json::object();
            settings.erase("peak_db");
            settings.erase("rms_db");
            entry.push_back(std::move(settings));
            entries.push_back(sorted_json_text(entry));
        }
        std::sort(entries.begin(), entries.end());
        identity.push_back(entries);
        // The stems run segments 1 and 2 in this order before they are summed, so the bus
        // audio of every checkpoint depends on it.
        const auto order = record.find("stem_chain_order");
        identity.push_back(order == record.end() ? text::Json(nullptr) : *order);
    }
    identity.push_back(trim_start);
    identity.push_back(trim_end);
    return identity;
}

}  // namespace

AudioBuffer apply_stereo_stem_eq(AudioBuffer original, int rate, const std::vector<Stem>& stems,
                                 const text::Json& specs) {
    const std::size_t targets = std::size(STEREO_STEM_EQ_NAMES);
    bool named = stems.size() == targets && specs.is_array() && specs.size() == targets;
    for (std::size_t i = 0; named && i < targets; ++i) {
        const auto name = specs[i].is_object() ? specs[i].find("name") : specs[i].end();
        named = specs[i].is_object() && name != specs[i].end() && name->is_string() &&
                name->get<std::string>() == STEREO_STEM_EQ_NAMES[i];
    }
    if (!named) throw value_error("Stem EQ requires four correctly named targets");

    AudioBuffer result = std::move(original);
    for (std::size_t i = 0; i < targets; ++i) {
        const AudioBuffer& target = stems[i].audio;
        bool matches = target.frames() == result.frames() && target.channel_count() == result.channel_count();
        for (std::size_t c = 0; matches && c < target.channel_count(); ++c) {
            matches = std::all_of(target[c].begin(), target[c].end(), [](double x) { return std::isfinite(x); });
        }
        if (!matches) throw value_error("Stem EQ targets must match the original stereo song");
        const std::vector<dsp::EqBand> bands = eq_bands_field(specs[i], "eq");
        if (bands.size() > STEREO_STEM_EQ_MAX_BANDS) throw value_error("Stem EQ supports seven bands per target");
        if (bands.empty()) continue;
        const AudioBuffer equalised = dsp::apply_eq(target, rate, bands);
        for (std::size_t c = 0; c < result.channel_count(); ++c) {
            std::vector<double>& out = result[c];
            const std::vector<double>& wet = equalised[c];
            const std::vector<double>& dry = target[c];
            for (std::size_t n = 0; n < out.size(); ++n) out[n] = out[n] + (wet[n] - dry[n]);
        }
    }
    return result;
}

text::Json master_core(const text::Json& record, RenderCheckpointStore* store, const DecodedInput* decoded) {
    const std::string input = text::text_field(record, "input");
    const std::string output = text::text_field(record, "output");
    const std::string stems_json = text::text_field(record, "stems_json");
    const double trim_start = text::number_field(record, "trim_start", 0.0);
    const double trim_end = text::number_field(record, "trim_end", 0.0);
    const int requested_rate = requested_output_rate(record);
    const bool verify_only = text::flag_field(record, "smart_verify", false);
    if (verify_only) store = nullptr;
    // The files a render writes are checked before anything is decoded or rendered, so a
    // refused name costs nothing and no processed stem is written ahead of the refusal. The
    // inputs are checked where they are opened.
    if (!verify_only) {
        io::check_path_text(output);
        io::check_path_text(text::text_field(record, "processed_stems_dir"));
    }

    // 1. Source: `source`, or the caller's decoded song as it is (`kept`).
    AudioBuffer source;
    const AudioBuffer* kept = nullptr;
    int rate = 0;
    std::optional<StemSource> stem_source;
    std::optional<text::Json> specs;
    bool trimmed = false;
    if (text::flag_field(record, "stereo_stem_eq", false)) {
        store = nullptr;
        io::LoadedAudio song = io::load_audio(input);
        specs = parse_stem_specs(stems_json.empty() ? std::string_view("[]") : std::string_view(stems_json));
        LoadedStems targets = load_stems(*specs);
        const auto padded = targets.report.find("padded");
        if (targets.sample_rate != song.sample_rate ||
            (padded != targets.report.end() && padded->is_array() && !padded->empty())) {
            throw value_error("Stem EQ targets must match the original sample rate and length");
        }
        source = apply_stereo_stem_eq(std::move(song.audio), song.sample_rate, targets.stems, *specs);
        rate = song.sample_rate;
        specs.reset();
    } else if (decoded != nullptr && decoded->audio != nullptr) {
        // Trimmed straight from the caller's audio, which stays as it is: one copy, not two.
        // Untrimmed it is read where it is, and copied only by a render that starts from it.
        rate = decoded->rate;
        if (trim_start == 0.0 && trim_end == 0.0) {
            kept = decoded->audio;
        } else {
            source = io::trim_audio(*decoded->audio, rate, trim_start, trim_end);
        }
        trimmed = true;
    } else if (!stems_json.empty()) {
        specs = parse_stem_specs(stems_json);
        stem_source = load_stem_source(*specs);
        source = std::move(stem_source->sum);
        rate = stem_source->rate;
    } else {
        io::LoadedAudio song = io::load_audio(input);
        source = std::move(song.audio);
        rate = song.sample_rate;
    }

    const AudioBuffer& song = kept != nullptr ? *kept : source;

    // A selection `analyze` would refuse is refused before anything is measured or rendered.
    if (!verify_only) {
        const std::size_t untrimmed = trimmed ? decoded->audio->frames() : song.frames();
        check_selected_length(static_cast<std::int64_t>(untrimmed), rate, trim_start, trim_end);
    }

    // 2. Trims. Without a trim the source is kept as it is: copying it would double the
    // song's memory for nothing. A trim cuts one channel at a time, so the song and a second
    // whole copy are never held together.
    const bool trimming = trim_start > 0.0 || trim_end > 0.0;
    if (!trimmed && trimming) io::trim_audio_in_place(source, rate, trim_start, trim_end);
    if (stem_source && trimming) {
        for (RenderStem& stem : stem_source->stems) {
            if (stem.scaled) io::trim_audio_in_place(*stem.scaled, rate, trim_start, trim_end);
        }
    }

    // 3-5. The audibility check, the checkpoints (they belong to this source only) and the
    // analysis. Without a checkpoint store the analysis depends on nothing the check decides,
    // so it runs while the check's loudness pass (one filter through the song on one thread)
    // runs beside it; the check's refusal still comes first.
    const auto analysis_of_source = [&]() -> std::pair<text::Json, bool> {
        std::optional<text::Json> reused =
            reusable_analysis(text::text_field(record, "analysis_json"), trim_start, trim_end);
        if (!reused && store != nullptr && store->input_analysis() != nullptr) reused = *store->input_analysis();
        if (reused) return {std::move(*reused), false};
        return {analyze(song, rate), true};
    };
    std::pair<text::Json, bool> analysed;
    if (!verify_only && store == nullptr) {
        const double input_gain_db = text::number_field(record, "input_gain_db", 0.0);
        std::exception_ptr check_error;
        std::exception_ptr analysis_error;
        std::thread checker([&] {
            try {
                check_audible_after_input_gain(song, rate, input_gain_db);
            } catch (...) {
                check_error = std::current_exception();
            }
        });
        try {
            analysed = analysis_of_source();
        } catch (...) {
            analysis_error = std::current_exception();
        }
        checker.join();
        if (check_error) std::rethrow_exception(check_error);
        if (analysis_error) std::rethrow_exception(analysis_error);
    } else if (store == nullptr) {
        analysed = analysis_of_source();
    } else {
        // The worker's check reads the loudness (one filter through the song on one thread) of
        // a source it has checked before only once: a request for the same samples (the same
        // files, trims and stems) takes the readings kept with the checkpoints.
        static const std::vector<RenderStem> NO_STEMS;
        const text::Json identity = input_identity(record, input, specs ? &*specs : nullptr,
                                                   stem_source ? stem_source->stems : NO_STEMS, trim_start, trim_end);
        const SourceReadings readings = check_audible_after_input_gain(
            song, rate, text::number_field(record, "input_gain_db", 0.0), store->source_readings(identity));
        store->bind_input(identity, song.frames());
        store->keep_source_readings(readings);
        analysed = analysis_of_source();
    }
    const bool measured = analysed.second;
    const text::Json analysis = std::move(analysed.first);
    // Only the engine's own measurement is kept: an analysis the request brought applies to
    // that request alone.
    if (measured && store != nullptr) store->keep_input_analysis(analysis);
    io::log("Analyzed: " + value_text(text::require_field(analysis, "lufs")) + " LUFS, crest " +
            value_text(text::require_field(analysis, "crest_factor_db")) + " dB");

    // 6-7. Plan.
    MasterPlan master_plan = plan_master(analysis, record);
    if (stem_source) add_stem_notes(master_plan.notes, stem_source->report);

    // 8. Smart verification measures short passages instead of rendering the song; OUTPUT is
    // never opened.
    if (verify_only) {
        const std::string adaptive_text = text::text_field(record, "smart_adaptive");
        std::optional<text::Json> adaptive;
        if (!adaptive_text.empty()) adaptive = text::parse_json(adaptive_text);
        return smart_verify(song, rate, analysis, master_plan,
                            smart_allowed_sections(text::text_field(record, "smart_allowed")),
                            adaptive, stem_source ? &stem_source->stems : nullptr);
    }

    // 9. Render; the master lands on its target where the ceiling allows.
    RenderOptions render_options;
    render_options.reach_target = true;
    render_options.hold_true_peak = !(requested_rate > 0 && requested_rate != rate);
    // The report's limiter reduction is taken beside the file's write below, not before it.
    render_options.defer_limiter_reduction = true;
    const std::vector<RenderStem>* render_stems = stem_source ? &stem_source->stems : nullptr;
    RenderOutcome rendered = kept != nullptr
                                 ? process_kept(*kept, rate, master_plan, store, render_stems, render_options)
                                 : process(std::move(source), rate, master_plan, store, render_stems, render_options);
    AudioBuffer mastered = std::move(rendered.audio);
    if (stem_source) stem_source->stems.clear();
    require_finite(mastered);

    // 10. Resampling.
    int output_rate = rate;
    if (requested_rate > 0 && requested_rate != rate) {
        const long g = std::gcd(static_cast<long>(requested_rate), static_cast<long>(rate));
        // In place, a channel at a time: never the song at both rates at once.
        dsp::resample_poly_in_place(mastered, requested_rate / g, rate / g);
        io::log("Resampled " + std::to_string(rate) + " -> " + std::to_string(requested_rate) + " Hz");
        output_rate = requested_rate;
        require_finite(mastered);
    }

    // 11. True-peak ceiling, on the written rate. The loudness stage's last reading of the
    // master is the one the ceiling is held to (export precision reads 8x and more at either
    // oversampling asked for here) while no resampling has changed the samples since.
    std::optional<double> stage_reading;
    if (output_rate == rate && rendered.output_peaks) stage_reading = dsp::ceiling_reading_db(*rendered.output_peaks);
    std::optional<double> known_true_peak;
    // The loudness stage's reading of the master's loudness holds while its samples are the
    // stage's own: at the render's rate and with no trim since.
    std::optional<double> known_lufs;
    if (output_rate == rate) known_lufs = rendered.output_lufs;
    if (master_plan.true_peak_lock) {
        dsp::TruePeakCeilingResult held = dsp::enforce_true_peak_ceiling(
            std::move(mastered), output_rate, master_plan.ceiling_db, CEILING_OVERSAMPLE, "export", stage_reading);
        mastered = std::move(held.audio);
        if (held.gain_db != 0.0) known_lufs.reset();
        if (held.gain_db < SAFETY_TRIM_LOG_DB) io::log("True-peak safety trim " + text::fixed_text(held.gain_db, 3) + " dB");
        known_true_peak = held.true_peak_dbtp;
    } else {
        // Without the lock the report still reads the master as the lock would: a file is never
        // reported within a ceiling that the stricter reading puts it over.
        known_true_peak = stage_reading && std::isfinite(*stage_reading)
                              ? *stage_reading
                              : dsp::ceiling_true_peak_db(mastered, output_rate, AFTER_TRUE_PEAK_OVERSAMPLE);
    }

    // A resampled master's ceiling trim was read at the written rate, not the one the loudness
    // stage counted: one it left above the target is lowered onto it.
    if (output_rate != rate) {
        const double lowered_db = hold_resampled_on_target(mastered, output_rate, master_plan, rendered.notes);
        if (lowered_db < 0.0 && known_true_peak && std::isfinite(*known_true_peak)) *known_true_peak += lowered_db;
    }

    // 12-14. After metrics, and the file. Both only read the master, so the samples are written
    // and synced on a thread of their own while the metrics are measured; the file replaces the
    // destination only once both have succeeded.
    const double bitdepth = text::number_field(record, "bitdepth", 24.0);
    std::optional<io::WrittenAudio> written;
    std::exception_ptr write_error;
    // The write's conversion runs in pieces on every processor, and its sync only waits on the
    // disk. Started with it, the pieces of the reduction and the metrics would queue ahead of
    // the conversion's and hold the sync back: they start once its last pieces are queued, and
    // run while those finish and the file is synced.
    std::mutex converting_mutex;
    std::condition_variable converting_done;
    bool converting = true;
    const auto conversion_over = [&] {
        const std::lock_guard<std::mutex> lock(converting_mutex);
        converting = false;
        converting_done.notify_all();
    };
    std::thread writer([&] {
        try {
            written.emplace(io::write_audio_uncommitted(
                output, mastered, output_rate, bitdepth == 24.0 ? io::SampleFormat::PCM_24 : io::SampleFormat::PCM_16,
                std::nullopt, conversion_over));
        } catch (...) {
            write_error = std::current_exception();
        }
        conversion_over();
    });
    {
        std::unique_lock<std::mutex> lock(converting_mutex);
        converting_done.wait(lock, [&] { return !converting; });
    }
    // The limiter's reduction (a logarithm a limited frame, added in frame order) reads only its
    // record: it is settled beside the metrics, not after them.
    std::exception_ptr settle_error;
    const auto settle = [&] {
        try {
            rendered.limiter_gr_db = settled_limiter_gr_db(*rendered.pending_limiter_reduction);
            // The record is as long as the song: given back before the write is waited for.
            rendered.pending_limiter_reduction.reset();
        } catch (...) {
            settle_error = std::current_exception();
        }
    };
    std::thread settler;
    if (rendered.pending_limiter_reduction) {
        try {
            settler = std::thread(settle);
        } catch (const std::system_error&) {
            settle();  // no thread to be had: settled here, before the metrics
        }
    }
    text::Json after;
    try {
        after = analysis_metrics(mastered, output_rate, true, AFTER_TRUE_PEAK_OVERSAMPLE, false, false, known_true_peak,
                                 known_lufs);
    } catch (...) {
        if (settler.joinable()) settler.join();
        writer.join();
        throw;
    }
    if (settler.joinable()) settler.join();
    if (settle_error) {
        writer.join();
        std::rethrow_exception(settle_error);
    }
    io::log("Mastered: " + value_text(after.at("lufs")) + " LUFS, TP " + value_text(after.at("true_peak_db")) + " dBTP");
    writer.join();
    if (write_error) std::rethrow_exception(write_error);
    written->commit();

    // 15. Report.
    text::Json dyneq = text::Json::array();
    for (const double reduction : rendered.dyneq_gr_db) dyneq.push_back(reduction);
    text::Json report = text::Json::object();
    report["input"] = input;
    report["output"] = output;
    const auto given_or = [&record](const char* key, text::Json fallback) {
        const text::Json* value = text::given_field(record, key);
        return value == nullptr ? std::move(fallback) : *value;
    };
    report["target"] = given_or("target", "streaming");
    report["intensity"] = given_or("intensity", 0.5);
    report["preset"] = given_or("preset", "universal");
    report["sample_rate"] = output_rate;
    report["before"] = analysis;
    report["after"] = after;
    // The report's plan holds the notes the render added after the plan's own.
    master_plan.notes.insert(master_plan.notes.end(), rendered.notes.begin(), rendered.notes.end());
    report["plan"] = master_plan_json(master_plan);
    report["limiter_gain_reduction_db"] = rendered.limiter_gr_db;
    report["makeup_gain_db"] = rendered.makeup_db;
    report["dyneq_gain_reduction_db"] = std::move(dyneq);
    report["bass_control_gain_reduction_db"] = rendered.bass_control_gr_db.value_or(0.0);
    report["stems"] = stem_source ? stem_source->report : text::Json(nullptr);
    return report;
}

}  // namespace velmar::master
