#include "review/master_review.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/engine_error.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/percentile.h"
#include "dsp/steady_windows.h"
#include "text/decimal_rounding.h"
#include "io/sound_file_reader.h"

namespace velmar::master {

namespace {

constexpr int MIN_RATE_HZ = 8000;
constexpr int MAX_RATE_HZ = 384000;
constexpr int MAX_SOURCE_CHANNELS = 32;
constexpr int MAX_RENDER_CHANNELS = 2;

constexpr std::size_t MASTER_REVIEW_HOPS_PER_BLOCK = 400;      // about 4 s per block
constexpr double CONTEXT_SEC = 0.15;            // carried in front of every block after the first
constexpr double EDGE_MARGIN_SEC = 0.25;         // kept out at both ends, beyond any fade
constexpr double MIN_RANGE_SEC = 0.4;            // shortest range that gives a window
constexpr std::size_t MIN_ACTIVE_FRAMES = 30;
constexpr double LENGTH_TOLERANCE_SEC = 0.002;
constexpr std::int64_t MIN_LENGTH_TOLERANCE_FRAMES = 2;

constexpr double LOW_PASS_HZ = 180.0;
constexpr int LOW_PASS_ORDER = 2;
constexpr double LOW_FLOOR_DB = -65.0;
constexpr double LOW_BELOW_FULL_DB = 25.0;
constexpr std::size_t BASS_WINDOW_FRAMES = 20;
constexpr std::size_t BASS_WINDOW_STEP = 5;
constexpr double BASS_STEADY_SPAN_DB = 3.0;

constexpr double FOLD_SIDE_GAIN = 0.70710678118654752440;  // 1 / sqrt(2)
constexpr double FOLD_LFE_GAIN = 0.5;

double round4(double x) { return text::round_decimals(x, 4); }

// Whole part (toward zero) of x, limited to [lo, hi] before conversion so that no value
// overflows (NaN counts as lo).
std::int64_t whole_part_clamped(double x, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(x)) return lo;
    const double whole = std::trunc(x);
    if (whole <= static_cast<double>(lo)) return lo;
    if (whole >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(whole);
}

struct KindSpec {
    const char* kind;
    const char* title;
    double threshold_db;
    double ReviewWindow::*value;
};

constexpr KindSpec KINDS[] = {
    {"attack_loss_db", "Reduced attack contrast", REVIEW_ATTACK_LOSS_THRESHOLD_DB, &ReviewWindow::attack_loss_db},
    {"pumping_db", "Introduced level movement", REVIEW_PUMPING_THRESHOLD_DB, &ReviewWindow::pumping_db},
    {"bass_movement_db", "Low-band gain movement", REVIEW_BASS_MOVEMENT_THRESHOLD_DB,
     &ReviewWindow::bass_movement_db},
};

// The streaming state of one review: the two open files, the carried context and the
// low-pass filters whose state runs across blocks.
class ReviewRun {
public:
    ReviewRun(io::SoundFileReader& source, io::SoundFileReader& render, int rate, std::int64_t reviewed_frames,
              double fade_in, double fade_out, const TemporalMeasure& measure)
        : source_(source), render_(render), rate_(rate), reviewed_(reviewed_frames), measure_(measure) {
        hop_ = envelope_frame_length(rate);
        block_ = MASTER_REVIEW_HOPS_PER_BLOCK * hop_;
        context_ = static_cast<std::size_t>(static_cast<double>(rate) * CONTEXT_SEC);
        start_margin_sec_ = std::max(EDGE_MARGIN_SEC, fade_in + EDGE_MARGIN_SEC);
        end_margin_sec_ = std::max(EDGE_MARGIN_SEC, fade_out + EDGE_MARGIN_SEC);
        duration_sec_ = static_cast<double>(reviewed_) / static_cast<double>(rate);

        const auto sos = dsp::butter_sos(LOW_PASS_ORDER, dsp::ButterType::lowpass,
                                         LOW_PASS_HZ / (0.5 * static_cast<double>(rate)));
        for (int k = 0; k < 4; ++k) low_pass_.emplace_back(sos);

        const std::size_t capacity = context_ + block_;
        for (AudioBuffer* buffer : {&src_, &ren_, &src_low_, &ren_low_}) *buffer = AudioBuffer(2, capacity);
        src_raw_.resize(block_ * static_cast<std::size_t>(source.channels()));
        ren_raw_.resize(block_ * static_cast<std::size_t>(render.channels()));
        src_range_ = AudioBuffer(2, 0);
        ren_range_ = AudioBuffer(2, 0);
    }

    std::vector<ReviewWindow> run() {
        std::vector<ReviewWindow> windows;
        std::int64_t position = 0;
        std::size_t carried = 0;
        while (position < reviewed_) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_),
                                                                               reviewed_ - position));
            read_block(source_, src_raw_, want);
            read_block(render_, ren_raw_, want);
            fold_to_stereo(src_raw_, source_.channels(), want, src_[0].data() + carried, src_[1].data() + carried);
            fold_to_stereo(ren_raw_, render_.channels(), want, ren_[0].data() + carried, ren_[1].data() + carried);
            for (std::size_t c = 0; c < 2; ++c) {
                low_pass_[c].process(std::span<const double>(src_[c].data() + carried, want),
                                     std::span<double>(src_low_[c].data() + carried, want));
                low_pass_[2 + c].process(std::span<const double>(ren_[c].data() + carried, want),
                                         std::span<double>(ren_low_[c].data() + carried, want));
            }
            const std::size_t total = carried + want;
            double t = static_cast<double>(position) / static_cast<double>(rate_);
            t -= static_cast<double>(carried) / static_cast<double>(rate_);
            if (auto window = measure_block(total, t)) {
                windows.push_back(*window);
                if (windows.size() > REVIEW_MAX_WINDOWS)
                    throw value_error("This recording is too long for an interactive review");
            }
            const std::size_t keep = std::min(context_, want);
            for (AudioBuffer* buffer : {&src_, &ren_, &src_low_, &ren_low_})
                for (auto& channel : buffer->channels)
                    std::copy(channel.begin() + static_cast<std::ptrdiff_t>(total - keep),
                              channel.begin() + static_cast<std::ptrdiff_t>(total), channel.begin());
            carried = keep;
            position += static_cast<std::int64_t>(want);
        }
        return windows;
    }

private:
    void read_block(io::SoundFileReader& file, std::vector<double>& raw, std::size_t want) {
        if (file.read(raw, want) < want) throw value_error("Audio changed while reviewing");
        const std::size_t count = want * static_cast<std::size_t>(file.channels());
        for (std::size_t i = 0; i < count; ++i)
            if (!std::isfinite(raw[i])) throw value_error("Non-finite review audio");
    }

    std::optional<ReviewWindow> measure_block(std::size_t total, double t) {
        const double rate = static_cast<double>(rate_);
        const auto length = static_cast<std::int64_t>(total);
        const std::int64_t lo = std::max<std::int64_t>(0, whole_part_clamped((start_margin_sec_ - t) * rate, -1, length + 1));
        const std::int64_t hi = std::min<std::int64_t>(
            length, whole_part_clamped((duration_sec_ - end_margin_sec_ - t) * rate, -1, length + 1));
        if (static_cast<double>(hi - lo) < MIN_RANGE_SEC * rate) return std::nullopt;

        const auto first = static_cast<std::size_t>(lo);
        const auto count = static_cast<std::size_t>(hi - lo);
        const std::size_t frames = count / hop_;
        const std::vector<double> full_db = power_envelope_db(src_, first, hop_, frames);
        const std::vector<char> active = active_frames(full_db);
        if (static_cast<std::size_t>(std::count(active.begin(), active.end(), 1)) < MIN_ACTIVE_FRAMES)
            return std::nullopt;

        for (std::size_t c = 0; c < 2; ++c) {
            src_range_[c].assign(src_[c].begin() + lo, src_[c].begin() + hi);
            ren_range_[c].assign(ren_[c].begin() + lo, ren_[c].begin() + hi);
        }
        const TemporalDamage damage = measure_(src_range_, ren_range_, rate_);
        const std::vector<double> source_low_db = power_envelope_db(src_low_, first, hop_, frames);
        const std::vector<double> render_low_db = power_envelope_db(ren_low_, first, hop_, frames);

        ReviewWindow window;
        window.time_sec = round4(t + static_cast<double>(lo) / rate);
        window.duration_sec = round4(static_cast<double>(count) / rate);
        window.attack_loss_db = round4(damage.attack_loss_db);
        window.pumping_db = round4(damage.pumping_db);
        window.bass_movement_db = round4(bass_movement_db(full_db, active, source_low_db, render_low_db));
        return window;
    }

    io::SoundFileReader& source_;
    io::SoundFileReader& render_;
    int rate_;
    std::int64_t reviewed_;
    const TemporalMeasure& measure_;
    std::size_t hop_ = 1;
    std::size_t block_ = 1;
    std::size_t context_ = 0;
    double start_margin_sec_ = 0.0;
    double end_margin_sec_ = 0.0;
    double duration_sec_ = 0.0;
    std::vector<dsp::SosFilter> low_pass_;  // source left, right, render left, right
    AudioBuffer src_, ren_, src_low_, ren_low_;  // context + block, folded to stereo
    AudioBuffer src_range_, ren_range_;          // the measured range handed to the temporal measure
    std::vector<double> src_raw_, ren_raw_;      // one block as read, interleaved
};

text::Json window_json(const ReviewWindow& window) {
    text::Json row = text::Json::object();
    row["time_sec"] = window.time_sec;
    row["duration_sec"] = window.duration_sec;
    row["attack_loss_db"] = window.attack_loss_db;
    row["pumping_db"] = window.pumping_db;
    row["bass_movement_db"] = window.bass_movement_db;
    return row;
}

text::Json finding_json(const ReviewFinding& finding) {
    text::Json item = text::Json::object();
    item["kind"] = finding.kind;
    item["title"] = finding.title;
    item["time_sec"] = finding.time_sec;
    item["duration_sec"] = finding.duration_sec;
    item["value_db"] = finding.value_db;
    return item;
}

}  // namespace

void fold_to_stereo(std::span<const double> interleaved, int channels, std::size_t frames, double* left,
                     double* right) {
    const auto stride = static_cast<std::size_t>(channels);
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i) left[i] = right[i] = interleaved[i];
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const double* frame = interleaved.data() + i * stride;
        double l = frame[0];
        double r = frame[1];
        if (channels >= 3) {
            const double centre = FOLD_SIDE_GAIN * frame[2];
            l += centre;
            r += centre;
        }
        if (channels >= 4) {
            const double lfe = FOLD_LFE_GAIN * frame[3];
            l += lfe;
            r += lfe;
        }
        for (std::size_t k = 4; k < stride; ++k) {
            if ((k - 4) % 2 == 0) l += FOLD_SIDE_GAIN * frame[k];
            else r += FOLD_SIDE_GAIN * frame[k];
        }
        left[i] = l;
        right[i] = r;
    }
}

double bass_movement_db(std::span<const double> full_db, std::span<const char> active,
                         std::span<const double> source_low_db, std::span<const double> render_low_db) {
    const std::size_t n = std::min({full_db.size(), active.size(), source_low_db.size(), render_low_db.size()});
    std::vector<char> valid(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        valid[i] = active[i] && source_low_db[i] > LOW_FLOOR_DB && source_low_db[i] > full_db[i] - LOW_BELOW_FULL_DB;

    const std::vector<double> collected = dsp::steady_window_gain_spreads(
        source_low_db.first(n), render_low_db.first(n), valid,
        {BASS_WINDOW_FRAMES, BASS_WINDOW_STEP, BASS_STEADY_SPAN_DB, dsp::SteadySpan::BELOW});
    return collected.empty() ? 0.0 : dsp::percentile(collected, 90.0);
}

std::vector<ReviewFinding> select_review_findings(std::span<const ReviewWindow> windows) {
    struct Candidate {
        const KindSpec* spec;
        const ReviewWindow* window;
        double ratio;
    };
    std::vector<Candidate> candidates;
    for (const ReviewWindow& window : windows)
        for (const KindSpec& spec : KINDS) {
            const double value = window.*spec.value;
            if (value >= spec.threshold_db) candidates.push_back({&spec, &window, value / spec.threshold_db});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.ratio > b.ratio; });

    std::vector<ReviewFinding> findings;
    for (const Candidate& candidate : candidates) {
        if (findings.size() >= REVIEW_MAX_FINDINGS) break;
        const bool crowded = std::any_of(findings.begin(), findings.end(), [&](const ReviewFinding& taken) {
            return taken.kind == candidate.spec->kind &&
                   std::abs(taken.time_sec - candidate.window->time_sec) < REVIEW_FINDING_SPACING_SEC;
        });
        if (crowded) continue;
        findings.push_back({candidate.spec->kind, candidate.spec->title, candidate.window->time_sec,
                            candidate.window->duration_sec, candidate.window->*candidate.spec->value});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const ReviewFinding& a, const ReviewFinding& b) { return a.time_sec < b.time_sec; });
    return findings;
}

text::Json review_master(const std::string& source_path, const std::string& rendered_path, double trim_start,
                       double trim_end, double fade_in, double fade_out, const TemporalMeasure& temporal_measure) {
    for (const double value : {trim_start, trim_end, fade_in, fade_out})
        if (!std::isfinite(value) || value < 0.0) throw value_error("Invalid review trim or fades");

    io::SoundFileReader source(source_path);
    io::SoundFileReader render(rendered_path);
    const int rate = source.sample_rate();
    if (rate < MIN_RATE_HZ || rate > MAX_RATE_HZ || render.sample_rate() != rate)
        throw value_error("Review requires matching source-rate audio");
    if (source.channels() < 1 || source.channels() > MAX_SOURCE_CHANNELS || render.channels() < 1 ||
        render.channels() > MAX_RENDER_CHANNELS)
        throw value_error("Unsupported review channel layout");
    const std::int64_t source_frames = source.frames();
    if (source_frames <= 0) throw value_error("Empty review source");

    const double rate_d = static_cast<double>(rate);
    const std::int64_t first = whole_part_clamped(trim_start * rate_d, 0, source_frames - 1);
    const std::int64_t cut_end = whole_part_clamped(trim_end * rate_d, 0, source_frames);
    const std::int64_t end = std::max(first + 1, std::min(source_frames, source_frames - cut_end));
    const std::int64_t span = end - first;
    const std::int64_t tolerance =
        std::max(MIN_LENGTH_TOLERANCE_FRAMES, static_cast<std::int64_t>(std::nearbyint(LENGTH_TOLERANCE_SEC * rate_d)));
    const std::int64_t render_frames = render.frames();
    if (span <= 0 || std::abs(span - render_frames) > tolerance)
        throw value_error("Source and reviewed render lengths do not match");
    const std::int64_t reviewed = std::min(span, render_frames);
    if (first > 0) source.seek(first);

    ReviewRun run(source, render, rate, reviewed, fade_in, fade_out, temporal_measure);
    const std::vector<ReviewWindow> windows = run.run();
    const std::vector<ReviewFinding> findings = select_review_findings(windows);

    double attack_max = 0.0;
    double pumping_max = 0.0;
    double bass_max = 0.0;
    text::Json window_rows = text::Json::array();
    for (const ReviewWindow& window : windows) {
        attack_max = std::max(attack_max, window.attack_loss_db);
        pumping_max = std::max(pumping_max, window.pumping_db);
        bass_max = std::max(bass_max, window.bass_movement_db);
        window_rows.push_back(window_json(window));
    }
    text::Json finding_rows = text::Json::array();
    for (const ReviewFinding& finding : findings) finding_rows.push_back(finding_json(finding));

    text::Json document = text::Json::object();
    document["duration_sec"] = round4(static_cast<double>(reviewed) / rate_d);
    document["reviewed_frames"] = reviewed;
    document["sample_rate"] = rate;
    document["windows"] = std::move(window_rows);
    document["findings"] = std::move(finding_rows);
    document["attack_loss_db"] = attack_max;
    document["pumping_db"] = pumping_max;
    document["bass_movement_db"] = bass_max;
    return document;
}

}  // namespace velmar::master
