#include "ui/studio/character/clarity_module.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/property_binding.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/module_header.h"
#include "ui/studio/character/panel_rules.h"
#include "ui/viz/activity_cards.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const QString kClarityTitle = QStringLiteral("Clarity");

// Each dial's field range: the value at position p is lower + (upper − lower) · p.
struct ClarityDialRange {
    double lower;
    double upper;
};
constexpr std::array<ClarityDialRange, 4> kClarityRanges = {{{0, 1}, {-1, 1}, {0, 3}, {0, 6}}};

double clarityDialValue(const model::ClaritySettings& c, size_t dial) {
    switch (dial) {
    case 0: return c.amount;
    case 1: return c.tilt;
    case 2: return c.maxBoostDB;
    default: return c.maxCutDB;
    }
}

double clarityPosition(double value, ClarityDialRange r) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp((value - r.lower) / (r.upper - r.lower), 0.0, 1.0);
}

}  // namespace

ClarityModule::ClarityModule(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("clarityModule"));
    setAccessibleName(kClarityTitle);
    settings::SettingsStore& store = model_.settings();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);

    listen_ = characterListenChip(model_, model::AuditionTarget::clarity, store.clarityDeltaListen(),
                                  QStringLiteral("clarityListen"),
                                  QStringLiteral("Hear Clarity's processed-minus-input difference, including additions and "
                                                 "cuts. Monitoring only; never saved or exported."),
                                  this);
    bypass_ = main::processorBypassChip(model_, kClarityTitle, store.clarity().enabled, [this] {
        settings::SettingsStore& s = model_.settings();
        model::ClaritySettings c = s.clarity();
        c.enabled = !c.enabled;
        s.setClarity(c);
        if (!c.enabled) model_.clearRealtimeDeltaAudition();
    }, this);
    bypass_->setObjectName(QStringLiteral("clarityBypass"));
    column->addLayout(characterModuleHeader(QStringLiteral("CLARITY"),
                                            QStringLiteral("Open existing detail and soften spectral peaks"), nullptr,
                                            {listen_, bypass_}, this));

    auto* focusRow = new QHBoxLayout;
    focusRow->setSpacing(12);
    focusRow->addWidget(characterSectionLabel(QStringLiteral("FOCUS"), this));
    focus_ = new kit::PillSelector({{QVariant(QStringLiteral("full")), QStringLiteral("Full clarity")},
                                    {QVariant(QStringLiteral("presence")), QStringLiteral("Presence")},
                                    {QVariant(QStringLiteral("highs")), QStringLiteral("Highs")}},
                                   QVariant(QStringLiteral("full")), 3, nullptr, this);
    focus_->setObjectName(QStringLiteral("clarityFocus"));
    focus_->setMaximumWidth(380);
    // The pill of the stored band, none for a band of its own; choosing the band already held
    // records nothing, another one its undo step first.
    main::PropertyBinding::bind(
        focus_,
        {[this] {
             const model::ClaritySettings& c = model_.settings().clarity();
             return QVariant(clarityFocus(c.lowHz, c.highHz));
         },
         [this](const QVariant& v) {
             const model::ClaritySettings& now = model_.settings().clarity();
             const auto [low, high] = clarityFocusBand(v.toString());
             if (now.lowHz == low && now.highHz == high) return;
             model_.checkpoint();
             model::ClaritySettings c = now;
             c.lowHz = low;
             c.highHz = high;
             model_.settings().setClarity(c);
         },
         main::watchSettings(store, {settings::Prop::clarity})},
        {});
    focusRow->addWidget(focus_, 1);
    focusRow->addSpacing(4);
    column->addLayout(focusRow);

    activity_ = new viz::ClarityActivityView(this);
    column->addWidget(activity_);

    grid_ = new QWidget(this);
    grid_->setObjectName(QStringLiteral("clarityGrid"));
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    auto* amount = new kit::Knob(QStringLiteral("AMOUNT"), 0.3, QStringLiteral("30%"), 64);
    amount->setResetValue(0.3);
    amount->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    auto* tilt = new kit::Knob(QStringLiteral("TILT"), 0.625, QStringLiteral("+25%"), 64);
    tilt->setResetValue(0.625);
    tilt->setEntry(kit::KnobValueScale::linear(-100, 100, "%", 0));
    auto* boost = new kit::Knob(QStringLiteral("BOOST LIMIT"), 0.5, QStringLiteral("+1.5 dB"), 64);
    boost->setResetValue(0.5);
    boost->setEntry(kit::KnobValueScale::linear(0, 3, "dB", 1));
    auto* cut = new kit::Knob(QStringLiteral("CUT LIMIT"), 0.5, QStringLiteral("\u22123.0 dB"), 64);
    cut->setResetValue(0.5);
    cut->setEntry(kit::KnobValueScale::reductionDB(6));
    knobs_ = {amount, tilt, boost, cut};
    grid->addWidget(characterKnobTile(amount, QStringLiteral("Shaping amount"),
                                    QStringLiteral("Gentle boosts and cuts; start small and use Gain Match."), 112, grid_),
                    0, 0);
    grid->addWidget(characterKnobTile(tilt, QStringLiteral("Spectral tilt"),
                                    QStringLiteral("Warmer to brighter; centered is neutral redistribution."), 112, grid_),
                    0, 1);
    grid->addWidget(characterKnobTile(boost, QStringLiteral("Boost ceiling"),
                                    QStringLiteral("Limits how far existing spectral detail can rise."), 112, grid_),
                    1, 0);
    grid->addWidget(characterKnobTile(cut, QStringLiteral("Cut ceiling"),
                                    QStringLiteral("Limits peak softening while preserving the mix's character."), 112, grid_),
                    1, 1);
    for (size_t i = 0; i < 4; ++i) {
        main::PropertyBinding::bind(
            knobs_[i],
            {[this, i] { return QVariant(clarityPosition(clarityDialValue(model_.settings().clarity(), i), kClarityRanges[i])); },
             [this, i](const QVariant& position) { writeDial(Dial(i), position.toDouble()); },
             main::watchSettings(store, {settings::Prop::clarity})},
            [this] { model_.checkpoint(); });
    }
    column->addWidget(grid_);
    dim_ = std::make_unique<kit::OpacityFade>(grid_);

    auto* footnote = new kit::TextLabel(
        QStringLiteral("Linked stereo \u00b7 Protected transients \u00b7 No spectral null or noise-floor filling"),
        kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    footnote->setWrapping(true);
    column->addWidget(footnote);
    column->addStretch(1);

    playback::RealtimeEngine& engine = model_.realtimePlayer();
    // The curve's ticks touch the activity view alone.
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(activity_, [this] { refreshActivity(); });
    connect(&engine.monitoring(), &playback::MonitoringControls::clarityCurveChanged, this, [this, screen] {
        if (screen->onScreen()) refreshActivity();
    });
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refreshActivity(); });
    connect(&engine, &playback::RealtimeEngine::playingMasteredChanged, this, [this] { refreshActivity(); });
    connect(&engine, &playback::RealtimeEngine::playingReferenceChanged, this, [this] { refreshActivity(); });
    connect(&store, &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        if (prop == settings::Prop::clarity || prop == settings::Prop::clarityDeltaListen ||
            prop == settings::Prop::characterEnabled)
            refresh();
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState || prop == document::DocProp::smartAnalysisBlockedSections)
            refresh();
    });
    refresh();
}

ClarityModule::~ClarityModule() = default;

double ClarityModule::gridOpacity() const { return dim_->opacity(); }

void ClarityModule::writeDial(Dial dial, double position) {
    const ClarityDialRange r = kClarityRanges[size_t(dial)];
    const double value = r.lower + (r.upper - r.lower) * position;
    model::ClaritySettings c = model_.settings().clarity();
    switch (dial) {
    case Dial::amount: c.amount = value; break;
    case Dial::tilt: c.tilt = value; break;
    case Dial::boostLimit: c.maxBoostDB = value; break;
    case Dial::cutLimit: c.maxCutDB = value; break;
    }
    if (c != model_.settings().clarity()) model_.settings().setClarity(c);
}

void ClarityModule::refreshActivity() {
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    viz::ClarityActivityInputs in;
    in.curve = engine.monitoring().clarityCurve();
    in.enabled = s.clarity().enabled;
    in.lowHz = s.clarity().lowHz;
    in.highHz = s.clarity().highHz;
    in.playing = engine.isPlaying() && !engine.playingReference();
    in.mastered = engine.playingMastered();
    in.liveFeed = engine.monitoring().playbackLoudnessAvailable();
    in.characterEnabled = s.characterEnabled();
    activity_->setInputs(std::move(in));
}

void ClarityModule::refresh() {
    ++refreshes_;
    const settings::SettingsStore& s = model_.settings();
    const model::ClaritySettings& c = s.clarity();
    const std::array<QString, 4> texts = {clarityAmountReadout(c.amount), clarityTiltReadout(c.tilt),
                                          clarityBoostReadout(c.maxBoostDB), clarityCutReadout(c.maxCutDB)};
    const auto& recommendation = model_.smartRecommendationState();
    const bool blocked = model_.smartAnalysisBlockedSections().count(model::SmartSection::character) > 0;
    const std::optional<model::ClaritySettings> rec =
        (recommendation && !blocked) ? recommendation->clarity : std::optional<model::ClaritySettings>();
    std::array<std::optional<double>, 4> markers{};
    if (rec) {
        markers[0] = std::clamp(std::isnan(rec->amount) ? 0.0 : rec->amount, 0.0, 1.0);
        markers[1] = directSmartMarker((rec->tilt + 1.0) * 0.5);
        markers[2] = directSmartMarker(rec->maxBoostDB / 3.0);
        markers[3] = directSmartMarker(rec->maxCutDB / 6.0);
    }
    // The bindings move the dials and the focus; this shows their words and the Smart marks.
    for (size_t i = 0; i < 4; ++i) {
        kit::Knob& k = *knobs_[i];
        k.setDisplay(texts[i]);
        k.setSmartMarker(markers[i]);
    }
    main::setProcessorBypassChipEnabled(*bypass_, kClarityTitle, c.enabled);
    listen_->setOn(s.clarityDeltaListen());
    listen_->setEnabled(s.characterEnabled() && c.enabled && c.amount > CHARACTER_ACTIVITY_FLOOR);
    grid_->setEnabled(c.enabled);
    dim_->jumpTo(c.enabled ? 1.0 : 0.5);
    refreshActivity();
}

}  // namespace velmar::ui::studio::character
