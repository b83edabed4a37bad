#pragma once
// The arithmetic of the repair spectrogram card and the spectral selection drawn on it, apart from
// any widget: where a frequency tick stands, how the card's log-frequency and time axes map onto
// points, the patch rectangle of a stored selection and what a drag writes. Pure values.
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace velmar::ui::viz {

struct RepairSpectrogramTick {
    double hz = 0.0;
    QString label;
};

struct RepairSpectrogramTicks {
    // The ticks every card shows: 100 Hz, 1 kHz, 10 kHz.
    static std::vector<RepairSpectrogramTick> standard();
    // The line's top, points below the card's top in a height-point card; none for a tick at or
    // beyond either end of fMin…fMax.
    static std::optional<double> lineY(double hz, double fMin, double fMax, double height);
    // The label's top: just above its line, never above the card.
    static double labelY(double lineY);
};

// The time and frequency axes of the spectral selection: time across the visible window (seconds),
// frequency logarithmic from fMin at the bottom to fMax at the top.
struct SpectralSelectionAxes {
    double width = 0.0;
    double height = 0.0;
    double fMin = 20.0;
    double fMax = 20000.0;
    double viewStart = 0.0;
    double viewEnd = 0.0;

    // fMin and fMax of a spectrogram, or 20 Hz…20 kHz without one.
    static SpectralSelectionAxes of(double width, double height, std::optional<double> fMin,
                                    std::optional<double> fMax, double viewStart, double viewEnd);
    double xOf(double seconds) const;
    double timeAt(double x) const;
    double yOf(double hz) const;
    double hzAt(double y) const;
};

struct SpectralSelectionRules {
    // The patch of a stored selection (times as stored, not reordered), at least 1 point each way.
    static QRectF patch(const SpectralSelectionAxes& axes, double start, double end, double lowHz, double highHz);

    struct Written {
        double start = 0.0;
        double end = 0.0;
        double lowHz = 0.0;
        double highHz = 0.0;
    };
    // A drag from (ax, ay) to (x, y), clamped to the card; none on a card without area.
    static std::optional<Written> drag(const SpectralSelectionAxes& axes, double ax, double ay, double x, double y);
    // The amount a drag leaves: an amount of exactly 0 becomes 0.5, any other stays.
    static double amountAfterDrag(double amount);
    // A press moving less than this many points draws nothing.
    static constexpr double MIN_DRAG_PT = 2.0;
};

}  // namespace velmar::ui::viz
