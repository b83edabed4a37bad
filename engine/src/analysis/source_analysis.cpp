#include "analysis/source_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/band_dynamics.h"
#include "dsp/db.h"
#include "dsp/level_stats.h"
#include "dsp/loudness_meter.h"
#include "dsp/percentile.h"
#include "dsp/spectral_balance.h"
#include "dsp/true_peak.h"
#include "processors/stereo_width.h"
#include "text/decimal_rounding.h"
#include "analysis/section_focus.h"

namespace velmar::master {

namespace {

constexpr double LRA_WINDOW_SEC = 3.0;
constexpr std::size_t LRA_MAX_WINDOWS = 240;
constexpr double LRA_RELATIVE_GATE_LU = 20.0;
constexpr double LRA_LOW_PERCENTILE = 10.0;
constexpr double LRA_HIGH_PERCENTILE = 95.0;
constexpr int ANALYZE_TP_OVERSAMPLE = 2;
constexpr std::size_t LRA_WINDOWS_PER_TASK = 8;

constexpr std::array<std::string_view, 8> DECISION_FIELDS = {
    "lufs", "crest_factor_db", "correlation", "spectral_balance", "band_correlations",
    "band_dynamics", "onset_rate", "low_end_variation_db"};

// BS.1770 integrated loudness, or nothing when the meter cannot measure the audio (shorter
// than one gating block) or reads a non-finite value.
std::optional<double> measured_loudness(const AudioBuffer& audio, int rate) {
    if (audio.frames() < dsp::loudness_block_frames(rate)) return std::nullopt;
    double lufs = 0.0;
    try {
        lufs = dsp::integrated_loudness(audio, rate);
    } catch (const EngineError&) {
        return std::nullopt;
    }
    if (!std::isfinite(lufs)) return std::nullopt;
    return lufs;
}

// What a meter fed a whole signal reads, as measured_loudness reports it: nothing when it
// cannot measure or reads a non-finite value.
std::optional<double> measured_loudness(const dsp::LoudnessStream& meter) {
    try {
        const double lufs = meter.integrated();
        if (std::isfinite(lufs)) return lufs;
    } catch (const EngineError&) {
    }
    return std::nullopt;
}

// measured_loudness of frames [begin, end) of `window`, read in place.
std::optional<double> measured_loudness(const AudioBuffer& window, std::size_t begin, std::size_t end, int rate) {
    if (end - begin < dsp::loudness_block_frames(rate)) return std::nullopt;
    dsp::LoudnessStream meter(window.channel_count(), end - begin, rate);
    meter.feed(window, begin, end);
    return measured_loudness(meter);
}

// Stereo correlation of a song read a run at a time: the products summed frame by frame in
// the order the whole-buffer measurement adds them.
class CorrelationStream {
public:
    void feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
        if (window.channel_count() != 2) return;
        const double* l = window[0].data();
        const double* r = window[1].data();
        for (std::size_t i = begin; i < end; ++i) {
            lr_ += l[i] * r[i];
            ll_ += l[i] * l[i];
            rr_ += r[i] * r[i];
        }
    }
    double value(std::size_t channels) const {
        if (channels != 2) return 1.0;
        return lr_ / (std::sqrt(ll_ * rr_) + dsp::EPS);
    }

private:
    double lr_ = 0.0, ll_ = 0.0, rr_ = 0.0;
};

text::Json band_map(const dsp::BandLevels& levels) {
    text::Json map = text::Json::object();
    for (std::size_t i = 0; i < dsp::SPECTRAL_BANDS.size(); ++i) {
        map[std::string(dsp::SPECTRAL_BANDS[i].name)] = levels[i];
    }
    return map;
}

// The record's fields every metrics record starts with, in key order.
text::Json metrics_head(std::size_t frames, std::size_t channels, int rate, const std::optional<double>& lufs,
                        double sample_peak, double true_peak, double crest, double rms, double correlation,
                        const dsp::BandLevels& spectral) {
    text::Json metrics = text::Json::object();
    metrics["sample_rate"] = rate;
    metrics["duration_sec"] = text::round_decimals(static_cast<double>(frames) / rate, 2);
    metrics["channels"] = static_cast<int>(channels);
    metrics["lufs"] = text::round_decimals(lufs.value_or(ANALYSIS_SILENT_LUFS), 2);
    metrics["sample_peak_db"] = text::round_decimals(sample_peak, 2);
    metrics["true_peak_db"] = text::round_decimals(true_peak, 2);
    metrics["crest_factor_db"] = text::round_decimals(crest, 2);
    metrics["rms_db"] = text::round_decimals(rms, 2);
    metrics["correlation"] = text::round_decimals(correlation, 3);
    metrics["spectral_balance"] = band_map(spectral);
    return metrics;
}

// The band correlations as the analysis reports them, rounded to three decimals.
text::Json band_correlation_record(const dsp::BandCorrelations& bc) {
    return text::Json{{"low", text::round_decimals(bc.low, 3)},
                      {"low_mid", text::round_decimals(bc.low_mid, 3)},
                      {"high_mid", text::round_decimals(bc.high_mid, 3)},
                      {"high", text::round_decimals(bc.high, 3)}};
}

void add_dynamics(text::Json& metrics, const dsp::TemporalDynamics& dynamics) {
    metrics["band_dynamics"] = band_map(dynamics.band_dynamics);
    metrics["onset_rate"] = dynamics.onset_rate;
    metrics["low_end_variation_db"] = dynamics.low_end_variation_db;
}

}  // namespace

text::Json analysis_metrics(const AudioBuffer& audio, int rate, bool include_safety, int tp_oversample,
                           bool include_band_correlations, bool include_dynamics,
                           std::optional<double> known_true_peak_db, std::optional<double> known_lufs) {
    // The measurements are independent: they run at once on the band pool (in the order the
    // record lists them, so the first failure is the one a serial run would meet), then the
    // record is built in its key order.
    std::optional<double> lufs;
    double sample_peak = 0.0;
    double true_peak = 0.0;
    double crest = 0.0, rms = 0.0, correlation = 0.0;
    dsp::BandLevels spectral{};
    dsp::BandCorrelations bc{};
    dsp::TemporalDynamics dynamics{};
    std::vector<std::function<void()>> tasks;
    // A finite loudness of a song a block long or more is what the meter reads (measured_loudness).
    if (known_lufs && std::isfinite(*known_lufs) && audio.frames() >= dsp::loudness_block_frames(rate)) {
        lufs = *known_lufs;
    } else {
        tasks.emplace_back([&] { lufs = measured_loudness(audio, rate); });
    }
    // The sample peak, the crest factor and the RMS come from one read of the samples.
    const auto levels = [&] {
        const dsp::LevelReadings readings = dsp::level_readings(audio);
        crest = readings.crest_factor_db;
        rms = readings.rms_db;
        return readings;
    };
    if (include_safety) {
        tasks.emplace_back([&] {
            // An empty song fails with the sample peak's own words, first.
            if (audio.empty()) sample_peak = dsp::sample_peak_db(audio);
            const dsp::LevelReadings readings = levels();
            // A NaN sample makes the sample peak NaN, where the levels' peak passes it over.
            sample_peak = std::isnan(readings.rms_db) ? dsp::sample_peak_db(audio) : readings.peak_db;
        });
        if (!known_true_peak_db) {
            tasks.emplace_back([&] { true_peak = dsp::true_peak_db(audio, rate, tp_oversample, "export"); });
        } else {
            true_peak = *known_true_peak_db;
        }
    } else {
        tasks.emplace_back([&] { levels(); });
    }
    tasks.emplace_back([&] { correlation = dsp::correlation(audio); });
    tasks.emplace_back([&] { spectral = dsp::spectral_balance(audio, rate); });
    if (include_band_correlations) tasks.emplace_back([&] { bc = dsp::band_correlations(audio, rate); });
    if (include_dynamics) tasks.emplace_back([&] { dynamics = dsp::temporal_dynamics(audio, rate); });
    band_pool().run_all(tasks);

    text::Json metrics = metrics_head(audio.frames(), audio.channel_count(), rate, lufs, sample_peak, true_peak,
                                      crest, rms, correlation, spectral);
    if (include_band_correlations) metrics["band_correlations"] = band_correlation_record(bc);
    if (include_dynamics) add_dynamics(metrics, dynamics);
    return metrics;
}

namespace {

// The 3 s windows of the loudness range: `count` windows of `window` frames, `hop` apart.
struct RangeWindows {
    std::size_t window = 0;
    std::size_t hop = 1;
    std::size_t count = 0;
};

RangeWindows range_windows(std::size_t length, int rate) {
    RangeWindows plan;
    plan.window = static_cast<std::size_t>(LRA_WINDOW_SEC * rate);
    if (plan.window == 0 || length < plan.window) return plan;
    plan.hop = std::max(1, rate);
    plan.count = 1 + (length - plan.window) / plan.hop;
    if (plan.count > LRA_MAX_WINDOWS) {
        plan.hop = std::max<std::size_t>(1, (length - plan.window) / (LRA_MAX_WINDOWS - 1));
        plan.count = 1 + (length - plan.window) / plan.hop;
    }
    return plan;
}

// P95 - P10 of the measurable window loudnesses after the gates, in window order.
double range_of_windows(const std::vector<std::optional<double>>& window_lufs) {
    std::vector<double> values;
    values.reserve(window_lufs.size());
    for (const auto& lufs : window_lufs) {
        if (lufs && *lufs > ANALYSIS_SILENT_LUFS) values.push_back(*lufs);
    }
    if (values.size() < 2) return 0.0;

    double energy = 0.0;
    for (const double v : values) energy += std::pow(10.0, v / 10.0);
    const double energy_mean_db = 10.0 * std::log10(energy / static_cast<double>(values.size()) + 1e-12);
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values) {
        if (v >= energy_mean_db - LRA_RELATIVE_GATE_LU) kept.push_back(v);
    }
    if (kept.size() < 2) kept = values;
    std::sort(kept.begin(), kept.end());
    const double range =
        dsp::percentile_sorted(kept, LRA_HIGH_PERCENTILE) - dsp::percentile_sorted(kept, LRA_LOW_PERCENTILE);
    return text::round_decimals(std::max(0.0, range), 2);
}

// Everything the analysis measures over the whole song.
struct WholeSong {
    std::optional<double> lufs;
    double sample_peak = 0.0;
    double true_peak = 0.0;
    double crest = 0.0, rms = 0.0, correlation = 0.0;
    dsp::BandLevels spectral{};
    double range_lu = 0.0;
    SectionFeatures features;
};

// One pass over the song: each run of at most `chunk_frames` frames is read once (the next
// one while the current one is measured) and handed, inside a window that also keeps the
// frames just before it, to every whole-song measurement at once on the band pool. Each
// measurement takes what the new frames complete: its filter or sum runs on, the peaks up
// to the interpolation's reach before the window's end, the loudness windows, feature
// frames, spectral excerpts and `also`'s runs that now end inside the window.
WholeSong measure_whole_song(const SongFrames& song, int rate, std::size_t chunk_frames,
                             const SongRunConsumer& also) {
    const std::size_t frames = song.frames();
    const std::size_t channels = song.channel_count();
    if (frames == 0) throw value_error("Cannot measure the level of empty audio.");
    if (chunk_frames == 0) throw value_error("Song runs must hold at least one frame.");
    WholeSong result;

    const bool loudness_measurable = frames >= dsp::loudness_block_frames(rate);
    dsp::LoudnessStream meter(channels, frames, rate);
    dsp::PeakStream peaks(channels, ANALYZE_TP_OVERSAMPLE);
    std::size_t peaks_done = 0;
    dsp::LevelStream levels(channels);
    CorrelationStream stereo;
    const auto spectral_runs = dsp::spectral_balance_runs(frames);
    std::size_t spectral_next = 0;
    std::vector<double> mono;
    const RangeWindows range_plan = range_windows(frames, rate);
    std::vector<std::optional<double>> window_lufs(range_plan.count);
    std::size_t range_next = 0;
    SectionFeatureStream features(rate, frames, channels);

    // How far back the window keeps frames: the longest stretch any measurement completes.
    std::size_t reach = std::max({range_plan.window, features.reach(), 2 * dsp::PEAK_HALO_FRAMES,
                                  static_cast<std::size_t>(std::max(1, rate)), SONG_PASS_MIN_REACH});
    for (const auto& run : spectral_runs) reach = std::max(reach, run[1] - run[0]);

    // A song held in memory is its own window: nothing is copied out of it.
    const AudioBuffer* held = song.in_memory();
    AudioBuffer copied(channels, 0);
    const AudioBuffer& window = held != nullptr ? *held : copied;
    std::size_t first = 0;  // song frame of window's frame 0
    AudioBuffer next = held != nullptr ? AudioBuffer() : song.read(0, std::min(frames, chunk_frames));
    for (std::size_t fresh = 0; fresh < frames;) {
        const std::size_t end = held != nullptr ? std::min(frames, fresh + chunk_frames) : fresh + next.frames();
        if (held == nullptr) {
            // The window: the last `reach` frames of the one before, then the new run.
            const std::size_t keep_from = std::max(first, fresh > reach ? fresh - reach : 0);
            for (std::size_t c = 0; c < channels; ++c) {
                std::vector<double>& channel = copied[c];
                channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(keep_from - first));
                channel.insert(channel.end(), next[c].begin(), next[c].end());
            }
            first = keep_from;
        }
        const std::size_t new_begin = fresh - first;
        const std::size_t new_end = end - first;

        const std::function<void()> tasks[] = {
            [&] {
                if (held == nullptr)
                    next = end < frames ? song.read(end, std::min(frames, end + chunk_frames)) : AudioBuffer();
            },
            [&] {
                if (loudness_measurable) meter.feed(window, new_begin, new_end);
            },
            [&] {
                // Up to the interpolation's reach before the window's end, all of it at the song's end.
                const std::size_t stop =
                    end == frames ? end : (end > dsp::PEAK_HALO_FRAMES ? end - dsp::PEAK_HALO_FRAMES : 0);
                if (stop > peaks_done) {
                    peaks.feed(window, peaks_done - first, stop - first);
                    peaks_done = stop;
                }
            },
            [&] {
                levels.feed(window, new_begin, new_end);
                stereo.feed(window, new_begin, new_end);
            },
            [&] {
                for (; spectral_next < spectral_runs.size() && spectral_runs[spectral_next][1] <= end; ++spectral_next) {
                    const auto& run = spectral_runs[spectral_next];
                    dsp::append_mono_mix(window, run[0] - first, run[1] - first, mono);
                }
            },
            [&] {
                // Windows are measured independently, a few per task on the piece pool.
                std::size_t ready = range_next;
                while (ready < range_plan.count && ready * range_plan.hop + range_plan.window <= end) ++ready;
                const std::size_t from = range_next;
                run_pieces(piece_pool(), ready - from, LRA_WINDOWS_PER_TASK, [&](std::size_t a, std::size_t b) {
                    for (std::size_t i = from + a; i < from + b; ++i) {
                        const std::size_t start = i * range_plan.hop - first;
                        window_lufs[i] = measured_loudness(window, start, start + range_plan.window, rate);
                    }
                });
                range_next = ready;
            },
            [&] { features.feed(window, first, end); },
            [&] {
                if (also) also(window, first, fresh, end);
            }};
        band_pool().run_all(tasks);
        fresh = end;
    }

    if (loudness_measurable) result.lufs = measured_loudness(meter);
    result.sample_peak = peaks.sample_peak_db();
    result.true_peak = peaks.true_peak_db();
    result.crest = levels.crest_factor_db();
    result.rms = levels.rms_db();
    result.correlation = stereo.value(channels);
    result.spectral = dsp::spectral_balance_of_mono(mono, rate);
    result.range_lu = range_of_windows(window_lufs);
    result.features = features.take();
    return result;
}

}  // namespace

text::Json song_metrics(const SongFrames& song, int rate, std::size_t chunk_frames, const SongRunConsumer& also) {
    const WholeSong whole = measure_whole_song(song, rate, chunk_frames, also);
    return metrics_head(song.frames(), song.channel_count(), rate, whole.lufs, whole.sample_peak, whole.true_peak,
                        whole.crest, whole.rms, whole.correlation, whole.spectral);
}

double loudness_range(const AudioBuffer& audio, int rate) { return loudness_range(BufferFrames(audio), rate); }

double loudness_range(const SongFrames& audio, int rate) {
    const RangeWindows plan = range_windows(audio.frames(), rate);
    // Windows are measured independently, a few per task on the piece pool; their values are
    // then taken in window order.
    std::vector<std::optional<double>> window_lufs(plan.count);
    run_pieces(piece_pool(), plan.count, LRA_WINDOWS_PER_TASK, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t start = i * plan.hop;
            window_lufs[i] = measured_loudness(audio.read(start, start + plan.window), rate);
        }
    });
    return range_of_windows(window_lufs);
}

namespace {

// analysis_metrics(joined, rate, false, 4, true, true) of `joined`, the song's frames `runs`
// ([start, end), in order) joined end to end, without joining them: every measurement takes the
// runs in turn, read in place from a song in memory or a chunk at a time from elsewhere.
text::Json joined_run_metrics(const SongFrames& song, const std::vector<std::array<std::size_t, 2>>& runs, int rate) {
    const std::size_t channels = song.channel_count();
    std::size_t total = 0;
    for (const auto& run : runs) total += run[1] - run[0];

    const bool loudness_measurable = total >= dsp::loudness_block_frames(rate);
    dsp::LoudnessStream meter(channels, total, rate);
    dsp::LevelStream levels(channels);
    CorrelationStream stereo;
    const auto spectral_runs = dsp::spectral_balance_runs(total);
    std::size_t spectral_next = 0;
    std::vector<double> mono;
    dsp::BandCorrelationStream bands(channels, rate);
    dsp::TemporalDynamicsStream dynamics(total, rate);

    // Frames [begin, end) of `window` are the joined signal's frames from `position` on.
    const auto feed = [&](const AudioBuffer& window, std::size_t begin, std::size_t end, std::size_t position) {
        const std::size_t stop = position + (end - begin);
        const std::function<void()> tasks[] = {
            [&] {
                if (loudness_measurable) meter.feed(window, begin, end);
            },
            [&] {
                levels.feed(window, begin, end);
                stereo.feed(window, begin, end);
            },
            [&] {
                // The spectral runs (ordered, disjoint) take the part of them these frames hold.
                for (; spectral_next < spectral_runs.size(); ++spectral_next) {
                    const auto& run = spectral_runs[spectral_next];
                    const std::size_t lo = std::max(run[0], position);
                    const std::size_t hi = std::min(run[1], stop);
                    if (lo < hi) dsp::append_mono_mix(window, begin + (lo - position), begin + (hi - position), mono);
                    if (run[1] > stop) break;
                }
            },
            [&] { bands.feed(window, begin, end); },
            [&] { dynamics.feed(window, begin, end); }};
        band_pool().run_all(tasks);
    };
    const AudioBuffer* held = song.in_memory();
    std::size_t position = 0;
    for (const auto& run : runs) {
        if (held != nullptr) {
            feed(*held, run[0], run[1], position);
            position += run[1] - run[0];
            continue;
        }
        for (std::size_t from = run[0]; from < run[1]; from += SONG_CHUNK_FRAMES) {
            const AudioBuffer chunk = song.read(from, std::min(run[1], from + SONG_CHUNK_FRAMES));
            feed(chunk, 0, chunk.frames(), position);
            position += chunk.frames();
        }
    }

    const std::optional<double> lufs = loudness_measurable ? measured_loudness(meter) : std::nullopt;
    text::Json metrics = metrics_head(total, channels, rate, lufs, 0.0, 0.0, levels.crest_factor_db(), levels.rms_db(),
                                      stereo.value(channels), dsp::spectral_balance_of_mono(mono, rate));
    metrics["band_correlations"] = band_correlation_record(bands.result());
    add_dynamics(metrics, dynamics.result());
    return metrics;
}

}  // namespace

text::Json section_decision_fields(const text::Json& metrics) {
    text::Json fields = text::Json::object();
    if (!metrics.is_object()) return fields;
    for (const std::string_view key : DECISION_FIELDS) {
        const auto it = metrics.find(key);
        if (it != metrics.end() && !it->is_null()) fields[std::string(key)] = *it;
    }
    return fields;
}

text::Json attach_section_metrics(const AudioBuffer& audio, int rate, const text::Json& sections,
                                 const text::Json* focused_metrics) {
    return attach_section_metrics(BufferFrames(audio), rate, sections, focused_metrics);
}

text::Json attach_section_metrics(const SongFrames& song, int rate, const text::Json& sections,
                                 const text::Json* focused_metrics) {
    if (!sections.is_array() || sections.empty()) return sections;
    text::Json result = sections;
    if (result.size() == 1 && focused_metrics != nullptr && result[0].is_object()) {
        // The one section is the focus: its measurement is the focus record's.
        const text::Json fields = section_decision_fields(*focused_metrics);
        for (const auto& [key, value] : fields.items()) result[0][key] = value;
        return result;
    }
    // Each section is cut out and measured on its own, all at once on the band pool; the
    // fields are then attached in section order.
    const auto fields = band_pool().map(result.size(), [&](std::size_t i) -> std::optional<text::Json> {
        const text::Json& section = sections[i];
        if (!section.is_object()) return std::nullopt;
        const SegmentBounds bounds = section_frame_bounds(song.frames(), rate, section);
        const auto end = std::min(static_cast<std::size_t>(bounds.end), song.frames());
        const auto start = std::min(static_cast<std::size_t>(bounds.start), end);
        if (end - start < 2) return std::nullopt;
        return section_decision_fields(joined_run_metrics(song, {{start, end}}, rate));
    });
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (!fields[i]) continue;
        for (const auto& [key, value] : fields[i]->items()) result[i][key] = value;
    }
    return result;
}

text::Json analyze(const AudioBuffer& audio, int rate) { return analyze(BufferFrames(audio), rate); }

text::Json analyze(const SongFrames& song, int rate, const SongRunConsumer& also) {
    // The whole song in one pass; then the decision focus from its feature rows: the focus
    // sections are read back, measured, and their fields come from the focus record before
    // the whole song's peaks and range are added to it.
    WholeSong whole = measure_whole_song(song, rate, SONG_CHUNK_FRAMES, also);
    text::Json record = metrics_head(song.frames(), song.channel_count(), rate, whole.lufs, whole.sample_peak,
                                     whole.true_peak, whole.crest, whole.rms, whole.correlation, whole.spectral);
    const SustainedSections sections = sustained_section_runs(song, rate, std::move(whole.features));
    text::Json focus;
    text::Json decision_sections;
    if (sections.sections.size() == 1) {
        // The one section is the focus: its fields come from the focus record.
        focus = joined_run_metrics(song, sections.focus_runs, rate);
        decision_sections = attach_section_metrics(song, rate, sections.sections, &focus);
    } else {
        // Several sections are measured on their own, at the same time as the focus.
        const std::function<void()> jobs[] = {
            [&] { focus = joined_run_metrics(song, sections.focus_runs, rate); },
            [&] { decision_sections = attach_section_metrics(song, rate, sections.sections); }};
        measure_pool().run_all(jobs);
    }
    record["loudness_range"] = whole.range_lu;
    focus["sample_peak_db"] = record["sample_peak_db"];
    focus["true_peak_db"] = record["true_peak_db"];
    focus["loudness_range"] = whole.range_lu;
    record["decision_focus"] = std::move(focus);
    record["decision_sections"] = std::move(decision_sections);
    return record;
}

}  // namespace velmar::master
