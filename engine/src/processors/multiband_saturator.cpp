#include "processors/multiband_saturator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/butterworth.h"
#include "dsp/causal_circuit.h"
#include "dsp/causal_level_match.h"
#include "dsp/fft.h"
#include "dsp/half_band.h"
#include "dsp/iir_filter.h"
#include "dsp/linear_phase.h"
#include "dsp/precision_fir_length.h"
#include "dsp/saturation_curves.h"
#include "dsp/saturation_oversampler.h"
#include "laws/saturator_lowpass.h"

namespace velmar::dsp {

namespace {

struct Crossovers {
    double lower_hz;
    double upper_hz;
};

Crossovers clamp_crossovers(double xover1_hz, double xover2_hz) {
    const double lower = std::clamp(xover1_hz, SATURATOR_XOVER1_RANGE[0], SATURATOR_XOVER1_RANGE[1]);
    const double upper = std::clamp(xover2_hz, SATURATOR_XOVER2_RANGE[0], SATURATOR_XOVER2_RANGE[1]);
    return {lower, std::max(upper, SATURATOR_XOVER_MIN_RATIO * lower)};
}

struct Lr4Sections {
    std::vector<SosSection> low;
    std::vector<SosSection> high;
};

Lr4Sections lr4_pair_sections(double fs, double freq_hz) {
    const double w = std::clamp(freq_hz / (fs / 2.0), 0.0001, 0.999);
    const SosSection lp = butter_sos(2, ButterType::lowpass, w).front();
    const SosSection hp = butter_sos(2, ButterType::highpass, w).front();
    return {{lp, lp}, {hp, hp}};
}

double multiband_saturator_trim_gain(double trim_db) {
    return std::pow(10.0, std::clamp(trim_db, -SATURATOR_TRIM_LIMIT_DB, SATURATOR_TRIM_LIMIT_DB) / 20.0);
}

// Oversampling factor and delay of the causal band circuit.
struct CausalFactor {
    int factor;
    std::size_t delay_frames;
    bool four_x() const { return factor == 4; }
    // Frames of padding the circuit needs at the end of a signal to flush its delay.
    std::size_t padding() const { return delay_frames + (four_x() ? 1 : 0); }
};

CausalFactor causal_factor(int oversample) {
    if (oversample == 4) return {4, 94};
    if (oversample >= 2) return {2, 63};
    return {1, 0};
}

// Both low-pass kernels of the linear-phase split.
std::pair<std::vector<double>, std::vector<double>> crossover_kernels(double fs, const Crossovers& x,
                                                                      int processing_revision) {
    if (processing_revision >= 2) {
        return {precision_saturator_lowpass(fs, x.lower_hz), precision_saturator_lowpass(fs, x.upper_hz)};
    }
    return {saturator_fir_lowpass(fs, x.lower_hz), saturator_fir_lowpass(fs, x.upper_hz)};
}

// The minimum-phase split, one channel, block by block with the filter states carried.
class MinimumPhaseSplitter {
public:
    MinimumPhaseSplitter(double fs, const Crossovers& x)
        : MinimumPhaseSplitter(lr4_pair_sections(fs, x.lower_hz), lr4_pair_sections(fs, x.upper_hz)) {}

    // low, mid, high and scratch: in.size() samples each.
    void process(std::span<const double> in, std::span<double> low, std::span<double> mid, std::span<double> high,
                 std::span<double> scratch) {
        lower_low_.process(in, low);
        lower_high_.process(in, mid);
        upper_high_.process(mid, high);
        upper_low_.process_inplace(mid);
        // The low band through the upper crossover's all-pass.
        low_upper_high_.process(low, scratch);
        low_upper_low_.process_inplace(low);
        for (std::size_t i = 0; i < low.size(); ++i) low[i] += scratch[i];
    }

private:
    MinimumPhaseSplitter(const Lr4Sections& lower, const Lr4Sections& upper)
        : lower_low_(lower.low),
          lower_high_(lower.high),
          upper_low_(upper.low),
          upper_high_(upper.high),
          low_upper_low_(upper.low),
          low_upper_high_(upper.high) {}

    SosFilter lower_low_, lower_high_, upper_low_, upper_high_, low_upper_low_, low_upper_high_;
};

// The linear-phase split of one channel, block by block: low = x * k1, below = x * k2 (centred,
// streamed with the blocks and sums of linear_phase_filter, so bit for bit its whole-channel
// figures), mid = below - low, high = x - below. The convolutions read `signal` (zeros past its
// end, up to `total` samples) ahead of the blocks, never below the block being split: the
// caller may write its output over the signal behind the block.
class LinearPhaseSplitter {
public:
    LinearPhaseSplitter(std::span<const double> k1, std::span<const double> k2, std::span<const double> signal,
                        std::size_t total)
        : low_(stream(k1, signal, total)), below_(stream(k2, signal, total)) {}

    // in: the next block of the signal (zeros past its end); low, mid, high: in.size() samples.
    void process(std::span<const double> in, std::span<double> low, std::span<double> mid, std::span<double> high) {
        const std::size_t len = in.size();
        if (below_block_.size() < len) below_block_.resize(len);
        const std::span<double> below(below_block_.data(), len);
        low_.next(low);
        below_.next(below);
        for (std::size_t m = 0; m < len; ++m) {
            const double lo = low[m], b = below[m];
            mid[m] = b - lo;
            high[m] = in[m] - b;
        }
    }

private:
    static ConvolutionRangeStream stream(std::span<const double> kernel, std::span<const double> signal,
                                         std::size_t total) {
        // linear_phase_filter's own form for kernels this short: the centred range of the
        // overlap-add convolution.
        if (kernel.size() > LINEAR_EQ_DIRECT_MAX_TAP_COUNT) throw value_error("crossover kernel too long");
        return ConvolutionRangeStream(kernel, total, (kernel.size() - 1) / 2, total,
                                      [signal](std::size_t start, std::span<double> out) {
                                          for (std::size_t i = 0; i < out.size(); ++i) {
                                              out[i] = start + i < signal.size() ? signal[start + i] : 0.0;
                                          }
                                      });
    }

    ConvolutionRangeStream low_, below_;
    std::vector<double> below_block_;
};

// The band's colour numbers, resolved once.
struct BandShape {
    const SaturateCharacter* character;
    ColorParameters params;
    bool active;  // drive > 0 and mix > 0
    double trim;
    std::optional<SosSection> shelf;
};

BandShape band_shape(double fs, double drive, double mix, const std::string& character_name, double trim_db,
                     bool drive_2x) {
    BandShape s;
    s.character = &saturate_character(character_name);
    s.params = color_parameters(drive, mix, *s.character, drive_2x);
    s.active = drive > 0.0 && mix > 0.0;
    s.trim = multiband_saturator_trim_gain(trim_db);
    if (s.active) s.shelf = color_rolloff_shelf(fs, s.character->hf_rolloff_db * s.params.tapered_drive);
    return s;
}

// The causal band circuit of one channel, without latency compensation, block by block:
// wet = delayed band x trim, plus (when active) the residue of the precision half-band
// oversampled shaper, times trim, after the DC blocker; then the "transformer" shelf.
class CausalBandCircuit {
public:
    CausalBandCircuit(double fs, const CausalFactor& f, const BandShape& shape)
        : factor_(f.factor),
          dry_(f.delay_frames, f.four_x()),
          trim_(shape.trim),
          active_(shape.active),
          shaper_(shape.params, shape.character->curve),
          up1_(COLOR_PRECISION_HALF_BAND),
          up2_(COLOR_PRECISION_HALF_BAND),
          down1_(COLOR_PRECISION_HALF_BAND),
          down2_(COLOR_PRECISION_HALF_BAND),
          dc_(fs) {
        if (shape.shelf) shelf_.emplace(std::span<const SosSection>(&*shape.shelf, 1));
    }

    // band and out: the same length; out may not be band.
    void process(std::span<const double> band, std::span<double> out) {
        const std::size_t len = band.size();
        if (residue_.size() < len) {
            os_.resize(static_cast<std::size_t>(factor_) * len);
            half_.resize(2 * len);
            residue_.resize(len);
        }
        for (std::size_t m = 0; m < len; ++m) out[m] = dry_(band[m]) * trim_;
        if (active_) {
            const std::span<double> res(residue_.data(), len);
            if (factor_ == 1) {
                shaper_.process(band, res);
                for (double& v : res) v *= trim_;
            } else {
                const std::span<double> os(os_.data(), static_cast<std::size_t>(factor_) * len);
                const std::span<double> half(half_.data(), 2 * len);
                if (factor_ == 4) {
                    up1_.process(band, half);
                    up2_.process(half, os);
                } else {
                    up1_.process(band, os);
                }
                shaper_.process(os, os);
                for (double& v : os) v *= trim_;
                if (factor_ == 4) {
                    down1_.process(os, half);
                    down2_.process(half, res);
                } else {
                    down1_.process(os, res);
                }
            }
            dc_.process(res, res);
            for (std::size_t m = 0; m < len; ++m) out[m] += res[m];
        }
        if (shelf_) shelf_->process_inplace(out);
    }

private:
    int factor_;
    ColorDryPath dry_;
    double trim_;
    bool active_;
    ColorShaper shaper_;
    HalfBandUpsampler up1_, up2_;
    HalfBandDownsampler down1_, down2_;
    DcBlocker dc_;
    std::optional<SosFilter> shelf_;
    std::vector<double> os_, half_, residue_;
};

// Runs `channel` for every channel of x: two channels as two channel_pool tasks.
AudioBuffer per_channel(const AudioBuffer& x, const std::function<std::vector<double>(std::size_t)>& channel) {
    AudioBuffer y;
    if (x.channel_count() == 2) {
        y.channels = channel_pool().map(2, channel);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) y.channels.push_back(channel(c));
    }
    return y;
}

void scale(AudioBuffer& x, double g) {
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
}

// Revision 3, one channel: the split of the padded song and the three band circuits, block by
// block; the bands' outputs are summed in band order.
class CausalMultibandChannel {
public:
    CausalMultibandChannel(double fs, const Crossovers& xo, bool linear_phase, const CausalFactor& f,
                           const std::array<BandShape, 3>& shapes, const std::array<bool, 3>& bypass,
                           std::span<const double> x, std::size_t total) {
        if (linear_phase) {
            const auto [k1, k2] = crossover_kernels(fs, xo, 3);
            linear_splitter_.emplace(k1, k2, x, total);
        } else {
            splitter_.emplace(fs, xo);
        }
        for (std::size_t b = 0; b < 3; ++b) {
            bypass_[b] = bypass[b];
            if (!bypass[b]) circuits_[b].emplace(fs, f, shapes[b]);
            dry_paths_.emplace_back(f.delay_frames, f.four_x());
        }
    }

    // Splits the next block of the padded song into the three bands.
    void split(std::span<const double> source) {
        const std::size_t len = source.size();
        if (scratch_.size() < len) {
            bands_.resize(3 * len);
            outs_.resize(3 * len);
            scratch_.resize(len);
        }
        len_ = len;
        const std::span<double> low = band(0), mid = band(1), high = band(2);
        if (splitter_) {
            splitter_->process(source, low, mid, high, std::span<double>(scratch_.data(), len));
        } else {
            linear_splitter_->process(source, low, mid, high);
        }
    }

    // Runs band b (0 low, 1 mid, 2 high) of the block; bands are independent of each other.
    void process_band(std::size_t b) {
        const std::span<double> out(outs_.data() + b * len_, len_);
        if (bypass_[b]) {
            dry_paths_[b].process(band(b), out);
        } else {
            circuits_[b]->process(band(b), out);
        }
    }

    // The block's output: the bands summed in band order.
    void sum(std::span<double> out) const {
        for (std::size_t m = 0; m < len_; ++m) out[m] = outs_[m];
        for (std::size_t b = 1; b < 3; ++b) {
            const double* o = outs_.data() + b * len_;
            for (std::size_t m = 0; m < len_; ++m) out[m] += o[m];
        }
    }

private:
    std::optional<MinimumPhaseSplitter> splitter_;
    std::optional<LinearPhaseSplitter> linear_splitter_;
    std::array<bool, 3> bypass_{};
    std::array<std::optional<CausalBandCircuit>, 3> circuits_;
    std::vector<ColorDryPath> dry_paths_;
    std::span<double> band(std::size_t b) { return std::span<double>(bands_.data() + b * len_, len_); }

    std::size_t len_ = 0;
    std::vector<double> bands_, outs_, scratch_;
};

AudioBuffer causal_multiband(AudioBuffer x, double fs, const std::array<SaturatorBand, 3>& bands,
                             const MultibandSaturatorSettings& settings) {
    const CausalFactor f = causal_factor(settings.oversample);
    const Crossovers xo = clamp_crossovers(settings.xover1_hz, settings.xover2_hz);
    std::array<BandShape, 3> shapes;
    std::array<bool, 3> bypass{};
    for (std::size_t b = 0; b < 3; ++b) {
        const SaturatorBand& band = bands[b];
        shapes[b] = band_shape(fs, band.drive, band.mix, band.character, band.trim_db,
                               band.drive_2x.value_or(settings.drive_2x));
        bypass[b] = band.bypass;
    }
    const std::size_t total = x.frames() + f.padding();
    // The linear-phase split reads each channel ahead of the circuit's writes, which lag its reads.
    std::vector<std::unique_ptr<CausalMultibandChannel>> channels;
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        channels.push_back(
            std::make_unique<CausalMultibandChannel>(fs, xo, settings.linear_phase, f, shapes, bypass, x[c], total));
    }
    const bool split_in_parallel = settings.linear_phase && channels.size() == 2;
    CausalCircuitRun run;
    run.fs = fs;
    run.padding_frames = f.padding();
    run.delay_frames = f.delay_frames;
    // The compensation compares the undelayed padded song with the delayed sum.
    if (settings.auto_gain) run.level_match = COLOR_LEVEL_MATCH;
    // Per block: the split of each channel, then every band of every channel as its own task.
    std::vector<std::function<void()>> band_tasks;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (std::size_t b = 0; b < 3; ++b) band_tasks.emplace_back([&channels, c, b] { channels[c]->process_band(b); });
    }
    run_causal_circuit(x, run,
                       [&](std::span<const std::span<const double>> sources, std::span<const std::span<double>> references,
                           std::span<const std::span<double>> sums) {
                           if (split_in_parallel) {
                               const std::function<void()> splits[2] = {[&] { channels[0]->split(sources[0]); },
                                                                        [&] { channels[1]->split(sources[1]); }};
                               channel_pool().run_all(splits);
                           } else {
                               for (std::size_t c = 0; c < channels.size(); ++c) channels[c]->split(sources[c]);
                           }
                           band_pool().run_all(band_tasks);
                           for (std::size_t c = 0; c < channels.size(); ++c) {
                               channels[c]->sum(sums[c]);
                               std::copy(sources[c].begin(), sources[c].end(), references[c].begin());
                           }
                       });
    return x;
}

// One channel of the band shaping before revision 3 (the band is known to be active).
std::vector<double> resampled_band_channel(std::span<const double> band, double fs, int oversample,
                                           const BandShape& shape, double trim_db) {
    ColorShaper shaper(shape.params, shape.character->curve);
    std::vector<double> y = oversampled_process(band, std::max(1, oversample),
                                                [&](std::span<double> block) { shaper.process(block, block); });
    DcBlocker(fs).process(y, y);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = band[i] + y[i];
    if (shape.shelf) SosFilter(std::span<const SosSection>(&*shape.shelf, 1)).process_inplace(y);
    if (trim_db != 0.0) {
        for (double& v : y) v *= shape.trim;
    }
    return y;
}

// Frames per block of the streamed minimum-phase form.
constexpr std::size_t MULTIBAND_STREAM_BLOCK = 1 << 16;

// Which bands of the minimum-phase split of x hold a sample other than 0, found block by
// block and only for the bands asked about (`wanted`), stopping once each of them has one.
std::array<bool, 3> minimum_phase_bands_heard(const AudioBuffer& x, double fs, const Crossovers& xo,
                                              std::array<bool, 3> wanted) {
    std::array<bool, 3> heard{};
    const auto all_heard = [&] {
        for (std::size_t b = 0; b < 3; ++b) {
            if (wanted[b] && !heard[b]) return false;
        }
        return true;
    };
    const std::size_t n = x.frames();
    const std::size_t len = std::min(n, MULTIBAND_STREAM_BLOCK);
    std::vector<double> low(len), mid(len), high(len), scratch(len);
    for (std::size_t c = 0; c < x.channel_count() && !all_heard(); ++c) {
        MinimumPhaseSplitter splitter(fs, xo);
        for (std::size_t a = 0; a < n && !all_heard(); a += len) {
            const std::size_t count = std::min(len, n - a);
            splitter.process(std::span<const double>(x[c]).subspan(a, count), std::span<double>(low.data(), count),
                             std::span<double>(mid.data(), count), std::span<double>(high.data(), count),
                             std::span<double>(scratch.data(), count));
            const std::array<const std::vector<double>*, 3> parts = {&low, &mid, &high};
            for (std::size_t b = 0; b < 3; ++b) {
                if (!wanted[b] || heard[b]) continue;
                const double* v = parts[b]->data();
                for (std::size_t i = 0; i < count; ++i) {
                    if (v[i] != 0.0) {
                        heard[b] = true;
                        break;
                    }
                }
            }
        }
    }
    return heard;
}

// The same for the linear-phase split with kernels k1 and k2.
std::array<bool, 3> linear_phase_bands_heard(const AudioBuffer& x, std::span<const double> k1,
                                             std::span<const double> k2, std::array<bool, 3> wanted) {
    std::array<bool, 3> heard{};
    const auto all_heard = [&] {
        for (std::size_t b = 0; b < 3; ++b) {
            if (wanted[b] && !heard[b]) return false;
        }
        return true;
    };
    const std::size_t n = x.frames();
    const std::size_t len = std::min(n, MULTIBAND_STREAM_BLOCK);
    std::array<std::vector<double>, 3> parts;
    for (auto& part : parts) part.resize(len);
    for (std::size_t c = 0; c < x.channel_count() && !all_heard(); ++c) {
        LinearPhaseSplitter splitter(k1, k2, x[c], n);
        for (std::size_t a = 0; a < n && !all_heard(); a += len) {
            const std::size_t count = std::min(len, n - a);
            splitter.process(std::span<const double>(x[c]).subspan(a, count), std::span<double>(parts[0].data(), count),
                             std::span<double>(parts[1].data(), count), std::span<double>(parts[2].data(), count));
            for (std::size_t b = 0; b < 3; ++b) {
                if (!wanted[b] || heard[b]) continue;
                heard[b] = std::any_of(parts[b].begin(), parts[b].begin() + static_cast<std::ptrdiff_t>(count),
                                       [](double v) { return v != 0.0; });
            }
        }
    }
    return heard;
}

// One band of one channel of the form before revision 3, streamed: the band's samples go in a
// block at a time and its shaped samples come out in order, as resampled_band_channel gives
// them (the oversampler lags a block behind, so the dry band waits for its residue).
class ResampledBandStream {
public:
    ResampledBandStream(double fs, std::size_t total, int oversample, const BandShape& shape, double trim_db)
        : shaper_(shape.params, shape.character->curve),
          stream_(total, std::max(1, oversample), [this](std::span<double> block) { shaper_.process(block, block); }),
          dc_(fs),
          trim_(trim_db != 0.0 ? std::optional<double>(shape.trim) : std::nullopt) {
        if (shape.shelf) shelf_.emplace(std::span<const SosSection>(&*shape.shelf, 1));
    }

    // Takes the next band samples and appends the shaped samples that became final to `out`.
    void push(std::span<const double> band, std::vector<double>& out) {
        dry_.insert(dry_.end(), band.begin(), band.end());
        residue_.clear();
        stream_.push(band, residue_);
        if (residue_.empty()) return;
        dc_.process(residue_, residue_);
        for (std::size_t i = 0; i < residue_.size(); ++i) residue_[i] = dry_[i] + residue_[i];
        dry_.erase(dry_.begin(), dry_.begin() + static_cast<std::ptrdiff_t>(residue_.size()));
        if (shelf_) shelf_->process_inplace(residue_);
        if (trim_) {
            for (double& v : residue_) v *= *trim_;
        }
        out.insert(out.end(), residue_.begin(), residue_.end());
    }

private:
    ColorShaper shaper_;
    OversampledStream stream_;
    DcBlocker dc_;
    std::optional<SosFilter> shelf_;
    std::optional<double> trim_;
    std::vector<double> dry_, residue_;
};

// One channel of the form before revision 3, in place: split block by block (`split(in, low,
// mid, high)` with consecutive blocks of the channel), the shaped bands streamed, the three
// bands summed in band order into the channel behind the split's reads, so no band is ever
// held whole.
template <class Split>
void resampled_streamed_channel(std::vector<double>& channel, double fs, int oversample,
                                const std::array<BandShape, 3>& shapes, const std::array<bool, 3>& shaped,
                                const std::array<SaturatorBand, 3>& bands, Split&& split) {
    const std::size_t n = channel.size();
    const std::size_t len = std::min(n, MULTIBAND_STREAM_BLOCK);
    std::array<std::optional<ResampledBandStream>, 3> streams;
    for (std::size_t b = 0; b < 3; ++b) {
        if (shaped[b]) streams[b].emplace(fs, n, oversample, shapes[b], bands[b].trim_db);
    }
    std::array<std::vector<double>, 3> parts, ready;
    for (auto& part : parts) part.resize(len);
    std::size_t written = 0;
    for (std::size_t a = 0; a < n; a += len) {
        const std::size_t count = std::min(len, n - a);
        split(std::span<const double>(channel).subspan(a, count), std::span<double>(parts[0].data(), count),
              std::span<double>(parts[1].data(), count), std::span<double>(parts[2].data(), count));
        for (std::size_t b = 0; b < 3; ++b) {
            const std::span<const double> part(parts[b].data(), count);
            if (streams[b]) {
                streams[b]->push(part, ready[b]);
            } else {
                ready[b].insert(ready[b].end(), part.begin(), part.end());
            }
        }
        // Every band has given these frames: their sum replaces the song's, which the split
        // has read already.
        const std::size_t common = std::min({ready[0].size(), ready[1].size(), ready[2].size()});
        for (std::size_t i = 0; i < common; ++i) {
            double sum = 0.0;
            sum += ready[0][i];
            sum += ready[1][i];
            sum += ready[2][i];
            channel[written + i] = sum;
        }
        for (auto& r : ready) r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(common));
        written += common;
    }
}

AudioBuffer resampled_multiband(AudioBuffer x, double fs, const std::array<SaturatorBand, 3>& bands,
                                const MultibandSaturatorSettings& settings) {
    if (!settings.linear_phase) {
        const Crossovers xo = clamp_crossovers(settings.xover1_hz, settings.xover2_hz);
        std::array<BandShape, 3> shapes;
        std::array<bool, 3> candidate{};
        for (std::size_t b = 0; b < 3; ++b) {
            const SaturatorBand& band = bands[b];
            shapes[b] = band_shape(fs, band.drive, band.mix, band.character, band.trim_db,
                                   band.drive_2x.value_or(settings.drive_2x));
            candidate[b] = !band.bypass && shapes[b].active;
        }
        // A band that is digital silence all through passes as it is, as in the whole-band form.
        const std::array<bool, 3> shaped = minimum_phase_bands_heard(x, fs, xo, candidate);
        const double rms_in = settings.auto_gain ? level_match_rms(x) : 0.0;
        const auto channel = [&](std::size_t c) {
            MinimumPhaseSplitter splitter(fs, xo);
            std::vector<double> scratch(std::min(x.frames(), MULTIBAND_STREAM_BLOCK));
            resampled_streamed_channel(x[c], fs, settings.oversample, shapes, shaped, bands,
                                       [&](std::span<const double> in, std::span<double> low, std::span<double> mid,
                                           std::span<double> high) {
                                           splitter.process(in, low, mid, high,
                                                            std::span<double>(scratch.data(), in.size()));
                                       });
        };
        if (x.channel_count() == 2) {
            const std::function<void()> tasks[2] = {[&] { channel(0); }, [&] { channel(1); }};
            channel_pool().run_all(tasks);
        } else {
            for (std::size_t c = 0; c < x.channel_count(); ++c) channel(c);
        }
        if (settings.auto_gain) scale(x, std::clamp(rms_in / level_match_rms(x), 0.5, 2.0));
        return x;
    }
    // The linear-phase split streams each channel's two convolutions, in place as above.
    const Crossovers xo = clamp_crossovers(settings.xover1_hz, settings.xover2_hz);
    const auto [k1, k2] = crossover_kernels(fs, xo, settings.processing_revision);
    std::array<BandShape, 3> shapes;
    std::array<bool, 3> candidate{};
    for (std::size_t b = 0; b < 3; ++b) {
        const SaturatorBand& band = bands[b];
        shapes[b] = band_shape(fs, band.drive, band.mix, band.character, band.trim_db,
                               band.drive_2x.value_or(settings.drive_2x));
        candidate[b] = !band.bypass && shapes[b].active;
    }
    const std::array<bool, 3> shaped = linear_phase_bands_heard(x, k1, k2, candidate);
    const double rms_in = settings.auto_gain ? level_match_rms(x) : 0.0;
    const auto channel = [&](std::size_t c) {
        LinearPhaseSplitter splitter(k1, k2, x[c], x.frames());
        resampled_streamed_channel(x[c], fs, settings.oversample, shapes, shaped, bands,
                                   [&](std::span<const double> in, std::span<double> low, std::span<double> mid,
                                       std::span<double> high) { splitter.process(in, low, mid, high); });
    };
    if (x.channel_count() == 2) {
        const std::function<void()> tasks[2] = {[&] { channel(0); }, [&] { channel(1); }};
        channel_pool().run_all(tasks);
    } else {
        for (std::size_t c = 0; c < x.channel_count(); ++c) channel(c);
    }
    if (settings.auto_gain) scale(x, std::clamp(rms_in / level_match_rms(x), 0.5, 2.0));
    return x;
}

}  // namespace

std::pair<AudioBuffer, AudioBuffer> lr4_pair(const AudioBuffer& x, double fs, double freq_hz) {
    const Lr4Sections s = lr4_pair_sections(fs, freq_hz);
    return {sosfilt_stereo(s.low, x), sosfilt_stereo(s.high, x)};
}

std::vector<double> saturator_fir_lowpass(double fs, double freq_hz, std::size_t taps) {
    std::vector<double> h(taps);
    laws::saturator_lowpass(fs, freq_hz, std::span<double>(h));
    return h;
}

std::vector<double> precision_saturator_lowpass(double fs, double freq_hz) {
    std::vector<double> h(laws::precision_saturator_length(fs));
    laws::precision_saturator_lowpass(fs, freq_hz, std::span<double>(h));
    return h;
}

ThreeBands split_saturator_bands(const AudioBuffer& x, double fs, double xover1_hz, double xover2_hz,
                                 bool linear_phase, int processing_revision) {
    const Crossovers xo = clamp_crossovers(xover1_hz, xover2_hz);
    const std::size_t n = x.frames();
    ThreeBands bands{AudioBuffer(x.channel_count(), n), AudioBuffer(x.channel_count(), n),
                     AudioBuffer(x.channel_count(), n)};
    if (linear_phase) {
        const auto [k1, k2] = crossover_kernels(fs, xo, processing_revision);
        for (std::size_t c = 0; c < x.channel_count(); ++c) {
            bands.low[c] = linear_phase_filter(x[c], k1);
            const std::vector<double> below = linear_phase_filter(x[c], k2);
            for (std::size_t i = 0; i < n; ++i) {
                bands.mid[c][i] = below[i] - bands.low[c][i];
                bands.high[c][i] = x[c][i] - below[i];
            }
        }
        return bands;
    }
    std::vector<double> scratch(n);
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        MinimumPhaseSplitter(fs, xo).process(x[c], bands.low[c], bands.mid[c], bands.high[c], scratch);
    }
    return bands;
}

AudioBuffer color_causal_dry(const AudioBuffer& source, int oversample) {
    const CausalFactor f = oversample == 4 ? CausalFactor{4, 94} : oversample == 2 ? CausalFactor{2, 63}
                                                                                     : CausalFactor{1, 0};
    AudioBuffer y = source;
    for (auto& ch : y.channels) ColorDryPath(f.delay_frames, f.four_x()).process(ch, ch);
    return y;
}

AudioBuffer saturate_band(const AudioBuffer& band, double fs, const SaturateBandSettings& settings) {
    const BandShape shape =
        band_shape(fs, settings.drive, settings.mix, settings.character, settings.trim_db, settings.drive_2x);
    if (settings.processing_revision < 3) {
        if (!shape.active || band.empty() || is_digital_silence(band)) return band;
        return per_channel(band, [&](std::size_t c) {
            return resampled_band_channel(band[c], fs, settings.oversample, shape, settings.trim_db);
        });
    }
    if (band.empty() || (!shape.active && settings.trim_db == 0.0)) return band;
    const CausalFactor f = causal_factor(settings.oversample);
    std::vector<CausalBandCircuit> circuits;
    for (std::size_t c = 0; c < band.channel_count(); ++c) circuits.emplace_back(fs, f, shape);
    AudioBuffer y = band;
    CausalCircuitRun run;
    run.fs = fs;
    run.padding_frames = f.padding();
    run.delay_frames = f.delay_frames;
    run_causal_circuit(y, run, [&](std::size_t c, std::span<const double> source, std::span<double>,
                                   std::span<double> wet) { circuits[c].process(source, wet); });
    return y;
}

AudioBuffer saturate_multiband(AudioBuffer x, double fs, std::span<const SaturatorBand> bands,
                               const MultibandSaturatorSettings& settings) {
    if (bands.empty() || x.empty()) return x;
    std::array<SaturatorBand, 3> used;
    for (std::size_t b = 0; b < std::min<std::size_t>(bands.size(), SATURATOR_BAND_COUNT); ++b) used[b] = bands[b];
    // Missing entries are idle: drive 0.
    bool active = false, trimmed = false;
    for (const SaturatorBand& band : used) {
        active = active || (!band.bypass && band.drive > 0.0 && band.mix > 0.0);
        const bool counted = settings.processing_revision < 3 || !band.bypass;
        trimmed = trimmed || (counted && band.trim_db != 0.0);
    }
    if (!active && !trimmed) return x;
    if (settings.processing_revision >= 3) return causal_multiband(std::move(x), fs, used, settings);
    return resampled_multiband(std::move(x), fs, used, settings);
}

}  // namespace velmar::dsp
