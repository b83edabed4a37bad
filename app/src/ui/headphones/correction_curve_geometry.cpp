#include "ui/headphones/correction_curve_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/kit/number_text.h"

namespace velmar::ui::headphones {

std::vector<double> correctionCurveFrequencies(double sampleRate) {
    std::vector<double> frequencies(CORRECTION_CURVE_POINTS);
    const double limit = 0.49 * sampleRate;
    for (int i = 0; i < CORRECTION_CURVE_POINTS; ++i) {
        const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / (CORRECTION_CURVE_POINTS - 1));
        frequencies[static_cast<std::size_t>(i)] = std::min(f, limit);
    }
    return frequencies;
}

namespace {

std::vector<double> curveSummedResponse(const std::vector<HeadphoneProfile::Band>& bands,
                                   const std::vector<double>& frequencies, double sampleRate) {
    std::vector<double> sum(frequencies.size(), 0.0);
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        for (const auto& band : bands) sum[i] += HeadphoneProfile::bandResponseDB(band, frequencies[i], sampleRate);
    return sum;
}

std::string curveKeyNumber(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

CorrectionCurves computeCorrectionCurves(const HeadphoneProfile& profile, const HeadphoneCalibration& settings,
                                         double amount, double sampleRate) {
    const auto bands = settings.responseBands(profile, amount, sampleRate);
    const auto frequencies = correctionCurveFrequencies(sampleRate);
    return {curveSummedResponse(profile.bands, frequencies, sampleRate), curveSummedResponse(bands, frequencies, sampleRate)};
}

std::string correctionCurveKey(const HeadphoneProfile& profile, const HeadphoneCalibration& settings, double amount,
                               double sampleRate) {
    // The stored forms write every field at full precision, so equal inputs give equal keys and
    // any change gives a new one.
    return velmar::headphones::headphoneProfileToJson(profile).dump() + "|" +
           velmar::headphones::headphoneCalibrationToJson(settings).dump() + "|" + curveKeyNumber(amount) + "|" +
           curveKeyNumber(sampleRate);
}

double correctionCurveScaleDB(const std::vector<double>& raw, const std::vector<double>& applied) {
    double scale = 12.0;
    for (const double v : raw) scale = std::max(scale, std::abs(v));
    for (const double v : applied) scale = std::max(scale, std::abs(v));
    return scale;
}

double correctionCurveY(double valueDB, double scaleDB, double height) {
    return height * (0.5 - valueDB / (2.0 * scaleDB));
}

std::vector<double> correctionCurveGridXs(double width) {
    return {width * std::log10(5.0) / 3.0, width * std::log10(50.0) / 3.0, width * std::log10(500.0) / 3.0};
}

std::vector<QPointF> correctionCurveTrace(const std::vector<double>& values, double scaleDB, double width,
                                          double height) {
    std::vector<QPointF> points;
    points.reserve(values.size());
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double x = n > 1 ? width * static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        points.emplace_back(x, correctionCurveY(values[i], scaleDB, height));
    }
    return points;
}

const std::vector<FilterOption>& lowerFilterOptions() {
    static const std::vector<FilterOption> options = [] {
        std::vector<FilterOption> list;
        for (const double hz : {20.0, 60.0, 100.0, 200.0, 500.0})
            list.push_back({hz, QString::number(static_cast<long long>(hz)) + QStringLiteral(" Hz")});
        return list;
    }();
    return options;
}

const std::vector<FilterOption>& upperFilterOptions() {
    static const std::vector<FilterOption> options = [] {
        std::vector<FilterOption> list;
        for (const double hz : {2000.0, 4000.0, 8000.0, 12000.0, 16000.0, 20000.0})
            list.push_back({hz, QString::number(static_cast<long long>(hz / 1000.0)) + QStringLiteral(" kHz")});
        return list;
    }();
    return options;
}

std::optional<int> filterOptionIndex(const std::vector<FilterOption>& options, double hz) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].hz == hz) return static_cast<int>(i);
    return std::nullopt;
}

QString tuningValueText(double valueDB) { return kit::printfText("%+.1f dB", valueDB); }
QString tuningAccessibleValue(double valueDB) { return kit::printfText("%+.1f decibels", valueDB); }

namespace {
double* tuningFieldOf(HeadphoneCalibration& c, TuningField field) {
    switch (field) {
        case TuningField::lowHz: return &c.lowHz;
        case TuningField::highHz: return &c.highHz;
        case TuningField::maximumBoostDB: return &c.maximumBoostDB;
        case TuningField::bassDB: return &c.bassDB;
        case TuningField::trebleDB: return &c.trebleDB;
    }
    return &c.lowHz;
}
}  // namespace

double tuningField(const HeadphoneCalibration& settings, TuningField field) {
    HeadphoneCalibration copy = settings;
    return *tuningFieldOf(copy, field);
}

HeadphoneCalibration withTuningField(const HeadphoneCalibration& settings, TuningField field, double value) {
    HeadphoneCalibration copy = settings;
    *tuningFieldOf(copy, field) = value;
    return copy.sanitized();
}

}  // namespace velmar::ui::headphones
