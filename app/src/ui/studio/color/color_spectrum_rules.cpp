#include "ui/studio/color/color_spectrum_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "live/dsp/mastering_dsp_math.h"

namespace velmar::ui::studio::color {

namespace {

QString spectrum_fixed_text(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

double spectrum_log_position(double hz) { return std::log10(std::clamp(hz, 20.0, 20000.0) / 20.0) / 3.0; }

// (v + 80) / 86 limited to 0…1, an undefined level counting as 0.
double spectrum_level_fraction(double db) {
    const double a = (db + 80.0) / 86.0;
    if (!(a > 0.0)) return 0.0;
    return std::min(a, 1.0);
}

}  // namespace

double SpectrumPlotGeometry::x(double hz) const { return left + width() * spectrum_log_position(hz); }

double SpectrumPlotGeometry::y(double db) const { return bottom - height() * (db + 80.0) / 86.0; }

double SpectrumPlotGeometry::traceY(double db) const { return bottom - height() * spectrum_level_fraction(db); }

double spectrumTracesTop(const SpectrumPlotGeometry& plot, const std::vector<float>& bins,
                         const std::vector<float>& addedBins, bool added) {
    double high = plot.bottom;
    for (const float v : bins) high = std::min(high, plot.traceY(double(v)));
    if (added)
        for (const float v : addedBins) high = std::min(high, plot.traceY(double(v)));
    return high - (added ? 5.0 : 2.2) / 2.0 - 1.0;
}

double spectrumTracesTopWithin(const SpectrumPlotGeometry& plot, const std::vector<float>& bins,
                               const std::vector<float>& addedBins, bool added, double from, double to) {
    const double half = (added ? 5.0 : 2.2) / 2.0;
    double high = plot.bottom;
    bool near = false;
    const auto reach = [&](const std::vector<float>& trace) {
        const int n = int(trace.size());
        if (n < 2) return;
        const double step = plot.width() / double(n - 1);
        if (!(step > 0.0)) {
            for (const float v : trace) high = std::min(high, plot.traceY(double(v)));
            near = true;
            return;
        }
        // Points i with binX(i) within half a width of the columns, and one more on each side.
        const int first = std::max(int(std::floor((from - half - plot.left) / step)) - 1, 0);
        const int last = std::min(int(std::ceil((to + half - plot.left) / step)) + 1, n - 1);
        for (int i = first; i <= last; ++i) {
            high = std::min(high, plot.traceY(double(trace[size_t(i)])));
            near = true;
        }
    };
    reach(bins);
    if (added) reach(addedBins);
    return near ? high - half - 1.0 : plot.bottom;
}

double SpectrumPlotGeometry::binX(int index, int count) const {
    if (count < 2) return left;
    return left + width() * index / double(count - 1);
}

SpectrumPlotGeometry spectrumPlotGeometry(double width, double height) {
    SpectrumPlotGeometry g;
    g.right = std::max(width - 2.0, 28.0);
    g.bottom = std::max(height - 5.0, 7.0);
    return g;
}

QString spectrumFrequencyLabel(double hz) {
    if (hz >= 1000.0) return spectrum_fixed_text(hz / 1000.0, 1) + QStringLiteral(" kHz");
    return spectrum_fixed_text(hz, 0) + QStringLiteral(" Hz");
}

QString spectrumAxisLabel(int hz) {
    if (hz < 1000) return QString::number(hz);
    return QString::number(hz / 1000) + QLatin1Char('k');
}

double spectrumScaleLabelX(int hz, double width) {
    if (hz <= 20) return 28.0;
    if (hz >= 20000) return width - 12.0;
    return 28.0 + (width - 30.0) * std::log10(hz / 20.0) / 3.0;
}

FocusRange colorFocusRange(const QString& character) {
    const QByteArray word = character.toUtf8();
    const live::MasteringDSPMath::ColorCircuit circuit =
        live::MasteringDSPMath::colorCircuit(std::string_view(word.constData(), size_t(word.size())));
    return {double(circuit.bandLo), double(circuit.bandHi)};
}

QString focusChipTitle(const QString& character) { return character.toUpper(); }

QString focusRangeText(const QString& character) {
    const FocusRange range = colorFocusRange(character);
    return spectrumFrequencyLabel(range.low) + QStringLiteral(" – ") + spectrumFrequencyLabel(range.high);
}

QString spectrumAccessibleValue(const QString& character) {
    // Each word with its first letter upper-cased and the rest lower-cased.
    QString title = character.toLower();
    bool wordStart = true;
    for (QChar& c : title) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    const FocusRange range = colorFocusRange(character);
    return title + QStringLiteral(" focus, ") + spectrumFrequencyLabel(range.low) + QStringLiteral(" to ") +
           spectrumFrequencyLabel(range.high) + QStringLiteral(". Delay-aligned input and added density spectra.");
}

bool spectrumDrawsTraces(bool playing, const std::vector<float>& bins, const SpectrumPlotGeometry& plot) {
    return playing && bins.size() >= 2 && plot.width() > 0.0 && plot.height() > 0.0;
}

bool spectrumDrawsAdded(bool enabled, const std::vector<float>& bins, const std::vector<float>& addedBins) {
    if (!enabled || addedBins.size() != bins.size()) return false;
    return std::any_of(addedBins.begin(), addedBins.end(), [](float v) { return v > -80.0f; });
}

QRegion spectrumBlocksRegion(const std::vector<QRect>& blocks) {
    std::vector<int> tops;
    for (const QRect& block : blocks) tops.push_back(block.top());
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    if (tops.empty()) return {};
    const int bottom = blocks.front().bottom();
    // A band's rectangles: the runs of blocks side by side that reach up into it. Each band takes
    // in more blocks than the one above, so no two bands have the same rectangles across.
    std::vector<QRect> rects;
    for (size_t j = 0; j < tops.size(); ++j) {
        const int from = tops[j], to = j + 1 < tops.size() ? tops[j + 1] - 1 : bottom;
        int left = 0, right = -1;  // the run so far, none
        const auto close = [&] {
            if (right >= left) rects.emplace_back(QPoint(left, from), QPoint(right, to));
            right = left - 1;
        };
        for (const QRect& block : blocks) {
            if (block.top() > from) {
                close();
                continue;
            }
            if (right >= left && block.left() == right + 1) {
                right = block.right();
                continue;
            }
            close();
            left = block.left();
            right = block.right();
        }
        close();
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

bool regionCovers(const QRegion& region, const QRect& rect) {
    if (rect.isEmpty()) return true;
    // The region's rectangles never overlap: their parts inside `rect` add up to its area exactly
    // when they cover it.
    qint64 covered = 0;
    for (const QRect& r : region) {
        const QRect in = r & rect;
        if (!in.isEmpty()) covered += qint64(in.width()) * in.height();
    }
    return covered == qint64(rect.width()) * rect.height();
}

QRect regionBoundsWithin(const QRegion& region, const QRect& rect) {
    QRect bounds;
    if (rect.isEmpty()) return bounds;
    for (const QRect& r : region) {
        const QRect in = r & rect;
        if (!in.isEmpty()) bounds = bounds.isEmpty() ? in : bounds | in;
    }
    return bounds;
}

double singleBandSpectrumHeight(model::AnalyzerSpace size, double viewport, bool focused) {
    return model::height(size, focused ? 230.0 : 150.0, viewport, 100.0);
}

double BackdropGeometry::y(double db) const { return baseline - (baseline - topLine) * spectrum_level_fraction(db); }

double BackdropGeometry::x(int index, int count, double width) const {
    if (count < 2) return 0.0;
    return width * index / double(count - 1);
}

BackdropGeometry backdropGeometry(bool playing, int binCount, double width, double height) {
    BackdropGeometry g;
    g.baseline = height - 23.0;
    g.draws = playing && binCount > 1 && width > 0.0 && height > 52.0;
    return g;
}

std::array<BandSpan, 3> backdropBandSpans(double firstCrossover, double secondCrossover, double width) {
    return {BandSpan{0.0, firstCrossover}, BandSpan{firstCrossover, secondCrossover}, BandSpan{secondCrossover, width}};
}

}  // namespace velmar::ui::studio::color
