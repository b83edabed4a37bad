#include "panel_sheets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/activity_toast_strip.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/progress_overlay_card.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::gallery {

namespace {

using namespace ui::kit;

const QStringList PANEL_KIT_STATES{QStringLiteral("enabled"), QStringLiteral("disabled"), QStringLiteral("focused"),
                                   QStringLiteral("compact")};

QWidget* panel_sheet_caption(const QString& text) {
    return new TextLabel(text, kitFont(Theme::Typography::control), Theme::textSecondary);
}

void panel_sheet_nothing() {}

// The outline a popover window gives its body, drawn around the body lent to the sheet.
class PanelSheetPopoverFrame final : public QWidget {
public:
    explicit PanelSheetPopoverFrame(QWidget* body) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        body->setParent(this);
        layout->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Theme::bg.resolve());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Popover::RADIUS, Popover::RADIUS);
    }
};

// Overlays over a display, banners with and without their chip and dismiss button, and the
// placeholder panel; "focused" gives the banner's first chip keyboard focus.
std::unique_ptr<QWidget> statePanelsCell(const QString& state) {
    using S = VelmarWorkspaceState;
    using Style = VelmarStatePanelStyle;
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    if (state == QStringLiteral("overlay")) {
        auto* row = new QHBoxLayout;
        for (S s : {S::playToAnalyze, S::analyzing, S::noSignal, S::bypassed, S::recoverableError})
            row->addWidget(new VelmarStatePanel(s, std::nullopt, std::nullopt, Style::overlay, std::nullopt, {}, {}, std::nullopt));
        row->addStretch(1);
        column->addLayout(row);
        column->addWidget(new VelmarStatePanel(S::inProgress, QStringLiteral("Rendering preview"), std::nullopt, Style::overlay,
                                               std::nullopt, {}, {}, std::nullopt),
                          0, Qt::AlignLeft);
    } else if (state == QStringLiteral("banner") || state == QStringLiteral("focused")) {
        column->addWidget(new VelmarStatePanel(S::recoverableError, std::nullopt, std::nullopt, Style::banner,
                                               QStringLiteral("Try again"), panel_sheet_nothing, panel_sheet_nothing,
                                               std::nullopt));
        column->addWidget(new VelmarStatePanel(S::wholeTrackFallback, std::nullopt, std::nullopt, Style::banner,
                                               QStringLiteral("Preview"), panel_sheet_nothing, {}, std::nullopt));
        column->addWidget(new VelmarStatePanel(S::analyzing, std::nullopt, std::nullopt, Style::banner, std::nullopt, {},
                                               panel_sheet_nothing, std::nullopt));
        column->addWidget(new VelmarStatePanel(S::completed, std::nullopt, std::nullopt, Style::banner,
                                               QStringLiteral("Show report"), panel_sheet_nothing, {}, std::nullopt));
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(new VelmarStatePanel(S::selectionRecommended, std::nullopt, std::nullopt, Style::panel,
                                            QStringLiteral("Whole Track"), panel_sheet_nothing, {}, std::nullopt));
        row->addWidget(new VelmarStatePanel(S::inProgress, std::nullopt,
                                            QStringLiteral("Measuring every passage of the song before it suggests a "
                                                           "chain. A long explanation stops after its second line "
                                                           "however much more it has to say."),
                                            Style::panel, std::nullopt, {}, {}, std::nullopt));
        column->addLayout(row);
    }
    column->addStretch(1);
    return root;
}

QWidget* options_sheet_controls() {
    auto* controls = new QWidget;
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel_sheet_caption(QStringLiteral("Drive")));
    auto* slider = new MiniSlider(0.4);
    slider->setAccessibleName(QStringLiteral("Drive"));
    column->addWidget(slider);
    column->addWidget(new VelmarOptionChip(QStringLiteral("Oversample"), QStringLiteral("sparkles"), true, true), 0,
                      Qt::AlignLeft);
    return controls;
}

// The button with and without a summary, and in the last row its popover as it opens.
std::unique_ptr<QWidget> optionsButtonCell(const QString& state) {
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    auto* withSummary = new ProcessorOptionsButton(QStringLiteral("Stereo"), QStringLiteral("Wide"), QStringLiteral("stereo"),
                                                   options_sheet_controls);
    auto* plain = new ProcessorOptionsButton(QStringLiteral("Analog Depth"), std::nullopt, std::nullopt, options_sheet_controls);
    row->addWidget(withSummary);
    row->addWidget(plain);
    row->addStretch(1);
    column->addLayout(row);
    if (state == QStringLiteral("disabled")) {
        withSummary->setEnabled(false);
        plain->setEnabled(false);
    }
    if (state == QStringLiteral("open")) {
        // The popover is a window of its own: its body is lent to the sheet to be drawn here.
        withSummary->setPresented(true);
        auto* frame = new PanelSheetPopoverFrame(withSummary->popover()->content());
        withSummary->setPresented(false);
        column->addWidget(frame, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return root;
}

// The import card part way, finished, with and without Cancel.
std::unique_ptr<QWidget> progressCardCell(const QString& state) {
    const bool cancel = state != QStringLiteral("finished");
    const double progress = state == QStringLiteral("importing") ? 0.425 : state == QStringLiteral("finished") ? 1.0 : 0.999;
    return std::make_unique<ProgressOverlayCard>(
        QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("Analyzing song"),
        QStringLiteral("Midnight Drive (final mix).wav"),
        QStringLiteral("Measuring loudness, tone and dynamics. The controls are set when the analysis finishes."), progress,
        cancel, ProgressOverlayCard::PulseBinding{[] { return true; }, [](bool) {}}, panel_sheet_nothing);
}

// One strip per kind, with and without progress, detail and Cancel.
std::unique_ptr<QWidget> toastsCell(const QString& state) {
    using Kind = ActivityToast::Kind;
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    if (state == QStringLiteral("progress")) {
        column->addWidget(new ActivityToastStrip({Kind::progress, QStringLiteral("Exporting master…"),
                                                  QStringLiteral("WAV 24-bit · FLAC · MP3"), 0.62, true},
                                                 panel_sheet_nothing));
        column->addWidget(new ActivityToastStrip({Kind::progress, QStringLiteral("Preparing export master…"), std::nullopt,
                                                  0.0, false},
                                                 {}));
    } else {
        column->addWidget(new ActivityToastStrip({Kind::success, QStringLiteral("Export finished"),
                                                  QStringLiteral("3 files in Music/Masters"), std::nullopt, false},
                                                 {}));
        column->addWidget(new ActivityToastStrip({Kind::info, QStringLiteral("Updating export master…"), QString(),
                                                  std::nullopt, false},
                                                 {}));
        column->addWidget(new ActivityToastStrip({Kind::warning, QStringLiteral("Exported with a quality warning"),
                                                  QStringLiteral("The MP3 peaks at −0.8 dBTP."), std::nullopt, false},
                                                 {}));
    }
    column->addStretch(1);
    return root;
}

// Progress bars (plain and with a seek handle), a meter card's header, scales, level bars and
// mini sliders.
std::unique_ptr<QWidget> meterChromeCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(compact ? 5 : 8);
    column->addWidget(new MeterChromeHeader(QStringLiteral("SHORT-TERM"), QStringLiteral("Loudness over the last 3 s"),
                                            MeterState::value(QStringLiteral("-14.2")), QStringLiteral("LUFS"),
                                            Theme::positive.resolve(), QStringLiteral("-88.8"), compact ? 16 : 22));
    column->addWidget(new MeterChromeHeader(QStringLiteral("GAIN REDUCTION"), QStringLiteral("Limiter"), MeterState::none(),
                                            QStringLiteral("dB"), Theme::textPrimary.resolve(), QStringLiteral("-88.8"),
                                            compact ? 16 : 22));
    auto* bars = new QHBoxLayout;
    auto* plainBar = new ProgressBar(0.42);
    plainBar->setFixedHeight(6);
    bars->addWidget(plainBar);
    auto* seekBar = new ProgressBar(0.65, [](double) {});
    seekBar->setFixedHeight(12);
    bars->addWidget(seekBar);
    column->addLayout(bars);
    auto* level = new LiveMeterBar(-9.0f, -3.5f, -60, 0, -12, -6, QStringLiteral("Level"), {});
    level->setFixedHeight(compact ? 10 : 14);
    column->addWidget(level);
    auto* quiet = new LiveMeterBar(-40.0f, std::nullopt, -60, 0, -12, -6, QStringLiteral("Level"), {});
    quiet->setFixedHeight(compact ? 10 : 14);
    column->addWidget(quiet);
    column->addWidget(new MeterScale({{QStringLiteral("-60"), 0.0},
                                      {QStringLiteral("-40"), 1.0 / 3.0},
                                      {QStringLiteral("-20"), 2.0 / 3.0},
                                      {QStringLiteral("0"), 1.0}}));
    auto* sliders = new QHBoxLayout;
    auto* slider = new MiniSlider(0.3);
    slider->setAccessibleName(QStringLiteral("Mix"));
    sliders->addWidget(slider);
    sliders->addWidget(new MiniSlider(0.85));
    column->addLayout(sliders);
    column->addStretch(1);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    return root;
}

}  // namespace

std::vector<WidgetSheet> panelSheets() {
    return {
        {QStringLiteral("kit-state-panels.png"), QStringLiteral("State panels"),
         QStringList{QStringLiteral("overlay"), QStringLiteral("banner"), QStringLiteral("focused"), QStringLiteral("panel")},
         QSize(640, 250), statePanelsCell},
        {QStringLiteral("kit-options-button.png"), QStringLiteral("Processor options button"),
         QStringList{QStringLiteral("enabled"), QStringLiteral("disabled"), QStringLiteral("focused"), QStringLiteral("open")},
         QSize(400, 240), optionsButtonCell},
        {QStringLiteral("kit-progress-card.png"), QStringLiteral("Progress overlay card"),
         QStringList{QStringLiteral("importing"), QStringLiteral("almost"), QStringLiteral("finished")}, QSize(620, 600),
         progressCardCell},
        {QStringLiteral("kit-toasts.png"), QStringLiteral("Activity toasts"),
         QStringList{QStringLiteral("progress"), QStringLiteral("outcomes")}, QSize(560, 230), toastsCell},
        {QStringLiteral("kit-meter-chrome.png"), QStringLiteral("Progress bar, meter chrome and mini slider"),
         PANEL_KIT_STATES, QSize(420, 260), meterChromeCell},
    };
}

}  // namespace velmar::gallery
