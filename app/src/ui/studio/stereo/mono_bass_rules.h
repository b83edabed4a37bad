#pragma once
// The arithmetic of the Mono Bass control: the readout, the typed-entry rule, the frequency axis
// of the 0…500 Hz strip (logarithmic in 1 + f / 25), the side-signal reduction of the filter (a
// second-order Butterworth high-pass by the bilinear transform with pre-warping), the curve's
// points, the scale's labels, the drag mapping and the accessibility steps. Plain values only.
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace velmar::ui::studio::stereo {

struct MonoBassAxis {
    double maxHz = 500.0;
    double scale = 25.0;
};

inline constexpr double MONO_BASS_OFF_BELOW_HZ = 20.0;
inline constexpr double MONO_BASS_ENTRY_MAX_HZ = 500.0;
inline constexpr double MONO_BASS_PLOT_INSET = 10.0;
inline constexpr double MONO_BASS_TOP = 7.0;
inline constexpr double MONO_BASS_MAX_REDUCTION_DB = 30.0;
inline constexpr int MONO_BASS_CURVE_POINTS = 97;

// "Off" below 20 Hz (and for a value that is not finite), else the whole hertz, halves away from
// zero, and " Hz" ("120 Hz").
QString monoBassReadout(double cutoffHz);
// The accessibility value of the strip: "120 hertz", or "Off".
QString monoBassAccessibleValue(double cutoffHz);
// The entry field's placeholder: the rounded cutoff ("120"), or "Hz" while Off.
QString monoBassPlaceholder(double cutoffHz);
// The typed value: trimmed; an optional "+" or "-" and digits only; 0 or 20…500. None otherwise.
std::optional<int> parseMonoBassFrequency(const QString& draft);
inline const QString& monoBassEntryError() {
    static const QString text = QStringLiteral("Enter 20–500 Hz, or 0 for Off.");
    return text;
}

// The plot width of a strip `width` wide: at least 1.
double monoBassPlotWidth(double width, double inset = MONO_BASS_PLOT_INSET);
// Where a frequency (limited to 0…maxHz) sits in a strip `width` wide.
double monoBassX(double hz, double width, const MonoBassAxis& axis = {});
// The frequency under `x` (t limited to 0…1; not a number counts as 0).
double monoBassFrequencyAt(double x, double width, const MonoBassAxis& axis = {});
// The value a drag writes at `x`: whole hertz, 0 below 20.
double monoBassDragValue(double x, double width, const MonoBassAxis& axis = {});

// The filter's side reduction in dB at `hz` for `cutoffHz` (0…30; 0 while Off).
double monoBassReductionDB(double hz, double cutoffHz, double sampleRate);
// The vertical position in a strip `height` tall: 7 at 0 dB, height − 7 at 30 dB.
double monoBassResponseY(double hz, double cutoffHz, double sampleRate, double height);
// The 97 points of the curve over a plot `plotWidth` × `height`, x from 0 (the caller shifts it
// into the plot).
std::vector<QPointF> monoBassResponseLine(double cutoffHz, double sampleRate, double plotWidth, double height,
                                          const MonoBassAxis& axis = {});

struct MonoBassScaleMark {
    QString label;
    double x = 0.0;  // centre
};
// "OFF", "60", "120", "250", "500 Hz" with their centres limited to 13…width − 17.
std::vector<MonoBassScaleMark> monoBassScaleMarks(double width, const MonoBassAxis& axis = {});

// Accessibility steps: from Off to 60, else +5 up to maxHz; −5, Off below 20.
double monoBassIncrement(double cutoffHz, const MonoBassAxis& axis = {});
double monoBassDecrement(double cutoffHz);

// The sample rate the control evaluates at: the engine's when above 8000 Hz, else 48000.
double monoBassHostSampleRate(double engineRate);

}  // namespace velmar::ui::studio::stereo
