#include "ui/studio/stems/stem_resonance_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/studio/stems/stem_capsule.h"
#include "ui/studio/stems/stem_resonance_rules.h"
#include "ui/studio/stems/stems_card.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

constexpr double KNOB_SIZE = 64.0;
constexpr double PANEL_HEIGHT = 306.0;
// The knobs' positions are stored in hundredths.
constexpr double KNOB_QUANTISE = 100.0;

const QString SENSITIVITY_TIP = QStringLiteral(
    "How readily resonant bands trigger. Maximum reduction is set separately. Double-click to switch it off.");
const QString MAX_CUT_TIP = QStringLiteral(
    "The deepest reduction any resonance may receive. Lower values keep mastering moves restrained.");
const QString FOCUS_TIP = QStringLiteral(
    "Broad to surgical filter selectivity. Higher values isolate narrow ringing; lower values smooth wider buildup.");
const QString AUTO_TIP = QStringLiteral(
    "Analyze the loudest sections of this stem and automatically set sensitivity, reduction, focus, timing, and "
    "working range.");

class StemControlsRule final : public QWidget {
public:
    explicit StemControlsRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke.resolve()); }
};

kit::PillSelector* choiceSelector(const std::vector<ResonanceChoice>& choices, QWidget* parent) {
    std::vector<kit::PillSelector::Option> options;
    for (const auto& choice : choices) options.push_back({QVariant(QString::fromStdString(choice.value)), choice.label});
    auto tooltip = [&choices](const QVariant& value) -> std::optional<QString> {
        for (const auto& choice : choices)
            if (QString::fromStdString(choice.value) == value.toString()) return choice.tooltip;
        return std::nullopt;
    };
    auto* selector = new kit::PillSelector(std::move(options), QVariant(), 3.0, tooltip, parent);
    // The selector shares its width equally among its pills: every pill keeps its whole word
    // ("Balanced") only while the row is at least as many widest pills wide.
    int natural = 0;
    int widest = 0;
    for (int i = 0; i < selector->count(); ++i) {
        natural += selector->pill(i)->sizeHint().width();
        widest = std::max(widest, selector->pill(i)->sizeHint().width());
    }
    selector->setMinimumWidth(selector->sizeHint().width() - natural + widest * selector->count());
    return selector;
}

}  // namespace

// ---- Controls ----

StemResonanceControls::StemResonanceControls(main::ContentController& controller, const model::Stem& stem,
                                             QWidget* parent)
    : kit::StemPanelSurface(14.0, parent), controller_(controller), model_(controller.model()), stem_(stem) {
    setObjectName(QStringLiteral("stemResonanceControls"));
    setContentsMargins(0, 0, 0, 0);
    setFixedHeight(int(PANEL_HEIGHT));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new StemSectionTitle(QStringLiteral("SUPPRESSION"), QStringLiteral("waveform.badge.minus"), this));
    header->addStretch(1);
    autoDetect_ = new StemCapsule(this);
    autoDetect_->setObjectName(QStringLiteral("stemResonanceAutoDetect"));
    kit::tip(autoDetect_, AUTO_TIP);
    connect(autoDetect_, &QAbstractButton::clicked, this, [this] {
        if (index_ >= 0) model_.learnStemResonance(index_);
    });
    header->addWidget(autoDetect_);
    auto* chip = new StemCapsule(this);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFocusPolicy(Qt::NoFocus);
    chip_ = chip;
    header->addWidget(chip_);
    column->addLayout(header);

    auto* knobs = new QHBoxLayout();
    knobs->setSpacing(28);
    sensitivity_ = new kit::Knob(QStringLiteral("SENSITIVITY"), 0, QString(), KNOB_SIZE, this);
    sensitivity_->setResetValue(0.0);
    sensitivity_->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    kit::tip(sensitivity_, SENSITIVITY_TIP);
    maxCut_ = new kit::Knob(QStringLiteral("MAX CUT"), 0, QString(), KNOB_SIZE, this);
    maxCut_->setResetValue(resonanceMaxCutPosition(RESONANCE_MAX_CUT_RESET_DB));
    maxCut_->setEntry(kit::KnobValueScale::linear(0, RESONANCE_MAX_CUT_TOP_DB, "dB", 1));
    kit::tip(maxCut_, MAX_CUT_TIP);
    focus_ = new kit::Knob(QStringLiteral("FOCUS"), 0, QString(), KNOB_SIZE, this);
    focus_->setResetValue(RESONANCE_FOCUS_RESET);
    focus_->setEntry(kit::KnobValueScale::linear(RESONANCE_Q_LOW, RESONANCE_Q_HIGH, "Q", 2));
    kit::tip(focus_, FOCUS_TIP);
    for (kit::Knob* knob : {sensitivity_, maxCut_, focus_}) {
        // Every gesture (drag, key step, typed value, double-click) records one undo step first.
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        knobs->addWidget(knob, 1, Qt::AlignCenter);
    }
    connect(sensitivity_, &kit::Knob::valueEdited, this, [this](double p) {
        if (index_ < 0) return;
        model_.stemBinding(index_, &model::Stem::resonance, 0.0, KNOB_QUANTISE).set(std::clamp(p, 0.0, 1.0));
    });
    connect(maxCut_, &kit::Knob::valueEdited, this, [this](double p) {
        if (index_ < 0) return;
        model_.stemBinding(index_, &model::Stem::resonanceMaxReductionDB, RESONANCE_MAX_CUT_RESET_DB)
            .set(resonanceMaxCutFromPosition(p));
    });
    connect(focus_, &kit::Knob::valueEdited, this, [this](double p) {
        if (index_ < 0) return;
        model_.stemBinding(index_, &model::Stem::resonanceFocus, RESONANCE_FOCUS_RESET, KNOB_QUANTISE)
            .set(std::clamp(p, 0.0, 1.0));
    });
    column->addLayout(knobs);
    column->addWidget(new StemControlsRule(this));

    auto* selectors = new QHBoxLayout();
    selectors->setSpacing(16);
    auto addColumn = [&](const QString& title, kit::PillSelector*& selector, kit::TextLabel*& description,
                         const std::vector<ResonanceChoice>& choices, bool isDetection) {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(7);
        auto* label = new kit::TextLabel(title, kit::kitFont(Theme::Typography::control), Theme::textDim, this);
        label->setTracking(0.55);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        selector = choiceSelector(choices, this);
        connect(selector, &kit::PillSelector::selectionChanged, this,
                [this, isDetection](const QVariant& value) { pick(isDetection, value.toString()); });
        stack->addWidget(selector, 0, Qt::AlignHCenter);
        description = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
        description->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        stack->addWidget(description);
        selectors->addLayout(stack, 1);
    };
    addColumn(QStringLiteral("DETECTION"), detection_, detectionText_, resonanceDetectionChoices(), true);
    addColumn(QStringLiteral("RESPONSE"), response_, responseText_, resonanceResponseChoices(), false);
    column->addLayout(selectors);
    column->addStretch(1);
    display(stem, -1);
}

void StemResonanceControls::display(const model::Stem& stem, int index) {
    stem_ = stem;
    index_ = index;
    refresh();
}

QString StemResonanceControls::detectionDescription() const { return detectionText_->text(); }
QString StemResonanceControls::responseDescription() const { return responseText_->text(); }
QString StemResonanceControls::statusText() const { return static_cast<StemCapsule*>(chip_)->look().text; }

void StemResonanceControls::pick(bool detection, const QString& value) {
    model_.checkpoint();
    if (index_ < 0) return;
    if (detection) model_.stemBinding(index_, &model::Stem::resonanceMode, std::string("balanced")).set(value.toStdString());
    else model_.stemBinding(index_, &model::Stem::resonanceResponse, std::string("natural")).set(value.toStdString());
}

void StemResonanceControls::refresh() {
    // A stem that is gone reads the fallbacks.
    model::Stem shown = index_ >= 0 ? stem_ : model::Stem{};
    if (index_ < 0) {
        shown.resonanceMaxReductionDB = RESONANCE_MAX_CUT_RESET_DB;
        shown.resonanceFocus = RESONANCE_FOCUS_RESET;
    }
    const bool active = resonanceActive(shown.resonance);
    const bool learning = model_.learningResonanceStems().count(stem_.id) > 0;
    StemCapsule::Look detect;
    detect.spinner = learning;
    detect.symbol = learning ? QString() : QStringLiteral("sparkles");
    detect.text = learning ? QStringLiteral("Detecting") : QStringLiteral("Auto Detect");
    detect.symbolSize = 10;
    detect.ink = Theme::textSecondary;
    autoDetect_->setLook(detect);
    autoDetect_->setEnabled(!learning);

    StemCapsule::Look chip;
    chip.text = resonanceStatusText(shown.resonance);
    chip.fontSize = 8.5;
    chip.weight = QFont::Black;
    chip.tracking = 0.8;
    chip.padX = 8;
    chip.ink = active ? Theme::positive : Theme::textDim;
    const kit::Rgba positive = Theme::positive.dark;
    const kit::Rgba positiveLight = Theme::positive.light;
    chip.fill = active ? kit::AdaptiveColor{positive.withAlpha(0.1), positiveLight.withAlpha(0.1)} : Theme::lift(0.04);
    chip.border = active ? kit::AdaptiveColor{positive.withAlpha(0.28), positiveLight.withAlpha(0.28)} : Theme::stroke;
    static_cast<StemCapsule*>(chip_)->setLook(chip);

    sensitivity_->setValue(shown.resonance);
    sensitivity_->setDisplay(resonanceSensitivityText(shown.resonance));
    maxCut_->setValue(resonanceMaxCutPosition(shown.resonanceMaxReductionDB));
    maxCut_->setDisplay(resonanceMaxCutText(shown.resonanceMaxReductionDB));
    focus_->setValue(shown.resonanceFocus);
    focus_->setDisplay(resonanceFocusText(shown.resonanceFocus));

    detection_->setSelection(QVariant(QString::fromStdString(shown.resonanceMode)));
    response_->setSelection(QVariant(QString::fromStdString(shown.resonanceResponse)));
    detectionText_->setText(resonanceDetectionShown(shown.resonanceMode).description);
    responseText_->setText(resonanceResponseShown(shown.resonanceResponse).description);
}

// ---- Section ----

StemResonanceSection::StemResonanceSection(main::ContentController& controller, const model::Stem& stem,
                                           QWidget* parent)
    : QWidget(parent), controller_(controller), model_(controller.model()), stem_(stem) {
    setObjectName(QStringLiteral("stemResonanceSection"));
    auto& monitoring = model_.realtimePlayer().monitoring();
    live_.totalCutDB = [&monitoring](int stemIndex) -> double {
        const auto& values = monitoring.stemResonanceDB();
        return stemIndex >= 0 && size_t(stemIndex) < values.size() ? double(values[size_t(stemIndex)]) : 0.0;
    };
    live_.bandCutDB = [&monitoring](int stemIndex, int band) -> double {
        const auto& values = monitoring.stemBandReductionDB();
        const long at = long(stemIndex) * RESONANCE_BANDS + band;
        return stemIndex >= 0 && at >= 0 && size_t(at) < values.size() ? double(values[size_t(at)]) : 0.0;
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    controls_ = new StemResonanceControls(controller_, stem_, this);
    monitor_ = new StemResonanceMonitor(controller_, stem_, this);
    monitor_->setReadings(&live_);
    row->addWidget(controls_, 1, Qt::AlignTop);
    row->addWidget(monitor_, 1, Qt::AlignTop);
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::stems:
        case document::DocProp::listeningStems:
        case document::DocProp::learningResonanceStems: refreshFromModel(); break;
        default: break;
        }
    });
    display(stem);
}

StemResonanceSection::~StemResonanceSection() = default;

void StemResonanceSection::setReadings(const StemResonanceReadings* readings) {
    monitor_->setReadings(readings ? readings : &live_);
}

void StemResonanceSection::display(const model::Stem& stem) {
    stem_ = stem;
    refreshFromModel();
}

void StemResonanceSection::refreshFromModel() {
    const auto& stems = model_.stems();
    const auto at = std::find_if(stems.begin(), stems.end(), [this](const model::Stem& s) { return s.id == stem_.id; });
    index_ = at == stems.end() ? -1 : int(at - stems.begin());
    if (at != stems.end()) stem_ = *at;
    controls_->display(stem_, index_);
    monitor_->display(stem_, index_);
}

}  // namespace velmar::ui::studio::stems
