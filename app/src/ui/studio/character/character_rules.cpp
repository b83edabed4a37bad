#include "ui/studio/character/character_rules.h"

#include <algorithm>
#include <cmath>

#include "live/stages/realtime_smoothness_bank.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::studio::character {

namespace {

constexpr double AXIS_LOW_HZ = 80.0;
constexpr double AXIS_HIGH_HZ = 18000.0;
const QChar MINUS(0x2212);

double limited(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

const double ResonanceAxis::lo = std::log(AXIS_LOW_HZ);
const double ResonanceAxis::hi = std::log(AXIS_HIGH_HZ);
const double ResonanceAxis::span = ResonanceAxis::hi - ResonanceAxis::lo;

double ResonanceAxis::fraction(double hz) {
    const double L = hz >= AXIS_HIGH_HZ ? hi : std::log(std::max(hz, AXIS_LOW_HZ));
    const double t = (L - lo) / span;
    if (!(t < 1.0)) return 1.0;
    if (t < 0.0) return 0.0;
    return t;
}

double ResonanceAxis::hz(double x, double width) {
    if (!(width > 0.0)) return AXIS_LOW_HZ;
    const double t = limited(x, 0.0, width) / width;
    return AXIS_LOW_HZ * std::pow(AXIS_HIGH_HZ / AXIS_LOW_HZ, t);
}

QString hzLabel(double hz) {
    if (!std::isfinite(hz)) return QStringLiteral("\u2014");
    if (hz >= 1000.0) return kit::printfText("%.1f kHz", hz / 1000.0);
    return QString::number(static_cast<long long>(std::round(hz))) + QStringLiteral(" Hz");
}

QString cutChipTitle(double depthDB) { return QStringLiteral("Cut ") + depthReadout(depthDB); }

QString depthReadout(double depthDB) { return MINUS + kit::printfText("%.1f dB", depthDB); }

QString qReadout(double q) { return kit::printfText("%.1f", q); }

QString fieldBadgeText(model::ResonanceField field) {
    switch (field) {
    case model::ResonanceField::mid: return QStringLiteral("MID");
    case model::ResonanceField::side: return QStringLiteral("SIDE");
    case model::ResonanceField::both: break;
    }
    return QStringLiteral("BOTH");
}

QString hearingOptionTooltip(model::ResonanceScanHearing option, bool toneEnabled) {
    if (option == model::ResonanceScanHearing::source) {
        return QStringLiteral("Detect on the imported file, or the repaired one if you baked a repair. Tone is ignored.");
    }
    if (toneEnabled) {
        return QStringLiteral("Detect after the current Tone EQ \u2014 what the cuts will hear. Color is not included.");
    }
    return QStringLiteral("Tone is bypassed, so this matches Recording.");
}

QString lengthOptionTooltip(model::ResonanceScanLength option) {
    if (option == model::ResonanceScanLength::track) {
        return QStringLiteral("Offer a peak only if it holds for most of the kept range.");
    }
    return QStringLiteral("Offer a peak if it holds for at least a third of the kept range.");
}

QString scanHearingSummary(model::ResonanceScanHearing hearing, bool toneEnabled) {
    return hearing == model::ResonanceScanHearing::afterTone && toneEnabled ? QStringLiteral("the mix after Tone EQ")
                                                                            : QStringLiteral("the recording");
}

QString scanChipTooltip(model::ResonanceScanHearing hearing, bool toneEnabled, model::ResonanceScanLength length) {
    const QString phrase = length == model::ResonanceScanLength::track ? QStringLiteral("most of the track")
                                                                       : QStringLiteral("a long section");
    return QStringLiteral("Find narrow peaks in ") + scanHearingSummary(hearing, toneEnabled) +
           QStringLiteral(" that last ") + phrase +
           QStringLiteral(". Musical notes are excluded. Nothing is applied until you press Cut. Listen first.");
}

OutcomeLine outcomeLine(std::optional<int> foundCount) {
    if (foundCount && *foundCount > 0) {
        return {QStringLiteral("All ") + QString::number(*foundCount) + QStringLiteral(" applied."),
                QStringLiteral("checkmark.circle.fill"), true};
    }
    return {QStringLiteral("Nothing persistent found - no fixed resonance here is worth a permanent cut."),
            QStringLiteral("checkmark.seal"), false};
}

std::optional<QString> cutsStripEmptyText(bool anyApplied,
                                          const std::optional<std::vector<model::ResonanceNotch>>& proposals) {
    if (anyApplied) return std::nullopt;
    if (!proposals) return QStringLiteral("Analyze to find stable resonances");
    if (proposals->empty()) return QStringLiteral("No persistent resonances found");
    return std::nullopt;
}

double cutsPlotHeight(double height) { return std::max(height - CUTS_PLOT_TOP - 18.0, 8.0); }

QRectF cutMarkBox(double freqHz, double width, double top, double plotH) {
    return {ResonanceAxis::x(freqHz, width) - CUT_MARK_WIDTH / 2.0, top, CUT_MARK_WIDTH, plotH};
}

double axisLabelLeft(double hz, double width) {
    if (hz <= AXIS_LOW_HZ) return 6.0;
    if (hz >= AXIS_HIGH_HZ) return ResonanceAxis::x(hz, width) - 22.0;
    return ResonanceAxis::x(hz, width) - 8.0;
}

SmoothnessGeometry smoothnessGeometry(double width, double height, double lowHz, double highHz) {
    SmoothnessGeometry g;
    g.plotH = std::max(height - SMOOTHNESS_PLOT_TOP - 28.0, 8.0);
    g.x0 = ResonanceAxis::x(lowHz, width);
    g.effectiveHigh = std::max(highHz, 1.5 * lowHz);
    g.x1 = ResonanceAxis::x(g.effectiveHigh, width);
    g.regionW = std::max(g.x1 - g.x0, 6.0);
    g.capsuleCentre = QPointF(g.x0 + g.regionW / 2.0, height - 13.0);
    return g;
}

float bandCentreHz(int band) { return 120.0f * std::pow(1.2434051f, float(band)); }

double bandLowerEdgeHz(int band) {
    if (band <= 0) return AXIS_LOW_HZ;
    return std::sqrt(double(bandCentreHz(band)) * double(bandCentreHz(band - 1)));
}

double bandUpperEdgeHz(int band) {
    if (band == DETECTOR_BANDS - 1) return AXIS_HIGH_HZ;
    return std::sqrt(double(bandCentreHz(band)) * double(bandCentreHz(band + 1)));
}

std::pair<double, double> bandSlot(int band, double width) {
    const double xl = ResonanceAxis::x(bandLowerEdgeHz(band), width);
    const double xu = ResonanceAxis::x(bandUpperEdgeHz(band), width);
    return {xl + 0.75, std::max((xu - 0.75) - (xl + 0.75), 2.0)};
}

BandNub bandNub(int band, double width, double plotH, double x0, double x1) {
    const auto [x, slotW] = bandSlot(band, width);
    const double centre = ResonanceAxis::x(double(bandCentreHz(band)), width);
    BandNub nub;
    nub.inRange = x0 <= centre && centre <= x1;
    const double d = limited(0.55 * slotW, 2.5, 6.0);
    const double h = nub.inRange ? 5.0 : 3.0;
    nub.rect = QRectF(x + (slotW - d) / 2.0, SMOOTHNESS_PLOT_TOP + plotH - h, d, h);
    return nub;
}

QString rangeCapsuleText(double lowHz, double highHz) {
    return hzLabel(lowHz) + QStringLiteral(" \u2013 ") + hzLabel(highHz);
}

StripHit smoothnessHit(QPointF at, double width, const SmoothnessGeometry& g, const std::vector<double>& markHz) {
    const double top = SMOOTHNESS_PLOT_TOP;
    const double bottom = top + g.plotH;
    if (at.y() < top || at.y() > bottom) return {};
    auto within = [&at](double left, double w) { return at.x() >= left && at.x() <= left + w; };
    if (within(g.x1 - HANDLE_WIDTH / 2.0, HANDLE_WIDTH)) return {StripHit::Kind::highHandle, -1};
    if (within(g.x0 - HANDLE_WIDTH / 2.0, HANDLE_WIDTH)) return {StripHit::Kind::lowHandle, -1};
    for (int i = int(markHz.size()) - 1; i >= 0; --i) {
        const QRectF box = cutMarkBox(markHz[size_t(i)], width, top, g.plotH);
        if (within(box.left(), box.width())) return {StripHit::Kind::cutMark, i};
    }
    if (within(g.x0, g.regionW)) return {StripHit::Kind::range, -1};
    return {};
}

double edgeDragHz(double x, double width) { return ResonanceAxis::hz(x, width); }

std::pair<double, double> movedRange(double dx, double width, std::pair<double, double> start) {
    if (!(width > 0.0)) return start;
    const double r = std::exp(dx / width * ResonanceAxis::span);
    const auto [l0, h0] = start;
    const double q = h0 / l0;
    double low = r * l0;
    double high = r * h0;
    if (low < AXIS_LOW_HZ) {
        low = AXIS_LOW_HZ;
        high = AXIS_LOW_HZ * q;
    }
    if (high > AXIS_HIGH_HZ) {
        high = AXIS_HIGH_HZ;
        low = AXIS_HIGH_HZ / q;
    }
    return {low, high};
}

int soloClickBand(double xInTarget, double x0, double width) {
    const double t = limited((xInTarget + x0) / width, 0.0, 1.0);
    const float f = float(std::exp(ResonanceAxis::lo + t * ResonanceAxis::span));
    return live::RealtimeSmoothnessBank::nearestBand(f);
}

std::optional<int> toggledSolo(std::optional<int> current, int band) {
    if (current == band) return std::nullopt;
    return band;
}

bool isClick(QPointF pressed, QPointF now) {
    const QPointF d = now - pressed;
    return std::hypot(d.x(), d.y()) < CLICK_DISTANCE;
}

double livePlotLevel(float reductionDB) { return limited(double(reductionDB) / 6.0, 0.0, 1.0); }

LivePlotPicture livePlotPicture(const std::vector<float>& bands, std::optional<int> solo, double w, double h, double x0,
                                double x1) {
    LivePlotPicture pic;
    const double base = h - 1.0;
    const double S = h - 8.0;
    const int count = std::max(DETECTOR_BANDS, int(bands.size()));
    struct Band {
        double xl, xu, mid, v;
        bool inRange;
    };
    std::vector<Band> list;
    list.reserve(size_t(count));
    pic.ridge.emplace_back(x0, base);
    bool anyInRange = false;
    for (int k = 0; k < count; ++k) {
        Band b;
        b.xl = ResonanceAxis::x(bandLowerEdgeHz(k), w);
        b.xu = ResonanceAxis::x(k < DETECTOR_BANDS - 1 ? bandUpperEdgeHz(k) : AXIS_HIGH_HZ, w);
        b.mid = (b.xl + b.xu) / 2.0;
        b.v = k < int(bands.size()) ? livePlotLevel(bands[size_t(k)]) : 0.0;
        b.inRange = x0 <= b.mid && b.mid <= x1;
        if (b.inRange) {
            anyInRange = true;
            pic.ridge.emplace_back(b.mid, base - S * b.v);
            pic.peak = std::max(pic.peak, b.v);
        }
        list.push_back(b);
    }
    pic.ridge.emplace_back(x1, base);
    pic.drawsRidge = pic.peak > 0.008 && anyInRange;
    for (int k = 0; k < count; ++k) {
        const Band& b = list[size_t(k)];
        if (!b.inRange) continue;
        const bool soloed = solo == k;
        const double n = soloed && b.v <= 0.08 ? 0.08 : b.v;
        if (!(n > 0.008)) continue;
        const double bw = limited(std::max(b.xu - b.xl, 2.0) * 0.42, 3.0, 7.0);
        const double g = std::max(S * n, 4.0);
        pic.bars.push_back({k, QRectF(b.mid - bw / 2.0, base - g, bw, g), soloed});
    }
    return pic;
}

QPainterPath catmull(const std::vector<QPointF>& p) {
    QPainterPath path;
    if (p.empty()) return path;
    path.moveTo(p[0]);
    const size_t n = p.size();
    if (n == 1) return path;
    if (n == 2) {
        path.lineTo(p[1]);
        return path;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const QPointF& prev = i == 0 ? p[0] : p[i - 1];
        const size_t j = std::min(i + 2, n - 1);
        const QPointF c1 = p[i] + (p[i + 1] - prev) / 6.0;
        const QPointF c2 = p[i + 1] - (p[j] - p[i]) / 6.0;
        path.cubicTo(c1, c2, p[i + 1]);
    }
    return path;
}

double AirFlutterMeter::fraction(float reductionDB, float ceilingDB) {
    const float divisor = ceilingDB >= 0.5f ? ceilingDB : 0.5f;
    return double(reductionDB / divisor);
}

AirReadoutTone AirFlutterMeter::readoutColor(bool enabled, bool bypassed, bool isPlaying, float reductionDB,
                                             float ceilingDB) {
    if (!enabled || bypassed || !isPlaying) return AirReadoutTone::dim;
    if (reductionDB <= 0.05f) return AirReadoutTone::dim;
    return fraction(reductionDB, ceilingDB) > 0.75 ? AirReadoutTone::warn : AirReadoutTone::accent;
}

CharacterModule characterModule(main::CharacterTab tab, main::ResonanceMode mode) {
    switch (tab) {
    case main::CharacterTab::cleanup: return CharacterModule::cleanup;
    case main::CharacterTab::resonance:
        return mode == main::ResonanceMode::fixedCuts ? CharacterModule::fixedCuts : CharacterModule::smoothness;
    case main::CharacterTab::clarity: return CharacterModule::clarity;
    case main::CharacterTab::air: return CharacterModule::air;
    }
    return CharacterModule::cleanup;
}

QString characterModuleDestination(CharacterModule module) {
    switch (module) {
    case CharacterModule::cleanup: return QStringLiteral("cleanup");
    case CharacterModule::smoothness: return QStringLiteral("smoothness");
    case CharacterModule::fixedCuts: return QStringLiteral("fixedCuts");
    case CharacterModule::clarity: return QStringLiteral("clarity");
    case CharacterModule::air: return QStringLiteral("air");
    }
    return QStringLiteral("cleanup");
}

}  // namespace velmar::ui::studio::character
