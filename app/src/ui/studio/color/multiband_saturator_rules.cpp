#include "ui/studio/color/multiband_saturator_rules.h"

#include <algorithm>
#include <cmath>

#include "text/decimal_rounding.h"

namespace velmar::ui::studio::color {

namespace {

constexpr double LN_1000 = 6.907755278982137;

QString fixed(double value, int decimals, bool sign = false) {
    return QString::fromStdString(text::fixed_text(value, decimals, sign));
}

double unit(double value) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

QString bandSlotName(BandSlot slot) {
    switch (slot) {
    case BandSlot::low: return QStringLiteral("LOW");
    case BandSlot::mid: return QStringLiteral("MID");
    case BandSlot::high: return QStringLiteral("HIGH");
    }
    return {};
}

model::SaturatorBandSettings bandOrDefault(const std::vector<model::SaturatorBandSettings>& bands, BandSlot slot) {
    const size_t index = size_t(bandIndex(slot));
    if (index < bands.size()) return bands[index];
    model::SaturatorBandSettings band;
    band.slot = slot;
    return band;
}

double bandMapX(double hz, double width) {
    if (!(hz > 20.0)) return 0.0;
    return width * std::log(std::min(hz, 20000.0) / 20.0) / LN_1000;
}

double bandMapFrequency(double x, double width) {
    if (!(width > 0.0)) return 20.0;
    const double t = std::clamp(std::isfinite(x) ? x : 0.0, 0.0, width) / width;
    return 20.0 * std::pow(1000.0, t);
}

BandMapRegions bandMapRegions(double lowHz, double highHz, double width) {
    BandMapRegions r;
    r.x1 = bandMapX(lowHz, width);
    r.x2 = bandMapX(highHz, width);
    r.width = {std::max(r.x1, 1.0), std::max(r.x2 - r.x1, 1.0), std::max(width - r.x2, 1.0)};
    r.left = {0.0, r.width[0], r.width[0] + r.width[1]};
    return r;
}

QString bandMapScaleLabel(double hz) {
    if (hz >= 1000.0) return QString::number(int(hz / 1000.0)) + QLatin1Char('k');
    return QString::number(int(hz));
}

double bandMapHeight(model::AnalyzerSpace size, double viewport) { return model::height(size, 188.0, viewport, 140.0); }

BandRegionLook bandRegionLook(const model::SaturatorBandSettings& band, BandSlot slot, std::optional<int> soloBand,
                              BandSlot selected, std::optional<BandSlot> draggingSlot) {
    BandRegionLook look;
    look.soloed = soloBand && *soloBand == bandIndex(slot);
    look.dimmed = band.bypass || (soloBand && !look.soloed);
    look.fill = band.bypass ? 0.04 : std::max(band.drive, 0.08);
    look.dragging = draggingSlot && *draggingSlot == slot;
    look.active = selected == slot || look.dragging;
    look.veiled = look.dimmed && selected != slot;
    return look;
}

QString characterLabel(const std::string& character) {
    if (character == "tube") return QStringLiteral("Tube");
    if (character == "transformer") return QStringLiteral("Transformer");
    if (character == "warm") return QStringLiteral("Warm");
    if (character == "hot") return QStringLiteral("Hot");
    return QStringLiteral("Tape");
}

bool bandCardVisible(double regionWidth) { return regionWidth > BAND_CARD_MIN_WIDTH; }

QString bandCardCharacter(const model::SaturatorBandSettings& band) {
    return band.bypass ? QStringLiteral("bypassed") : characterLabel(band.character);
}

QString wholePercent(double value) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    return QString::number(std::llround(value * 100.0)) + QLatin1Char('%');
}

std::optional<QString> bandCardAmount(const model::SaturatorBandSettings& band) {
    if (band.bypass) return std::nullopt;
    if (band.drive < 0.005) return QStringLiteral("clean");
    QString text = wholePercent(band.drive);
    if (band.mix < 0.995) text += QStringLiteral(" · ") + wholePercent(band.mix) + QStringLiteral(" wet");
    return text;
}

double bandGlowLevel(bool dimmed, bool playing, const std::vector<float>& density, int index) {
    if (dimmed || !playing || index < 0 || size_t(index) >= density.size()) return 0.0;
    return unit(double(density[size_t(index)]) / 0.4);
}

double bandDriveAt(double y, double height) {
    const double h = std::isfinite(height) ? height : 0.0;
    const double clampedY = std::clamp(std::isfinite(y) ? y : 0.0, 0.0, std::max(h, 0.0));
    return 1.0 - clampedY / std::max(h, 1.0);
}

BandDragStep bandDragStep(bool driveDragging, bool bypassed, double dx, double dy, double y, double height) {
    BandDragStep step;
    if (!driveDragging) {
        if (std::abs(dy) < BAND_DRAG_START || std::abs(dy) < 1.25 * std::abs(dx)) return step;
        step.select = true;
        step.startDrag = true;
        if (bypassed) return step;
        step.checkpoint = true;
    } else if (bypassed) {
        return step;
    }
    step.drive = bandDriveAt(y, height);
    return step;
}

QString crossoverReadout(double hz) {
    if (hz >= 1000.0) return fixed(hz / 1000.0, 2) + QStringLiteral(" kHz");
    return fixed(hz, 0) + QStringLiteral(" Hz");
}

double crossoverSnapAnchor(double hz) {
    double best = kCrossoverAnchors.front();
    for (double anchor : kCrossoverAnchors) {
        if (std::abs(anchor - hz) < std::abs(best - hz)) best = anchor;
    }
    return best;
}

QString bandRangeHint(BandSlot slot, double lowHz, double highHz) {
    switch (slot) {
    case BandSlot::low: return QStringLiteral("below ") + crossoverReadout(lowHz);
    case BandSlot::mid: return crossoverReadout(lowHz) + QStringLiteral(" to ") + crossoverReadout(highHz);
    case BandSlot::high: return QStringLiteral("above ") + crossoverReadout(highHz);
    }
    return {};
}

QString bandDriveReadout(double drive) {
    if (!(drive >= 0.005)) return QStringLiteral("OFF");
    return wholePercent(drive);
}

QString bandTrimReadout(double trimDB) { return fixed(trimDB, 1, true) + QStringLiteral(" dB"); }

double bandTrimPosition(double trimDB) { return (trimDB + 12.0) / 24.0; }

double bandTrimFromPosition(double position) { return std::clamp(24.0 * position - 12.0, -12.0, 12.0); }

bool bandLive(const model::SaturatorBandSettings& band) {
    return band.drive > 0.001 && band.mix > 0.001 && !band.bypass;
}

QString bandCharacterTip(const std::string& character) {
    if (character == "tube")
        return QStringLiteral("Tube: strong even-harmonic bias, softer ceiling. Flattering on the mid band where voices and "
                              "guitars sit.");
    if (character == "transformer")
        return QStringLiteral("Transformer: mostly odd harmonics and a gentle high-shelf roll-off. Its iron weight suits the "
                              "low band.");
    if (character == "warm")
        return QStringLiteral("Warm: only quick-decaying even harmonics. Use it when you want soft density without a bright "
                              "edge.");
    if (character == "hot")
        return QStringLiteral("Hot: the aggressive circuit, roughly 1.5x the drive gain and a much wetter blend. Obvious "
                              "rather than subtle, and the one to pair with 4× oversampling.");
    return QStringLiteral("Tape: broad, warm, the mildest of the five. A safe default on any band.");
}

QString bandDriveTip(BandSlot slot) {
    return QStringLiteral("How hard ") + bandSlotName(slot).toLower() +
           QStringLiteral(" is pushed into the shaper. Same range and taper as the single-band Color knob. Double-click "
                          "to switch it off.");
}

QString band2xTip(BandSlot slot) {
    return QStringLiteral("Doubles ") + bandSlotName(slot).toLower() +
           QStringLiteral("'s nonlinear range. Does not change Mix, Trim, or oversampling, and does not affect the other "
                          "bands.");
}

QString bandBypassTip(BandSlot slot, bool bypassed) {
    if (bypassed)
        return bandSlotName(slot) + QStringLiteral(" is bypassed: it passes through untouched and still sums with the others.");
    return QStringLiteral("Bypass ") + bandSlotName(slot) +
           QStringLiteral(". The band still reaches the output, it just skips the shaper, so the crossover stays flat.");
}

QString bandCopyCharacterTip(const std::string& character) {
    return QStringLiteral("Apply ") + characterLabel(character) +
           QStringLiteral(" to Low, Mid and High without changing their drive, mix or trim.");
}

QString multibandOptionsSummary(bool linearPhase, int oversample) {
    const QString phase = linearPhase ? QStringLiteral("Linear") : QStringLiteral("Minimum");
    const QString factor = oversample == 1 ? QStringLiteral("Off") : QString::number(oversample) + QStringLiteral("×");
    return phase + QStringLiteral(" · ") + factor;
}

std::optional<QString> multibandOversampleTip(int factor) {
    switch (factor) {
    case 1:
        return QStringLiteral("No oversampling. Cheapest, and folds harmonics back into the audible band: measured -37 dB "
                              "on a hard-driven 7 kHz tone.");
    case 2:
        return QStringLiteral("One half-band pair around the shaper. -72 dB on the same test, for a modest cost. The "
                              "sensible default.");
    case 4:
        return QStringLiteral("Two half-band pairs. -90 dB, and the one to reach for when a band is driven hard enough to "
                              "hear.");
    default: return std::nullopt;
    }
}

MiniMeterBar miniMeterBar(double amount, bool bipolar, double center, double width) {
    if (!bipolar) {
        const double a = std::isfinite(amount) ? std::clamp(amount, 0.0, 1.0) : 0.0;
        return {0.0, std::max(width * a, 2.0)};
    }
    const double half = width / 2.0;
    const double c = std::isfinite(center) ? center : 0.0;
    const double l = half * std::min(std::abs(c), 1.0);
    const double w = std::max(l, 2.0);
    return {c >= 0.0 ? half : half - l, w};
}

QString colorDriveReadout(double drive) {
    if (!(drive >= 0.01)) return QStringLiteral("OFF");
    return wholePercent(drive);
}

bool colorProducing(bool enabled, double drive) { return enabled && drive >= 0.005; }

int colorOversampleShown(int stored) { return stored >= 3 ? stored : 2; }

QString colorOversampleSummary(int stored) { return QString::number(colorOversampleShown(stored)) + QStringLiteral("×"); }

QString colorCharacterTip(const std::string& character) {
    if (character == "tube") return QStringLiteral("Tube: wider, warmer band with stronger even-harmonic density.");
    if (character == "transformer")
        return QStringLiteral("Transformer: subtle, low-weighted odd-harmonic \"iron\" warmth.");
    if (character == "warm")
        return QStringLiteral("Warm: only quick-decaying even harmonics for soft density without added edge.");
    if (character == "hot")
        return QStringLiteral("Hot: aggressive drive with a wider band, stronger harmonics and wet blend. Use when you want "
                              "obvious grit beyond Tape/Tube.");
    return QStringLiteral("Tape: the original broad-band warm saturation.");
}

std::optional<QString> colorOversampleTip(int factor) {
    if (factor == 2)
        return QStringLiteral("Standard mastering quality. Saturation is already 2× oversampled in playback and export.");
    if (factor == 4)
        return QStringLiteral("Higher-quality saturation for strong drive. Reduces high-frequency fold-back at a greater "
                              "processing cost. Used in playback and export.");
    return std::nullopt;
}

std::optional<double> colorDriveSmartMarker(std::optional<double> smartRaw) {
    if (!smartRaw) return std::nullopt;
    const double marker = std::sqrt(std::clamp(*smartRaw, 0.0, 1.0));
    if (!std::isfinite(marker)) return std::nullopt;
    return marker;
}

std::optional<double> colorMixSmartMarker(const std::optional<model::SmartRecommendationState>& recommendation,
                                          const settings::SmartSections& blocked) {
    if (blocked.count(model::SmartSection::color) || !recommendation) return std::nullopt;
    const std::optional<double>& mix = recommendation->colorMix;
    if (!mix || !std::isfinite(*mix) || *mix < 0.0 || *mix > 1.0) return std::nullopt;
    return mix;
}

ColorDensityReadout colorDensityReadout(bool enabled, bool playing, double ratio) {
    ColorDensityReadout r;
    const bool active = enabled && playing;
    const double value = std::isfinite(ratio) ? ratio : 0.0;
    if (active) {
        r.text = value < 0.008 ? QStringLiteral("0.0") : fixed(value * 100.0, 1) + QLatin1Char('%');
        r.accent = value > 0.008;
        r.level = unit(value / 0.4);
        r.accessibleValue = fixed(value * 100.0, 1) + QLatin1Char('%');
    } else {
        r.text = enabled ? QStringLiteral("—") : QStringLiteral("Off");
        r.accessibleValue = QStringLiteral("idle");
    }
    return r;
}

bool colorModulesSideBySide(kit::Theme::Layout::WidthTier tier, bool multiband) {
    return tier != kit::Theme::Layout::WidthTier::compact && !multiband;
}

}  // namespace velmar::ui::studio::color
