#include "ui/studio/stereo/stereo_detail_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::studio::stereo {

using kit::Theme;

namespace {

constexpr double STEREO_DETAIL_RESET_POSITION = 0.4;  // an amount of 0.2

class StereoDetailTile final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintStereoDetailTile(p, size());
    }
};

}  // namespace

void paintStereoDetailTile(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    p.setBrush(Theme::moduleFill.resolve());
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
}

double stereoDetailKnobPosition(double amount) { return amount * 2.0; }
double stereoDetailAmount(double position) { return position * 0.5; }

QString stereoDetailAmountText(double amount) {
    const double percent = amount * 100.0;
    if (!std::isfinite(percent)) return QStringLiteral("—");
    // "%.0f" rounds halves to even; the C locale's digits.
    return QString::number(std::nearbyint(percent), 'f', 0) + QLatin1Char('%');
}

StereoDetailPanel::StereoDetailPanel(const model::StereoDetailSettings& settings, std::function<void()> onBeginEdit,
                                     QWidget* parent)
    : QWidget(parent), settings_(settings), onBeginEdit_(std::move(onBeginEdit)) {
    setObjectName(QStringLiteral("stereoDetailPanel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(tile(QStringLiteral("RECOVER SIDES"),
                        QStringLiteral("Keep some removed side detail in the center when narrowing. Does not recover "
                                       "missing audio."),
                        true),
                   1, Qt::AlignTop);
    row->addWidget(tile(QStringLiteral("STEREOIZE"),
                        QStringLiteral("Add subtle space from the center above 250 Hz. Added width cancels on mono "
                                       "fold-down."),
                        false),
                   1, Qt::AlignTop);
    refresh();
}

QWidget* StereoDetailPanel::tile(const QString& title, const QString& description, bool recover) {
    auto* tile = new StereoDetailTile(this);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* label = new kit::TextLabel(title, kit::kitFont(Theme::Typography::control), Theme::textDim, tile);
    label->setTracking(0.55);
    header->addWidget(label);
    header->addStretch(1);
    auto* chip = new kit::VelmarBypassChip(recover ? settings_.recoverEnabled : settings_.stereoizeEnabled, title, true,
                                           std::nullopt, tile);
    connect(chip, &QAbstractButton::clicked, this, [this, recover] {
        edit([recover](model::StereoDetailSettings& s) {
            if (recover) s.recoverEnabled = !s.recoverEnabled;
            else s.stereoizeEnabled = !s.stereoizeEnabled;
        });
    });
    header->addWidget(chip);
    column->addLayout(header);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(16);
    const double amount = recover ? settings_.recover : settings_.stereoize;
    auto* knob = new kit::Knob(QStringLiteral("AMOUNT"), stereoDetailKnobPosition(amount), stereoDetailAmountText(amount),
                               66, tile);
    knob->setResetValue(STEREO_DETAIL_RESET_POSITION);
    knob->setEntry(kit::KnobValueScale::linear(0, 50, "%", 0));
    connect(knob, &kit::Knob::editStarted, this, [this] {
        if (onBeginEdit_) onBeginEdit_();
    });
    connect(knob, &kit::Knob::valueEdited, this, [this, recover](double position) {
        model::StereoDetailSettings next = settings_;
        (recover ? next.recover : next.stereoize) = stereoDetailAmount(position);
        settings_ = next;
        refresh();
        Q_EMIT settingsEdited(next);
    });
    controls->addWidget(knob, 0, Qt::AlignVCenter);
    auto* caption = new kit::TextLabel(recover ? QStringLiteral("Re-center detail removed by narrowing.")
                                               : QStringLiteral("Space above 250 Hz; added width cancels in mono."),
                                       kit::kitFont(Theme::Typography::supporting), Theme::textDim, tile);
    caption->setWrapping(true);
    kit::tip(caption, description);
    controls->addWidget(caption, 1, Qt::AlignVCenter);
    column->addLayout(controls);

    (recover ? recoverChip_ : stereoizeChip_) = chip;
    (recover ? recoverKnob_ : stereoizeKnob_) = knob;
    return tile;
}

void StereoDetailPanel::edit(const std::function<void(model::StereoDetailSettings&)>& change) {
    if (onBeginEdit_) onBeginEdit_();
    model::StereoDetailSettings next = settings_;
    change(next);
    settings_ = next;
    refresh();
    Q_EMIT settingsEdited(next);
}

void StereoDetailPanel::setSettings(const model::StereoDetailSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    refresh();
}

void StereoDetailPanel::refresh() {
    recoverChip_->setProcessorEnabled(settings_.recoverEnabled);
    stereoizeChip_->setProcessorEnabled(settings_.stereoizeEnabled);
    if (!recoverKnob_->dragging()) recoverKnob_->setValue(stereoDetailKnobPosition(settings_.recover));
    recoverKnob_->setDisplay(stereoDetailAmountText(settings_.recover));
    if (!stereoizeKnob_->dragging()) stereoizeKnob_->setValue(stereoDetailKnobPosition(settings_.stereoize));
    stereoizeKnob_->setDisplay(stereoDetailAmountText(settings_.stereoize));
}

}  // namespace velmar::ui::studio::stereo
