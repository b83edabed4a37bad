#include "commands/repair_command.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/engine_error.h"
#include "dsp/percentile.h"
#include "io/audio_file.h"
#include "io/sound_file_reader.h"
#include "restore/alignment.h"
#include "restore/noise_profile.h"
#include "restore/uncompress.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

using restore::RepairParameters;

double number(const text::Json& record, const char* key) { return record.at(key).get<double>(); }

double amount(const text::Json& record, const char* key) { return std::clamp(number(record, key), 0.0, 1.0); }

bool flag(const text::Json& record, const char* key) { return record.at(key).get<bool>(); }

// Frames of a span in seconds (never negative), clamped to `limit` before conversion.
std::size_t span_frames(double sec, int rate, std::size_t limit) {
    const double frames = std::floor(sec * rate);
    if (!(frames > 0.0)) return 0;
    return static_cast<std::size_t>(std::min(frames, static_cast<double>(limit)));
}

AudioBuffer copy_frames(const AudioBuffer& audio, std::size_t from, std::size_t to) {
    AudioBuffer out(audio.channel_count(), 0);
    for (std::size_t c = 0; c < audio.channel_count(); ++c) {
        out[c].assign(audio[c].begin() + static_cast<std::ptrdiff_t>(from), audio[c].begin() + static_cast<std::ptrdiff_t>(to));
    }
    return out;
}

double rms_of(const AudioBuffer& audio, std::size_t from, std::size_t to) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : audio.channels) {
        for (std::size_t i = from; i < to; ++i) sum += channel[i] * channel[i];
        count += to - from;
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

double peak_of(const AudioBuffer& audio) {
    double peak = 0.0;
    for (const auto& channel : audio.channels) {
        for (const double v : channel) peak = std::max(peak, std::abs(v));
    }
    return peak;
}

void scale(AudioBuffer& audio, double factor) {
    for (auto& channel : audio.channels) {
        for (double& v : channel) v *= factor;
    }
}

// The removed level of a residual from its sum of squares over `count` samples.
std::optional<double> residual_level_db(double sum_of_squares, std::size_t count) {
    if (count == 0) return std::nullopt;
    const double rms = std::sqrt(sum_of_squares / static_cast<double>(count));
    if (rms < 1e-9) return SILENT_RESIDUAL_DB;
    return 20.0 * std::log10(rms);
}

std::optional<double> removed_level_db(const restore::RegionChange& change) {
    return residual_level_db(change.sum_of_squares, change.samples);
}

// The document's value of a removed level: the number, or null.
text::Json removed_value(const std::optional<double>& removed) {
    return removed ? text::Json(*removed) : text::Json(nullptr);
}

text::Json delta_value(const RepairSettings& settings) {
    return settings.delta.empty() ? text::Json(nullptr) : text::Json(settings.delta);
}

// The loudness match of a clip to the untreated audio over frames [from, to) of both, applied to
// the clip; 0 when either side is silent.
double match_loudness(const AudioBuffer& dry, std::size_t dry_from, AudioBuffer& clip, std::size_t clip_from,
                      std::size_t count) {
    const double dry_rms = rms_of(dry, dry_from, dry_from + count);
    const double wet_rms = rms_of(clip, clip_from, clip_from + count);
    if (!(dry_rms > 1e-9 && wet_rms > 1e-9)) return 0.0;
    const double match = std::clamp(20.0 * std::log10(dry_rms / wet_rms), -LOUDNESS_MATCH_LIMIT_DB, LOUDNESS_MATCH_LIMIT_DB);
    scale(clip, std::pow(10.0, match / 20.0));
    return match;
}

io::SampleFormat pcm_format(const RepairSettings& settings) {
    return settings.bitdepth == 24 ? io::SampleFormat::PCM_24 : io::SampleFormat::PCM_16;
}

bool uncompress_asked(const RepairParameters& p) {
    return p.uncompress_amt > 0.0 || (p.delta_tool && restore::normalized_tool_name(*p.delta_tool) == "uncompress");
}

// The main and stem render: the whole repair scope with the enhanced tools, written as float.
text::Json main_repair_render(const RepairSettings& settings, RepairParameters parameters) {
    io::LoadedAudio loaded = io::load_audio(settings.input);
    const int rate = loaded.sample_rate;
    const std::size_t n = loaded.audio.frames();
    const bool delta_mode = parameters.delta_tool.has_value();

    const double scope_start_sec = settings.repair_start_sec.value_or(settings.start_sec);
    const double scope_end_sec = settings.repair_end_sec.value_or(settings.end_sec);
    const std::size_t start = frame_at(scope_start_sec, rate, n);
    const std::size_t end = std::max(start, scope_end_sec > 0.0 ? frame_at(scope_end_sec, rate, n) : n);

    // The audition window of a clip-only render.
    std::size_t audition_start = 0, audition_end = 0, a = 0, b = 0;
    if (settings.clip_only) {
        audition_start = frame_at(settings.start_sec, rate, n);
        const double requested_end = settings.end_sec > 0.0 ? static_cast<double>(frame_at(settings.end_sec, rate, n))
                                                            : static_cast<double>(n);
        const double longest = std::max(1.0, std::floor(settings.max_clip_sec * rate));
        const double last = std::min({static_cast<double>(n), requested_end, static_cast<double>(audition_start) + longest});
        audition_end = std::max(audition_start, static_cast<std::size_t>(last));
        a = audition_start - span_frames(std::max(0.0, settings.preroll_sec), rate, audition_start);
        b = std::min(n, audition_end + span_frames(CLIP_TAIL_SEC, rate, n));
    }

    // What the removed level is measured against: the audio as read, before the alignment (the
    // dispatcher's own measure when no alignment changed it).
    AudioBuffer reference = settings.clip_only ? copy_frames(loaded.audio, a, b) : AudioBuffer();
    AudioBuffer work;
    std::optional<AudioBuffer> aligned = aligned_copy(loaded.audio, rate, settings);
    const bool realigned = aligned.has_value();
    if (realigned) {
        work = std::move(*aligned);
        if (!settings.clip_only) reference = std::move(loaded.audio);
        loaded.audio = AudioBuffer();
    } else {
        work = std::move(loaded.audio);
    }

    parameters.main_repair = true;
    const restore::RegionChange change = restore::repair_region_in_place(work, rate, start, end, parameters);

    text::Json document = text::Json::object();
    document["output"] = settings.output;
    document["sample_rate"] = rate;
    if (!settings.clip_only) {
        const std::optional<double> removed =
            realigned ? removed_energy_db(reference, start, work, start, end - start, delta_mode) : removed_level_db(change);
        io::save_audio(settings.output, work, rate, io::SampleFormat::FLOAT);
        document["start_sec"] = static_cast<double>(start) / rate;
        document["end_sec"] = static_cast<double>(end) / rate;
        document["clip_start_sec"] = 0.0;
        document["clip_duration_sec"] = static_cast<double>(n) / rate;
        document["removed_db"] = removed_value(removed);
        document["preview_gain_db"] = 0.0;
        document["loudness_match_db"] = 0.0;
    } else {
        AudioBuffer clip = copy_frames(work, a, b);
        work = AudioBuffer();
        const std::size_t from = audition_start - a;
        const std::size_t count = audition_end - audition_start;
        const std::optional<double> removed = removed_energy_db(reference, from, clip, from, count, delta_mode);
        double match = 0.0;
        if (settings.match_loudness && !delta_mode && count > 0) match = match_loudness(reference, from, clip, from, count);
        const double peak = std::max({1e-12, peak_of(reference), peak_of(clip)});
        const double requested = delta_mode ? 0.0 : settings.preview_gain_db;
        const double gain = std::min(requested, 20.0 * std::log10(AUDITION_CEILING / peak));
        scale(clip, std::pow(10.0, gain / 20.0));
        io::save_audio(settings.output, clip, rate, io::SampleFormat::FLOAT);
        document["start_sec"] = static_cast<double>(audition_start) / rate;
        document["end_sec"] = static_cast<double>(audition_end) / rate;
        document["clip_start_sec"] = static_cast<double>(a) / rate;
        document["clip_duration_sec"] = static_cast<double>(b - a) / rate;
        document["removed_db"] = removed_value(removed);
        document["preview_gain_db"] = gain;
        document["loudness_match_db"] = match;
    }
    document["delta"] = delta_value(settings);
    document["clip_only"] = settings.clip_only;
    return document;
}

// The frames of a clip-only preview inside a file of `frames` frames.
struct PreviewWindow {
    std::size_t start = 0;  // region
    std::size_t end = 0;
    std::size_t a = 0;      // frames read: region plus pre-roll and tail
    std::size_t b = 0;
};

PreviewWindow preview_window(const RepairSettings& settings, int rate, std::size_t frames) {
    PreviewWindow w;
    w.start = frame_at(settings.start_sec, rate, frames);
    w.end = std::max(w.start, settings.end_sec > 0.0 ? frame_at(settings.end_sec, rate, frames) : frames);
    if (static_cast<double>(w.end - w.start) / rate > settings.max_clip_sec) {
        // A negative longest clip leaves an empty region rather than an end before the start.
        const double shortened = static_cast<double>(w.start) + std::floor(settings.max_clip_sec * rate);
        w.end = shortened > static_cast<double>(w.start) ? static_cast<std::size_t>(std::min(shortened, static_cast<double>(w.end)))
                                                         : w.start;
    }
    w.a = w.start - span_frames(std::max(0.0, settings.preroll_sec), rate, w.start);
    w.b = std::min(frames, w.end + span_frames(CLIP_TAIL_SEC, rate, frames));
    return w;
}

struct PreviewInput {
    AudioBuffer window;
    int rate = 0;
    PreviewWindow frames;
};

// Reads only the window where libsndfile can; otherwise decodes the whole file and cuts it.
PreviewInput read_preview_window(const RepairSettings& settings) {
    PreviewInput input;
    try {
        int rate = 0;
        std::int64_t total = 0;
        {
            const io::SoundFileReader reader(settings.input);
            rate = reader.sample_rate();
            total = reader.frames();
        }
        if (total > 0) {
            const PreviewWindow w = preview_window(settings, rate, static_cast<std::size_t>(total));
            io::LoadedAudio loaded = io::load_audio(settings.input, static_cast<std::int64_t>(w.a), static_cast<std::int64_t>(w.b));
            if (loaded.audio.frames() == w.b - w.a && loaded.sample_rate == rate) {
                input.window = std::move(loaded.audio);
                input.rate = rate;
                input.frames = w;
                return input;
            }
        }
    } catch (const EngineError&) {
        // The whole-file read below decides (through the decoder where it must).
    }
    io::LoadedAudio whole = io::load_audio(settings.input);
    input.rate = whole.sample_rate;
    input.frames = preview_window(settings, input.rate, whole.audio.frames());
    input.window = copy_frames(whole.audio, input.frames.a, input.frames.b);
    return input;
}

text::Json clip_preview(const RepairSettings& settings, RepairParameters parameters) {
    PreviewInput input = read_preview_window(settings);
    const int rate = input.rate;
    const PreviewWindow& w = input.frames;
    AudioBuffer window = std::move(input.window);
    if (std::optional<AudioBuffer> aligned = aligned_copy(window, rate, settings)) window = std::move(*aligned);
    const std::size_t length = window.frames();
    const std::size_t rs = std::min(w.start - w.a, length);
    const std::size_t re = std::clamp(w.end - w.a, rs, length);
    const bool delta_mode = parameters.delta_tool.has_value();

    // A short window cannot supply the whole file's Uncompress threshold.
    if (!parameters.uncompress_thr && uncompress_asked(parameters)) {
        parameters.uncompress_thr = restore::uncompress_threshold_from_path(settings.input);
    }

    AudioBuffer clip;
    if (parameters.de_noise_amt > 0.0) {
        // The noise floor is learned from the whole region, not from the shortened preview.
        io::LoadedAudio whole = io::load_audio(settings.input);
        AudioBuffer audio = std::move(whole.audio);
        if (std::optional<AudioBuffer> aligned = aligned_copy(audio, rate, settings)) audio = std::move(*aligned);
        const std::size_t n = audio.frames();
        const std::size_t start = frame_at(settings.start_sec, rate, n);
        const std::size_t end = std::max(start, settings.end_sec > 0.0 ? frame_at(settings.end_sec, rate, n) : n);
        restore::repair_region_in_place(audio, rate, start, end, parameters);
        const std::size_t from = std::min(w.a, n);
        clip = copy_frames(audio, from, std::min(n, from + length));
        if (clip.frames() < length) {
            for (auto& channel : clip.channels) channel.resize(length, 0.0);
        }
    } else {
        clip = restore::repair_region(window, rate, rs, re, parameters);
    }

    const std::optional<double> removed = removed_energy_db(window, rs, clip, rs, re - rs, delta_mode);
    double match = 0.0;
    if (settings.match_loudness && !delta_mode && re > rs) match = match_loudness(window, rs, clip, rs, re - rs);

    double preview_gain_db = 0.0;
    if (settings.preview_gain_db != 0.0) {
        std::vector<double> magnitudes;
        magnitudes.reserve(window.channel_count() * length);
        for (const auto& channel : window.channels) {
            for (const double v : channel) magnitudes.push_back(std::abs(v));
        }
        const double p = (magnitudes.empty() ? 0.0 : dsp::percentile(magnitudes, 99.9)) + 1e-9;
        const double cap = std::max(1.0, AUDITION_CEILING / p);
        const double requested = std::pow(10.0, settings.preview_gain_db / 20.0);
        const double factor = settings.preview_gain_db > 0.0 ? std::min(requested, cap) : requested;
        for (auto& channel : clip.channels) {
            for (double& v : channel) v = std::clamp(v * factor, -PREVIEW_LIMIT, PREVIEW_LIMIT);
        }
        preview_gain_db = 20.0 * std::log10(std::max(factor, 1e-9));
    }

    io::save_audio(settings.output, clip, rate, pcm_format(settings));
    text::Json document = text::Json::object();
    document["output"] = settings.output;
    document["sample_rate"] = rate;
    document["start_sec"] = static_cast<double>(w.start) / rate;
    document["end_sec"] = static_cast<double>(w.end) / rate;
    document["clip_start_sec"] = static_cast<double>(w.a) / rate;
    document["clip_duration_sec"] = static_cast<double>(w.b - w.a) / rate;
    document["removed_db"] = removed_value(removed);
    document["preview_gain_db"] = preview_gain_db;
    document["loudness_match_db"] = match;
    document["delta"] = delta_value(settings);
    document["clip_only"] = true;
    return document;
}

text::Json whole_file_render(const RepairSettings& settings, const RepairParameters& parameters) {
    io::LoadedAudio loaded = io::load_audio(settings.input);
    const int rate = loaded.sample_rate;
    AudioBuffer audio = std::move(loaded.audio);
    if (std::optional<AudioBuffer> aligned = aligned_copy(audio, rate, settings)) audio = std::move(*aligned);
    const std::size_t n = audio.frames();
    const std::size_t start = frame_at(settings.start_sec, rate, n);
    const std::size_t end = std::max(start, settings.end_sec > 0.0 ? frame_at(settings.end_sec, rate, n) : n);

    const std::optional<double> removed = removed_level_db(restore::repair_region_in_place(audio, rate, start, end, parameters));
    io::save_audio(settings.output, audio, rate, pcm_format(settings));

    text::Json document = text::Json::object();
    document["output"] = settings.output;
    document["sample_rate"] = rate;
    document["start_sec"] = settings.start_sec;
    document["end_sec"] = settings.end_sec;
    document["removed_db"] = removed_value(removed);
    document["delta"] = delta_value(settings);
    document["clip_only"] = false;
    return document;
}

}  // namespace

RepairSettings repair_settings_from_record(const text::Json& record) {
    RepairSettings s;
    s.input = record.at("input").get<std::string>();
    s.output = record.at("output").get<std::string>();
    s.start_sec = number(record, "start");
    s.end_sec = number(record, "end");

    RepairParameters& p = s.parameters;
    p.de_click_amt = amount(record, "de_click");
    p.de_crackle_amt = amount(record, "de_crackle");
    p.de_hum_amt = amount(record, "de_hum");
    p.de_clip_amt = amount(record, "de_clip");
    p.de_noise_amt = amount(record, "de_noise");
    p.de_ess_amt = amount(record, "de_ess");
    p.de_reverb_amt = amount(record, "de_reverb");
    p.de_plosive_amt = amount(record, "de_plosive");
    p.de_warble_amt = amount(record, "de_warble");
    p.transient_reconstruct_amt = amount(record, "transient_reconstruct");
    p.uncompress_amt = amount(record, "uncompress");
    p.uncompress_thr = text::strict_number_field(record, "uncompress_threshold");
    p.de_clip_threshold_db = number(record, "de_clip_threshold");
    p.de_hum_base_hz = number(record, "de_hum_base");
    p.de_hum_harmonics = static_cast<int>(std::clamp<std::int64_t>(record.at("de_hum_harmonics").get<std::int64_t>(), INT_MIN, INT_MAX));
    p.de_click_bias = number(record, "de_click_bias");
    p.de_crackle_bias = number(record, "de_crackle_bias");
    p.de_warble_max_cents = number(record, "de_warble_max_cents");
    p.de_warble_preserve = number(record, "de_warble_preserve");
    p.transient_max_lift_db = number(record, "transient_max_lift");
    p.transient_focus_hz = number(record, "transient_focus");
    p.click_sensitivity = text::strict_number_field(record, "click_sensitivity");
    p.click_strength = number(record, "click_strength");
    p.hum_dynamic = flag(record, "hum_dynamic");
    p.noise_adaptive = flag(record, "noise_adaptive");
    p.noise_multires = flag(record, "noise_multires");
    p.noise_max_db = number(record, "noise_max_db");
    p.noise_sensitivity = number(record, "noise_sensitivity");
    p.noise_preserve = number(record, "noise_preserve");
    p.clip_iterative = flag(record, "clip_iterative");
    p.spectral_amt = number(record, "spectral");
    p.spectral_low = number(record, "spectral_low");
    p.spectral_high = number(record, "spectral_high");
    p.spectral_replace = flag(record, "spectral_replace");
    p.dropout_amt = number(record, "dropout");
    p.mouth_click_amt = number(record, "mouth_click");

    s.noise_profile = record.at("noise_profile").get<std::string>();
    s.delta = record.at("delta").get<std::string>();
    if (!s.delta.empty()) p.delta_tool = s.delta;

    s.stem_repair = flag(record, "stem_repair");
    if (s.stem_repair) {
        p.stem_repair = true;
        p.stem_ess_hz = number(record, "stem_ess_hz");
        p.stem_ess_max_db = number(record, "stem_ess_max_db");
        p.stem_reverb_linked = !flag(record, "stem_reverb_unlinked");
        p.stem_reverb_max_db = number(record, "stem_reverb_max_db");
        p.stem_reverb_preserve = number(record, "stem_reverb_preserve");
    }

    s.repair_start_sec = text::strict_number_field(record, "repair_start");
    s.repair_end_sec = text::strict_number_field(record, "repair_end");
    s.clip_only = flag(record, "clip_only");
    s.preroll_sec = number(record, "preroll");
    s.max_clip_sec = number(record, "max_clip");
    s.match_loudness = flag(record, "match_loudness");
    s.preview_gain_db = number(record, "preview_gain_db");
    s.bitdepth = static_cast<int>(record.at("bitdepth").get<std::int64_t>());
    s.main_repair = flag(record, "main_repair");
    s.align_flip = flag(record, "align_flip");
    s.align_delay = number(record, "align_delay");
    return s;
}

std::optional<double> removed_energy_db(const AudioBuffer& before, std::size_t before_from, const AudioBuffer& after,
                                        std::size_t after_from, std::size_t count, bool delta_mode) {
    const std::size_t channels = std::min(before.channel_count(), after.channel_count());
    if (count == 0 || channels == 0) return std::nullopt;
    double sum = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            const double r = delta_mode ? after[c][after_from + i] : before[c][before_from + i] - after[c][after_from + i];
            sum += r * r;
        }
    }
    return residual_level_db(sum, count * channels);
}

std::size_t frame_at(double sec, int rate, std::size_t frames) {
    const double frame = std::min(std::max(0.0, sec) * rate, static_cast<double>(frames));
    return frame > 0.0 ? static_cast<std::size_t>(frame) : 0;
}

std::optional<AudioBuffer> aligned_copy(const AudioBuffer& audio, int rate, const RepairSettings& settings) {
    if (!settings.align_flip && std::abs(settings.align_delay) < restore::MIN_ALIGNMENT_DELAY) return std::nullopt;
    return restore::apply_alignment(audio, rate, settings.align_flip, settings.align_delay);
}

text::Json run_repair(const RepairSettings& settings) {
    RepairParameters parameters = settings.parameters;
    // A bad profile fails the command before any audio is read, even with De-noise off.
    if (!settings.noise_profile.empty()) parameters.noise_floor = restore::load_noise_profile(settings.noise_profile);
    if (settings.main_repair || settings.stem_repair) return main_repair_render(settings, std::move(parameters));
    if (settings.clip_only) return clip_preview(settings, std::move(parameters));
    return whole_file_render(settings, parameters);
}

}  // namespace velmar::master
