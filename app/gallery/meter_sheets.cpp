#include "meter_sheets.h"

#include <QDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "playback/monitoring/display_clock.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/spectrum_analyzer_view.h"

namespace velmar::gallery {

namespace {

using ui::viz::LoudnessMeterTrack;
using ui::viz::LoudnessReadings;
using ui::viz::LoudnessTrackFields;
using ui::viz::WaveformLoudnessMeter;

// Fixed readings for a state: "idle" (nothing playing, stale values the engine still holds),
// "measuring" (mastered at about the target) or "over ceiling" (a hot true peak).
class MeterSheetReadings final : public LoudnessReadings {
public:
    explicit MeterSheetReadings(const QString& state) {
        if (state == QStringLiteral("idle")) return;
        available_ = true;
        shortTerm_ = -13.6f;
        integrated_ = -14.2f;
        truePeak_ = state == QStringLiteral("over ceiling") ? 0.4f : -2.3f;
    }
    float shortTermLUFS() const override { return shortTerm_; }
    float integratedLUFS() const override { return integrated_; }
    float truePeakDB() const override { return truePeak_; }
    bool playbackLoudnessAvailable() const override { return available_; }
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return true; }
    void resetPlaybackLoudness() override {}
    void announcePeak() { Q_EMIT truePeakDBChanged(); }

private:
    bool available_ = false;
    float shortTerm_ = -20.0f, integrated_ = -21.0f, truePeak_ = -6.0f;
};

class MeterSheetCell final : public QWidget {
public:
    MeterSheetCell(const QString& state, bool compact, bool console, bool details) : readings_(state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        // A fixed clock: the hold was taken just now, so it shows flat at the peak.
        auto* meter = new WaveformLoudnessMeter(this, [] { return 50.0; });
        meter->setPlacement(compact, console, details);
        meter->setTarget(-14.0);
        meter->setCeiling(-1.0);
        meter->setReadings(&readings_);
        readings_.announcePeak();
        meter->truePeakFrame();
        column->addWidget(meter);
        column->addStretch(1);
    }

private:
    MeterSheetReadings readings_;
};

class TrackSheetCell final : public QWidget {
public:
    explicit TrackSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 10);
        column->setSpacing(10);
        LoudnessTrackFields shortTerm;
        shortTerm.value = -96;
        shortTerm.marker = -14;
        shortTerm.ticks = {-48, -24, -12, 0};
        LoudnessTrackFields peak;
        peak.value = -96;
        peak.upper = 6;
        peak.marker = -1;
        peak.ticks = {-48, -24, 0, 6};
        peak.peak = true;
        if (state == QStringLiteral("measuring")) {
            shortTerm.value = -16.5;
            peak.value = -6.0;
            peak.held = -3.2;
        } else if (state == QStringLiteral("over ceiling")) {
            shortTerm.value = -9.0;
            peak.value = -0.4;
            peak.held = -0.2;
        } else if (state == QStringLiteral("over 0 dBTP")) {
            shortTerm.value = 2.0;
            peak.value = 3.0;
            peak.held = 4.0;
        }
        for (const LoudnessTrackFields& fields : {shortTerm, peak}) {
            auto* track = new LoudnessMeterTrack(this);
            track->setFields(fields);
            column->addWidget(track);
        }
        column->addStretch(1);
    }
};

// A clock that stands still, so each sheet shows the finished ease of its one frame.
class SpectrumSheetClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>&) override {}
    void remove(const playback::DisplayClockClient*) override {}
    double mediaTime() const override { return 10.0; }
};

// Music-like traces from a fixed recipe: a pink-ish slope with a bass bump and a presence peak;
// the post trace is the pre trace with a gentle tilt, and the top of the range is silent.
std::vector<float> spectrum_sheet_trace(bool post) {
    std::vector<float> values(160);
    for (size_t j = 0; j < values.size(); ++j) {
        const double x = double(j) / 159.0;
        double level = -24.0 - 30.0 * x + 8.0 * std::exp(-std::pow((x - 0.12) / 0.06, 2)) +
                       5.0 * std::exp(-std::pow((x - 0.62) / 0.05, 2)) + 2.0 * std::sin(double(j) * 0.9);
        if (post) level += 3.0 * (x - 0.4);
        if (x > 0.93) level = -140.0;
        values[j] = float(level);
    }
    return values;
}

class SpectrumSheetCell final : public QWidget {
public:
    explicit SpectrumSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        auto* view = new ui::viz::SpectrumAnalyzerView(this, std::make_shared<SpectrumSheetClock>());
        const playback::EQAnalyzerMode mode = state == QStringLiteral("pre")    ? playback::EQAnalyzerMode::pre
                                              : state == QStringLiteral("post") ? playback::EQAnalyzerMode::post
                                                                                : playback::EQAnalyzerMode::both;
        view->setPresentation(mode, 0.0f, false);
        if (state != QStringLiteral("no signal"))
            view->sink()->spectrumTraceDidUpdate(spectrum_sheet_trace(false), spectrum_sheet_trace(true), 1.0);
        column->addWidget(view);
    }
};

std::vector<WidgetSheet> meter_sheets_list() {
    const QStringList states{QStringLiteral("idle"), QStringLiteral("measuring"), QStringLiteral("over ceiling")};
    return {
        {QStringLiteral("viz-loudness-meter-expanded.png"), QStringLiteral("Loudness meter, meters window"), states,
         QSize(820, 128),
         [](const QString& state) { return std::make_unique<MeterSheetCell>(state, false, false, true); }},
        {QStringLiteral("viz-loudness-meter-compact.png"), QStringLiteral("Loudness meter, console with details"), states,
         QSize(940, 84), [](const QString& state) { return std::make_unique<MeterSheetCell>(state, true, true, true); }},
        {QStringLiteral("viz-loudness-meter-essential.png"), QStringLiteral("Loudness meter, console"), states,
         QSize(640, 48), [](const QString& state) { return std::make_unique<MeterSheetCell>(state, true, true, false); }},
        {QStringLiteral("viz-loudness-track.png"), QStringLiteral("Loudness bars"),
         QStringList{QStringLiteral("idle"), QStringLiteral("measuring"), QStringLiteral("over ceiling"),
                     QStringLiteral("over 0 dBTP")},
         QSize(420, 96), [](const QString& state) { return std::make_unique<TrackSheetCell>(state); }},
        {QStringLiteral("viz-spectrum.png"), QStringLiteral("Spectrum analyzer"),
         QStringList{QStringLiteral("pre"), QStringLiteral("post"), QStringLiteral("both"), QStringLiteral("no signal")},
         QSize(460, 200), [](const QString& state) { return std::make_unique<SpectrumSheetCell>(state); }},
    };
}

}  // namespace

int meterSheetCount() { return static_cast<int>(meter_sheets_list().size()); }

QStringList writeMeterSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : meter_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
