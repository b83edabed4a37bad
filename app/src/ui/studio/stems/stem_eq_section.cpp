#include "ui/studio/stems/stem_eq_section.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "model/processing/dynamic_eq.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/visible_work.h"
#include "ui/studio/stems/stem_editor_chips.h"
#include "ui/studio/stems/stem_editor_rules.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

constexpr double STEM_EQ_PLOT_HEIGHT = 380.0;

}  // namespace

StemEQSection::StemEQSection(main::ContentController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("stemEQSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new kit::StemPanelSurface(14.0, this);
    outer->addWidget(surface);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    titleRow->addWidget(new StemSectionTitle(QStringLiteral("EQUALIZER"), QStringLiteral("slider.horizontal.3"), surface));
    titleRow->addStretch(1);
    analyzer_ = new StemEditorChip(surface);
    analyzer_->setObjectName(QStringLiteral("stemAnalyzerChip"));
    connect(analyzer_, &QAbstractButton::clicked, this, [this] { toggleAnalyzer(); });
    titleRow->addWidget(analyzer_);
    column->addLayout(titleRow);

    curve_ = new tone::EQCurveView(surface);
    curve_->setObjectName(QStringLiteral("stemEQCurve"));
    curve_->setFixedHeight(int(STEM_EQ_PLOT_HEIGHT));
    column->addWidget(curve_);

    banner_ = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::noSignal, QStringLiteral("No signal yet"),
                                        QString(), kit::VelmarStatePanelStyle::banner, std::nullopt, {}, {},
                                        std::nullopt, surface);
    banner_->setObjectName(QStringLiteral("stemNoSignal"));
    banner_->hide();
    column->addWidget(banner_);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(12);
    highPass_ = new tone::FilterControlRow(QStringLiteral("HIGH PASS"), 20, 400, surface);
    lowPass_ = new tone::FilterControlRow(QStringLiteral("LOW PASS"), 2000, 20000, surface);
    for (tone::FilterControlRow* row : {highPass_, lowPass_}) {
        const model::EQBandType type = row == highPass_ ? model::EQBandType::highpass : model::EQBandType::lowpass;
        row->onBeginEdit = [this] { controller_.model().checkpoint(); };
        row->setBandValue = [this, type](model::EQBandParam band) {
            document::AppModel& model = controller_.model();
            const auto stems = model.stems();
            if (index_ < 0 || size_t(index_) >= stems.size()) return;
            // The row edits the band of its type that the stem holds now, by position.
            const int position = firstStemBand(stems[size_t(index_)].eq, type);
            if (position < 0) return;
            model.stemEQBandBinding(index_, position).set(band);
        };
        filters->addWidget(row, 1);
    }
    column->addLayout(filters);
}

bool StemEQSection::analyzerOn() const { return !controller_.state().disabledStemAnalyzers().count(stem_.id); }

void StemEQSection::toggleAnalyzer() {
    // View state only: nothing reaches the model or the undo history.
    auto disabled = controller_.state().disabledStemAnalyzers();
    if (disabled.count(stem_.id)) disabled.erase(stem_.id);
    else disabled.insert(stem_.id);
    controller_.state().setDisabledStemAnalyzers(disabled);
}

void StemEQSection::display(int index, const model::Stem& stem) {
    index_ = index;
    stem_ = stem;
    document::AppModel& model = controller_.model();
    const main::MainWindowState& state = controller_.state();
    const QString name = QString::fromStdString(stem.name);
    const bool on = analyzerOn();

    StemChipLook look;
    look.symbol = on ? QStringLiteral("waveform.path.ecg") : QStringLiteral("waveform.slash");
    look.symbolSize = 9.0;
    look.label = QStringLiteral("Analyzer");
    look.font = kit::kitFont(9, QFont::DemiBold);
    look.ink = on ? Theme::positive : Theme::textPrimary;
    look.trailing = on ? QStringLiteral("On") : QStringLiteral("Off");
    look.trailingFont = kit::kitFont(Theme::Typography::control);
    look.trailingInk = on ? Theme::positive : Theme::textPrimary;
    const auto positive = [](double alpha) {
        return kit::AdaptiveColor{Theme::positive.dark.withAlpha(alpha), Theme::positive.light.withAlpha(alpha)};
    };
    look.fill = on ? positive(0.1) : Theme::lift(0.04);
    look.border = on ? positive(0.3) : Theme::stroke;
    look.padX = 8;
    look.padY = 5;
    look.spacing = 6;
    analyzer_->setLook(look);
    analyzer_->setAccessibleName(stemAnalyzerAccessibleLabel(name));
    analyzer_->setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));
    kit::tip(analyzer_, stemAnalyzerTooltip(on));

    std::vector<model::Uuid> ids;
    for (const model::Stem& each : model.stems()) ids.push_back(each.id);
    const auto analyzed = main::analyzedStemIndices(ids, state.expandedStems(), state.stemEditorTab(),
                                                    state.disabledStemAnalyzers());

    const std::vector<model::EQBandParam> bands = model.stemBinding(index, &model::Stem::eq, std::vector<model::EQBandParam>{}).get();
    tone::EQCurveInputs in;
    in.bands = bands;
    in.perBandScope = false;
    // A neutral Dynamic EQ: with no depth the curve shows the stem's static EQ alone.
    in.dynEqGRLive = std::vector<float>(6, 0.0f);
    in.dynEq.depths = std::vector<double>(6, 0.0);
    in.dynEq.rangeDB = std::vector<double>(6, 4.0);
    in.dynEq.q = std::vector<double>(6, 0.7);
    in.dynEq.type = {model::DynamicEQBands::DEFAULT_TYPES.begin(), model::DynamicEQBands::DEFAULT_TYPES.end()};
    in.dynEq.freq = {model::DynamicEQBands::DEFAULT_FREQS.begin(), model::DynamicEQBands::DEFAULT_FREQS.end()};
    in.dynEq.mode = {model::DynamicEQBands::DEFAULT_MODE.begin(), model::DynamicEQBands::DEFAULT_MODE.end()};
    in.dynEq.directions = std::vector<model::DynamicEQDirection>(6, model::DynamicEQDirection::cut);
    in.dynEq.processingRevision = 1;
    const double rate = model.realtimePlayer().analysisSampleRate();
    in.sampleRate = rate > 0 ? rate : STEM_EQ_FALLBACK_RATE_HZ;
    in.dynEq.sampleRate = in.sampleRate;
    in.analyzerMode = playback::EQAnalyzerMode::post;
    in.intensity = 1.0;
    in.analyzerActive = controller_.studioWorkspaceVisible() && on && analyzed.count(index);
    in.analyzerStemIndex = index;
    if (const auto found = state.selectedStemBand().find(stem.id); found != state.selectedStemBand().end())
        in.selectedBandID = found->second.toStdString();
    in.plotHeight = STEM_EQ_PLOT_HEIGHT;
    in.showsAnalyzerLegend = true;
    in.chromeTop = 0.0;
    curve_->setInputs(std::move(in));
    // Bound once the stem's index is known: bound before, the analyzer would first take the mix's
    // trace away from the Tone plot.
    if (!bound_) {
        curve_->bind(model.realtimePlayer().monitoring());
        bound_ = true;
    }
    tone::EQCurveActions actions;
    const document::StemBinding<std::vector<model::EQBandParam>> binding =
        model.stemBinding(index, &model::Stem::eq, std::vector<model::EQBandParam>{});
    actions.setBands = [binding](const std::vector<model::EQBandParam>& edited) { binding.set(edited); };
    const model::Uuid id = stem.id;
    actions.onSelectBand = [this, id](const std::string& band) {
        auto selected = controller_.state().selectedStemBand();
        selected[id] = QString::fromStdString(band);
        controller_.state().setSelectedStemBand(selected);
    };
    actions.onBeginEdit = [this] { controller_.model().checkpoint(); };
    curve_->setActions(std::move(actions));

    const bool silenced = !model.isMonitored(stem);
    if (banner_->shownExplanation() != stemNoSignalExplanation(name)) {
        // The banner's texts are fixed when it is made: a renamed stem gets a new one.
        auto* layout = banner_->parentWidget()->layout();
        auto* fresh = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::noSignal, QStringLiteral("No signal yet"),
                                                stemNoSignalExplanation(name), kit::VelmarStatePanelStyle::banner,
                                                std::nullopt, {}, {}, std::nullopt, banner_->parentWidget());
        fresh->setObjectName(QStringLiteral("stemNoSignal"));
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            const int at = box->indexOf(banner_);
            box->insertWidget(at, fresh);
        }
        banner_->deleteLater();
        banner_->hide();
        banner_ = fresh;
    }
    banner_->setVisible(silenced);

    for (tone::FilterControlRow* row : {highPass_, lowPass_}) {
        const model::EQBandType type = row == highPass_ ? model::EQBandType::highpass : model::EQBandType::lowpass;
        const int position = firstStemBand(bands, type);
        row->setVisible(position >= 0);
        if (position >= 0) row->setBand(bands[size_t(position)], false);
    }
}

}  // namespace velmar::ui::studio::stems
