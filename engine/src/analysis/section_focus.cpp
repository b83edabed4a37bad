#include "analysis/section_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/engine_error.h"
#include "dsp/fft.h"
#include "text/decimal_rounding.h"
#include "analysis/evidence_ramps.h"
#include "text/json_fields.h"

namespace velmar::master {

SustainedSections sustained_sections(const SongFrames& song, int rate,
                                     const std::function<SectionFeatures()>& feature_rows, bool read_focus);

namespace {

constexpr double FEATURE_FRAME_SEC = 0.04;  // shortest analysis frame
constexpr std::size_t FEATURE_MIN_FFT = 256;
constexpr std::size_t FEATURE_MAX_FFT = 8192;
constexpr double ENERGY_FLOOR = 1e-12;
constexpr double TOTAL_POWER_FLOOR = 1e-24;
constexpr double FLUX_FLOOR = 1e-6;
constexpr double MID_LO_HZ = 300.0;
constexpr double MID_HI_HZ = 4000.0;
constexpr std::array<double, 7> FEATURE_BAND_EDGES_HZ = {0.0, 180.0, 600.0, 2000.0, 4000.0, 8000.0,
                                                         std::numeric_limits<double>::infinity()};

// Focus score: at most +-8 dB of midrange and motion difference count, weighted 0.2 and 0.1.
constexpr double SCORE_DIFF_LIMIT_DB = 8.0;
constexpr double SCORE_MID_WEIGHT = 0.2;
constexpr double SCORE_FLUX_WEIGHT = 0.1;

// Section search.
constexpr double SHORT_SONG_SEC = 16.0;
constexpr double THREE_SECTION_SONG_SEC = 70.0;
constexpr double WINDOW_SHARE = 0.12, WINDOW_MIN_SEC = 10.0, WINDOW_MAX_SEC = 24.0;
constexpr double GUARD_SHARE = 0.04, GUARD_MIN_SEC = 3.0, GUARD_MAX_SEC = 18.0;
constexpr double SEARCH_HOP_SEC = 0.75;
constexpr double ELIGIBLE_SCORE_RANGE_DB = 8.0;
constexpr double ELIGIBLE_LEVEL_RANGE_DB = 12.0;
constexpr double ELIGIBLE_LEVEL_FLOOR_DB = -65.0;
constexpr double MIN_SECTION_SPACING = 0.9;  // in windows
constexpr double DIVERSITY_BONUS_DB = 6.0;
constexpr double DIVERSITY_FLUX_LIMIT = 0.35;
constexpr double ACTIVE_FRAME_FLOOR = 1e-10;
constexpr double ACTIVE_FRAME_SHARE = 1e-4;

std::size_t feature_fft_size(int rate) {
    const double wanted = std::max(static_cast<double>(FEATURE_MIN_FFT), FEATURE_FRAME_SEC * rate);
    const int exponent = static_cast<int>(std::ceil(std::log2(wanted)));
    const std::size_t size = std::size_t{1} << std::clamp(exponent, 8, 13);
    return std::clamp(size, FEATURE_MIN_FFT, FEATURE_MAX_FFT);
}

// First bin whose frequency i * rate / size is at least `hz`.
std::size_t first_bin_at_or_above(double hz, int rate, std::size_t size, std::size_t bins) {
    std::size_t i = 0;
    while (i < bins && static_cast<double>(i) * rate / static_cast<double>(size) < hz) ++i;
    return i;
}

double mid_db(const FeatureRow& mean) { return 10.0 * std::log10(std::max(mean[FEATURE_MID_ENERGY], ENERGY_FLOOR)); }
double flux_db(const FeatureRow& mean) { return 20.0 * std::log10(std::max(mean[FEATURE_FLUX], FLUX_FLOOR)); }

FeatureRow mean_row(const std::vector<FeatureRow>& rows) {
    FeatureRow mean{};
    if (rows.empty()) return mean;
    for (const FeatureRow& row : rows) {
        for (std::size_t c = 0; c < FEATURE_COLUMNS; ++c) mean[c] += row[c];
    }
    for (double& v : mean) v /= static_cast<double>(rows.size());
    return mean;
}

text::Json section_record(double start_sec, double duration_sec, double score_db) {
    text::Json record = text::Json::object();
    record["start_sec"] = text::round_decimals(start_sec, 2);
    record["duration_sec"] = text::round_decimals(duration_sec, 2);
    record["score_db"] = text::round_decimals(score_db, 2);
    return record;
}

SustainedSections whole_song_section(const SongFrames& song, int rate, bool read_focus) {
    SustainedSections result;
    if (read_focus) result.focus = song.read(0, song.frames());
    if (song.frames() > 0) result.focus_runs.push_back({0, song.frames()});
    const double duration = rate > 0 ? static_cast<double>(song.frames()) / rate : 0.0;
    result.sections = text::Json::array({section_record(0.0, duration, 0.0)});
    return result;
}

}  // namespace

// Computes feature rows one frame at a time, in frame order (the flux reads the frame before).
class FeatureFrameMaker {
public:
    FeatureFrameMaker(int rate, std::size_t length, std::size_t channels)
        : size_(feature_fft_size(rate)),
          hop_(size_ / 2),
          length_(length),
          channels_(channels),
          window_(size_),
          fft_(size_),
          bins_(fft_.bins()),
          frame_(size_),
          spectrum_(bins_),
          power_(bins_),
          magnitude_(bins_),
          previous_(bins_, 0.0),
          channel_scale_(channels > 0 ? 1.0 / static_cast<double>(channels) : 0.0) {
        for (std::size_t n = 0; n < size_; ++n) {
            window_[n] =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size_ - 1));
        }
        mid_lo_ = first_bin_at_or_above(MID_LO_HZ, rate, size_, bins_);
        mid_hi_ = first_bin_at_or_above(std::min(MID_HI_HZ, rate / 2.0), rate, size_, bins_);
        for (std::size_t e = 0; e < band_edges_.size(); ++e) {
            band_edges_[e] = first_bin_at_or_above(FEATURE_BAND_EDGES_HZ[e], rate, size_, bins_);
        }
    }

    std::size_t size() const { return size_; }
    std::size_t hop() const { return hop_; }
    std::size_t frame_count() const { return (length_ == 0 || channels_ == 0) ? 0 : (length_ + hop_ - 1) / hop_; }

    // Row of frame k; x(c) points at channel c's sample k * hop.
    template <typename Samples>
    void make(std::size_t k, Samples&& x_of, FeatureRow& row) {
        const std::size_t start = k * hop_;
        const std::size_t available = std::min(size_, length_ - start);
        const std::size_t hop_available = std::min(hop_, available);
        std::fill(power_.begin(), power_.end(), 0.0);
        double energy = 0.0;
        for (std::size_t c = 0; c < channels_; ++c) {
            const double* x = x_of(c);
            double square_sum = 0.0;
            for (std::size_t n = 0; n < hop_available; ++n) square_sum += x[n] * x[n];
            energy += square_sum / static_cast<double>(hop_);
            for (std::size_t n = 0; n < available; ++n) frame_[n] = x[n] * window_[n];
            std::fill(frame_.begin() + static_cast<std::ptrdiff_t>(available), frame_.end(), 0.0);
            fft_.forward(frame_, spectrum_);
            for (std::size_t b = 0; b < bins_; ++b) power_[b] += std::norm(spectrum_[b]);
        }
        energy *= channel_scale_;

        double total = 0.0;
        double rise = 0.0;
        double sum = 0.0;
        for (std::size_t b = 0; b < bins_; ++b) {
            power_[b] *= channel_scale_;
            magnitude_[b] = std::sqrt(power_[b]);
            total += power_[b];
            rise += std::max(magnitude_[b] - previous_[b], 0.0);
            sum += magnitude_[b] + previous_[b];
        }
        total = std::max(total, TOTAL_POWER_FLOOR);

        row[FEATURE_ENERGY] = energy;
        double mid_power = 0.0;
        for (std::size_t b = mid_lo_; b < mid_hi_; ++b) mid_power += power_[b];
        row[FEATURE_MID_ENERGY] = energy * mid_power / total;
        row[FEATURE_FLUX] = (k == 0 || energy < ENERGY_FLOOR) ? 0.0 : rise / std::max(sum, ENERGY_FLOOR);
        for (std::size_t band = 0; band + 1 < band_edges_.size(); ++band) {
            double band_power = 0.0;
            for (std::size_t b = band_edges_[band]; b < band_edges_[band + 1]; ++b) band_power += power_[b];
            row[FEATURE_BAND_0 + band] = energy * band_power / total;
        }
        previous_.swap(magnitude_);
    }

private:
    std::size_t size_;
    std::size_t hop_;
    std::size_t length_;
    std::size_t channels_;
    std::vector<double> window_;
    dsp::RealFft fft_;
    std::size_t bins_;
    std::size_t mid_lo_ = 0;
    std::size_t mid_hi_ = 0;
    std::array<std::size_t, FEATURE_BAND_EDGES_HZ.size()> band_edges_{};
    dsp::FftRealVector frame_;
    dsp::FftComplexVector spectrum_;
    std::vector<double> power_;
    std::vector<double> magnitude_;
    std::vector<double> previous_;
    double channel_scale_;
};

namespace {

// Feature frames read a run of this many frames at a time.
constexpr std::size_t FEATURE_FRAMES_PER_READ = 512;

}  // namespace

SectionFeatures section_feature_frames(const AudioBuffer& audio, int rate) {
    FeatureFrameMaker maker(rate, audio.frames(), audio.channel_count());
    SectionFeatures result;
    result.hop_frames = maker.hop();
    result.rows.resize(maker.frame_count());
    for (std::size_t k = 0; k < result.rows.size(); ++k) {
        const std::size_t start = k * maker.hop();
        maker.make(k, [&](std::size_t c) { return audio[c].data() + start; }, result.rows[k]);
    }
    return result;
}

SectionFeatures section_feature_frames(const SongFrames& song, int rate) {
    const std::size_t length = song.frames();
    FeatureFrameMaker maker(rate, length, song.channel_count());
    SectionFeatures result;
    const std::size_t hop = maker.hop();
    result.hop_frames = hop;
    result.rows.resize(maker.frame_count());
    for (std::size_t k0 = 0; k0 < result.rows.size(); k0 += FEATURE_FRAMES_PER_READ) {
        const std::size_t k1 = std::min(result.rows.size(), k0 + FEATURE_FRAMES_PER_READ);
        const std::size_t first = k0 * hop;
        const AudioBuffer run = song.read(first, std::min(length, (k1 - 1) * hop + maker.size()));
        for (std::size_t k = k0; k < k1; ++k) {
            const std::size_t offset = k * hop - first;
            maker.make(k, [&](std::size_t c) { return run[c].data() + offset; }, result.rows[k]);
        }
    }
    return result;
}

SectionFeatureStream::SectionFeatureStream(int rate, std::size_t frames, std::size_t channels)
    : maker_(std::make_unique<FeatureFrameMaker>(rate, frames, channels)), length_(frames) {
    result_.hop_frames = maker_->hop();
    // Rows are added as frames complete, so a song announced longer than it is costs nothing.
    frame_count_ = maker_->frame_count();
}

SectionFeatureStream::~SectionFeatureStream() = default;

std::size_t SectionFeatureStream::reach() const { return maker_->size(); }

void SectionFeatureStream::feed(const AudioBuffer& window, std::size_t first, std::size_t end) {
    const std::size_t hop = maker_->hop();
    for (; next_ < frame_count_; ++next_) {
        const std::size_t start = next_ * hop;
        if (std::min(length_, start + maker_->size()) > end) break;
        if (start < first) throw value_error("The feature window does not reach back far enough.");
        const std::size_t offset = start - first;
        FeatureRow& row = result_.rows.emplace_back();
        maker_->make(next_, [&](std::size_t c) { return window[c].data() + offset; }, row);
    }
}

SectionFeatures SectionFeatureStream::take() {
    if (next_ < frame_count_) throw value_error("The feature frames were not fed the whole song.");
    return std::move(result_);
}

double section_focus_score(const AudioBuffer& audio, std::size_t start, std::size_t end, double rms_db,
                            double global_mid_ref, double global_flux_ref, int fs,
                            const std::optional<FeatureRow>& feature_mean) {
    FeatureRow mean{};
    if (feature_mean) {
        mean = *feature_mean;
    } else {
        const SectionFeatures features = section_feature_frames(slice_frames(audio, start, end), fs);
        if (features.rows.empty()) return rms_db;
        mean = mean_row(features.rows);
    }
    return rms_db +
           SCORE_MID_WEIGHT * clamp_range(mid_db(mean) - global_mid_ref, -SCORE_DIFF_LIMIT_DB, SCORE_DIFF_LIMIT_DB) +
           SCORE_FLUX_WEIGHT * clamp_range(flux_db(mean) - global_flux_ref, -SCORE_DIFF_LIMIT_DB, SCORE_DIFF_LIMIT_DB);
}

SustainedSections loudest_sustained_sections(const AudioBuffer& audio, int rate) {
    return loudest_sustained_sections(BufferFrames(audio), rate);
}

SustainedSections loudest_sustained_sections(const SongFrames& song, int rate) {
    return sustained_sections(song, rate, [&] { return section_feature_frames(song, rate); }, true);
}

SustainedSections sustained_section_runs(const SongFrames& song, int rate, SectionFeatures features) {
    return sustained_sections(song, rate, [&] { return std::move(features); }, false);
}

SustainedSections sustained_sections(const SongFrames& song, int rate,
                                     const std::function<SectionFeatures()>& feature_rows, bool read_focus) {
    const std::size_t length = song.frames();
    const double duration = rate > 0 ? static_cast<double>(length) / rate : 0.0;
    if (length == 0 || duration < SHORT_SONG_SEC) return whole_song_section(song, rate, read_focus);

    const auto window = static_cast<std::size_t>(clamp_range(WINDOW_SHARE * duration, WINDOW_MIN_SEC, WINDOW_MAX_SEC) * rate);
    const std::size_t hop = std::max<std::size_t>(1, static_cast<std::size_t>(SEARCH_HOP_SEC * rate));
    if (window >= length) return whole_song_section(song, rate, read_focus);
    const auto guard = static_cast<std::size_t>(clamp_range(GUARD_SHARE * duration, GUARD_MIN_SEC, GUARD_MAX_SEC) * rate);

    std::size_t first_start = 0;
    std::size_t last_start = length - window;
    if (length > 2 * guard && length - 2 * guard > window) {
        first_start = guard;
        last_start = length - guard - window;
    }
    std::vector<std::size_t> starts;
    for (std::size_t s = first_start; s <= last_start; s += hop) starts.push_back(s);
    if (starts.empty()) starts.push_back(first_start);

    // Features once; candidate means from prefix sums over whole frames.
    SectionFeatures features = feature_rows();
    const std::size_t frame_count = features.rows.size();
    const std::size_t feature_hop = features.hop_frames;
    std::vector<FeatureRow> prefix(frame_count + 1, FeatureRow{});
    double loudest_energy = 0.0;
    for (std::size_t f = 0; f < frame_count; ++f) {
        for (std::size_t c = 0; c < FEATURE_COLUMNS; ++c) prefix[f + 1][c] = prefix[f][c] + features.rows[f][c];
        loudest_energy = std::max(loudest_energy, features.rows[f][FEATURE_ENERGY]);
    }

    // Reference row: the mean of the frames that carry signal.
    const double active_floor = std::max(ACTIVE_FRAME_FLOOR, ACTIVE_FRAME_SHARE * loudest_energy);
    FeatureRow reference{};
    std::size_t active = 0;
    for (const FeatureRow& row : features.rows) {
        if (row[FEATURE_ENERGY] > active_floor) {
            for (std::size_t c = 0; c < FEATURE_COLUMNS; ++c) reference[c] += row[c];
            ++active;
        }
    }
    if (active > 0) {
        for (double& v : reference) v /= static_cast<double>(active);
    }
    const double global_mid_ref = mid_db(reference);
    const double global_flux_ref = flux_db(reference);

    struct Candidate {
        std::size_t start = 0;
        std::size_t end = 0;
        double level_db = 0.0;
        double score_db = 0.0;
        double flux = 0.0;
        std::array<double, 6> profile{};
    };
    std::vector<Candidate> candidates(starts.size());
    double best_score = -std::numeric_limits<double>::infinity();
    double best_level = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        Candidate& cand = candidates[i];
        cand.start = starts[i];
        cand.end = std::min(cand.start + window, length);
        const std::size_t a = cand.start / feature_hop;
        const std::size_t b = std::min(frame_count, (cand.end + feature_hop - 1) / feature_hop);
        FeatureRow mean{};
        if (b > a) {
            for (std::size_t c = 0; c < FEATURE_COLUMNS; ++c) {
                mean[c] = (prefix[b][c] - prefix[a][c]) / static_cast<double>(b - a);
            }
        }
        cand.level_db = 10.0 * std::log10(std::max(mean[FEATURE_ENERGY], ENERGY_FLOOR));
        // With the mean row given, the score reads no samples.
        cand.score_db = section_focus_score(AudioBuffer(), cand.start, cand.end, cand.level_db, global_mid_ref,
                                             global_flux_ref, rate, mean);
        cand.flux = mean[FEATURE_FLUX];
        double band_sum = 0.0;
        for (std::size_t k = 0; k < 6; ++k) band_sum += mean[FEATURE_BAND_0 + k];
        band_sum = std::max(band_sum, ENERGY_FLOOR);
        for (std::size_t k = 0; k < 6; ++k) cand.profile[k] = mean[FEATURE_BAND_0 + k] / band_sum;
        best_score = std::max(best_score, cand.score_db);
        best_level = std::max(best_level, cand.level_db);
    }

    const double level_floor = std::max(ELIGIBLE_LEVEL_FLOOR_DB, best_level - ELIGIBLE_LEVEL_RANGE_DB);
    const std::size_t max_sections = duration >= THREE_SECTION_SONG_SEC ? 3 : 2;
    const auto min_spacing = static_cast<std::size_t>(MIN_SECTION_SPACING * static_cast<double>(window));
    std::vector<std::size_t> chosen;
    while (chosen.size() < max_sections) {
        std::optional<std::size_t> pick;
        double pick_score = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& cand = candidates[i];
            if (cand.score_db < best_score - ELIGIBLE_SCORE_RANGE_DB || cand.level_db < level_floor) continue;
            bool too_close = false;
            double difference = std::numeric_limits<double>::infinity();
            for (const std::size_t j : chosen) {
                const Candidate& other = candidates[j];
                const std::size_t distance =
                    cand.start > other.start ? cand.start - other.start : other.start - cand.start;
                too_close = too_close || distance < min_spacing;
                double profile_diff = 0.0;
                for (std::size_t k = 0; k < 6; ++k) profile_diff += std::abs(cand.profile[k] - other.profile[k]);
                difference = std::min(difference, 0.5 * profile_diff +
                                                      std::min(DIVERSITY_FLUX_LIMIT, std::abs(cand.flux - other.flux)));
            }
            if (too_close) continue;
            // A diversity bonus for windows that sound different from those already taken.
            const double adjusted =
                cand.score_db + (chosen.empty() ? 0.0 : DIVERSITY_BONUS_DB * std::min(1.0, difference));
            if (adjusted > pick_score) {
                pick_score = adjusted;
                pick = i;
            }
        }
        if (!pick) break;
        chosen.push_back(*pick);
    }

    struct Chosen {
        std::size_t start, end;
        double score_db;
    };
    std::vector<Chosen> sections;
    if (chosen.empty()) {
        const SegmentBounds bounds = safe_segment_bounds(static_cast<std::int64_t>((length - window) / 2),
                                                          static_cast<std::int64_t>(window),
                                                          static_cast<std::int64_t>(length));
        sections.push_back({static_cast<std::size_t>(bounds.start),
                            std::min(static_cast<std::size_t>(bounds.end), length), best_score});
    } else {
        for (const std::size_t i : chosen) sections.push_back({candidates[i].start, candidates[i].end, candidates[i].score_db});
    }
    std::sort(sections.begin(), sections.end(), [](const Chosen& a, const Chosen& b) { return a.start < b.start; });
    // The feature rows are done with: let them go before the focus is copied out.
    features = SectionFeatures();
    prefix = std::vector<FeatureRow>();
    candidates = std::vector<Candidate>();

    SustainedSections result;
    for (const Chosen& s : sections) result.focus_runs.push_back({s.start, s.end});
    if (read_focus) {
        std::size_t focus_frames = 0;
        for (const Chosen& s : sections) focus_frames += s.end - s.start;
        result.focus.channels.resize(song.channel_count());
        for (auto& channel : result.focus.channels) channel.reserve(focus_frames);
        for (const Chosen& s : sections) {
            const AudioBuffer cut = song.read(s.start, s.end);
            for (std::size_t c = 0; c < song.channel_count(); ++c) {
                result.focus[c].insert(result.focus[c].end(), cut[c].begin(), cut[c].end());
            }
        }
    }
    result.sections = text::Json::array();
    for (const Chosen& s : sections) {
        result.sections.push_back(section_record(static_cast<double>(s.start) / rate,
                                                 static_cast<double>(s.end - s.start) / rate, s.score_db));
    }
    return result;
}

SegmentBounds safe_segment_bounds(std::int64_t start, std::int64_t length, std::int64_t total) {
    const std::int64_t clamped = std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(0, total - 1));
    const std::int64_t room = total - clamped;  // written without clamped + length, which may overflow
    const std::int64_t end = length < room ? clamped + length : total;
    return {clamped, std::max(clamped + 1, end)};
}

AudioBuffer slice_audio_section(const AudioBuffer& audio, int rate, const text::Json& section) {
    const SegmentBounds bounds = section_frame_bounds(audio.frames(), rate, section);
    return slice_frames(audio, static_cast<std::size_t>(bounds.start), static_cast<std::size_t>(bounds.end));
}

SegmentBounds section_frame_bounds(std::size_t frames, int rate, const text::Json& section) {
    const auto total = static_cast<std::int64_t>(frames);
    // Whole frames from seconds, ties to even; clamped into the int64 range before converting.
    const auto to_frames = [rate](double seconds) {
        const double frames = std::nearbyint(seconds * rate);
        return static_cast<std::int64_t>(std::clamp(frames, -9.0e18, 9.0e18));
    };
    const std::optional<double> start_sec = text::optional_number_field(section, "start_sec");
    const std::optional<double> duration_sec = text::optional_number_field(section, "duration_sec");
    const std::int64_t start = (start_sec && std::isfinite(*start_sec)) ? to_frames(*start_sec) : 0;
    std::int64_t length = total;
    if (duration_sec && std::isfinite(*duration_sec) && *duration_sec > 0.0) {
        length = std::max<std::int64_t>(1, to_frames(*duration_sec));
    }
    return safe_segment_bounds(start, length, total);
}

}  // namespace velmar::master
