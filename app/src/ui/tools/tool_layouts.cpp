#include "ui/tools/tool_layouts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/tools/shared_tool_transport.h"
#include "settings/settings_store.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/loudness_readings.h"
#include "ui/viz/spectrum_analyzer_view.h"
#include "ui/viz/stereo_band_field_scope.h"

namespace velmar::ui::tools {

using kit::Theme;

namespace {

QString toolLayoutsText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

kit::TextLabel* toolLayoutsSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// A vertical scroll area on the window background holding `content`.
QScrollArea* toolLayoutsScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

kit::CardSurface* toolLayoutsCard(QWidget* parent) {
    auto* card = new kit::CardSurface(14.0, false, parent);
    const QMargins shadow = kit::CardSurface::shadowMargins();
    card->setContentsMargins(shadow.left() + 16, shadow.top() + 16, shadow.right() + 16, shadow.bottom() + 16);
    return card;
}

}  // namespace

QWidget* makeToolLayoutSlot(const QString& name, int height, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    slot->setMinimumHeight(height);
    slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slot->setFixedHeight(height);
    return slot;
}

// ---- Placeholder ----

ToolPlaceholderView::ToolPlaceholderView(ToolWindow tool, QWidget* parent) : QWidget(parent) {
    const ToolWindowInfo& info = toolWindowInfo(tool);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new kit::GlyphView(toolLayoutsText(info.icon), 44, kit::AdaptiveColor{Theme::accent, Theme::accent}, this), 0, Qt::AlignHCenter);
    auto* title = new kit::TextLabel(toolLayoutsText(info.title), kit::kitFont(Theme::Typography::dialogTitle),
                                     Theme::textPrimary, this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setAccessibleName(toolLayoutsText(info.title));
}

// ---- Frequency scale ----

MetersFrequencyScale::MetersFrequencyScale(QWidget* parent) : QWidget(parent) {
    kit::repaintOnThemeChange(this);
    setFixedHeight(16);
    setAccessibleName(QString());
}

double MetersFrequencyScale::position(double hz, double width) {
    const double w = std::max(width - 54.0, 1.0);
    return 36.0 + w * std::log10(hz / 20.0) / 3.0;
}

void MetersFrequencyScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(kit::kitFont(Theme::Typography::control));
    painter.setPen(Theme::textSecondary.resolve());
    const QFontMetricsF metrics(painter.font());
    struct Mark {
        double hz;
        const char* text;
    };
    static constexpr Mark marks[] = {{20, "20 Hz"}, {100, "100"}, {1000, "1k"}, {10000, "10k"}, {20000, "20k"}};
    for (const Mark& mark : marks) {
        const QString text = QString::fromLatin1(mark.text);
        const double textWidth = metrics.horizontalAdvance(text);
        const double x = position(mark.hz, width());
        const double left = mark.hz == 20 ? x : mark.hz == 20000 ? x - textWidth : x - textWidth / 2;
        // Centred on y = 7.
        painter.drawText(QPointF(left, 7 + (metrics.ascent() - metrics.descent()) / 2), text);
    }
}

// ---- Meters & Analyzers ----

namespace {
// A plot row of at least 180 points with the tile's header, readouts and insets.
constexpr int tool_layouts_stereo_field_height = 256;
// The spectrum's level at the top of its plot.
constexpr float METERS_REFERENCE_DB = 36.0f;
}  // namespace

DetachedMetersView::DetachedMetersView(document::AppModel& model, ToolWindowStore* store, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Meters & Analyzers"), QStringLiteral("xmark"));
    QPointer<ToolWindowStore> guard(store);
    connect(close, &QAbstractButton::clicked, this, [guard] {
        if (guard) guard->close(ToolWindow::meters);
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Meters & Analyzers"), QStringLiteral("waveform.path.ecg"),
                                               std::nullopt, close, this));
    transport_ = new SharedToolTransport(model, false, true, playback::PlaybackCoordinator::shared(), this);
    column->addWidget(transport_);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    // The live engine's playback loudness against the session's target and ceiling, in full.
    playback::RealtimeEngine& engine = model.realtimePlayer();
    auto* loudness = toolLayoutsCard(content);
    loudnessReadings_ = new viz::EngineLoudnessReadings(engine, this);
    meter_ = new viz::WaveformLoudnessMeter(loudness);
    meter_->setObjectName(QStringLiteral("loudnessMeter"));
    meter_->setPlacement(false, false, true);
    meter_->setReadings(loudnessReadings_);
    (new QVBoxLayout(loudness))->addWidget(meter_);
    stack->addWidget(loudness);

    auto* spectrumCard = toolLayoutsCard(content);
    auto* spectrum = new QVBoxLayout(spectrumCard);
    spectrum->setSpacing(10);
    spectrumLabel_ = toolLayoutsSectionLabel(QString(), spectrumCard);
    spectrum->addWidget(spectrumLabel_);
    // The meters window's own frames of the engine's analyzer, after the tonal EQ.
    analyzer_ = new viz::SpectrumAnalyzerView(spectrumCard);
    analyzer_->setObjectName(QStringLiteral("spectrumAnalyzer"));
    analyzer_->setFixedHeight(180);
    analyzer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    analyzer_->bind(engine.monitoring(), std::nullopt, true);
    spectrum->addWidget(analyzer_);
    spectrum->addWidget(new MetersFrequencyScale(spectrumCard));
    stack->addWidget(spectrumCard);

    stack->addWidget(toolLayoutsSectionLabel(QStringLiteral("STEREO FIELD · MASTERED OUTPUT"), content));
    // The four band tiles of the mastered output's stereo field, each with its particle scope.
    auto* stereoField = new viz::StereoBandFieldScope(content);
    stereoField->setObjectName(QStringLiteral("stereoField"));
    stereoField->setMinimumHeight(tool_layouts_stereo_field_height);
    stereoField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stereoField->setQuality(model.visualQuality());
    stereoField->bind(model.realtimePlayer());
    stack->addWidget(stereoField);
    auto* note = new kit::TextLabel(
        QStringLiteral("Playback loudness precedes monitor correction. Spectrum shows the labeled tap; stereo fields "
                       "show the mastered signal. Rendered review and codec auditions use separate players and are "
                       "not measured here."),
        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, content);
    note->setWrapping(true);
    stack->addWidget(note);
    stack->addStretch(1);
    column->addWidget(toolLayoutsScroll(content, this), 1);

    playback::MonitoringControls& monitoring = model.realtimePlayer().monitoring();
    const auto refreshLabel = [this, &monitoring] {
        spectrumLabel_->setText(monitoring.singleBandColorSpectrumEnabled()
                                    ? QStringLiteral("SPECTRUM · COLOR INPUT")
                                    : QStringLiteral("SPECTRUM · AFTER TONE EQ"));
    };
    connect(&monitoring, &playback::MonitoringControls::singleBandColorSpectrumEnabledChanged, this, refreshLabel);
    refreshLabel();

    // The target and ceiling follow the session; the analyzer is live while the window is seen.
    QPointer<ToolWindowStore> registry(store);
    const auto refreshTargets = [this, &model] {
        meter_->setTarget(model.settings().target().lufs);
        meter_->setCeiling(model.settings().target().ceilingDBTP);
    };
    const auto refreshActive = [this, registry] {
        const bool active = registry && registry->visibleTools().count(ToolWindow::meters) > 0;
        analyzer_->setPresentation(playback::EQAnalyzerMode::post, METERS_REFERENCE_DB, active);
    };
    connect(&model.settings(), &settings::SettingsStore::propertyChanged, this, refreshTargets);
    if (store) connect(store, &ToolWindowStore::visibleToolsChanged, this, refreshActive);
    refreshTargets();
    refreshActive();
}

QString DetachedMetersView::spectrumLabel() const { return spectrumLabel_->text(); }

// ---- Stem EQ ----

StemEQWindowView::StemEQWindowView(document::AppModel& model, ToolWindowStore* store, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* back = new kit::VelmarChip(QStringLiteral("Return to workspace"), QStringLiteral("arrow.down.left.square"),
                                     kit::VelmarChipKind::quiet, false, true, std::nullopt, false);
    QPointer<ToolWindowStore> guard(store);
    connect(back, &QAbstractButton::clicked, this, [guard] {
        if (guard) guard->close(ToolWindow::stemEQ);
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Stem EQ"), QStringLiteral("waveform.badge.magnifyingglass"),
                                               std::nullopt, back, this));
    transport_ = new SharedToolTransport(model, false, true, playback::PlaybackCoordinator::shared(), this);
    column->addWidget(transport_);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->addWidget(makeToolLayoutSlot(QStringLiteral("stereoStemEQCard"), 320, content));
    stack->addStretch(1);
    column->addWidget(toolLayoutsScroll(content, this), 1);
}

// ---- Detach control ----

DetachToolButton::DetachToolButton(ToolWindowStore* store, std::optional<ToolWindow> detachedTool, ToolWindow tool,
                                   std::function<void()> beforeOpen, std::optional<ReviewPage> reviewPage,
                                   QWidget* parent)
    : QWidget(parent), store_(store), tool_(tool), beforeOpen_(std::move(beforeOpen)), reviewPage_(reviewPage) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const QString title = toolLayoutsText(toolWindowInfo(tool).title);
    const QString text = QStringLiteral("Open ") + title + QStringLiteral(" in a separate window");
    auto* button = new kit::VelmarIconButton(text, QStringLiteral("arrow.up.right.square"), this);
    button->setAccessibleName(text);
    kit::tip(button, QStringLiteral("Keep ") + title +
                         QStringLiteral(" open alongside your master. Size and position are remembered."));
    connect(button, &QAbstractButton::clicked, this, [this] { detach(); });
    row->addWidget(button);
    setVisible(store_ != nullptr && detachedTool != tool);
}

void DetachToolButton::detach() {
    if (store_) store_->beginTransfer(tool_, beforeOpen_, reviewPage_);
}

}  // namespace velmar::ui::tools
