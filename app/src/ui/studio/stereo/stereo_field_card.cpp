#include "ui/studio/stereo/stereo_field_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "model/processing/analyzer_space.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/height_reveal.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/visible_work.h"
#include "ui/studio/stereo/live_stereo_scope_feed.h"
#include "ui/studio/stereo/mono_bass_crossover_control.h"
#include "ui/studio/stereo/stereo_detail_panel.h"
#include "ui/viz/card_ground.h"
#include "ui/viz/stereo_band_field_scope.h"

namespace velmar::ui::studio::stereo {

using kit::Theme;
using main::ProcessingTab;
using main::StateMember;

namespace {

constexpr double STEREO_CARD_RADIUS = 16.0;
constexpr int STEREO_KNOB_COLUMN = 104;
constexpr double STEREO_KNOB_SIZE = 80.0;

kit::TextLabel* stereo_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// A rounded tile of `size` filled with a light sink and a hairline inside its edge.
void stereo_paint_sink_tile(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    p.setBrush(Theme::sink(0.18).resolve());
    p.drawRoundedRect(r, 12, 12);
}

// The band tiles and the Advanced Display box.
class StereoSinkTile final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        stereo_paint_sink_tile(p, size());
    }
};

double stereo_width_value(const settings::SettingsStore& store, WidthBand band) {
    switch (band) {
    case WidthBand::low: return store.widthLowPct();
    case WidthBand::lowMid: return store.widthLowMidPct();
    case WidthBand::highMid: return store.widthHighMidPct();
    case WidthBand::high: return store.widthHighPct();
    }
    return 100.0;
}

void stereo_write_width(settings::SettingsStore& store, WidthBand band, double pct) {
    switch (band) {
    case WidthBand::low: store.setWidthLowPct(pct); break;
    case WidthBand::lowMid: store.setWidthLowMidPct(pct); break;
    case WidthBand::highMid: store.setWidthHighMidPct(pct); break;
    case WidthBand::high: store.setWidthHighPct(pct); break;
    }
}

}  // namespace

StereoFieldCard::StereoFieldCard(document::AppModel& model, main::ContentController& controller, QWidget* parent,
                                 model::AnalyzerPreferences* analyzer)
    : kit::CardSurface(STEREO_CARD_RADIUS, false, parent),
      model_(model),
      controller_(controller),
      analyzer_(analyzer ? *analyzer : model::AnalyzerPreferences::shared()) {
    setObjectName(QStringLiteral("stereoFieldCard"));
    setAccessibleName(QStringLiteral("Stereo image"));
    auto* column = new QVBoxLayout(this);
    const int inset = int(STEREO_CARD_RADIUS / 2);
    column->setContentsMargins(16 - inset, 16 - inset, 16 - inset, 16 - inset);
    column->setSpacing(16);

    // Header.
    auto* headerContent = new QWidget(this);
    auto* header = new QHBoxLayout(headerContent);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(stereo_section_label(QStringLiteral("STEREO IMAGE"), headerContent));
    header->addWidget(new kit::InfoDot(
        QStringLiteral("READING THE STEREO FIELDS"),
        {QStringLiteral("Each tile is post-master audio in one band, split at the same 180 Hz / 1 kHz / 5 kHz as the "
                        "width knobs."),
         QStringLiteral("Mid is up, side is left and right. A vertical line is mono; a horizontal smear is out of phase."),
         QStringLiteral("WIDTH and CORR read — until playback produces a measurement; 0.0 is a valid measured zero, not "
                        "idle. Play to analyze waits after pause; No signal waits so a quiet gap cannot flash."),
         QStringLiteral("On/Bypassed, A/B, Reset and Help sit in the action bar above this card.")},
        headerContent));
    header->addStretch(1);
    column->addWidget(new kit::VelmarProcessingHeaderChrome(headerContent, this));

    // The live scope and the band widths.
    auto* scopeColumn = new QVBoxLayout;
    scopeColumn->setSpacing(18);
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    source_ = std::make_unique<EngineStereoScopeSource>(engine);
    feed_ = new LiveStereoScopeFeed(*source_, this);
    scope_ = new viz::StereoBandFieldScope(this);
    scope_->setObjectName(QStringLiteral("stereoBandFieldScope"));
    // The particles follow the engine's feed hub directly; the readings and the playing state
    // come through the card's feed.
    for (int i = 0; i < 4; ++i) scope_->tile(i).scope().bind(engine.stereoScopeFeed(), scope_->tile(i).band());
    kit::tip(scope_, QStringLiteral("Live post-master stereo fields, one per frequency band. See the info dot in the card "
                                    "header for how to read them."));
    scope_->setMeterSource([this] { return feed_->frame().meters; });
    scope_->setMeters(feed_->frame().meters);
    scope_->setPlaying(feed_->isPlaying());
    connect(feed_, &LiveStereoScopeFeed::frameChanged, scope_, [this] { scope_->setMeters(feed_->frame().meters); });
    connect(feed_, &LiveStereoScopeFeed::isPlayingChanged, scope_, [this] { scope_->setPlaying(feed_->isPlaying()); });
    scopeColumn->addWidget(scope_);
    scopeColumn->addWidget(buildWidthSection());
    column->addLayout(scopeColumn);

    // Mono Bass.
    monoBass_ = new MonoBassCrossoverControl(model_.settings().bassMono(),
                                             monoBassHostSampleRate(engine.outputSampleRate()),
                                             [this] { model_.checkpoint(); }, this);
    connect(monoBass_, &MonoBassCrossoverControl::cutoffEdited, this,
            [this](double hz) { model_.settings().setBassMono(hz); });
    column->addWidget(monoBass_);

    detail_ = new StereoDetailPanel(model_.settings().precision().stereo, [this] { model_.checkpoint(); }, this);
    connect(detail_, &StereoDetailPanel::settingsEdited, this, [this](const model::StereoDetailSettings& stereo) {
        model::PrecisionSettings precision = model_.settings().precision();
        precision.stereo = stereo;
        model_.settings().setPrecision(precision);
    });
    column->addWidget(detail_);
    for (kit::Knob* knob : {&detail_->recoverKnob(), &detail_->stereoizeKnob()})
        new viz::CardGround(knob, this, knob->parentWidget(), paintStereoDetailTile);

    column->addWidget(buildAdvancedDisplay());

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::widthLowPct:
        case settings::Prop::widthLowMidPct:
        case settings::Prop::widthHighMidPct:
        case settings::Prop::widthHighPct:
        case settings::Prop::bassMono:
        case settings::Prop::visualQuality:
        case settings::Prop::precision:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::showStereoDisplayAdvanced:
        case StateMember::selectedProcessingTab:
        case StateMember::workspaceViewportHeight:
        case StateMember::processorFocused:
        case StateMember::studioChangedOnly:
        case StateMember::displayedWorkspaceMode:
        case StateMember::workspaceModeRaw:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&analyzer_, &model::AnalyzerPreferences::valuesChanged, this, [this] { refresher_->request(); });
    // Quick Find's outline, and the name the window scrolls to.
    quickFindTarget_ = new kit::QuickFindTarget(this, QStringLiteral("stereo"));
    refresh();
}

bool StereoFieldCard::quickFindOutlined() const { return quickFindTarget_->highlighted(); }

StereoFieldCard::~StereoFieldCard() = default;

QWidget* StereoFieldCard::buildWidthSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(stereo_section_label(QStringLiteral("BAND WIDTH"), section));
    titleRow->addWidget(new kit::InfoDot(
        QStringLiteral("BAND WIDTH AND MONO BASS"),
        {QStringLiteral("The four width knobs each control stereo width in one frequency band, split at 180 Hz, 1 kHz, "
                        "and 5 kHz. 100% is the original width, below 100% narrows toward center, and up to 150% "
                        "widens."),
         QStringLiteral("LOW (below 180 Hz): keep bass focused and centered. LOW-MID (180 Hz to 1 kHz): body and warmth. "
                        "HIGH-MID (mostly 800 Hz to 3 kHz): presence, vocals, and instruments. HIGH (above 5 kHz): air and ambience."),
         QStringLiteral("Each width knob only scales the side signal, so even at 50% some stereo information remains. "
                        "The width knobs alone can never make a band fully mono."),
         QStringLiteral("Mono Bass runs after the width knobs and works on the side signal directly, so it reaches deeper "
                        "than LOW can. It removes side progressively rather than at a hard line: about 3 dB at the "
                        "cutoff itself, 12 dB an octave below, and 24 dB two octaves below."),
         QStringLiteral("Drag the marker on the Mono Bass response to set its crossover frequency. Double-click the "
                        "frequency readout to type 20–500 Hz, or 0 for Off. The left end turns it Off; double-click the "
                        "response to reset it. The line shows the filter's side-signal reduction, not a live "
                        "measurement of total stereo width."),
         QStringLiteral("So deep bass ends up effectively mono while content just under the cutoff is narrowed rather "
                        "than collapsed. That gradual slope is deliberate: it blends into the rest of the image instead "
                        "of switching abruptly, which is audible. Expect the LOW scope to still show some width near "
                        "the top of its range."),
         QStringLiteral("Club-master recipe: Mono Bass at 90-115 Hz with LOW at 60-80%. Smart Analysis applies this "
                        "pairing on bass-heavy or phase-risky material.")},
        section));
    titleRow->addStretch(1);
    heading->addLayout(titleRow);
    heading->addWidget(new kit::TextLabel(QStringLiteral("Width by band, then Mono Bass"),
                                          kit::kitFont(Theme::Typography::supporting), Theme::textDim, section));
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    const settings::SettingsStore& store = model_.settings();
    for (const WidthBandInfo& info : widthBands()) {
        const int index = int(info.band);
        auto* tile = new StereoSinkTile(section);
        tile->setObjectName(QStringLiteral("stereoWidthTile"));
        tile->setMinimumHeight(134);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(8);
        const double pct = stereo_width_value(store, info.band);
        auto* knob = new kit::Knob(info.title, widthKnobPosition(pct), widthDisplay(pct), STEREO_KNOB_SIZE, tile);
        knob->setResetValue(WIDTH_RESET_POSITION);
        knob->setEntry(kit::KnobValueScale::linear(WIDTH_MIN_PCT, WIDTH_MAX_PCT, "%", 0));
        kit::tip(knob, widthKnobTooltip(info));
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        const WidthBand band = info.band;
        connect(knob, &kit::Knob::valueEdited, this, [this, band](double position) { editWidth(band, position); });
        knobs_[size_t(index)] = knob;
        new viz::CardGround(knob, this, tile, stereo_paint_sink_tile);
        auto* knobColumn = new QWidget(tile);
        knobColumn->setFixedWidth(STEREO_KNOB_COLUMN);
        auto* knobLayout = new QVBoxLayout(knobColumn);
        knobLayout->setContentsMargins(0, 0, 0, 0);
        knobLayout->addWidget(knob, 0, Qt::AlignCenter);
        row->addWidget(knobColumn);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* range = new kit::TextLabel(info.range, kit::kitFont(10, QFont::Bold), Theme::textPrimary, tile);
        range->setTabularDigits(true);
        texts->addWidget(range);
        auto* detail = new kit::TextLabel(info.detail, kit::kitFont(10.5, QFont::Medium), Theme::textSecondary, tile);
        detail->setWrapping(true);
        texts->addWidget(detail);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        grid->addWidget(tile, 0, index);
        grid->setColumnStretch(index, 1);
        grid->setColumnMinimumWidth(index, 10);
    }
    column->addLayout(grid);
    return section;
}

QWidget* StereoFieldCard::buildAdvancedDisplay() {
    auto* box = new StereoSinkTile(this);
    box->setObjectName(QStringLiteral("stereoAdvancedDisplay"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const main::MainWindowState& state = controller_.state();
    disclosure_ = new kit::VelmarDisclosureLabel(QStringLiteral("Advanced Display"), QStringLiteral("slider.horizontal.3"),
                                                 state.showStereoDisplayAdvanced(),
                                                 visualQualityLabel(model_.settings().visualQuality()), false, box);
    kit::tip(disclosure_, QStringLiteral("Change scope animation detail. Audio quality is unchanged."));
    connect(disclosure_, &kit::VelmarDisclosureLabel::clicked, this, [this] {
        main::MainWindowState& s = controller_.state();
        s.setShowStereoDisplayAdvanced(!s.showStereoDisplayAdvanced());
    });
    column->addWidget(disclosure_);
    qualityBox_ = new QWidget(box);
    auto* quality = new QVBoxLayout(qualityBox_);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->setSpacing(8);
    quality->addWidget(stereo_section_label(QStringLiteral("VISUAL QUALITY"), qualityBox_));
    using model::VisualQualityMode;
    const std::vector<std::pair<VisualQualityMode, QString>> options = {
        {VisualQualityMode::eco, visualQualityLabel(VisualQualityMode::eco)},
        {VisualQualityMode::standard, visualQualityLabel(VisualQualityMode::standard)},
        {VisualQualityMode::high, visualQualityLabel(VisualQualityMode::high)},
    };
    pills_ = kit::PillSelector::forEnum<VisualQualityMode>(
        options, model_.settings().visualQuality(), 3,
        [](VisualQualityMode mode) -> std::optional<QString> { return visualQualityTooltip(mode); }, qualityBox_);
    pills_->setObjectName(QStringLiteral("stereoVisualQuality"));
    // A display choice: written without an undo step.
    connect(pills_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        model_.settings().setVisualQuality(static_cast<VisualQualityMode>(value.toLongLong()));
    });
    quality->addWidget(pills_);
    column->addWidget(qualityBox_);
    // The box opens and closes with the micro motion as the disclosure flips it.
    qualityReveal_ = std::make_unique<kit::HeightReveal>(qualityBox_, state.showStereoDisplayAdvanced());
    return box;
}

kit::PillSelector* StereoFieldCard::qualityPills() const { return qualityBox_->isHidden() ? nullptr : pills_; }

void StereoFieldCard::editWidth(WidthBand band, double position) {
    // Whole percents only: a change under half a percent rounds back to the stored value.
    stereo_write_width(model_.settings(), band, widthFromKnobPosition(position));
    // The knob's readout follows in the step's own turn, so the step and its readout paint in the
    // frame the step came in: a refresh on the next turn would repaint the knob in a window pass
    // of its own, one more pass for every frame of a drag.
    refresher_->request();
    refresher_->flush();
}

void StereoFieldCard::showEvent(QShowEvent* event) {
    kit::CardSurface::showEvent(event);
    // The scope marks itself active when shown; the card's own rule decides.
    refresh();
}

void StereoFieldCard::refresh() {
    const settings::SettingsStore& store = model_.settings();
    const main::MainWindowState& state = controller_.state();
    for (const WidthBandInfo& info : widthBands()) {
        kit::Knob& knob = *knobs_[size_t(info.band)];
        const double pct = stereo_width_value(store, info.band);
        if (!knob.dragging()) knob.setValue(widthKnobPosition(pct));
        knob.setDisplay(widthDisplay(pct));
        // The kit's setter repaints the knob: each step of a drag refreshes the card, and the
        // other three knobs would repaint with it.
        const std::optional<double> marker =
            widthSmartMarker(info.band, model_.smartRecommendationState(), model_.smartAnalysisBlockedSections());
        if (marker != knob.smartMarker()) knob.setSmartMarker(marker);
    }
    if (!monoBass_->isDragging()) monoBass_->setCutoff(store.bassMono());
    detail_->setSettings(store.precision().stereo);
    monoBass_->setSampleRate(monoBassHostSampleRate(model_.realtimePlayer().outputSampleRate()));

    const bool hasSong = model_.inputURL().has_value();
    const bool studio = controller_.studioWorkspaceVisible();
    const ProcessingTab shown = main::displayedProcessingTab(state.selectedProcessingTab(), !model_.stems().empty());
    scopeActive_ = stereoScopeActive({hasSong, studio, controller_.studioChangedFilterActive(shown),
                                      state.selectedProcessingTab() == ProcessingTab::stereo});
    scope_->setActive(scopeActive_);
    scope_->setQuality(effectiveStereoVisualQuality(hasSong, store.visualQuality()));
    StereoPlotInputs plot;
    plot.size = analyzer_.size(QStringLiteral("Stereo"));
    plot.viewport = state.workspaceViewportHeight();
    plot.processorFocused = state.processorFocused();
    plot.studioVisible = studio;
    plot.detachedRepair = state.detachedRepair();
    plotMax_ = stereoPlotMax(plot);
    scope_->setPlotMax(int(plotMax_));
    scope_->setMinimumHeight(int(stereoScopeMinimumHeight(plot.size)));

    const bool advanced = state.showStereoDisplayAdvanced();
    disclosure_->setExpanded(advanced);
    disclosure_->setDetail(visualQualityLabel(store.visualQuality()));
    qualityReveal_->setOpen(advanced, kit::Motion::micro);
    pills_->setSelection(kit::PillSelector::toVariant(store.visualQuality()));
}

}  // namespace velmar::ui::studio::stereo
