#include "ui/studio/loudness/limiter_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/cleanup_toggle_chip.h"
#include "ui/main/refresher.h"
#include "ui/studio/loudness/loudness_look.h"
#include "ui/studio/loudness/loudness_texts.h"

namespace velmar::ui::studio::loudness {

using kit::Theme;
using model::LimiterArchitecture;
using model::LimiterReleaseStyle;

namespace {
kit::TextLabel* caption(QWidget* parent) {
    auto* text = label(QString(), 10.5, QFont::Medium, Theme::textDim, parent);
    text->setWrapping(true);
    return text;
}
}  // namespace

LimiterPanel::LimiterPanel(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("premiumLimiterPanel"));
    const settings::SettingsStore& s = model_.settings();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    // Header: the card's name and the drive readout.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(sectionLabel(QStringLiteral("LIMITER"), this));
    names->addWidget(label(QStringLiteral("Final stage after the loudness target"), 11.0, QFont::Medium, Theme::textDim, this));
    header->addLayout(names);
    header->addSpacing(8);
    header->addStretch(1);
    auto* drive = new QVBoxLayout;
    drive->setSpacing(1);
    readout_ = label(QString(), 22.0, QFont::Black, both(Theme::accent), this);
    readout_->setTabularDigits(true);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    drive->addWidget(readout_, 0, Qt::AlignRight);
    auto* driveName = label(QStringLiteral("DRIVE"), 8.0, QFont::Black, Theme::textDim, this);
    driveName->setTracking(0.8);
    drive->addWidget(driveName, 0, Qt::AlignRight);
    header->addLayout(drive);
    column->addLayout(header);

    // Architecture.
    auto* arch = new QVBoxLayout;
    arch->setSpacing(7);
    arch->addWidget(sectionLabel(QStringLiteral("ARCHITECTURE"), this));
    architecture_ = kit::PillSelector::forEnum<LimiterArchitecture>(
        {{LimiterArchitecture::classic, QStringLiteral("Classic")}, {LimiterArchitecture::adaptive, QStringLiteral("Adaptive")}},
        s.limiterArchitecture(), 3, [](LimiterArchitecture a) { return std::optional<QString>(architectureTip(a)); }, this);
    arch->addWidget(architecture_);
    architectureCaption_ = caption(this);
    arch->addWidget(architectureCaption_);
    column->addLayout(arch);
    connect(architecture_, &kit::PillSelector::selectionChanged, this, [this] {
        const auto chosen = architecture_->selectionAs<LimiterArchitecture>();
        // The selected pill again: no undo step, no write.
        if (chosen == model_.settings().limiterArchitecture()) return;
        model_.checkpoint();
        model_.settings().setLimiterArchitecture(chosen);
    });

    // Drive.
    auto* driveBox = new QWidget(this);
    auto* driveColumn = new QVBoxLayout(driveBox);
    driveColumn->setContentsMargins(0, 0, 0, 0);
    driveColumn->setSpacing(6);
    driveColumn->addWidget(sectionLabel(QStringLiteral("DRIVE"), driveBox));
    slider_ = new kit::MiniSlider(s.limiterPushDB() / DRIVE_MAXIMUM, driveBox);
    slider_->setAccessibleName(QStringLiteral("Drive"));
    slider_->setValueText([](double p) { return driveText(roundedDrive(p * DRIVE_MAXIMUM).value_or(0.0)) + QStringLiteral(" dB"); });
    driveColumn->addWidget(slider_);
    auto* ends = new QHBoxLayout;
    ends->addWidget(label(QStringLiteral("cleaner"), 8.0, QFont::Bold, Theme::textDim, driveBox));
    ends->addStretch(1);
    ends->addWidget(label(QStringLiteral("more level"), 8.0, QFont::Bold, Theme::textDim, driveBox));
    driveColumn->addLayout(ends);
    kit::tip(driveBox, QStringLiteral("Adds level into the final limiter. Higher values give a denser master, still delivered at "
                                      "its loudness target, with more limiting and less transient movement."));
    column->addWidget(driveBox);
    connect(slider_, &kit::MiniSlider::editStarted, this, [this] { model_.checkpoint(); });
    connect(slider_, &kit::MiniSlider::valueEdited, this, [this](double p) { writeDrive(p); });

    // Release and safety.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    auto* releaseBox = new QWidget(this);
    auto* releaseColumn = new QVBoxLayout(releaseBox);
    releaseColumn->setContentsMargins(0, 0, 0, 0);
    releaseColumn->setSpacing(7);
    releaseColumn->addWidget(sectionLabel(QStringLiteral("RELEASE"), releaseBox));
    release_ = kit::PillSelector::forEnum<LimiterReleaseStyle>(
        {{LimiterReleaseStyle::clean, QStringLiteral("Clean")},
         {LimiterReleaseStyle::punchy, QStringLiteral("Punchy")},
         {LimiterReleaseStyle::smooth, QStringLiteral("Smooth")}},
        s.limiterReleaseStyle(), 3, [](LimiterReleaseStyle r) { return std::optional<QString>(releaseTip(r)); }, releaseBox);
    releaseColumn->addWidget(release_);
    releaseCaption_ = caption(releaseBox);
    releaseColumn->addWidget(releaseCaption_);
    releaseColumn->addStretch(1);
    kit::tip(releaseBox, QStringLiteral("How quickly the limiter recovers after catching peaks."));
    bottom->addWidget(releaseBox, 1, Qt::AlignTop);
    connect(release_, &kit::PillSelector::selectionChanged, this, [this] {
        const auto chosen = release_->selectionAs<LimiterReleaseStyle>();
        if (chosen == model_.settings().limiterReleaseStyle()) return;
        model_.checkpoint();
        model_.settings().setLimiterReleaseStyle(chosen);
    });

    auto* safetyBox = new QWidget(this);
    safetyBox->setFixedWidth(168);
    auto* safetyColumn = new QVBoxLayout(safetyBox);
    safetyColumn->setContentsMargins(0, 0, 0, 0);
    safetyColumn->setSpacing(7);
    safetyColumn->addWidget(sectionLabel(QStringLiteral("SAFETY"), safetyBox));
    safety_ = main::cleanupToggleChip(QStringLiteral("TRUE PEAK LOCK"), s.truePeakSafetyLock(), Theme::positive,
                                      std::nullopt,
                                      [this] {
                                          model_.checkpoint();
                                          model_.settings().setTruePeakSafetyLock(!model_.settings().truePeakSafetyLock());
                                      },
                                      safetyBox);
    kit::tip(safety_, QStringLiteral("Adds a final true-peak safety pass to the rendered master and export. Leave this on "
                                     "unless you intentionally want no final safety catch."));
    safetyColumn->addWidget(safety_, 0, Qt::AlignLeft);
    safetyCaption_ = caption(safetyBox);
    safetyColumn->addWidget(safetyCaption_);
    safetyColumn->addStretch(1);
    bottom->addWidget(safetyBox, 0, Qt::AlignTop);
    column->addLayout(bottom);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::limiterPushDB:
        case settings::Prop::limiterArchitecture:
        case settings::Prop::limiterReleaseStyle:
        case settings::Prop::truePeakSafetyLock: refresher_->request(); break;
        default: break;
        }
    });
    refresh();
}

LimiterPanel::~LimiterPanel() = default;

void LimiterPanel::flush() { refresher_->flush(); }

void LimiterPanel::writeDrive(double position) {
    const std::optional<double> rounded = roundedDrive(position * DRIVE_MAXIMUM);
    if (!rounded || *rounded == model_.settings().limiterPushDB()) return;
    model_.settings().setLimiterPushDB(*rounded);
}

void LimiterPanel::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const double drive = s.limiterPushDB();
    const bool warns = driveWarns(drive);
    readout_->setText(driveText(drive));
    readout_->setColor(warns ? Theme::Semantic::warningInk : both(Theme::accent));
    if (!slider_->dragging()) slider_->setValue(drive / DRIVE_MAXIMUM);
    slider_->setTint(warns ? std::optional<kit::Rgba>(Theme::meterWarn) : std::optional<kit::Rgba>(Theme::accent));
    architecture_->setSelection(kit::PillSelector::toVariant(s.limiterArchitecture()));
    architectureCaption_->setText(loudness::architectureCaption(s.limiterArchitecture()));
    release_->setSelection(kit::PillSelector::toVariant(s.limiterReleaseStyle()));
    releaseCaption_->setText(loudness::releaseCaption(s.limiterReleaseStyle()));
    safety_->setOn(s.truePeakSafetyLock());
    safetyCaption_->setText(loudness::safetyCaption(s.truePeakSafetyLock()));
}

void LimiterPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::moduleFill.resolve());
    painter.setPen(QPen(faded(both(Theme::accent), 0.12).resolve(), 1.0));
    painter.drawRoundedRect(shape, 14.0, 14.0);
}

}  // namespace velmar::ui::studio::loudness
