#include "tone_sheets.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/env_scope.h"
#include "ui/studio/tone/dynamic_eq_section.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/viz/spectrum_analyzer_view.h"

namespace velmar::gallery {

namespace {

using model::EQBandType;
using ui::tone::EQCurveInputs;
using ui::tone::EQCurveView;

class ToneSheetClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>&) override {}
    void remove(const playback::DisplayClockClient*) override {}
    double mediaTime() const override { return 10.0; }
};

// A music-like pair of traces: a falling slope with a bass bump and a presence peak.
std::vector<float> tone_sheet_trace(bool post) {
    std::vector<float> values(160);
    for (size_t j = 0; j < values.size(); ++j) {
        const double x = double(j) / 159.0;
        double level = -20.0 - 28.0 * x + 8.0 * std::exp(-std::pow((x - 0.12) / 0.06, 2)) +
                       5.0 * std::exp(-std::pow((x - 0.62) / 0.05, 2)) + 1.5 * std::sin(double(j) * 0.9);
        if (post) level += 2.5 * (x - 0.4);
        values[j] = float(level);
    }
    return values;
}

std::vector<model::EQBandParam> shaped_bands() {
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    bands[0].enabled = true;   // hp at 30 Hz
    bands[1].gain = 2.5;       // ls
    bands[2].gain = -3.0;      // lm
    bands[2].q = 2.2;
    bands[3].gain = 1.5;       // m
    bands[4].gain = 3.5;       // pr
    bands[4].scope = model::EQScopeMode::mid;
    bands[5].gain = -2.0;      // hm
    bands[5].enabled = false;
    bands[6].gain = 2.0;       // hs
    bands[6].scope = model::EQScopeMode::side;
    return bands;
}

class ToneSheetCell final : public QWidget {
public:
    explicit ToneSheetCell(const QString& state) : player_(playback::MonitoringHost{}) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        curve_ = new EQCurveView(this, std::make_shared<ToneSheetClock>());
        curve_->bind(player_);
        EQCurveInputs in;
        in.bands = model::defaultEQBands();
        in.plotHeight = 260;
        if (state == QStringLiteral("shaped")) {
            in.bands = shaped_bands();
            in.perBandScope = true;
            in.selectedBandID = "pr";
        } else if (state == QStringLiteral("24 dB range")) {
            in.bands[3].gain = 16.0;
            in.bands[6].gain = -6.0;
            in.selectedBandID = "m";
        } else if (state == QStringLiteral("dynamic EQ")) {
            in.bands = shaped_bands();
            in.dynEq.depths = {0.6, 0.0, 0.8, 1.0, 0.0, 0.7};
            in.dynEq.rangeDB = {6, 4, 6, 8, 4, 6};
            in.dynEq.type = {model::DynamicEQBandType::low_shelf, model::DynamicEQBandType::bell,
                             model::DynamicEQBandType::bell, model::DynamicEQBandType::bell,
                             model::DynamicEQBandType::bell, model::DynamicEQBandType::high_shelf};
            in.dynEqGRLive = {1.2f, 0.0f, 0.9f, 2.6f, 0.0f, 0.4f};
        } else if (state == QStringLiteral("width drag")) {
            in.bands[4].gain = 4.0;  // Presence, whose bell the drag narrows
        } else if (state == QStringLiteral("analyzer")) {
            in.bands = shaped_bands();
            in.analyzerActive = true;
            in.analyzerMode = playback::EQAnalyzerMode::both;
            in.showsAnalyzerLegend = true;
        }
        curve_->setInputs(in);
        if (in.analyzerActive) {
            curve_->analyzer()->setPresentation(in.analyzerMode, EQCurveView::ANALYZER_REFERENCE_DB, true);
            curve_->analyzer()->sink()->spectrumTraceDidUpdate(tone_sheet_trace(false), tone_sheet_trace(true), 1.0);
        }
        column->addWidget(curve_);
        widthDrag_ = state == QStringLiteral("width drag");
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!widthDrag_ || dragged_) return;
        // A Ctrl-press on the Presence node and a drag of 60 points up: the node grows and its
        // caption shows the width, with the crosshair through it.
        dragged_ = true;
        ui::tone::BandHandle* node = curve_->handle("pr");
        if (!node) return;
        const QPointF centre = QPointF(curve_->canvas()->mapToGlobal(QPoint(0, 0))) + QPointF(node->bx(), node->by());
        QMouseEvent press(QEvent::MouseButtonPress, node->mapFromGlobal(centre), centre, Qt::LeftButton, Qt::LeftButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(node, &press);
        const QPointF up = centre + QPointF(0, -60);
        QMouseEvent move(QEvent::MouseMove, node->mapFromGlobal(up), up, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(node, &move);
    }

private:
    playback::MonitoringControls player_;
    EQCurveView* curve_ = nullptr;
    bool widthDrag_ = false;
    bool dragged_ = false;
};

// The whole card: shaped bands with the Presence node selected, the reference button, the
// analyzer on or off, in the wide and the compact width class.
class ToneCardSheetCell final : public QWidget {
public:
    explicit ToneCardSheetCell(const QString& state) : player_(playback::MonitoringHost{}) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        const bool compact = state.startsWith(QStringLiteral("compact"));
        ui::kit::EnvScope::set(this, ui::kit::EnvKey::velmarWidthTier,
                               static_cast<int>(compact ? ui::kit::Theme::Layout::WidthTier::compact
                                                        : ui::kit::Theme::Layout::WidthTier::wide));
        card_ = new ui::tone::EQCard(player_, [] { return 48000.0; }, this, std::make_shared<ToneSheetClock>());
        ui::tone::EQCardInputs in;
        in.bands = shaped_bands();
        in.globalScope = model::EQScopeRoutingMode::perBand;
        in.plotHeight = 240;
        in.analyzerEnabled = !state.endsWith(QStringLiteral("analyzer off"));
        ui::tone::EQCardActions actions;
        actions.onMatchReference = [] {};
        card_->setActions(std::move(actions));
        card_->setInputs(in);
        card_->selectBand("pr");
        column->addWidget(card_);
        column->addStretch(1);
    }

private:
    playback::MonitoringControls player_;
    ui::tone::EQCard* card_ = nullptr;
};

// The Dynamic EQ section on its own: bands cutting live with their meters; Mid soloed with the
// advanced detector open; a Fixed lift with Adaptive Balance and delta listening on.
class DynamicEQSheetCell final : public QWidget {
public:
    explicit DynamicEQSheetCell(const QString& state) : player_(playback::MonitoringHost{}) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        section_ = new ui::tone::DynamicEQSection(player_, this);
        ui::tone::DynamicEQValues v;
        v.amounts = {0.36, 0.0, 0.49, 0.25, 0.09, 0.64};
        v.rangeDB = {6, 4, 4, 8, 4, 5};
        v.sensitivity = {0.5, 0.5, 0.579, 0.62, 0.5, 0.4};
        ui::tone::DynamicEQActions actions;
        actions.onAdaptiveBalance = [] {};
        live_ = {2.1f, 0.0f, 3.4f, 1.2f, 0.03f, 5.5f};
        if (state == QStringLiteral("Mid soloed, advanced")) {
            v.soloBand = 2;
            section_->selectBand(2);
            section_->setAdvancedOpen(true);
        } else if (state == QStringLiteral("Fixed lift, Balance On")) {
            v.adaptiveBalanceOn = true;
            v.deltaListen = true;
            v.mode = {model::DynamicEQBandMode::balance, model::DynamicEQBandMode::balance,
                      model::DynamicEQBandMode::balance, model::DynamicEQBandMode::fixed,
                      model::DynamicEQBandMode::balance, model::DynamicEQBandMode::balance};
            v.precision.directions[3] = model::DynamicEQDirection::boost;
            v.precision.routing[3] = model::DynamicEQRouting::mid;
            live_[3] = -1.8f;
            section_->selectBand(3);
            section_->setAdvancedOpen(true);
        }
        section_->setActions(std::move(actions));
        section_->setValues(v);
        column->addWidget(section_);
        column->addStretch(1);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A larger cut a moment ago leaves the hold ticks above the bars.
        std::vector<float> earlier = live_;
        for (float& value : earlier) value *= 1.4f;
        section_->meters()->take(earlier);
        section_->meters()->take(live_);
    }

private:
    playback::MonitoringControls player_;
    ui::tone::DynamicEQSection* section_ = nullptr;
    std::vector<float> live_;
};

std::vector<WidgetSheet> tone_sheets_list() {
    return {{QStringLiteral("tone-eq-plot.png"), QStringLiteral("Tone EQ plot"),
             {QStringLiteral("factory"), QStringLiteral("shaped"), QStringLiteral("24 dB range"),
              QStringLiteral("dynamic EQ"), QStringLiteral("analyzer"), QStringLiteral("width drag")},
             QSize(740, 280), [](const QString& state) { return std::make_unique<ToneSheetCell>(state); }},
            {QStringLiteral("tone-eq-card.png"), QStringLiteral("Tone EQ card"),
             {QStringLiteral("wide"), QStringLiteral("wide, analyzer off"), QStringLiteral("compact"),
              QStringLiteral("compact, analyzer off")},
             QSize(900, 1000), [](const QString& state) { return std::make_unique<ToneCardSheetCell>(state); }},
            {QStringLiteral("tone-dynamic-eq.png"), QStringLiteral("Dynamic EQ section"),
             {QStringLiteral("bands working"), QStringLiteral("Mid soloed, advanced"),
              QStringLiteral("Fixed lift, Balance On")},
             QSize(960, 560), [](const QString& state) { return std::make_unique<DynamicEQSheetCell>(state); }}};
}

}  // namespace

int toneSheetCount() { return static_cast<int>(tone_sheets_list().size()); }

QStringList writeToneSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : tone_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
