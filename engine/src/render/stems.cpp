#include "render/stems.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "analysis/record_fields.h"
#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/db.h"
#include "dsp/gcc_phat.h"
#include "dsp/level_stats.h"
#include "dsp/spectral_balance.h"
#include "io/audio_file.h"
#include "text/decimal_rounding.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

// Level reported for a stem or a sum without signal.
constexpr double SILENT_DB = -120.0;
// Frames handled per task of the summing and duplicate scans. Fixed, so partial sums are
// combined the same way whatever the number of workers.
constexpr std::size_t CHUNK_FRAMES = 1 << 16;

double round2(double x) { return text::round_decimals(x, 2); }
double round3(double x) { return text::round_decimals(x, 3); }

// Mean of the channels at one frame (L and R added, then halved, for stereo).
double mono_at(const AudioBuffer& audio, std::size_t frame) {
    if (audio.channel_count() == 1) return audio[0][frame];
    double total = 0.0;
    for (const auto& channel : audio.channels) total += channel[frame];
    return total / static_cast<double>(audio.channel_count());
}

// "Drums.wav" -> "Drums": the last path component without its last extension; a name whose
// only dot is its first character, or ends in a dot, keeps it.
std::string file_stem(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) name.resize(dot);
    return name;
}

struct StemSpec {
    std::string name;
    std::string path;
    double gain_db = 0.0;
};

StemSpec read_spec(const text::Json& spec, std::size_t index) {
    const std::string position = "stem " + std::to_string(index + 1);
    if (!spec.is_object()) {
        throw EngineError("TypeError", position + " must be a JSON object with a 'path'");
    }
    const text::Json& path = text::require_field(spec, "path");
    if (!path.is_string()) throw EngineError("TypeError", position + ": 'path' must be a string");
    StemSpec result;
    result.path = path.get<std::string>();
    const auto name = spec.find("name");
    if (name != spec.end() && !name->is_null()) {
        if (!name->is_string()) throw EngineError("TypeError", position + ": 'name' must be a string");
        result.name = name->get<std::string>();
    }
    if (result.name.empty()) result.name = file_stem(result.path);
    const auto gain = spec.find("gain_db");
    if (gain != spec.end()) {
        const std::optional<double> value = text::number_value(*gain);
        if (!value) throw EngineError("TypeError", "stem '" + result.name + "': 'gain_db' must be a number");
        // A NaN or infinite gain would turn the whole mix into NaN; refuse it instead.
        if (!std::isfinite(*value) || !std::isfinite(dsp::db_to_lin(*value))) {
            throw value_error("stem '" + result.name + "' has a gain_db of " + text::float_repr(*value) +
                              "; a stem gain must be a finite number of dB");
        }
        result.gain_db = *value;
    }
    return result;
}

double peak_to_db(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : SILENT_DB; }

text::Json band_levels_json(const dsp::BandLevels& levels) {
    text::Json bands = text::Json::object();
    for (std::size_t b = 0; b < dsp::SPECTRAL_BAND_COUNT; ++b) {
        bands[std::string(dsp::SPECTRAL_BANDS[b].name)] = levels[b];
    }
    return bands;
}

std::size_t chunk_count(std::size_t frames) { return (frames + CHUNK_FRAMES - 1) / CHUNK_FRAMES; }

// Runs body(chunk) for every chunk of `frames` on the band pool, a few chunks per task.
void for_each_chunk(std::size_t frames, const std::function<void(std::size_t)>& body) {
    const std::size_t chunks = chunk_count(frames);
    if (chunks == 0) return;
    WorkerPool& pool = band_pool();
    const std::size_t task_count = std::min(chunks, pool.worker_count());
    std::vector<std::function<void()>> tasks;
    tasks.reserve(task_count);
    for (std::size_t t = 0; t < task_count; ++t) {
        tasks.emplace_back([&body, t, task_count, chunks] {
            for (std::size_t c = t; c < chunks; c += task_count) body(c);
        });
    }
    pool.run_all(tasks);
}

}  // namespace

text::Json parse_stem_specs(std::string_view stems_json) {
    text::Json specs = text::parse_json(stems_json);
    if (!specs.is_array()) throw value_error("the stems must be a JSON list of stem objects");
    return specs;
}

LoadedStems load_stems(const text::Json& specs) {
    if (!specs.is_array()) throw value_error("the stems must be a JSON list of stem objects");
    const std::size_t count = specs.size();
    if (count < 2 || count > MAX_STEMS) {
        throw value_error("stem mastering takes 2 to " + std::to_string(MAX_STEMS) + " stems, got " +
                          std::to_string(count));
    }
    std::vector<StemSpec> parsed;
    parsed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) parsed.push_back(read_spec(specs[i], i));

    LoadedStems result;
    result.stems.reserve(count);
    std::vector<int> rates;
    for (std::size_t i = 0; i < count; ++i) {
        io::LoadedAudio loaded = io::load_audio(parsed[i].path);
        Stem stem;
        stem.name = std::move(parsed[i].name);
        stem.path = std::move(parsed[i].path);
        stem.gain_db = parsed[i].gain_db;
        stem.audio = std::move(loaded.audio);
        stem.index = i;
        rates.push_back(loaded.sample_rate);
        result.stems.push_back(std::move(stem));
    }
    if (std::any_of(rates.begin(), rates.end(), [&](int r) { return r != rates.front(); })) {
        std::string listing;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) listing += ", ";
            listing += result.stems[i].name + " " + std::to_string(rates[i]) + " Hz";
        }
        throw value_error("stems must share one sample rate; got " + listing);
    }
    const int rate = rates.front();
    result.sample_rate = rate;

    std::size_t longest = 0;
    for (const Stem& stem : result.stems) longest = std::max(longest, stem.audio.frames());
    text::Json padded = text::Json::array();
    text::Json names = text::Json::array();
    for (Stem& stem : result.stems) {
        names.push_back(stem.name);
        const std::size_t frames = stem.audio.frames();
        if (frames >= longest) continue;
        for (auto& channel : stem.audio.channels) channel.resize(longest, 0.0);
        text::Json entry = text::Json::object();
        entry["name"] = stem.name;
        entry["added_sec"] = round3(static_cast<double>(longest - frames) / rate);
        padded.push_back(std::move(entry));
    }

    text::Json& report = result.report;
    report = text::Json::object();
    report["count"] = static_cast<int>(count);
    report["sample_rate"] = rate;
    report["duration_sec"] = round3(static_cast<double>(longest) / rate);
    report["names"] = std::move(names);
    report["padded"] = std::move(padded);
    report["alignment"] = stem_alignment(result.stems, rate);
    report["duplicates"] = stem_duplicates(result.stems);
    return result;
}

text::Json stem_alignment(const std::vector<Stem>& stems, int rate, double max_lag_ms) {
    text::Json offsets = text::Json::array();
    if (stems.size() < 2) return offsets;
    const std::size_t max_lag =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate * max_lag_ms / 1000.0)));
    const AudioBuffer& first = stems.front().audio;
    const std::size_t length = first.frames();
    const std::size_t window = std::min(length, static_cast<std::size_t>(std::floor(20.0 * rate)));

    // The loudest window of the first stem (the later one on a tie).
    std::size_t start = 0;
    if (length > window) {
        const std::size_t step = std::max<std::size_t>(1, window / 4);
        double best = -1.0;
        for (std::size_t candidate = 0; candidate < length - window; candidate += step) {
            double energy = 0.0;
            for (std::size_t i = candidate; i < candidate + window; ++i) {
                const double m = mono_at(first, i);
                energy += m * m;
            }
            if (energy >= best) {
                best = energy;
                start = candidate;
            }
        }
    }
    const auto excerpt = [&](const AudioBuffer& audio) {
        std::vector<double> mono;
        const std::size_t end = std::min(audio.frames(), start + window);
        if (end > start) mono.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) mono.push_back(mono_at(audio, i));
        return mono;
    };
    const auto all_zero = [](const std::vector<double>& x) {
        return std::all_of(x.begin(), x.end(), [](double v) { return v == 0.0; });
    };
    const std::vector<double> reference = excerpt(first);
    const bool reference_silent = all_zero(reference);

    // Each stem's estimate on the channel pool (two at a time bounds the FFT scratch memory).
    struct Estimate {
        bool found = false;
        dsp::DelayEstimate delay;
    };
    const std::vector<Estimate> estimates = channel_pool().map(stems.size() - 1, [&](std::size_t k) {
        Estimate estimate;
        const std::vector<double> other = excerpt(stems[k + 1].audio);
        if (other.size() < 2 * max_lag || reference_silent || all_zero(other)) return estimate;
        estimate.delay = dsp::gcc_phat(reference, other, max_lag);
        estimate.found = true;
        return estimate;
    });
    for (std::size_t k = 0; k < estimates.size(); ++k) {
        if (!estimates[k].found) continue;
        const dsp::DelayEstimate& delay = estimates[k].delay;
        if (!(delay.height >= 0.25) || !(std::abs(delay.lag) >= 1.0)) continue;
        text::Json entry = text::Json::object();
        entry["name"] = stems[k + 1].name;
        entry["offset_samples"] = round2(delay.lag);
        entry["offset_ms"] = round3(delay.lag / rate * 1000.0);
        entry["confidence"] = round3(delay.height);
        offsets.push_back(std::move(entry));
    }
    return offsets;
}

text::Json stem_duplicates(const std::vector<Stem>& stems, double threshold) {
    text::Json pairs = text::Json::array();
    const std::size_t count = stems.size();
    if (count < 2) return pairs;
    std::size_t frames = stems.front().audio.frames();
    for (const Stem& stem : stems) frames = std::min(frames, stem.audio.frames());

    // Per chunk: each stem's sum of squares and each pair's dot product of the mono signals,
    // added up afterwards in chunk order.
    const std::size_t pair_count = count * (count - 1) / 2;
    const std::size_t chunks = chunk_count(frames);
    std::vector<std::vector<double>> squares(chunks, std::vector<double>(count, 0.0));
    std::vector<std::vector<double>> dots(chunks, std::vector<double>(pair_count, 0.0));
    for_each_chunk(frames, [&](std::size_t c) {
        const std::size_t begin = c * CHUNK_FRAMES;
        const std::size_t end = std::min(frames, begin + CHUNK_FRAMES);
        constexpr std::size_t BLOCK = 1024;  // mono block of every stem stays in cache
        std::vector<std::vector<double>> mono(count, std::vector<double>(BLOCK));
        for (std::size_t block = begin; block < end; block += BLOCK) {
            const std::size_t n = std::min(BLOCK, end - block);
            for (std::size_t s = 0; s < count; ++s) {
                for (std::size_t i = 0; i < n; ++i) mono[s][i] = mono_at(stems[s].audio, block + i);
                double sq = squares[c][s];
                for (std::size_t i = 0; i < n; ++i) sq += mono[s][i] * mono[s][i];
                squares[c][s] = sq;
            }
            std::size_t p = 0;
            for (std::size_t a = 0; a < count; ++a) {
                for (std::size_t b = a + 1; b < count; ++b, ++p) {
                    double dot = dots[c][p];
                    for (std::size_t i = 0; i < n; ++i) dot += mono[a][i] * mono[b][i];
                    dots[c][p] = dot;
                }
            }
        }
    });
    std::vector<double> norms(count, 0.0);
    std::vector<double> dot_totals(pair_count, 0.0);
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t s = 0; s < count; ++s) norms[s] += squares[c][s];
        for (std::size_t p = 0; p < pair_count; ++p) dot_totals[p] += dots[c][p];
    }
    for (double& norm : norms) norm = std::sqrt(norm);

    std::size_t p = 0;
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b, ++p) {
            if (norms[a] < 1e-9 || norms[b] < 1e-9) continue;
            const double correlation = std::abs(dot_totals[p]) / (norms[a] * norms[b]);
            if (!(correlation >= threshold)) continue;
            text::Json entry = text::Json::object();
            entry["a"] = stems[a].name;
            entry["b"] = stems[b].name;
            entry["correlation"] = text::round_decimals(correlation, 5);
            pairs.push_back(std::move(entry));
        }
    }
    return pairs;
}

SummedStems sum_stems(std::vector<Stem>& stems, int rate, double headroom_db) {
    SummedStems result;
    const std::size_t count = stems.size();
    const std::size_t frames = count > 0 ? stems.front().audio.frames() : 0;
    const std::size_t channel_count = count > 0 ? stems.front().audio.channel_count() : 2;
    for (const Stem& stem : stems) {
        if (stem.audio.frames() != frames || stem.audio.channel_count() != channel_count) {
            throw value_error("stems must have the same length and channel count to be summed");
        }
    }
    for (Stem& stem : stems) {
        stem.scaled = std::move(stem.audio);
        stem.audio = AudioBuffer();
    }

    // Scale every stem in place; the peaks of each chunk are combined by maximum, which does
    // not depend on the order.
    std::vector<double> gains(count);
    for (std::size_t s = 0; s < count; ++s) gains[s] = dsp::db_to_lin(stems[s].gain_db);
    const std::size_t chunks = chunk_count(frames);
    std::vector<std::vector<double>> loaded_peaks(chunks, std::vector<double>(count, 0.0));
    std::vector<std::vector<double>> scaled_peaks(chunks, std::vector<double>(count, 0.0));
    for_each_chunk(frames, [&](std::size_t c) {
        const std::size_t begin = c * CHUNK_FRAMES;
        const std::size_t end = std::min(frames, begin + CHUNK_FRAMES);
        for (std::size_t s = 0; s < count; ++s) {
            double loaded_peak = 0.0, scaled_peak = 0.0;
            const double gain = gains[s];
            for (std::size_t ch = 0; ch < channel_count; ++ch) {
                double* x = stems[s].scaled[ch].data();
                for (std::size_t i = begin; i < end; ++i) {
                    loaded_peak = std::max(loaded_peak, std::abs(x[i]));
                    x[i] *= gain;
                    scaled_peak = std::max(scaled_peak, std::abs(x[i]));
                }
            }
            loaded_peaks[c][s] = loaded_peak;
            scaled_peaks[c][s] = scaled_peak;
        }
    });
    std::vector<double> scaled_peak(count, 0.0);
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t s = 0; s < count; ++s) {
            stems[s].loaded_peak = std::max(stems[s].loaded_peak, loaded_peaks[c][s]);
            scaled_peak[s] = std::max(scaled_peak[s], scaled_peaks[c][s]);
        }
    }

    // Each stem's contribution, measured before the bus trim and before the sum is allocated:
    // the band measure holds a whole-length mono copy while it runs, so two stems at a time.
    struct Contribution {
        double peak_db = SILENT_DB;
        double rms_db = SILENT_DB;
        dsp::BandLevels band_power{};
    };
    std::vector<Contribution> contributions = channel_pool().map(count, [&](std::size_t s) {
        Contribution contribution;
        contribution.peak_db = round2(peak_to_db(scaled_peak[s]));
        if (frames > 0) contribution.rms_db = round2(dsp::rms_db(stems[s].scaled));
        contribution.band_power = dsp::band_power(stems[s].scaled, rate);
        return contribution;
    });

    // The sum, stems added in order at every frame.
    result.audio = AudioBuffer(channel_count, frames);
    std::vector<double> sum_peaks(chunks, 0.0);
    for_each_chunk(frames, [&](std::size_t c) {
        const std::size_t begin = c * CHUNK_FRAMES;
        const std::size_t end = std::min(frames, begin + CHUNK_FRAMES);
        double peak = 0.0;
        for (std::size_t ch = 0; ch < channel_count; ++ch) {
            double* sum = result.audio[ch].data();
            for (const Stem& stem : stems) {
                const double* x = stem.scaled[ch].data();
                for (std::size_t i = begin; i < end; ++i) sum[i] += x[i];
            }
            for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(sum[i]));
        }
        sum_peaks[c] = peak;
    });
    for (const double peak : sum_peaks) result.summed_peak = std::max(result.summed_peak, peak);
    if (!std::isfinite(result.summed_peak)) {
        throw value_error("the stem gains are too large: the sum does not fit in floating point");
    }

    const double summed_peak_db = peak_to_db(result.summed_peak);
    double trim_db = 0.0;
    // Compared as levels, so a sum that peaks exactly at the headroom is left alone.
    if (result.summed_peak > dsp::db_to_lin(headroom_db)) {
        trim_db = headroom_db - summed_peak_db;
        const double trim = dsp::db_to_lin(trim_db);
        for_each_chunk(frames, [&](std::size_t c) {
            const std::size_t begin = c * CHUNK_FRAMES;
            const std::size_t end = std::min(frames, begin + CHUNK_FRAMES);
            for (std::size_t ch = 0; ch < channel_count; ++ch) {
                double* sum = result.audio[ch].data();
                for (std::size_t i = begin; i < end; ++i) sum[i] *= trim;
                for (Stem& stem : stems) {
                    double* x = stem.scaled[ch].data();
                    for (std::size_t i = begin; i < end; ++i) x[i] *= trim;
                }
            }
        });
        for (Contribution& contribution : contributions) {
            if (contribution.peak_db > SILENT_DB) contribution.peak_db = round2(contribution.peak_db + trim_db);
            if (contribution.rms_db > SILENT_DB) contribution.rms_db = round2(contribution.rms_db + trim_db);
        }
    }

    text::Json per_stem = text::Json::array();
    std::vector<dsp::StemBandPower> band_powers;
    for (std::size_t s = 0; s < count; ++s) {
        text::Json entry = text::Json::object();
        entry["name"] = stems[s].name;
        entry["gain_db"] = round2(stems[s].gain_db);
        entry["peak_db"] = contributions[s].peak_db;
        entry["rms_db"] = contributions[s].rms_db;
        entry["band_power_db"] = band_levels_json(contributions[s].band_power);
        per_stem.push_back(std::move(entry));
        band_powers.push_back({stems[s].name, contributions[s].band_power});
    }
    text::Json shares = text::Json::array();
    for (const dsp::BandContribution& band : dsp::band_contributions(band_powers)) {
        text::Json stems_of_band = text::Json::array();
        for (const dsp::StemShare& share : band.stems) {
            text::Json item = text::Json::object();
            item["name"] = share.name;
            item["share"] = share.share;
            stems_of_band.push_back(std::move(item));
        }
        text::Json entry = text::Json::object();
        entry["band"] = std::string(band.band);
        entry["stems"] = std::move(stems_of_band);
        shares.push_back(std::move(entry));
    }

    text::Json& report = result.report;
    report = text::Json::object();
    report["stems"] = std::move(per_stem);
    report["band_contributions"] = std::move(shares);
    report["summed_peak_db"] = round2(summed_peak_db);
    report["headroom_trim_db"] = round2(trim_db);
    return result;
}

text::Json stem_report(const text::Json& load_report, const text::Json& sum_report) {
    text::Json report = load_report;
    for (const auto& [key, value] : sum_report.items()) report[key] = value;
    return report;
}

double safe_mtime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0.0;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
}

}  // namespace velmar::master
