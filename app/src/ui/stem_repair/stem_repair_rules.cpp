#include "ui/stem_repair/stem_repair_rules.h"

#include <algorithm>
#include <cmath>

#include "model/processing/setting_enums.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::stems {

namespace {

QString rulesText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

int stemRepairGridColumns(double widthPt) {
    if (widthPt >= 650.0) return 5;
    if (widthPt >= 280.0) return 2;
    return 1;
}

QString stemRepairKnobTitle(model::StemRepairTool tool) { return rulesText(model::stemRepairToolTitle(tool)).toUpper(); }

QString stemRepairKnobText(double amount) {
    if (!(amount > STEM_REPAIR_ENGAGED)) return QStringLiteral("OFF");
    // std::round rounds halves away from zero, as the percentages are read.
    return QString::number(static_cast<long long>(std::round(amount * 100.0))) + QLatin1Char('%');
}

double stemRepairStoredAmount(double position) { return std::round(position * 100.0) / 100.0; }

kit::KnobValueScale stemRepairEntryScale() { return kit::KnobValueScale::linear(0.0, 100.0, "%", 0); }

QString stemRepairAmountAccessibleName(model::StemRepairTool tool) {
    return rulesText(model::stemRepairToolTitle(tool)) + QStringLiteral(" amount");
}

QString stemRepairOptionsAccessibleName(model::StemRepairTool tool) {
    return rulesText(model::stemRepairToolTitle(tool)) + QStringLiteral(" options");
}

QString stemRepairOptionValueText(double value, const QLocale& locale) { return locale.toString(value, 'f', 1); }

model::StemRepairOptions stemRepairShownOptions(const model::StemRepair& repair) {
    return repair.options ? *repair.options : model::StemRepairOptions{};
}

model::StemRepair withStemRepairOptions(model::StemRepair repair, const model::StemRepairOptions& options) {
    repair.options = options.sanitized();
    return repair;
}

QString stemRepairHarmonicsLabel(int harmonics) { return QStringLiteral("Harmonics: ") + QString::number(harmonics); }

bool stemRepairRecordEnabled(const model::StemRepairRecord& record) { return record.enabled.value_or(true); }

QString stemRepairBypassTitle(const model::StemRepairRecord& record) {
    return stemRepairRecordEnabled(record) ? QStringLiteral("Bypass") : QStringLiteral("Enable");
}

model::StemRepairRecord stemRepairToggledRecord(model::StemRepairRecord record) {
    record.enabled = !stemRepairRecordEnabled(record);
    return record;
}

model::StemRepairTool stemRepairEditorStartTool(const model::StemRepair& repair) {
    const auto engaged = repair.engaged();
    return engaged.empty() ? model::StemRepairTool::deClick : engaged.front();
}

QString stemRepairEditorPercentText(double amount) {
    // Truncated, unlike the dial: the editor shows the stored amount without rounding it up.
    return QString::number(static_cast<long long>(std::trunc(amount * 100.0))) + QLatin1Char('%');
}

bool stemRepairWholeStem(const model::StemRepair& repair) { return !repair.regionStart && !repair.regionEnd; }

void setStemRepairWholeStem(model::StemRepair& repair, bool whole, double durationSec) {
    if (whole) {
        repair.regionStart.reset();
        repair.regionEnd.reset();
        return;
    }
    repair.regionStart = 0.0;
    repair.regionEnd = std::min(durationSec, 1.0);
}

bool stemRepairUpdateAllowed(const model::StemRepair& repair, double durationSec, bool busy) {
    return !busy && repair.validated(durationSec).has_value();
}

std::optional<double> stemRepairSecondsEntry(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString stemRepairSecondsText(double seconds, const QLocale& locale) {
    return locale.toString(seconds, 'f', QLocale::FloatingPointShortest);
}

QString stemRepairEditorTitle(const QString& stemName) { return QStringLiteral("Edit Repair · ") + stemName; }

QString stemFindingLine(const model::RepairFinding& finding, const QLocale& locale) {
    const auto percent = static_cast<long long>(std::trunc(finding.confidence * 100.0));
    return rulesText(model::title(finding.tool)) + QStringLiteral(" · ") + locale.toString(finding.start, 'f', 2) +
           QStringLiteral(" s · ") + QString::number(percent) + QStringLiteral("% confidence");
}

QString stemFindingsTitle(size_t count) {
    return QStringLiteral("Repair candidates · ") + QString::number(static_cast<qulonglong>(count));
}

QString stemSpectrumToggleTitle(bool shown) {
    return shown ? QStringLiteral("Hide Spectrum") : QStringLiteral("Spectral Selection");
}

StemSpectralMap StemSpectralMap::of(const model::RepairSpectrogram& spectrum, double width, double height) {
    StemSpectralMap map;
    map.width = width;
    map.height = height;
    map.start = spectrum.regionStart;
    map.span = std::max(spectrum.regionEnd - spectrum.regionStart, 0.001);
    map.fLo = std::max(spectrum.fMin, 1.0);
    map.fHi = std::max(spectrum.fMax, map.fLo + 1.0);
    return map;
}

double StemSpectralMap::xOf(double seconds) const { return width * std::clamp((seconds - start) / span, 0.0, 1.0); }

double StemSpectralMap::timeAt(double x) const { return start + span * x / width; }

double StemSpectralMap::yOf(double hz) const {
    return height * (1.0 - std::log(std::clamp(hz, fLo, fHi) / fLo) / std::log(fHi / fLo));
}

double StemSpectralMap::frequencyAt(double y) const { return fLo * std::pow(fHi / fLo, 1.0 - y / height); }

std::optional<model::StemRepair> stemSpectralDragged(const model::StemRepair& draft, const StemSpectralMap& map,
                                                      QPointF from, QPointF to) {
    if (!(map.width > 0.0) || !(map.height > 0.0)) return std::nullopt;
    const double xLo = std::clamp(std::min(from.x(), to.x()), 0.0, map.width);
    const double xHi = std::clamp(std::max(from.x(), to.x()), 0.0, map.width);
    const double yTop = std::clamp(std::min(from.y(), to.y()), 0.0, map.height);
    const double yBottom = std::clamp(std::max(from.y(), to.y()), 0.0, map.height);
    model::StemRepair out = draft;
    out.regionStart = map.timeAt(xLo);
    out.regionEnd = map.timeAt(xHi);
    if (!out.options) out.options = model::StemRepairOptions{};
    out.options->tuning.spectralLow = map.frequencyAt(yBottom);
    out.options->tuning.spectralHigh = map.frequencyAt(yTop);
    if (!(out.options->tuning.spectralAmount > STEM_REPAIR_ENGAGED)) out.setAmount(model::StemRepairTool::spectral, 0.5);
    return out;
}

std::optional<QRectF> stemSpectralSelectionRect(const model::StemRepair& draft, const StemSpectralMap& map) {
    if (!draft.regionStart || !draft.regionEnd) return std::nullopt;
    const double low = draft.options ? draft.options->tuning.spectralLow : 100.0;
    const double high = draft.options ? draft.options->tuning.spectralHigh : 10000.0;
    const double x1 = map.xOf(*draft.regionStart);
    const double x2 = map.xOf(*draft.regionEnd);
    const double yTop = map.yOf(high);
    const double yBottom = map.yOf(low);
    const double w = std::max(x2 - x1, 1.0);
    const double h = std::max(yBottom - yTop, 1.0);
    const QPointF centre((x1 + x2) / 2.0, (yTop + yBottom) / 2.0);
    return QRectF(centre.x() - w / 2.0, centre.y() - h / 2.0, w, h);
}

QString resonanceHzLabel(double hz) {
    if (hz >= 1000.0) return kit::printfText("%.1f kHz", hz / 1000.0);
    return kit::printfText("%.0f Hz", hz);
}

}  // namespace velmar::ui::stems
