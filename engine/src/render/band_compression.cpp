// Step 16 of the render chain: two compression stages and impact shaping on three bands.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "dsp/band_split.h"
#include "processors/compressor.h"
#include "processors/transient_shaper.h"
#include "render/render_segments.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

constexpr std::size_t BAND_COUNT = 3;
constexpr double STAGE_MIN_AMOUNT = 0.01;
constexpr double STAGE_MIN_MIX = 0.001;
constexpr double IMPACT_MIN_AMOUNT = 0.001;
// Frames a task of the band sum adds (a round finishes about one compression block).
constexpr std::size_t BAND_SUM_PIECE_FRAMES = std::size_t{1} << 14;
constexpr double REFERENCE_FLOOR_DB = -60.0;
constexpr double REFERENCE_CEILING_DB = 0.0;


struct BandTiming {
    double attack_ms;
    double release_ms;
};

// The compressor of one band for a mode ("punchy", or "glue" for any other word) and amount.
struct StageSettings {
    double ratio;
    std::array<dsp::CompressorSettings, BAND_COUNT> bands;
};

StageSettings stage_settings(const std::string& mode, double amount, int revision) {
    const bool punchy = mode == "punchy";
    const std::array<BandTiming, BAND_COUNT> timing =
        punchy ? std::array<BandTiming, BAND_COUNT>{{{12.0, 115.0}, {9.0, 105.0}, {6.0, 90.0}}}
               : std::array<BandTiming, BAND_COUNT>{{{34.0, 420.0}, {30.0, 380.0}, {24.0, 320.0}}};
    StageSettings stage;
    stage.ratio = punchy ? 1.0 + 1.05 * amount : 1.0 + 0.75 * amount;
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        dsp::CompressorSettings& s = stage.bands[b];
        s.attack_ms = timing[b].attack_ms;
        s.release_ms = timing[b].release_ms;
        s.knee_db = punchy ? 3.0 : 9.0;
        s.makeup_db = 0.0;
        s.detector = punchy ? dsp::CompressorDetector::peak : dsp::CompressorDetector::rms;
        s.lookahead_ms = punchy ? 0.0 : 3.0;
        s.sidechain_hpf_hz = punchy ? 0.0 : 80.0;
        s.processing_revision = revision;
    }
    return stage;
}

// A band with a mix becomes dry + (compressed - dry) x mix; without one the compressed band.
void apply_gain(double* samples, std::span<const double> gain, const std::optional<double>& mix) {
    if (mix) {
        const double m = *mix;
        for (std::size_t i = 0; i < gain.size(); ++i) {
            const double dry = samples[i];
            samples[i] = dry + (dry * gain[i] - dry) * m;
        }
    } else {
        for (std::size_t i = 0; i < gain.size(); ++i) samples[i] = samples[i] * gain[i];
    }
}

// One compression stage of one band, working in the band's window.
class BandStage {
public:
    dsp::CompressorStream compressor;
    std::size_t band;
    double amount;
    std::optional<double> mix;

    BandStage(std::size_t channels, std::size_t frames, double fs, const StageSettings& stage, std::size_t b,
              double stage_amount, std::optional<double> stage_mix)
        : compressor(channels, frames, fs, stage.ratio, stage.bands[b]), band(b), amount(stage_amount), mix(stage_mix) {}

    // The second half of the stage (the first is compressor.detect; see CompressorStream): the
    // detector's levels of the next `count` frames taken over their thresholds in place, then
    // every frame it can finish compressed in place.
    void finish(AudioBuffer& window, std::size_t window_begin, double* level, std::size_t count,
                const std::vector<double>& reference) {
        for (std::size_t k = 0; k < count; ++k) level[k] = level[k] - compression_threshold_db(reference[k], band, amount);
        compressor.finish_over(level, count, use_in(window, window_begin));
    }

private:
    dsp::GainRunUse use_in(AudioBuffer& window, std::size_t window_begin) const {
        return [this, &window, window_begin](std::size_t begin, std::span<const double> gain) {
            for (std::size_t c = 0; c < window.channel_count(); ++c) {
                apply_gain(window[c].data() + (begin - window_begin), gain, mix);
            }
        };
    }
};

}  // namespace

double compression_threshold_db(double reference_db, std::size_t band, double amount) {
    const double reference = std::clamp(reference_db, REFERENCE_FLOOR_DB, REFERENCE_CEILING_DB);
    return reference + COMP_BAND_OFFSET_DB[band] + COMP_THRESHOLD_START_DB - COMP_THRESHOLD_SPAN_DB * amount;
}

// The song goes through the split, the stages and the band sum a block at a time. Each band
// lives in a window holding only the frames still in flight: every stage reads frames ahead
// of the ones it finishes (its lookahead, the shaper's average), the next stage reads only
// finished frames, and the band sum writes a frame back into the song once every band has
// finished it, always behind the frames the split has read. Every state is carried from block
// to block, so the result is exactly that of each step run over the whole song in turn.
AudioBuffer compress_and_shape(AudioBuffer x, int rate, const MasterPlan& plan, std::size_t block_frames) {
    const double fs = rate;
    const double amount = plan.comp_amount;
    const std::string mode = plan.comp_mode;
    const double mix = plan.stem.comp_mix;
    const double amount_2 = plan.comp_amount_2;
    const std::string mode_2(plan_word(plan.comp_mode_2));
    const std::array<double, 6> impact = {plan.impact.low_attack, plan.impact.low_sustain, plan.impact.mid_attack,
                                          plan.impact.mid_sustain, plan.impact.high_attack, plan.impact.high_sustain};

    const bool stage_1 = amount > STAGE_MIN_AMOUNT && mix > STAGE_MIN_MIX;
    const bool stage_2 = amount_2 > STAGE_MIN_AMOUNT;
    const bool shaping =
        std::any_of(impact.begin(), impact.end(), [](double v) { return std::abs(v) > IMPACT_MIN_AMOUNT; });
    const std::size_t n = x.frames();
    if ((!stage_1 && !stage_2 && !shaping) || n == 0) return x;

    const int revision = static_cast<int>(plan.processing_revision);
    const double initial_reference_db = plan.source_rms_db.value + plan.input_gain_db.value;
    const std::size_t channels = x.channel_count();
    const std::size_t block = std::max<std::size_t>(1, block_frames);

    // The first stage's reference follows the input, the second's the band sum after the first.
    std::optional<dsp::CompressorReferenceStream> reference_1, reference_2;
    std::vector<std::optional<BandStage>> first(BAND_COUNT), second(BAND_COUNT);
    std::vector<std::optional<dsp::TransientShaperStream>> shapers(BAND_COUNT);
    std::size_t latency = 0;
    if (stage_1) {
        reference_1.emplace(channels, fs, initial_reference_db);
        const StageSettings stage = stage_settings(mode, amount, revision);
        std::size_t longest = 0;
        for (std::size_t b = 0; b < BAND_COUNT; ++b) {
            first[b].emplace(channels, n, fs, stage, b, amount, mix);
            longest = std::max(longest, first[b]->compressor.lookahead());
        }
        latency += longest;
    }
    if (stage_2) {
        reference_2.emplace(channels, fs, initial_reference_db);
        const StageSettings stage = stage_settings(mode_2, amount_2, revision);
        std::size_t longest = 0;
        for (std::size_t b = 0; b < BAND_COUNT; ++b) {
            second[b].emplace(channels, n, fs, stage, b, amount_2, std::nullopt);
            longest = std::max(longest, second[b]->compressor.lookahead());
        }
        latency += longest;
    }
    if (shaping) {
        std::size_t longest = 0;
        for (std::size_t b = 0; b < BAND_COUNT; ++b) {
            dsp::TransientShapeSettings settings;
            settings.attack_amt = impact[2 * b];
            settings.sustain_amt = impact[2 * b + 1];
            shapers[b].emplace(n, fs, settings);
            longest = std::max(longest, shapers[b]->latency());
        }
        latency += longest;
    }

    dsp::BandSplitStream splitter(channels, fs, COMP_SPLIT_LOW_HZ, COMP_SPLIT_HIGH_HZ);
    // Block k covers frames k x block .. (k + 1) x block - 1. Round r splits block r, detects
    // the first stage's levels of block r - 1 and finishes that stage over block r - 2; at the
    // same time the second stage's reference reads the band sum of what the first stage had
    // finished before the round and the second stage detects the bands' levels there, while the
    // second stage and the shaper finish the frames whose reference and levels the previous
    // round read. No two of them touch the same frames.
    const std::size_t blocks = (n + block - 1) / block;
    const auto block_size = [block, n](std::size_t k) { return std::min(n, (k + 1) * block) - k * block; };
    // The bands' windows hold frames window_begin .. split - 1: the block being split, the one
    // being detected, the one being finished, the one whose second-stage reference is read,
    // the one the second stage takes and the frames still in flight before them; the frames in
    // flight move to the front when the next block would not fit.
    const std::size_t capacity = 5 * block + latency;
    dsp::ThreeBands window{AudioBuffer(channels, capacity), AudioBuffer(channels, capacity),
                           AudioBuffer(channels, capacity)};
    const std::array<AudioBuffer*, BAND_COUNT> bands = {&window.low, &window.mid, &window.high};
    const std::array<const AudioBuffer*, BAND_COUNT> parts = {&window.low, &window.mid, &window.high};
    std::size_t window_begin = 0;
    // The first stage's reference levels of the last three blocks split, and each band's
    // detector levels of the last two blocks detected.
    std::array<std::vector<double>, 3> level_1;
    std::array<std::array<std::vector<double>, 2>, BAND_COUNT> detected;
    if (stage_1) {
        for (auto& level : level_1) level.resize(block);
        for (auto& band : detected) {
            for (auto& level : band) level.resize(block);
        }
    }
    // The second stage's reference levels and each band's detector levels: those read in this
    // round and those the second stage finishes in this round (read in the previous one),
    // frames measured_2 - pending_2 .. measured_2 - 1.
    std::array<std::vector<double>, 2> level_2;
    std::array<std::array<std::vector<double>, 2>, BAND_COUNT> detected_2;
    for (auto& level : level_2) level.resize(stage_2 ? block + latency : 0);
    for (auto& band : detected_2) {
        for (auto& level : band) level.resize(stage_2 ? block + latency : 0);
    }
    std::size_t measured_2 = 0;
    std::size_t pending_2 = 0;

    // Frames each band has finished through each step, `split` frames having been split.
    const auto finished_1 = [&](std::size_t b, std::size_t split) {
        return stage_1 ? first[b]->compressor.finished() : split;
    };
    const auto finished_2 = [&](std::size_t b, std::size_t split) {
        return stage_2 ? second[b]->compressor.finished() : finished_1(b, split);
    };
    const auto finished_all = [&](std::size_t b, std::size_t split) {
        return shaping ? shapers[b]->finished() : finished_2(b, split);
    };
    const auto shape = [&](std::size_t b, std::size_t split) {
        if (!shaping) return;
        dsp::TransientShaperStream& shaper = *shapers[b];
        shaper.push(*bands[b], window_begin, finished_2(b, split) - shaper.read());
    };
    std::vector<std::function<void()>> tasks;
    std::size_t split = 0;
    std::size_t written = 0;
    for (std::size_t round = 0; written < n; ++round) {
        const std::size_t ready = split;
        if (round < blocks && split + block_size(round) - window_begin > capacity) {
            // Frames before `written` are no longer read by any step. Each band's channel moves
            // on its own, all of them at once.
            std::vector<std::function<void()>> moves;
            for (AudioBuffer* band : bands) {
                for (auto& channel : band->channels) {
                    moves.emplace_back([&channel, from = written - window_begin, to = split - window_begin] {
                        std::copy(channel.begin() + static_cast<std::ptrdiff_t>(from),
                                  channel.begin() + static_cast<std::ptrdiff_t>(to), channel.begin());
                    });
                }
            }
            piece_pool().run_all(moves);
            window_begin = written;
            if (split + block_size(round) - window_begin > capacity) {
                throw std::logic_error("the compression stage's band window is too short");
            }
        }
        tasks.clear();
        // The second stage's tasks first: they are the longest of the round.
        std::size_t measuring_to = measured_2;
        if (stage_2 && round >= 1) {
            // The band sum's level over the frames every band had finished through the first
            // stage before this round (the first stage's tasks below write only later frames).
            std::size_t to = finished_1(0, ready);
            for (std::size_t b = 1; b < BAND_COUNT; ++b) to = std::min(to, finished_1(b, ready));
            // The second stage finishes the frames whose reference and levels the previous round
            // read.
            if (pending_2 > 0) {
                for (std::size_t b = 0; b < BAND_COUNT; ++b) {
                    tasks.emplace_back([&, b, count = pending_2, slot = (round + 1) % 2, ready] {
                        second[b]->finish(*bands[b], window_begin, detected_2[b][slot].data(), count, level_2[slot]);
                        shape(b, ready);
                    });
                }
            }
            if (to > measured_2) {
                measuring_to = to;
                tasks.emplace_back([&, from = measured_2, to, slot = round % 2] {
                    reference_2->run(parts, from - window_begin, to - from, level_2[slot].data());
                });
                for (std::size_t b = 0; b < BAND_COUNT; ++b) {
                    tasks.emplace_back([&, b, count = to - measured_2, slot = round % 2] {
                        second[b]->compressor.detect(*bands[b], window_begin, count, detected_2[b][slot].data());
                    });
                }
            }
        }
        if (stage_1 && round >= 2 && round - 2 < blocks) {
            const std::size_t k = round - 2;
            for (std::size_t b = 0; b < BAND_COUNT; ++b) {
                tasks.emplace_back([&, b, k, ready] {
                    first[b]->finish(*bands[b], window_begin, detected[b][k % 2].data(), block_size(k), level_1[k % 3]);
                    if (!stage_2) shape(b, ready);
                });
            }
        }
        if (round < blocks) {
            const std::size_t count = block_size(round);
            const std::size_t at = split - window_begin;
            for (std::size_t c = 0; c < channels; ++c) {
                tasks.emplace_back([&, c, at, count] { splitter.run_channel(c, x, split, count, window, at); });
            }
            if (stage_1) {
                tasks.emplace_back([&, round, count] { reference_1->run(x, split, count, level_1[round % 3].data()); });
            }
        }
        if (stage_1 && round >= 1 && round - 1 < blocks) {
            const std::size_t k = round - 1;
            for (std::size_t b = 0; b < BAND_COUNT; ++b) {
                tasks.emplace_back([&, b, k] {
                    first[b]->compressor.detect(*bands[b], window_begin, block_size(k), detected[b][k % 2].data());
                });
            }
        }
        if (!stage_1 && !stage_2 && round >= 1) {
            for (std::size_t b = 0; b < BAND_COUNT; ++b) tasks.emplace_back([&, b, ready] { shape(b, ready); });
        }
        band_pool().run_all(tasks);
        pending_2 = measuring_to - measured_2;
        measured_2 = measuring_to;
        if (round < blocks) split += block_size(round);

        // The band sum, in the song's own memory, of the frames every band has finished (all
        // before `ready`: the split reads only later frames).
        std::size_t done = finished_all(0, ready);
        for (std::size_t b = 1; b < BAND_COUNT; ++b) done = std::min(done, finished_all(b, ready));
        // Every frame on its own: the pieces on every processor.
        run_pieces(piece_pool(), done - written, BAND_SUM_PIECE_FRAMES, [&](std::size_t begin, std::size_t end) {
            for (std::size_t c = 0; c < channels; ++c) {
                double* dst = x[c].data() + written;
                const double* low = window.low[c].data() + (written - window_begin);
                const double* mid = window.mid[c].data() + (written - window_begin);
                const double* high = window.high[c].data() + (written - window_begin);
                for (std::size_t i = begin; i < end; ++i) dst[i] = low[i] + mid[i] + high[i];
            }
        });
        written = done;
    }
    return x;
}

AudioBuffer compress_and_shape(AudioBuffer x, int rate, const MasterPlan& plan) {
    return compress_and_shape(std::move(x), rate, plan, COMPRESSION_BLOCK_FRAMES);
}

}  // namespace velmar::master
