#include "ui/studio/tone/eq_card.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/kit/workspace_state.h"
#include "ui/studio/tone/dynamic_eq_rules.h"
#include "ui/studio/tone/eq_card_rules.h"
#include "ui/studio/tone/live_eq_analyzer.h"

namespace velmar::ui::tone {

using kit::ColorScheme;
using kit::Theme;
using model::EQBandParam;

namespace {

kit::TextLabel* eq_card_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

}  // namespace

EQCard::EQCard(playback::MonitoringControls& player, std::function<double()> analysisSampleRate, QWidget* parent,
               std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("eqCard"));
    setAccessibleName(QStringLiteral("Tonal EQ"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(eq_card_section_label(QStringLiteral("TONE"), this));
    help_ = new kit::InfoDot(QStringLiteral("TONAL EQ"), tonalEQHelpLines(), this);
    title->addWidget(help_);
    header->addLayout(title);
    header->addSpacing(8);
    header->addStretch(1);
    analyzing_ = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::analyzing, QStringLiteral("Analyzing Reference"),
                                           QStringLiteral("Measuring the loaded reference without changing this master."),
                                           kit::VelmarStatePanelStyle::overlay, std::nullopt, {}, {}, std::nullopt, this);
    analyzing_->setObjectName(QStringLiteral("eqAnalyzingReference"));
    reference_ = new EQPaintedButton(QSizeF(120, 22), {}, this);
    reference_->setObjectName(QStringLiteral("eqMatchReference"));
    connect(reference_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onMatchReference) actions_.onMatchReference();
    });
    header->addWidget(analyzing_);
    header->addWidget(reference_);
    column->addLayout(header);

    // The plot with its toolbar and the analyzer-off overlay.
    plotArea_ = new QWidget(this);
    plotArea_->setObjectName(QStringLiteral("eqPlotArea"));
    auto* plotColumn = new QVBoxLayout(plotArea_);
    plotColumn->setContentsMargins(0, 0, 0, 0);
    plot_ = new LiveEQAnalyzer(player_, std::move(analysisSampleRate), plotArea_, std::move(clock));
    plotColumn->addWidget(plot_);
    toolbar_ = new EQPlotToolbar(plotArea_);
    analyzerOff_ = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::analyzerDisabled, std::nullopt, std::nullopt,
                                             kit::VelmarStatePanelStyle::overlay, std::nullopt, {}, {}, std::nullopt,
                                             plotArea_);
    analyzerOff_->setObjectName(QStringLiteral("eqAnalyzerOff"));
    // Over the plot, once: raising them again with every refresh would repaint them each time.
    toolbar_->raise();
    analyzerOff_->raise();
    plotArea_->installEventFilter(this);
    column->addWidget(plotArea_);

    toolbar_->onRouting = [this](model::EQScopeRoutingMode mode) {
        if (actions_.setGlobalScope) actions_.setGlobalScope(mode);
    };
    toolbar_->onPhase = [this](model::EQPhaseMode mode) {
        if (actions_.setPhaseMode) actions_.setPhaseMode(mode);
    };
    toolbar_->onToggleAnalyzer = [this] {
        if (actions_.setAnalyzerEnabled) actions_.setAnalyzerEnabled(!inputs_.analyzerEnabled);
    };
    toolbar_->onAnalyzerMode = [this](playback::EQAnalyzerMode mode) { chooseAnalyzerMode(mode); };

    // Cut filters.
    auto* filters = new QVBoxLayout;
    filters->setSpacing(7);
    filters->addWidget(eq_card_section_label(QStringLiteral("CUT FILTERS"), this));
    rows_ = new QBoxLayout(QBoxLayout::LeftToRight);
    rows_->setSpacing(12);
    highPass_ = new FilterControlRow(QStringLiteral("HIGH PASS"), 20, 600, this);
    lowPass_ = new FilterControlRow(QStringLiteral("LOW PASS"), 1000, 22000, this);
    highPass_->setObjectName(QStringLiteral("eqHighPassRow"));
    lowPass_->setObjectName(QStringLiteral("eqLowPassRow"));
    rows_->addWidget(highPass_, 1);
    rows_->addWidget(lowPass_, 1);
    filters->addLayout(rows_);
    column->addLayout(filters);
    for (FilterControlRow* row : {highPass_, lowPass_}) {
        const std::string id = row == highPass_ ? "hp" : "lp";
        row->onBeginEdit = [this] {
            if (actions_.onBeginEdit) actions_.onBeginEdit();
        };
        row->setBandValue = [this, id](EQBandParam band) {
            std::vector<EQBandParam> bands = inputs_.bands;
            const std::optional<std::size_t> index = firstBandIndex(bands, id);
            if (!index) return;
            bands[*index] = std::move(band);
            writeBands(std::move(bands));
        };
    }

    // The editor of the selected band.
    editor_ = new TonalBandEditor(this);
    editor_->onBeginEdit = [this] {
        if (actions_.onBeginEdit) actions_.onBeginEdit();
    };
    editor_->setBands = [this](std::vector<EQBandParam> bands) { writeBands(std::move(bands)); };
    column->addWidget(editor_);

    // The Dynamic EQ section's place.
    dynEqSlot_ = new QWidget(this);
    dynEqSlot_->setObjectName(QStringLiteral("dynamicEQSection"));
    auto* slot = new QVBoxLayout(dynEqSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    dynEq_ = new DynamicEQSection(player_, dynEqSlot_);
    slot->addWidget(dynEq_);
    column->addWidget(dynEqSlot_);

    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { refresh(); });
    refresh();
}

EQCard::~EQCard() = default;

void EQCard::setInputs(EQCardInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void EQCard::setActions(EQCardActions actions) {
    actions_ = std::move(actions);
    refresh();
}

void EQCard::writeBands(std::vector<EQBandParam> bands) {
    // Shown at once; the host's binding writes the model and comes back with the same list.
    inputs_.bands = bands;
    if (actions_.setBands) actions_.setBands(std::move(bands));
    refresh();
}

void EQCard::selectBand(const std::string& id) {
    selectedTonalBand_ = id;
    // The Dynamic EQ section follows to the band at the same place.
    dynEq_->selectBand(dynEqIndex(id));
    refresh();
}

int EQCard::selectedDynEqBand() const { return dynEq_->selectedBand(); }

void EQCard::chooseAnalyzerMode(playback::EQAnalyzerMode mode) {
    analyzerMode_ = mode;
    player_.setSpectrumAnalyzerMode(mode);
    refresh();
}

QString EQCard::referenceText() const {
    return inputs_.isMatchReferenceOn ? QStringLiteral("Reference Matched") : QStringLiteral("Match Reference");
}

bool EQCard::filterRowsStacked() const { return rows_->direction() == QBoxLayout::TopToBottom; }

void EQCard::refresh() {
    // Header: the analysing panel, else the button when there is an action, else nothing.
    const bool analysing = inputs_.isMatchReferenceAnalyzing;
    analyzing_->setVisible(analysing);
    reference_->setVisible(!analysing && bool(actions_.onMatchReference));
    const bool matched = inputs_.isMatchReferenceOn;
    const QString text = referenceText();
    const QFont font = kit::kitFont(10, QFont::Black);
    const double textW = kit::keptAdvance(font, text);  // measured again with every refresh
    reference_->setAccessibleName(text);
    reference_->setLook(QSizeF(std::ceil(9 + 12 + 5 + textW + 9), 22), text + (matched ? QStringLiteral("|on") : QStringLiteral("|off")),
                        [=](QPainter& p, const QRectF& r, ColorScheme scheme) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor ink;
        QColor stroke;
        if (matched) {
            QLinearGradient gradient(r.topLeft(), r.topRight());
            gradient.setColorAt(0, Theme::accentStart.toQColor());
            gradient.setColorAt(0.5, Theme::accentMid.toQColor());
            gradient.setColorAt(1, Theme::accentEnd.toQColor());
            p.fillPath(shape, gradient);
            ink = Theme::selectedAccentInk.resolve(scheme);
            stroke = Theme::selectedAccentStroke.resolve(scheme);
        } else {
            QColor fill = Theme::positive.resolve(scheme);
            fill.setAlphaF(0.1);
            p.fillPath(shape, fill);
            ink = Theme::positive.resolve(scheme);
            stroke = ink;
            stroke.setAlphaF(0.35);
        }
        p.setPen(QPen(stroke, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), (r.height() - 1) / 2, (r.height() - 1) / 2);
        kit::Glyphs::paint(p, QRectF(r.left() + 9, r.center().y() - 6, 12, 12), QStringLiteral("music.note.list"), ink);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(r.left() + 9 + 12 + 5, r.top(), textW + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    kit::tip(reference_, matched ? QStringLiteral("Reference matching is on. Click again to restore the exact settings "
                                                  "held before it was applied.")
                                 : QStringLiteral("Applies the selected Reference Profile. Configure Tone, Dynamics, "
                                                  "Stereo, Loudness, and match amount from the Reference card."));

    // The plot.
    const bool perBand = inputs_.globalScope == model::EQScopeRoutingMode::perBand;
    EQCurveInputs curve;
    curve.bands = inputs_.bands;
    curve.perBandScope = perBand;
    curve.dynEq = inputs_.dynEq;
    curve.analyzerMode = analyzerMode_;
    curve.intensity = inputs_.intensity;
    curve.analyzerActive = inputs_.analyzerActive;
    curve.selectedBandID = selectedTonalBand_;
    curve.plotHeight = inputs_.plotHeight;
    plot_->setInputs(std::move(curve));
    EQCurveActions curveActions;
    curveActions.setBands = [this](const std::vector<EQBandParam>& bands) { writeBands(bands); };
    curveActions.onSelectBand = [this](const std::string& id) { selectBand(id); };
    curveActions.onBeginEdit = [this] {
        if (actions_.onBeginEdit) actions_.onBeginEdit();
    };
    plot_->setActions(std::move(curveActions));
    toolbar_->setValues(inputs_.globalScope, inputs_.phaseMode, inputs_.analyzerEnabled, analyzerMode_);
    analyzerOff_->setVisible(!inputs_.analyzerEnabled);

    // Cut filters.
    const bool compact = kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::compact;
    rows_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const std::pair<FilterControlRow*, const char*> rows[] = {{highPass_, "hp"}, {lowPass_, "lp"}};
    for (const auto& [row, id] : rows) {
        const std::optional<std::size_t> index = firstBandIndex(inputs_.bands, id);
        row->setVisible(index.has_value());
        if (index) row->setBand(inputs_.bands[*index], perBand);
    }

    // The Dynamic EQ section: Adaptive Balance is the card's action, the rest its own bindings.
    DynamicEQActions dyn = actions_.dynEq;
    dyn.onAdaptiveBalance = actions_.onAdaptiveBalance;
    if (!dyn.onBeginEdit) dyn.onBeginEdit = actions_.onBeginEdit;
    dynEq_->setActions(std::move(dyn));
    DynamicEQValues values = inputs_.dynEqValues;
    values.adaptiveBalanceOn = inputs_.isAdaptiveBalanceOn;
    dynEq_->setValues(values);

    // The editor.
    editor_->setBand(inputs_.bands, tonalEditorIndex(inputs_.bands, selectedTonalBand_), inputs_.smartBands);
    placeOverlays();
}

void EQCard::placeOverlays() {
    const QRect area = plotArea_->rect();
    const QSize bar = toolbar_->sizeHint();
    toolbar_->setGeometry((area.width() - bar.width()) / 2, 10, bar.width(), bar.height());
    const QSize panel = analyzerOff_->sizeHint();
    const int width = std::min(area.width(), std::max(panel.width(), 240));
    analyzerOff_->setGeometry((area.width() - width) / 2, area.height() - 10 - panel.height(), width, panel.height());
}

bool EQCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plotArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmar::ui::tone
