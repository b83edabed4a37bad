#include "ui/studio/tone/eq_display_response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "laws/dynamic_eq_circuits.h"
#include "live/mapping/live_eq_design.h"
#include "live/stages/live_dynamic_eq.h"

namespace velmar::ui::tone {

namespace {

// The live records keep the model's raw enumeration values (the live tone settings rely on it too).
static_assert(static_cast<int>(model::EQBandType::highpass) == static_cast<int>(live::EQBandType::highpass));
static_assert(static_cast<int>(model::EQBandType::lowShelf) == static_cast<int>(live::EQBandType::lowShelf));
static_assert(static_cast<int>(model::EQBandType::bell) == static_cast<int>(live::EQBandType::bell));
static_assert(static_cast<int>(model::EQBandType::highShelf) == static_cast<int>(live::EQBandType::highShelf));
static_assert(static_cast<int>(model::EQBandType::lowpass) == static_cast<int>(live::EQBandType::lowpass));

// Only the fields the band design reads: type, frequency, gain and Q.
live::LiveEQBand designBand(const model::EQBandParam& band) {
    live::LiveEQBand out;
    out.type = static_cast<live::EQBandType>(static_cast<int>(band.type));
    out.freq = band.freq;
    out.gain = band.gain;
    out.q = band.q;
    out.enabled = band.enabled;
    return out;
}

double designRate(double sampleRate) { return std::isfinite(sampleRate) && sampleRate >= 8000.0 ? sampleRate : 8000.0; }

template <class T>
T entry(const std::vector<T>& list, std::size_t index, T missing) {
    return index < list.size() ? list[index] : missing;
}

double defaultFrequency(std::size_t index) {
    return model::DynamicEQBands::DEFAULT_FREQS[std::min(index, model::DynamicEQBands::BAND_COUNT - 1)];
}

// The largest share of a band the live circuit ever removes.
float maximumReduction(std::size_t index) {
    return laws::DYNAMIC_EQ_CIRCUITS[std::min(index, laws::DYNEQ_BANDS - 1)].maximum;
}

// The Gaussian weight of a bell over log frequency, as wide as the bell's bandwidth in octaves.
double bellWeight(double frequency, double centre, double q) {
    const double width = std::max(std::asinh(1.0 / (2.0 * std::max(q, 0.05))) * 2.8853900817779268 * 0.4247, 0.02);
    const double z = std::log2(frequency / centre) / width;
    return std::exp(-z * z / 2.0);
}

}  // namespace

bool sameEQBand(const model::EQBandParam& a, const model::EQBandParam& b) {
    return a.id == b.id && a.type == b.type && a.freq == b.freq && a.gain == b.gain && a.q == b.q &&
           a.placement == b.placement && a.enabled == b.enabled && a.scope == b.scope && a.scopeRouting == b.scopeRouting &&
           a.linearPhase == b.linearPhase && a.phaseMode == b.phaseMode;
}

bool sameEQBands(std::span<const model::EQBandParam> a, std::span<const model::EQBandParam> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameEQBand);
}

bool eqBandDrawable(const model::EQBandParam& band) {
    return std::isfinite(band.freq) && std::isfinite(band.gain) && (!band.q || std::isfinite(*band.q));
}

double eqDBRange(std::span<const model::EQBandParam> bands) {
    double largest = 0.0;
    for (const model::EQBandParam& band : bands) {
        if (!band.enabled || band.isFilter() || !eqBandDrawable(band)) continue;
        largest = std::max(largest, std::abs(band.gain));
    }
    return largest > 12.0 ? 24.0 : 12.0;
}

EQPlotGeometry EQPlotGeometry::of(QSizeF size, double chromeTop, double range) {
    const double top = chromeTop > 0.0 ? chromeTop : DEFAULT_TOP;
    EQPlotGeometry g;
    g.plot = QRectF(LEFT, top, std::max(size.width() - LEFT - RIGHT, 1.0), std::max(size.height() - top - BOTTOM, 1.0));
    g.range = range;
    return g;
}

double EQPlotGeometry::x(double frequencyHz) const {
    double t = 0.0;
    if (std::isfinite(frequencyHz)) t = std::clamp((std::log10(std::max(frequencyHz, 20.0)) - std::log10(20.0)) / 3.0, 0.0, 1.0);
    return plot.left() + t * plot.width();
}

double EQPlotGeometry::y(double gainDB) const {
    const double g = std::isfinite(gainDB) ? std::clamp(gainDB, -range, range) : 0.0;
    return plot.top() + (range - g) / (2.0 * range) * plot.height();
}

double EQPlotGeometry::frequencyAt(double x) const {
    const double limited = std::clamp(x, plot.left(), plot.right());
    return std::pow(10.0, 3.0 * (limited - plot.left()) / plot.width() + std::log10(20.0));
}

DisplayEQResponse::DisplayEQResponse(std::span<const model::EQBandParam> bands, double intensity, double sampleRate)
    : rate_(designRate(sampleRate)) {
    const double weight = live::LiveEQDesign::bandWeight(static_cast<float>(intensity));
    for (const model::EQBandParam& band : bands) {
        if (!band.enabled || !eqBandDrawable(band)) continue;
        sections_.push_back(live::LiveEQDesign::bandCoefficients(designBand(band), weight, rate_));
    }
}

double DisplayEQResponse::gainDB(double frequencyHz) const {
    if (!std::isfinite(frequencyHz)) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate_;
    double sum = 0.0;
    for (const auto& section : sections_) sum += live::LiveEQDesign::responseDB(section, w);
    return sum;
}

double dynEqBandDepth(const DynamicEQDisplay& dynEq, std::size_t index, std::span<const float> live, bool assigned) {
    if (index >= dynEq.depths.size()) return 0.0;
    const double amount = dynEq.depths[index];
    const double range = entry(dynEq.rangeDB, index, 4.0);
    if (!std::isfinite(amount) || !std::isfinite(range)) return 0.0;
    const bool boost = entry(dynEq.directions, index, model::DynamicEQDirection::cut) == model::DynamicEQDirection::boost;
    const bool fixed = entry(dynEq.mode, index, model::DynamicEQBandMode::dynamic) == model::DynamicEQBandMode::fixed;

    double depth;
    if (dynEq.processingRevision <= 2) {
        depth = boost ? -std::min(amount * range, 3.0) : std::min(amount * range, 12.0);
    } else {
        // The live circuit's law, in its single precision.
        const float maximum = maximumReduction(index);
        const float share = fixed ? live::DynamicEQLaw::fixedReduction(static_cast<float>(amount), static_cast<float>(range), maximum)
                                  : std::min(1.0f - std::pow(10.0f, -static_cast<float>(range) / 20.0f), maximum) *
                                        static_cast<float>(amount);
        const double kept = 1.0 - static_cast<double>(share);
        depth = kept < 0.001 ? 60.0 : -20.0 * std::log10(kept);
        if (boost) depth = -std::min(depth, 3.0);
    }
    if (std::abs(depth) <= 0.0001) depth = 0.0;
    if (assigned || fixed) return depth;
    float reading = index < live.size() ? live[index] : 0.0f;
    if (!std::isfinite(reading)) reading = 0.0f;
    const double v = reading;
    return boost ? std::max(depth, std::min(v, 0.0)) : std::min(std::max(v, 0.0), depth);
}

std::vector<double> dynEqBandDepths(const DynamicEQDisplay& dynEq, std::span<const float> live, bool assigned) {
    std::vector<double> depths(dynEq.depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i) depths[i] = dynEqBandDepth(dynEq, i, live, assigned);
    return depths;
}

double dynEqReduction(const DynamicEQDisplay& dynEq, double frequencyHz, std::span<const float> live, bool assigned) {
    if (!std::isfinite(frequencyHz) || frequencyHz <= 0.0) return 0.0;
    return dynEqReductionAt(dynEq, frequencyHz, dynEqBandDepths(dynEq, live, assigned));
}

double dynEqReductionAt(const DynamicEQDisplay& dynEq, double frequencyHz, std::span<const double> depths) {
    if (!std::isfinite(frequencyHz) || frequencyHz <= 0.0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < dynEq.depths.size() && i < depths.size(); ++i) {
        const double depth = depths[i];
        if (depth == 0.0) continue;
        const double q = entry(dynEq.q, i, 0.7);
        const double centre = entry(dynEq.freq, i, defaultFrequency(i));
        if (!std::isfinite(q) || !std::isfinite(centre) || centre <= 0.0) continue;
        const model::DynamicEQBandType type = entry(dynEq.type, i, model::DynamicEQBandType::bell);
        if (type == model::DynamicEQBandType::bell || dynEq.processingRevision < 3) {
            double weight;
            if (type == model::DynamicEQBandType::bell) {
                weight = bellWeight(frequencyHz, centre, q);
            } else if (type == model::DynamicEQBandType::low_shelf) {
                weight = 1.0 / (std::pow(frequencyHz / centre, 3.0) + 1.0);
            } else {
                weight = 1.0 / (std::pow(centre / frequencyHz, 3.0) + 1.0);
            }
            sum += depth * weight;
        } else {
            // The live Dynamic EQ's shelf; nothing below 8000 Hz (its identity section).
            const double rate = dynEq.sampleRate;
            if (!std::isfinite(rate) || rate < 8000.0) continue;
            const auto section = live::DynamicEQShelf::coefficients(std::pow(10.0, -depth / 20.0), centre,
                                                                    type == model::DynamicEQBandType::high_shelf, rate);
            sum -= live::DynamicEQShelf::magnitudeDB(section, frequencyHz, rate);
        }
    }
    return sum;
}

bool dynEqGhostNeeded(const DynamicEQDisplay& dynEq, std::span<const float> live) {
    for (std::size_t i = 0; i < dynEq.depths.size(); ++i) {
        const double full = dynEqBandDepth(dynEq, i, live, true);
        if (std::abs(full) > 0.08 && std::abs(full - dynEqBandDepth(dynEq, i, live, false)) > 0.08) return true;
    }
    return false;
}

DynEQReductionSamples::DynEQReductionSamples(const DynamicEQDisplay& dynEq, std::span<const double> frequenciesHz)
    : dynEq_(dynEq), frequencies_(frequenciesHz.begin(), frequenciesHz.end()) {
    const std::size_t n = frequencies_.size();
    for (std::size_t i = 0; i < dynEq_.depths.size(); ++i) {
        Band band;
        const double q = entry(dynEq_.q, i, 0.7);
        const double centre = entry(dynEq_.freq, i, defaultFrequency(i));
        band.type = entry(dynEq_.type, i, model::DynamicEQBandType::bell);
        band.centre = centre;
        band.usable = std::isfinite(q) && std::isfinite(centre) && centre > 0.0;
        band.shelf = !(band.type == model::DynamicEQBandType::bell || dynEq_.processingRevision < 3);
        if (band.usable && !band.shelf) {
            band.weights.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const double f = frequencies_[k];
                double weight = 0.0;
                if (band.type == model::DynamicEQBandType::bell) {
                    weight = bellWeight(f, centre, q);
                } else if (band.type == model::DynamicEQBandType::low_shelf) {
                    weight = 1.0 / (std::pow(f / centre, 3.0) + 1.0);
                } else {
                    weight = 1.0 / (std::pow(centre / f, 3.0) + 1.0);
                }
                band.weights[k] = weight;
            }
        }
        bands_.push_back(std::move(band));
    }
    const double rate = dynEq_.sampleRate;
    shelvesDrawn_ = std::isfinite(rate) && rate >= 8000.0;
    if (shelvesDrawn_) {
        angles_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            // As the shelf's own magnitude works it out.
            const double f = std::clamp(frequencies_[k], 0.0, rate / 2.0);
            const double w = 2.0 * std::numbers::pi * f / rate;
            angles_[k] = {std::cos(w), std::cos(2.0 * w), std::sin(w), std::sin(2.0 * w)};
        }
    }
}

void DynEQReductionSamples::reduce(std::span<const double> depths, std::vector<double>& out) {
    const std::size_t n = frequencies_.size();
    out.assign(n, 0.0);
    for (std::size_t i = 0; i < bands_.size() && i < depths.size(); ++i) {
        const double depth = depths[i];
        Band& band = bands_[i];
        if (depth == 0.0 || !band.usable) continue;
        if (!band.shelf) {
            for (std::size_t k = 0; k < n; ++k) out[k] += depth * band.weights[k];
            continue;
        }
        // The live Dynamic EQ's shelf; nothing below 8000 Hz (its identity section).
        if (!shelvesDrawn_) continue;
        // The same depth gives the same section, so the same levels to the last bit.
        const auto bits = std::bit_cast<std::uint64_t>(depth);
        if (!band.kept || band.keptDepth != bits) {
            const auto c = live::DynamicEQShelf::coefficients(std::pow(10.0, -depth / 20.0), band.centre,
                                                              band.type == model::DynamicEQBandType::high_shelf,
                                                              dynEq_.sampleRate);
            band.levels.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const auto& [c1, c2, s1, s2] = angles_[k];
                const double nr = c.b0 + c.b1 * c1 + c.b2 * c2;
                const double ni = -(c.b1 * s1 + c.b2 * s2);
                const double dr = 1.0 + c.a1 * c1 + c.a2 * c2;
                const double di = -(c.a1 * s1 + c.a2 * s2);
                const double power = (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
                band.levels[k] = 10.0 * std::log10(std::max(power, 1e-30));
            }
            band.keptDepth = bits;
            band.kept = true;
        }
        for (std::size_t k = 0; k < n; ++k) out[k] -= band.levels[k];
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(frequencies_[k]) || frequencies_[k] <= 0.0) out[k] = 0.0;
    }
}

double eqCurveSampleFrequency(int index) { return std::pow(10.0, 3.0 * eqCurveSampleT(index) + std::log10(20.0)); }

double eqCurveSampleT(int index) { return static_cast<double>(index) / EQ_CURVE_LAST_SAMPLE * 1.07 - 0.035; }

std::vector<std::vector<QPointF>> eqCurveSegments(const DisplayEQResponse& response,
                                                  const std::function<double(double)>& reduction,
                                                  const QRectF& plotRect, double plotRange) {
    std::vector<double> values(EQ_CURVE_LAST_SAMPLE + 1);
    for (int i = 0; i <= EQ_CURVE_LAST_SAMPLE; ++i) {
        const double f = eqCurveSampleFrequency(i);
        values[static_cast<std::size_t>(i)] = response.gainDB(f) - (reduction ? reduction(f) : 0.0);
    }
    return eqCurveSegmentsOf(values, plotRect, plotRange);
}

std::vector<std::vector<QPointF>> eqCurveSegmentsOf(std::span<const double> values, const QRectF& plotRect, double plotRange) {
    std::vector<std::vector<QPointF>> pieces;
    eqCurveSegmentsInto(values, plotRect, plotRange, pieces);
    return pieces;
}

void eqCurveSegmentsInto(std::span<const double> values, const QRectF& plotRect, double plotRange,
                         std::vector<std::vector<QPointF>>& pieces) {
    // The pieces are filled in place: each keeps its storage for the next curve.
    std::size_t count = 0;
    const auto current = [&]() -> std::vector<QPointF>& {
        if (pieces.size() <= count) pieces.emplace_back();
        return pieces[count];
    };
    const double R = plotRange;
    if (!(plotRect.width() > 0.0) || !(plotRect.height() > 0.0) || !std::isfinite(plotRect.left()) ||
        !std::isfinite(plotRect.top()) || !std::isfinite(plotRect.width()) || !std::isfinite(plotRect.height()) ||
        !std::isfinite(R) || !(R > 0.0)) {
        pieces.clear();
        return;
    }
    const int last = std::min(EQ_CURVE_LAST_SAMPLE, static_cast<int>(values.size()) - 1);
    current().clear();
    bool havePrevious = false;
    bool previousInside = false;
    double previousValue = 0.0;
    QPointF previousPoint;
    for (int i = 0; i <= last; ++i) {
        const double t = eqCurveSampleT(i);
        const double v = values[static_cast<std::size_t>(i)];
        const bool finite = std::isfinite(v);
        const QPointF point(plotRect.left() + t * plotRect.width(),
                            plotRect.top() + plotRect.height() * (R - std::clamp(finite ? v : 0.0, -72.0, 24.0)) / (2.0 * R));
        const bool inside = finite && v >= -R && v <= R;
        // The border crossing between the previous sample and this one; the inside sample itself
        // when the values do not differ or one is not a number.
        const auto crossing = [&](double border, const QPointF& insidePoint) {
            if (!finite || !std::isfinite(previousValue) || std::abs(v - previousValue) <= 1e-9) return insidePoint;
            const double k = std::clamp((border - previousValue) / (v - previousValue), 0.0, 1.0);
            return previousPoint + k * (point - previousPoint);
        };
        if (inside) {
            std::vector<QPointF>& piece = current();
            if (havePrevious && !previousInside) piece.push_back(crossing(v < previousValue ? R : -R, point));
            piece.push_back(point);
        } else if (havePrevious && previousInside) {
            std::vector<QPointF>& piece = current();
            piece.push_back(crossing(finite && v < previousValue ? -R : R, previousPoint));
            // A piece of fewer than two points is dropped: the next one starts over in its place.
            if (piece.size() >= 2) ++count;
            current().clear();
        }
        havePrevious = true;
        previousInside = inside;
        previousValue = v;
        previousPoint = point;
    }
    if (current().size() >= 2) ++count;
    pieces.resize(count);
}

QPainterPath smoothedPath(std::span<const QPointF> points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    if (points.size() == 2) {
        path.lineTo(points[1]);
    } else if (points.size() >= 3) {
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            path.quadTo(points[k], (points[k] + points[k + 1]) / 2.0);
        }
        path.lineTo(points.back());
    }
    return path;
}

}  // namespace velmar::ui::tone
