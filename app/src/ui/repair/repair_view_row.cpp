#include "ui/repair/repair_view_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tab_parts.h"
#include "ui/repair/repair_view_row_rules.h"

namespace velmar::ui::repair {

const QString RepairViewRow::TOGGLE_TIP = QStringLiteral(
    "Switch the display between the waveform and a spectrogram of the visible window. The spectrogram shows hum as "
    "horizontal lines, clicks as vertical spikes, and hiss as a haze.");

namespace {

// One capsule of the row on the head-up fill with its hairline.
class RowCapsule final : public QWidget {
public:
    RowCapsule(QMargins padding, int spacing, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->setSpacing(spacing);
        kit::repaintOnThemeChange(this);
    }
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const kit::ColorScheme scheme = kit::ThemeState::instance().scheme();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2.0;
        painter.setBrush(kit::HudFill::color(scheme));
        painter.setPen(QPen(kit::Theme::stroke.resolve(scheme), 1.0));
        painter.drawRoundedRect(r, radius, radius);
    }
};

// The 1 × 14 hairline between the zoom buttons and zoom-to-selection.
class RowDivider final : public QWidget {
public:
    explicit RowDivider(QWidget* parent) : QWidget(parent) {
        setFixedSize(1, 14);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kit::Theme::stroke.resolve(kit::ThemeState::instance().scheme()));
    }
};

const QString WAVE_TITLE = QStringLiteral("Wave");
const QString WAVE_SYMBOL = QStringLiteral("waveform");
const QString SPECTRO_TITLE = QStringLiteral("Spectro");
const QString SPECTRO_SYMBOL = QStringLiteral("square.stack.3d.down.right");
const QString ZOOM_OUT_SYMBOL = QStringLiteral("minus");
const QString ZOOM_IN_SYMBOL = QStringLiteral("plus");
const QString ZOOM_SELECTION_SYMBOL = QStringLiteral("arrow.up.left.and.down.right.magnifyingglass");

// The pill's clear button: the cross centred on a faint 16-point circle.
RepairButtonLook clear_button_look() {
    RepairButtonLook look;
    look.symbol = QStringLiteral("xmark");
    look.symbolSize = 8;
    look.ink = kit::Theme::textSecondary;
    look.fill = RepairButtonLook::Fill::solid;
    look.fillFrom = repairFixed({1, 1, 1, 0.1});
    look.height = 16;
    look.padX = 3.5;  // 3.5 + 9 + 3.5: as wide as high
    return look;
}

}  // namespace

RepairButtonLook RepairViewRow::segmentLook(const QString& title, const QString& symbol, bool selected) {
    RepairButtonLook look;
    look.symbol = symbol;
    look.symbolSize = 9;
    look.title = title;
    look.titleSize = 10;
    look.titleWeight = QFont::Black;
    look.ink = kit::Theme::textPrimary;
    look.spacing = 4;
    look.padX = 9;
    look.height = 22;
    look.selected = selected;
    if (selected) {
        // The same wash at both ends: the gradient only lets the theme's accent show through.
        const kit::AdaptiveColor wash = repairFixed(kit::Theme::accent.withAlpha(0.2));
        look.fill = RepairButtonLook::Fill::horizontalGradient;
        look.fillFrom = wash;
        look.fillTo = wash;
    }
    return look;
}

RepairButtonLook RepairViewRow::zoomButtonLook(const QString& symbol, bool enabled) {
    RepairButtonLook look;
    look.symbol = symbol;
    look.symbolSize = 10;
    look.ink = enabled ? kit::Theme::textSecondary : kit::Theme::textDim;
    look.height = 20;
    look.padX = 5.5;  // 5.5 + 11 + 5.5: the 22-point frame
    return look;
}

RepairViewRow::RepairViewRow(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("repairViewRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* toggle = new RowCapsule(QMargins(2, 2, 2, 2), 2, this);
    wave_ = new RepairButton(segmentLook(WAVE_TITLE, WAVE_SYMBOL, true), toggle);
    wave_->setObjectName(QStringLiteral("repairViewWave"));
    spectro_ = new RepairButton(segmentLook(SPECTRO_TITLE, SPECTRO_SYMBOL, false), toggle);
    spectro_->setObjectName(QStringLiteral("repairViewSpectro"));
    toggle->row()->addWidget(wave_);
    toggle->row()->addWidget(spectro_);
    kit::tip(toggle, TOGGLE_TIP);
    connect(wave_, &QAbstractButton::clicked, this, [this] {
        if (model_.settings().repairShowSpectrogram()) model_.settings().setRepairShowSpectrogram(false);
    });
    connect(spectro_, &QAbstractButton::clicked, this, [this] {
        if (!model_.settings().repairShowSpectrogram()) model_.settings().setRepairShowSpectrogram(true);
    });
    layout->addWidget(toggle);

    auto* pill = new RowCapsule(QMargins(9, 5, 5, 5), 6, this);
    pill_ = pill;
    kit::TypeStyle regionType{10, QFont::DemiBold, true};
    regionText_ = new kit::TextLabel(QString(), kit::kitFont(regionType), kit::Theme::textSecondary, pill);
    clear_ = new RepairButton(clear_button_look(), pill);
    clear_->setAccessibleName(QStringLiteral("Clear repair selection"));
    kit::tip(clear_, QStringLiteral("Clear the selected region"));
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearRepairSelection(true); });
    pill->row()->addWidget(new RepairTabDot(repairFixed(kit::Theme::accent), 6, pill), 0, Qt::AlignVCenter);
    pill->row()->addWidget(regionText_);
    pill->row()->addWidget(clear_);
    layout->addWidget(pill);
    layout->addStretch(1);

    auto* zoom = new RowCapsule(QMargins(7, 4, 7, 4), 3, this);
    zoomOut_ = new RepairButton(zoomButtonLook(ZOOM_OUT_SYMBOL, false), zoom);
    zoomOut_->setAccessibleName(QStringLiteral("Zoom out"));
    kit::TypeStyle readoutType{10, QFont::Black, true};
    zoomLabel_ = new kit::TextLabel(QString(), kit::kitFont(readoutType), kit::Theme::textSecondary, zoom);
    zoomLabel_->setAccessibleName(QStringLiteral("Zoom"));
    zoomLabel_->setFixedWidth(46);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    zoomIn_ = new RepairButton(zoomButtonLook(ZOOM_IN_SYMBOL, false), zoom);
    zoomIn_->setAccessibleName(QStringLiteral("Zoom in"));
    zoomSelection_ = new RepairButton(zoomButtonLook(ZOOM_SELECTION_SYMBOL, false), zoom);
    zoomSelection_->setAccessibleName(QStringLiteral("Zoom to selection"));
    kit::tip(zoomOut_, QStringLiteral("Zoom out"));
    kit::tip(zoomIn_, QStringLiteral("Zoom in on the selection for a more granular edit"));
    kit::tip(zoomSelection_, QStringLiteral("Zoom the waveform to frame the selected region"));
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { model_.zoomRepairOnSelection(0.4); });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { model_.zoomRepairOnSelection(2.5); });
    connect(zoomSelection_, &QAbstractButton::clicked, this, [this] { model_.zoomRepairToSelection(); });
    zoom->row()->addWidget(zoomOut_);
    zoom->row()->addWidget(zoomLabel_);
    zoom->row()->addWidget(zoomIn_);
    zoom->row()->addSpacing(2);
    zoom->row()->addWidget(new RowDivider(zoom), 0, Qt::AlignVCenter);
    zoom->row()->addSpacing(2);
    zoom->row()->addWidget(zoomSelection_);
    layout->addWidget(zoom);

    connect(&model_, &document::AppModel::documentChanged, this, &RepairViewRow::refresh);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, &RepairViewRow::refresh);
    connect(&model_.realtimePlayer(), &playback::RealtimeEngine::durationChanged, this, &RepairViewRow::refresh);
    refresh();
}

void RepairViewRow::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const bool spectro = s.repairShowSpectrogram();
    wave_->setAccessibleDescription(spectro ? QStringLiteral("Off") : QStringLiteral("Selected"));
    spectro_->setAccessibleDescription(spectro ? QStringLiteral("Selected") : QStringLiteral("Off"));
    wave_->setLook(segmentLook(WAVE_TITLE, WAVE_SYMBOL, !spectro));
    spectro_->setLook(segmentLook(SPECTRO_TITLE, SPECTRO_SYMBOL, spectro));
    const auto start = s.repairSelectionStart();
    const auto end = s.repairSelectionEnd();
    pill_->setVisible(start && end);
    regionText_->setText(RepairViewRowRules::regionLabel(start, end));
    const double vs = s.repairViewStart();
    const double ve = s.repairViewEnd();
    const double duration = model_.realtimePlayer().duration();
    const bool zoomed = RepairViewRowRules::zoomed(vs, ve);
    zoomLabel_->setText(RepairViewRowRules::zoomLabel(vs, ve));
    zoomLabel_->setColor(zoomed ? kit::AdaptiveColor{kit::Theme::accent, kit::Theme::accent} : kit::Theme::textSecondary);
    zoomOut_->setLook(zoomButtonLook(ZOOM_OUT_SYMBOL, zoomed));
    zoomOut_->setEnabled(zoomed);
    zoomOut_->setDisabledReason(zoomed ? std::nullopt : std::optional<QString>(RepairViewRowRules::ZOOM_OUT_REASON));
    const bool canIn = RepairViewRowRules::zoomInEnabled(vs, ve, duration);
    zoomIn_->setLook(zoomButtonLook(ZOOM_IN_SYMBOL, canIn));
    zoomIn_->setEnabled(canIn);
    zoomIn_->setDisabledReason(canIn ? std::nullopt : std::optional<QString>(RepairViewRowRules::ZOOM_IN_REASON));
    const bool canSelection = RepairViewRowRules::zoomToSelectionEnabled(start, end);
    zoomSelection_->setLook(zoomButtonLook(ZOOM_SELECTION_SYMBOL, canSelection));
    zoomSelection_->setEnabled(canSelection);
    zoomSelection_->setDisabledReason(
        canSelection ? std::nullopt : std::optional<QString>(RepairViewRowRules::ZOOM_SELECTION_REASON));
}

}  // namespace velmar::ui::repair
