#include "scope_sheets.h"

#include <QDir>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "playback/monitoring/display_clock.h"
#include "scheduling/manual_scheduler.h"
#include "ui/viz/activity_cards.h"
#include "ui/viz/stereo_band_field_scope.h"

namespace velmar::gallery {

namespace {

using playback::StereoScopeSample;

class ScopeSheetClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>&) override {}
    void remove(const playback::DisplayClockClient*) override {}
    double mediaTime() const override { return now; }
    double now = 10.0;
};

// A music-like band from a fixed recipe: two partials in the mid, a narrower pair in the side
// (wider in the upper bands), the level falling from band to band.
std::vector<StereoScopeSample> scope_sheet_band(int band) {
    std::vector<StereoScopeSample> samples(1350);
    const double level = 0.55 * std::pow(0.72, band);
    const double width = 0.25 + 0.15 * band;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i);
        const double mid = level * (std::sin(t * 0.031 * (band + 1)) + 0.45 * std::sin(t * 0.113 + 1.3));
        const double side = level * width * (std::sin(t * 0.047 * (band + 1) + 0.7) + 0.5 * std::cos(t * 0.191));
        samples[i] = {float(mid), float(side)};
    }
    return samples;
}

class FieldSheetCell final : public QWidget {
public:
    explicit FieldSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        auto* field = new ui::viz::StereoBandFieldScope(this, scheduler_, clock_);
        column->addWidget(field);
        resize(1100, 280);
        show();  // the tiles' gates start when they come on screen
        const bool noSignal = state == QStringLiteral("no signal");
        std::vector<ui::viz::StereoBandMeter> meters;
        for (int band = 0; band < 4; ++band) {
            std::vector<StereoScopeSample> samples = scope_sheet_band(band);
            if (noSignal) {
                for (StereoScopeSample& s : samples) s = {s.mid * 0.001f, s.side * 0.001f};
            }
            field->tile(band).scope().sink()->ingest(samples, 10.0);
            meters.push_back(ui::viz::StereoBandMeter::measure(samples));
        }
        field->setPlaying(true);
        field->setMeters(meters);
        scheduler_->advanceMs(100);
        if (state == QStringLiteral("paused")) {
            field->setPlaying(false);
            clock_->now = 11.0;  // the pause bloom is over
        }
        scheduler_->advanceMs(700);
    }

private:
    std::shared_ptr<scheduling::ManualScheduler> scheduler_ = std::make_shared<scheduling::ManualScheduler>();
    std::shared_ptr<ScopeSheetClock> clock_ = std::make_shared<ScopeSheetClock>();
};

class ClaritySheetCell final : public QWidget {
public:
    explicit ClaritySheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        auto* view = new ui::viz::ClarityActivityView(this);
        ui::viz::ClarityActivityInputs in;
        in.enabled = state != QStringLiteral("Bypassed");
        in.playing = state != QStringLiteral("Play to measure");
        in.mastered = state != QStringLiteral("Original");
        in.liveFeed = state != QStringLiteral("Rendered playback");
        for (int i = 0; i < 32; ++i) in.curve.push_back(float(2.2 * std::sin(i * 0.35) - 1.2 * std::exp(-std::pow((i - 20) / 3.0, 2))));
        view->setInputs(in);
        column->addWidget(view);
    }
};

class ReductionSheetCell final : public QWidget {
public:
    explicit ReductionSheetCell(const QString& state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        auto* meter = new ui::viz::CompressorReductionMeter(this, [] { return 108.0; });
        ui::viz::CompressorReductionInputs in;
        std::vector<playback::CompressionGRSample> samples;
        for (int i = 0; i < 240; ++i) {
            const double t = 100.0 + i / 30.0;
            samples.push_back({t, float(std::max(0.0, 2.4 + 1.8 * std::sin(t * 2.1) + 1.2 * std::sin(t * 5.3)))});
        }
        if (state == QStringLiteral("live")) {
            in = {ui::kit::MeterState::value(QStringLiteral("−2.8")), 2.8f, samples, true, 8.0};
        } else if (state == QStringLiteral("paused")) {
            in = {ui::kit::MeterState::none(), 0.0f, samples, false, 8.0};
        } else if (state == QStringLiteral("ready")) {
            in = {ui::kit::MeterState::none(), 0.0f, {}, false, 8.0};
        } else if (state == QStringLiteral("off")) {
            in = {ui::kit::MeterState::off(), 0.0f, samples, false, 8.0};
        } else {
            in = {ui::kit::MeterState::bypassed(), 0.0f, samples, false, 8.0};
        }
        meter->setInputs(in);
        column->addWidget(meter);
    }
};

std::vector<WidgetSheet> scope_sheets_list() {
    return {
        {QStringLiteral("viz-stereo-field.png"), QStringLiteral("Stereo band field"),
         QStringList{QStringLiteral("live"), QStringLiteral("paused"), QStringLiteral("no signal")}, QSize(1100, 280),
         [](const QString& state) { return std::make_unique<FieldSheetCell>(state); }},
        {QStringLiteral("viz-clarity-activity.png"), QStringLiteral("Clarity activity"),
         QStringList{QStringLiteral("Live"), QStringLiteral("Rendered playback"), QStringLiteral("Original"),
                     QStringLiteral("Play to measure"), QStringLiteral("Bypassed")},
         QSize(560, 210), [](const QString& state) { return std::make_unique<ClaritySheetCell>(state); }},
        {QStringLiteral("viz-gain-reduction.png"), QStringLiteral("Compressor gain-reduction history"),
         QStringList{QStringLiteral("live"), QStringLiteral("paused"), QStringLiteral("ready"), QStringLiteral("off"),
                     QStringLiteral("bypassed")},
         QSize(560, 260), [](const QString& state) { return std::make_unique<ReductionSheetCell>(state); }},
    };
}

}  // namespace

int scopeSheetCount() { return static_cast<int>(scope_sheets_list().size()); }

QStringList writeScopeSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : scope_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
