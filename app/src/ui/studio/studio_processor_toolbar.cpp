#include "ui/studio/studio_processor_toolbar.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/studio/studio_comparison_differences_view.h"
#include "ui/studio/studio_control.h"

namespace velmar::ui::studio {

using model::StudioABSlot;
using model::StudioProcessor;

QString studioProcessorName(StudioProcessor processor) {
    switch (processor) {
    case StudioProcessor::tone: return QStringLiteral("Tone");
    case StudioProcessor::stereo: return QStringLiteral("Stereo");
    case StudioProcessor::character: return QStringLiteral("Character");
    case StudioProcessor::color: return QStringLiteral("Color");
    case StudioProcessor::dynamics: return QStringLiteral("Dynamics");
    case StudioProcessor::loudness: return QStringLiteral("Loudness");
    }
    return {};
}

model::SmartSection studioProcessorSmartSection(StudioProcessor processor) {
    switch (processor) {
    case StudioProcessor::tone: return model::SmartSection::tone;
    case StudioProcessor::stereo: return model::SmartSection::stereo;
    case StudioProcessor::character: return model::SmartSection::character;
    case StudioProcessor::color: return model::SmartSection::color;
    case StudioProcessor::dynamics: return model::SmartSection::dynamics;
    case StudioProcessor::loudness: return model::SmartSection::loudness;
    }
    return model::SmartSection::tone;
}

QString studioProcessorHelp(StudioProcessor processor) {
    switch (processor) {
    case StudioProcessor::tone:
        return QStringLiteral("Shape the mix with Tonal and Dynamic EQ. Routing and Phase stay above the spectrum; high- "
                              "and low-pass filters sit below it. A/B includes Tone and Spectrum Match, but not the "
                              "separately prepared Stem EQ.");
    case StudioProcessor::stereo:
        return QString::fromUtf8("Shape width by frequency and center the low end with Mono Bass. Recover Sides and "
                                 "Stereoize are included in this section\u2019s A/B. Check Mono when widening.");
    case StudioProcessor::character:
        return QString::fromUtf8("Use Cleanup, Resonance, Clarity and Air to refine the full mix. Their independent "
                                 "bypasses, active cuts and settings travel together in this section\u2019s A/B.");
    case StudioProcessor::color:
        return QStringLiteral("Saturation and Analog Depth remain independent. A/B includes both, including "
                              "single/multiband mode and all band settings. Switching comparison never changes the "
                              "other mastering sections.");
    case StudioProcessor::dynamics:
        return QStringLiteral("Shape movement with Low-End Leveler, Compression, Impact and Transient/Sustain. A/B "
                              "includes all four tools, including their bypass states.");
    case StudioProcessor::loudness:
        return QStringLiteral("Set delivery loudness and limiter behavior. A/B includes target, input gain, limiter "
                              "drive and safety settings. It leaves export format, sample rate and dither unchanged.");
    }
    return {};
}

QString studioDifferencesLabel(int count) {
    if (count <= 0) return QStringLiteral("Same settings");
    if (count == 1) return QStringLiteral("1 difference");
    return QString::asprintf("%lld", static_cast<long long>(count)) + QStringLiteral(" differences");
}

// ---- Toolbar ----

namespace {

// One slot button of the A/B selector: "⟨Section⟩ ⟨Slot⟩", the selected one washed and outlined
// in the accent.
class StudioSlotButton final : public QAbstractButton {
public:
    StudioSlotButton(StudioABSlot slot, QWidget* parent) : QAbstractButton(parent), slot_(slot) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        kit::repaintOnThemeChange(this);
    }
    void setState(const QString& section, bool selected) {
        const QString letter = slot_ == StudioABSlot::a ? QStringLiteral("A") : QStringLiteral("B");
        const QString title = section + QLatin1Char(' ') + letter;
        // The toolbar refreshes after every edit of the document: an unchanged slot keeps its
        // paint and its place.
        if (stateSet_ && title == text() && selected == selected_) return;
        stateSet_ = true;
        setText(title);
        setAccessibleName(section + QStringLiteral(" comparison ") + letter);
        selected_ = selected;
        kit::tip(this, QStringLiteral("Edit ") + section + QStringLiteral(" slot ") + letter +
                           QStringLiteral(". Switching stores the current slot and recalls only this section. Use "
                                          "Gain Match for listening comparisons."));
        updateGeometry();
        update();
    }
    bool isSelectedSlot() const { return selected_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(kit::kitFont(kit::Theme::Typography::control));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 20, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected_) {
            QColor fill = kit::Theme::accent.toQColor();
            fill.setAlphaF(0.18);
            QColor stroke = kit::Theme::accent.toQColor();
            stroke.setAlphaF(0.55);
            painter.setBrush(fill);
            painter.setPen(QPen(stroke, 1.0));
            painter.drawRoundedRect(r, 7, 7);
        }
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kit::Theme::accent.toQColor(), 1.5));
            painter.drawRoundedRect(r, 7, 7);
        }
        painter.setFont(kit::kitFont(kit::Theme::Typography::control));
        painter.setPen((isEnabled() ? kit::Theme::textPrimary : kit::Theme::textDim).resolve());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    StudioABSlot slot_;
    bool selected_ = false;
    bool stateSet_ = false;
};

// The A/B selector's well.
class SlotWell final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, kit::Theme::insetWell.resolve());
    }
};

QFrame* toolbarDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(1, 18);
    return line;
}

}  // namespace

std::vector<StudioProcessorToolbar::PowerItem> StudioProcessorToolbar::powerItems(StudioProcessor processor) {
    using document::AppModel;
    const auto flag = [](const char* title, auto getter, auto setter) {
        return PowerItem{QString::fromUtf8(title),
                         [getter](const AppModel& m) { return (m.settings().*getter)(); },
                         [setter](AppModel& m, bool on) { (m.settings().*setter)(on); }};
    };
    using S = settings::SettingsStore;
    switch (processor) {
    case StudioProcessor::character:
        return {flag("Character section", &S::characterEnabled, &S::setCharacterEnabled),
                PowerItem{},
                flag("Cleanup", &S::cleanupEnabled, &S::setCleanupEnabled),
                flag("Smoothness", &S::smoothnessEnabled, &S::setSmoothnessEnabled),
                flag("Fixed Cuts", &S::staticCutsEnabled, &S::setStaticCutsEnabled),
                PowerItem{QStringLiteral("Clarity"), [](const AppModel& m) { return m.settings().clarity().enabled; },
                          [](AppModel& m, bool on) {
                              model::ClaritySettings clarity = m.settings().clarity();
                              clarity.enabled = on;
                              m.settings().setClarity(clarity);
                          }},
                flag("Air", &S::airEnabled, &S::setAirEnabled)};
    case StudioProcessor::dynamics:
        return {flag("Dynamics section", &S::dynamicsEnabled, &S::setDynamicsEnabled),
                PowerItem{},
                flag("Low-End Leveler", &S::lowEndLevelerEnabled, &S::setLowEndLevelerEnabled),
                PowerItem{QStringLiteral("Transient / Sustain"),
                          [](const AppModel& m) { return m.settings().precision().temporal.enabled; },
                          [](AppModel& m, bool on) {
                              model::PrecisionSettings precision = m.settings().precision();
                              precision.temporal.enabled = on;
                              m.settings().setPrecision(precision);
                          }},
                flag("Compression", &S::compressionEnabled, &S::setCompressionEnabled),
                flag("Impact", &S::impactEnabled, &S::setImpactEnabled)};
    case StudioProcessor::color:
        // Saturation and Analog Depth are independent: no section switch here.
        return {flag("Saturation", &S::colorEnabled, &S::setColorEnabled),
                flag("Analog Depth", &S::analogDepthEnabled, &S::setAnalogDepthEnabled)};
    default: return {};
    }
}

StudioProcessorToolbar::StudioProcessorToolbar(document::AppModel& model, main::MainWindowState& state,
                                               std::function<void()> reset, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), reset_(std::move(reset)) {
    setObjectName(QStringLiteral("studioProcessorToolbar"));
    kit::repaintOnThemeChange(this);
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_->setContentsMargins(12, 8, 12, 8);
    comparisonGroup_ = new QWidget(this);
    auto* comparison = new QHBoxLayout(comparisonGroup_);
    comparison->setContentsMargins(0, 0, 0, 0);
    comparison->setSpacing(10);
    powerHost_ = new QWidget(this);
    auto* powerLayout = new QHBoxLayout(powerHost_);
    powerLayout->setContentsMargins(0, 0, 0, 0);
    powerChip_ = new kit::VelmarBypassChip(true, QString(), true, std::nullopt, powerHost_);
    powerLayout->addWidget(powerChip_);
    powerButton_ = new kit::VelmarChip(QStringLiteral("Processors"), QStringLiteral("power"),
                                       kit::VelmarChipKind::quiet, true, true, std::nullopt, true, powerHost_);
    kit::tip(powerButton_, QStringLiteral("Each processor keeps its own On/Bypassed state. Section bypass also applies "
                                          "to Character and Dynamics."));
    powerLayout->addWidget(powerButton_);
    powerMenu_ = new QMenu(this);
    comparison->addWidget(powerHost_);
    comparison->addWidget(toolbarDivider(this));
    auto* well = new SlotWell(this);
    auto* slots = new QHBoxLayout(well);
    slots->setContentsMargins(3, 3, 3, 3);
    slots->setSpacing(3);
    slotA_ = new StudioSlotButton(StudioABSlot::a, well);
    slotB_ = new StudioSlotButton(StudioABSlot::b, well);
    slots->addWidget(slotA_);
    slots->addWidget(slotB_);
    comparison->addWidget(well);
    differencesButton_ = new kit::VelmarChip(QStringLiteral("Same settings"), QStringLiteral("arrow.left.arrow.right"),
                                             kit::VelmarChipKind::quiet,
                                             true, true, std::nullopt, true, this);
    comparison->addWidget(differencesButton_);
    optionsButton_ = new kit::VelmarChip(QString(), QStringLiteral("ellipsis"), kit::VelmarChipKind::quiet, true, true,
                                         std::nullopt, true, this);
    optionsButton_->setAccessibleName(QStringLiteral("Processor comparison options"));
    optionsMenu_ = new QMenu(this);
    comparison->addWidget(optionsButton_);
    utilityGroup_ = new QWidget(this);
    auto* utility = new QHBoxLayout(utilityGroup_);
    utility->setContentsMargins(0, 0, 0, 0);
    utility->setSpacing(12);
    changedChip_ = new kit::VelmarOptionChip(QStringLiteral("Changed controls"), QStringLiteral("line.3.horizontal.decrease"),
                                             false, true, this);
    kit::tip(changedChip_, QStringLiteral("Show non-neutral processing moves in this section. Bypassed tools are "
                                          "hidden. This filter never changes the audio. Turn it off for all controls."));
    utility->addWidget(changedChip_);
    resetButton_ = new kit::VelmarChip(QStringLiteral("Reset"), QStringLiteral("arrow.counterclockwise"),
                                       kit::VelmarChipKind::quiet, true, true, std::nullopt, true, this);
    resetMenu_ = new QMenu(this);
    utility->addWidget(resetButton_);
    helpChip_ = new kit::VelmarChip(QStringLiteral("Help"), QStringLiteral("questionmark.circle"),
                                    kit::VelmarChipKind::quiet, true, true, std::nullopt, false, this);
    utility->addWidget(helpChip_);
    arrange(false);

    connect(powerChip_, &QAbstractButton::clicked, this, [this] { togglePower(); });
    const auto popup = [this](QWidget* button, QMenu* menu) {
        rebuildMenus();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    };
    connect(powerButton_, &QAbstractButton::clicked, this, [=, this] { popup(powerButton_, powerMenu_); });
    connect(optionsButton_, &QAbstractButton::clicked, this, [=, this] { popup(optionsButton_, optionsMenu_); });
    connect(resetButton_, &QAbstractButton::clicked, this, [=, this] { popup(resetButton_, resetMenu_); });
    connect(slotA_, &QAbstractButton::clicked, this, [this] {
        comparisons().select(StudioABSlot::a, processor_, model_);
        refresh();
    });
    connect(slotB_, &QAbstractButton::clicked, this, [this] {
        comparisons().select(StudioABSlot::b, processor_, model_);
        refresh();
    });
    connect(changedChip_, &QAbstractButton::clicked, this,
            [this] { state_.setStudioChangedOnly(!state_.studioChangedOnly()); });
    connect(helpChip_, &QAbstractButton::clicked, this, [this] { toggleHelp(); });
    connect(differencesButton_, &QAbstractButton::clicked, this, [this] { toggleDifferences(); });
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::studioComparisonsChanged, this, [this] { refresher_->request(); });
    connect(&state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::studioChangedOnly) refresher_->request();
    });
    rebuildMenus();
    refresh();
}

StudioProcessorToolbar::~StudioProcessorToolbar() {
    if (help_) delete help_;
    if (differences_) delete differences_;
}

kit::Popover* StudioProcessorToolbar::helpPopover() const { return help_; }
kit::Popover* StudioProcessorToolbar::differencesPopover() const { return differences_; }

model::StudioComparisons& StudioProcessorToolbar::comparisons() const { return model_.studioComparisons(); }

void StudioProcessorToolbar::toggleDifferences() {
    if (differences_) {
        differences_->dismiss();
        differences_->deleteLater();
        return;
    }
    auto* view = new StudioComparisonDifferencesView(processor_, comparisons().differences(processor_, model_));
    differences_ = new kit::Popover(differencesButton_, view, this);
    differences_->setFill(kit::Theme::overlayFill);
    connect(differences_, &kit::Popover::dismissed, this, [this] {
        if (differences_) differences_->deleteLater();
    });
    differences_->open();
}

QAbstractButton* StudioProcessorToolbar::slotButton(StudioABSlot slot) const {
    return slot == StudioABSlot::a ? slotA_ : slotB_;
}

void StudioProcessorToolbar::setProcessor(StudioProcessor processor) {
    if (processor == processor_) return;
    processor_ = processor;
    if (help_) help_->dismiss();
    if (differences_) differences_->dismiss();
    rebuildMenus();
    refresh();
}

void StudioProcessorToolbar::togglePower() {
    // One undo step restores the switch as it was.
    model_.checkpoint();
    settings::SettingsStore& s = model_.settings();
    switch (processor_) {
    case StudioProcessor::tone: s.setToneEnabled(!s.toneEnabled()); break;
    case StudioProcessor::stereo: s.setStereoEnabled(!s.stereoEnabled()); break;
    case StudioProcessor::loudness: s.setLoudnessEnabled(!s.loudnessEnabled()); break;
    default: break;
    }
    refresh();
}

void StudioProcessorToolbar::rebuildMenus() {
    const QString name = studioProcessorName(processor_);
    powerMenu_->clear();
    for (const PowerItem& item : powerItems(processor_)) {
        if (item.title.isEmpty()) {
            powerMenu_->addSeparator();
            continue;
        }
        QAction* action = powerMenu_->addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.read(model_));
        connect(action, &QAction::triggered, this, [this, item](bool on) {
            model_.checkpoint();
            item.write(model_, on);
            refresh();
        });
    }
    optionsMenu_->clear();
    const bool onA = comparisons().selected(processor_) == StudioABSlot::a;
    optionsMenu_->addAction(onA ? QStringLiteral("Copy A to B") : QStringLiteral("Copy B to A"), this, [this] {
        comparisons().copyToOther(processor_, model_);
        refresh();
    });
    optionsMenu_->addAction(QStringLiteral("A/B slots last for this open session."))->setEnabled(false);
    optionsMenu_->addAction(QStringLiteral("Use Versions to save whole masters."))->setEnabled(false);
    resetMenu_->clear();
    resetMenu_->addAction(QStringLiteral("Reset ") + name + QString::fromUtf8(" to defaults\u2026"), this, [this] {
        if (reset_) reset_();
    });
    const model::SmartSection section = studioProcessorSmartSection(processor_);
    QAction* smart = resetMenu_->addAction(QStringLiteral("Restore Smart recommendation"), this,
                                           [this, section] { model_.revertSectionToSmart(section); });
    smart->setEnabled(model_.hasCapturedSmartRecommendation() &&
                      !model_.smartAnalysisBlockedSections().contains(section));
}

void StudioProcessorToolbar::refresh() {
    const QString name = studioProcessorName(processor_);
    setAccessibleName(name + QStringLiteral(" actions"));
    const bool chip = processor_ == StudioProcessor::tone || processor_ == StudioProcessor::stereo ||
                      processor_ == StudioProcessor::loudness;
    powerChip_->setVisible(chip);
    powerButton_->setVisible(!chip);
    if (chip) {
        const settings::SettingsStore& s = model_.settings();
        powerChip_->setAccessibleName(name);
        powerChip_->setProcessorEnabled(processor_ == StudioProcessor::tone     ? s.toneEnabled()
                                        : processor_ == StudioProcessor::stereo ? s.stereoEnabled()
                                                                                : s.loudnessEnabled());
    }
    const StudioABSlot selected = comparisons().selected(processor_);
    static_cast<StudioSlotButton*>(slotA_)->setState(name, selected == StudioABSlot::a);
    static_cast<StudioSlotButton*>(slotB_)->setState(name, selected == StudioABSlot::b);
    differencesButton_->setTitle(studioDifferencesLabel(static_cast<int>(comparisons().differences(processor_, model_).size())));
    differencesButton_->setAccessibleName(QStringLiteral("Compare ") + name + QStringLiteral(" A and B values"));
    changedChip_->setOn(state_.studioChangedOnly());
    // Nothing here may change while the song is analysed or first mastered.
    setEnabled(!model_.isAnalyzing() && !model_.isInitialProcessing());
    rebuildMenus();
}

void StudioProcessorToolbar::toggleHelp() {
    if (help_) {
        help_->dismiss();
        help_->deleteLater();
        return;
    }
    auto* card = new QWidget;
    card->setFixedWidth(380);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const auto paragraph = [card](const QString& text, const kit::Theme::TypeStyle& style, const kit::AdaptiveColor& ink) {
        auto* label = new kit::TextLabel(text, kit::kitFont(style), ink, card);
        label->setWrapping(true);
        return label;
    };
    column->addWidget(paragraph(studioProcessorName(processor_), kit::Theme::Typography::action, kit::Theme::textPrimary));
    column->addWidget(paragraph(studioProcessorHelp(processor_), kit::Theme::Typography::supporting, kit::Theme::textPrimary));
    auto* rule = new QFrame(card);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    column->addWidget(paragraph(
        QStringLiteral("A/B compares this section only. The first switch starts with identical settings; edit B, then "
                       "return to A to compare. Your edits stay with the slot when you switch. Slots are temporary for "
                       "this open session; the current settings are saved normally. Whole-master Versions remain "
                       "separate."),
        kit::Theme::Typography::supporting, kit::Theme::textSecondary));
    column->addWidget(paragraph(
        QStringLiteral("Smart marks show the last captured recommendation, not factory defaults or live measurements. "
                       "Click a marked value or right-click its dial to restore that setting."),
        kit::Theme::Typography::supporting, kit::Theme::textSecondary));
    help_ = new kit::Popover(helpChip_, card, this);
    help_->setFill(kit::Theme::overlayFill);
    connect(help_, &kit::Popover::dismissed, this, [this] {
        if (help_) help_->deleteLater();
    });
    help_->open();
}

void StudioProcessorToolbar::flush() { refresher_->flush(); }

void StudioProcessorToolbar::arrange(bool twoRows) {
    twoRows_ = twoRows;
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    if (twoRows) {
        // Too narrow for one row: the utility group goes under the comparison group, both leading.
        row_->setDirection(QBoxLayout::TopToBottom);
        row_->setSpacing(10);
        row_->addWidget(comparisonGroup_, 0, Qt::AlignLeft);
        row_->addWidget(utilityGroup_, 0, Qt::AlignLeft);
    } else {
        row_->setDirection(QBoxLayout::LeftToRight);
        row_->setSpacing(16);
        row_->addWidget(comparisonGroup_, 0, Qt::AlignVCenter);
        row_->addStretch(1);
        row_->addWidget(utilityGroup_, 0, Qt::AlignVCenter);
    }
    updateGeometry();
}

int StudioProcessorToolbar::oneRowWidth() const {
    const QMargins m = row_->contentsMargins();
    // Both groups at their ideal widths, the spacing on either side of a flexible space of 8.
    return m.left() + comparisonGroup_->sizeHint().width() + 16 + 8 + 16 + utilityGroup_->sizeHint().width() + m.right();
}

void StudioProcessorToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool twoRows = width() < oneRowWidth();
    if (twoRows != twoRows_) arrange(twoRows);
}

void StudioProcessorToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, kit::Theme::moduleFill.resolve());
}

}  // namespace velmar::ui::studio
