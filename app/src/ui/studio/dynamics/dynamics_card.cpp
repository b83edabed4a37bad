#include "ui/studio/dynamics/dynamics_card.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/section_mode_header.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/compressor_stage_tile.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/property_binding.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/main/refresher.h"
#include "ui/viz/activity_cards.h"
#include "ui/viz/impact_band_meter.h"

namespace velmar::ui::studio::dynamics {

using kit::Theme;
using main::StateMember;

namespace {

constexpr double CARD_RADIUS = 16.0;
constexpr double SYMBOL_SIZE = 10.0;
const QString kCompressionName = QStringLiteral("Compression");
const QString kImpactName = QStringLiteral("Impact");

kit::TextLabel* card_label(const QString& text, QWidget* parent, double tracking = 0.55) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(tracking);
    return label;
}

const QStringList kDynamicsHelp = {
    QStringLiteral("Compression shapes overall movement in two optional stages."),
    QStringLiteral("The graph above the stages shows their measured combined gain reduction over the last eight seconds "
                   "of Mastered playback. Dips mean compression; recovery returns toward zero. The live number remains "
                   "the precise readout."),
    QStringLiteral("Low-End Leveler evens only the band below its crossover before compression."),
    QStringLiteral("Attack & Body in Low-End are the same LOW Attack and Sustain controls from Impact. Body means "
                   "sustained low-frequency energy; neither control isolates instruments. The Impact switch also "
                   "bypasses the other Impact bands. Compare Original and Mastered with Gain Match."),
    QStringLiteral("Impact shapes attack and sustain independently in three frequency regions. The meter under each band "
                   "is live envelope gain on this hit, up to \u00b16 dB \u2014 not the ATK/SUS setting."),
    QStringLiteral("Live meters use \u2014 until playback, 0.0 for a measured zero, and Off or Bypassed for processor "
                   "state. A Live caption marks a result so it cannot be mistaken for a setting such as Max Reduction."),
    QStringLiteral("Low-End Leveler, Compression, and Impact each have their own On/Bypassed control. A dot on another tab "
                   "means that processor is active; bypassing one leaves its siblings in circuit."),
};

constexpr std::array<DynamicsSubtab, 4> kTabs = {DynamicsSubtab::lowEnd, DynamicsSubtab::temporal,
                                                 DynamicsSubtab::compression, DynamicsSubtab::impact};

QString tab_text(DynamicsSubtab tab) { return QString::fromUtf8(model::word(tab).data(), int(model::word(tab).size())); }

}  // namespace

// ---- The sub-tab chip ----

DynamicsTabChip::DynamicsTabChip(DynamicsSubtab tab, QWidget* parent) : KitButtonBase(parent), tab_(tab) {
    setButtonStyle(kit::QuietChipButtonStyle{});
    setObjectName(QStringLiteral("dynamicsTab-") + tab_text(tab));
    setAccessibleName(tab_text(tab));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, dynamicsTabTooltip(tab));
}

void DynamicsTabChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void DynamicsTabChip::setDot(bool dot) {
    if (dot == dot_) return;
    dot_ = dot;
    update();
}

QRectF DynamicsTabChip::dotRect() const {
    const QRectF r = contentRect();
    return {r.right() - 4.0 - 5.0, r.top() + 4.0, 5.0, 5.0};
}

QSizeF DynamicsTabChip::contentSize() const {
    const QFontMetricsF fm(kit::kitFont(Theme::Typography::control));
    return {26.0 + SYMBOL_SIZE + 6.0 + fm.horizontalAdvance(tab_text(tab_)), std::max(fm.height(), SYMBOL_SIZE) + 14.0};
}

void DynamicsTabChip::paintContent(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(r, 8, 8);
        p.fillPath(shape, Theme::accent.withAlpha(0.2).toQColor());
        QPainterPath border;
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        p.strokePath(border, QPen(Theme::accent.withAlpha(0.55).toQColor(), 1.0));
    }
    const QFont font = kit::kitFont(Theme::Typography::control);
    const QRectF inner = r.adjusted(13, 7, -13, -7);
    const QString text = tab_text(tab_);
    const kit::FittedText fitted = kit::fitText(text, font, std::max(inner.width() - SYMBOL_SIZE - 6.0, 0.0), 0.85);
    const double textW = QFontMetricsF(fitted.font).horizontalAdvance(fitted.text);
    const double total = SYMBOL_SIZE + 6.0 + textW;
    const double x0 = inner.left() + std::max((inner.width() - total) / 2.0, 0.0);
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(p, QRectF(x0, r.center().y() - SYMBOL_SIZE / 2, SYMBOL_SIZE, SYMBOL_SIZE), dynamicsTabSymbol(tab_),
                       ink);
    p.setPen(ink);
    p.setFont(fitted.font);
    p.drawText(QRectF(x0 + SYMBOL_SIZE + 6.0, inner.top(), textW + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fitted.text);
    if (dot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::positive.resolve());
        p.drawEllipse(QRectF(r.right() - 9.0, r.top() + 4.0, 5.0, 5.0));
    }
}

// ---- Compression ----

CompressionPanel::CompressionPanel(document::AppModel& model, SmartRaw stage1Smart, SmartRaw stage2Smart,
                                   QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("dynamicsCompressionPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* label = card_label(QStringLiteral("COMPRESSION"), this);
    kit::tip(label, QStringLiteral("Two stages, or either one alone"));
    label->setAccessibleDescription(QStringLiteral("Two stages, or either one alone"));
    head->addWidget(label);
    chip_ = main::processorBypassChip(model_, kCompressionName, model_.settings().compressionEnabled(), [this] {
        model_.settings().setCompressionEnabled(!model_.settings().compressionEnabled());
    }, this);
    head->addWidget(chip_);
    head->addStretch(1);
    column->addLayout(head);

    meter_ = new viz::CompressorReductionMeter(this);
    meter_->setObjectName(QStringLiteral("compressorReductionMeter"));
    column->addWidget(meter_);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    tile1_ = main::compressorStageTile(model_, 1, QStringLiteral("STAGE 1"), QStringLiteral("First pass, after EQ."), this,
                                       std::move(stage1Smart));
    tile2_ = main::compressorStageTile(model_, 2, QStringLiteral("STAGE 2"), QStringLiteral("Second pass, optional."),
                                       this, std::move(stage2Smart));
    tiles->addWidget(tile1_, 1, Qt::AlignTop);
    tiles->addWidget(tile2_, 1, Qt::AlignTop);
    column->addLayout(tiles);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::compressionEnabled:
        case settings::Prop::compression:
        case settings::Prop::compression2:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState ||
            prop == document::DocProp::smartAnalysisBlockedSections) {
            tile1_->smartChanged();
            tile2_->smartChanged();
        }
    });
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    playback::MonitoringControls& monitoring = engine.monitoring();
    for (auto signal : {&playback::RealtimeEngine::isPlayingChanged, &playback::RealtimeEngine::playingMasteredChanged,
                        &playback::RealtimeEngine::playingReferenceChanged}) {
        connect(&engine, signal, this, [this] { refreshMeter(); });
    }
    // Off screen the meter leaves the engine's readings (the history is a copy a reading).
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(meter_, [this] { refreshMeter(); });
    const auto reading = [this, screen] {
        if (screen->onScreen()) refreshMeter();
    };
    connect(&monitoring, &playback::MonitoringControls::grMeterDBChanged, this, reading);
    connect(&monitoring, &playback::MonitoringControls::compressionGRHistoryChanged, this, reading);
    refresh();
}

CompressionPanel::~CompressionPanel() = default;

void CompressionPanel::flush() {
    refresher_->flush();
    tile1_->flush();
    tile2_->flush();
}

void CompressionPanel::refresh() {
    main::setProcessorBypassChipEnabled(*chip_, kCompressionName, model_.settings().compressionEnabled());
    refreshMeter();
}

void CompressionPanel::refreshMeter() {
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const playback::MonitoringControls& monitoring = engine.monitoring();
    const bool mastered = compressionPlayingMastered(engine.isPlaying(), engine.playingMastered(), engine.playingReference());
    viz::CompressorReductionInputs in;
    in.reading = compressionReadout(s.compressionEnabled(), s.compression(), s.compression2(), mastered,
                                    monitoring.grMeterDB());
    in.reductionDB = monitoring.grMeterDB();
    in.samples = monitoring.compressionGRHistory();
    in.playingMastered = mastered;
    in.windowSeconds = 8.0;
    meter_->setInputs(std::move(in));
}

// ---- Impact ----

ImpactPanel::ImpactPanel(document::AppModel& model, main::ContentController& controller, ImpactReference reference,
                         QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), reference_(std::move(reference)) {
    setObjectName(QStringLiteral("dynamicsImpactPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(card_label(QStringLiteral("IMPACT"), this));
    chip_ = main::processorBypassChip(model_, kImpactName, model_.settings().impactEnabled(), [this] {
        model_.settings().setImpactEnabled(!model_.settings().impactEnabled());
    }, this);
    head->addWidget(chip_);
    head->addStretch(1);
    reset_ = new kit::VelmarChip(QStringLiteral("Reset"), std::nullopt, kit::VelmarChipKind::quiet, true, true,
                                 std::nullopt, true, this);
    reset_->setObjectName(QStringLiteral("impactReset"));
    kit::tip(reset_, QStringLiteral("Reset Impact shaping to off."));
    // The main window asks first, even when every amount is already 0.
    connect(reset_, &QAbstractButton::clicked, this,
            [this] { controller_.state().setPendingAppReset(main::AppResetTarget::impact); });
    head->addWidget(reset_);
    column->addLayout(head);
    auto* description = new kit::TextLabel(QStringLiteral("Attack and body shaping independent of compression or loudness."),
                                           kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    description->setWrapping(true);
    column->addWidget(description);

    grid_ = new QWidget(this);
    cards_[0] = bandCard(0, QStringLiteral("LOW"), QStringLiteral("Transient shaping below 180 Hz."));
    cards_[1] = bandCard(1, QStringLiteral("MID"), QStringLiteral("Transient shaping from 180 Hz to 3.5 kHz."));
    cards_[2] = bandCard(2, QStringLiteral("HIGH"), QStringLiteral("Transient shaping above 3.5 kHz."));
    arrange();
    column->addWidget(grid_);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::impactEnabled:
        case settings::Prop::impactLowAttack:
        case settings::Prop::impactLowSustain:
        case settings::Prop::impactMidAttack:
        case settings::Prop::impactMidSustain:
        case settings::Prop::impactHighAttack:
        case settings::Prop::impactHighSustain:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState ||
            prop == document::DocProp::smartAnalysisBlockedSections) {
            refresher_->request();
        }
    });
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refreshMeters(); });
    // Off screen the band meters leave the engine's readings.
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(grid_, [this] { refreshMeters(); });
    connect(&engine.monitoring(), &playback::MonitoringControls::impactGainDBChanged, this, [this, screen] {
        if (screen->onScreen()) refreshMeters();
    });
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { arrange(); });
    refresh();
}

ImpactPanel::~ImpactPanel() = default;

void ImpactPanel::flush() { refresher_->flush(); }

namespace {

double impact_setting(const settings::SettingsStore& s, int band, bool sustain) {
    switch (band) {
    case 0: return sustain ? s.impactLowSustain() : s.impactLowAttack();
    case 1: return sustain ? s.impactMidSustain() : s.impactMidAttack();
    default: return sustain ? s.impactHighSustain() : s.impactHighAttack();
    }
}

void write_impact(settings::SettingsStore& s, int band, bool sustain, double v) {
    switch (band) {
    case 0: sustain ? s.setImpactLowSustain(v) : s.setImpactLowAttack(v); break;
    case 1: sustain ? s.setImpactMidSustain(v) : s.setImpactMidAttack(v); break;
    default: sustain ? s.setImpactHighSustain(v) : s.setImpactHighAttack(v); break;
    }
}

settings::Prop impact_prop(int band, bool sustain) {
    switch (band) {
    case 0: return sustain ? settings::Prop::impactLowSustain : settings::Prop::impactLowAttack;
    case 1: return sustain ? settings::Prop::impactMidSustain : settings::Prop::impactMidAttack;
    default: return sustain ? settings::Prop::impactHighSustain : settings::Prop::impactHighAttack;
    }
}

}  // namespace

QWidget* ImpactPanel::bandCard(int band, const QString& title, const QString& help) {
    auto* card = new kit::ModuleSurface(13.0, Theme::chipFill, grid_);
    card->setObjectName(QStringLiteral("impactBand-") + title);
    kit::tip(card, help + QStringLiteral(" Double-click to reset to 0%."));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(card_label(title, card, 0.6), 0, Qt::AlignHCenter);
    auto* knobs = new QHBoxLayout;
    knobs->setSpacing(10);
    for (bool sustain : {false, true}) {
        kit::Knob* knob = impactKnob(sustain ? QStringLiteral("SUSTAIN") : QStringLiteral("ATTACK"),
                                     impact_setting(model_.settings(), band, sustain), card);
        (sustain ? sustain_ : attack_)[size_t(band)] = knob;
        knobs->addWidget(knob, 0, Qt::AlignCenter);
        main::PropertyBinding::bind(knob,
                                    {[this, band, sustain] {
                                         return QVariant(impactPosition(impact_setting(model_.settings(), band, sustain)));
                                     },
                                     [this, band, sustain](const QVariant& p) {
                                         write_impact(model_.settings(), band, sustain,
                                                      std::clamp(impactFromPosition(p.toDouble()), -1.0, 1.0));
                                     },
                                     main::watchSettings(model_.settings(), {impact_prop(band, sustain)})},
                                    [this] { model_.checkpoint(); });
    }
    column->addLayout(knobs);
    meters_[size_t(band)] = new viz::ImpactBandMeter(0.0f, false, card);
    column->addWidget(meters_[size_t(band)]);
    return card;
}

void ImpactPanel::arrange() {
    const int columns = kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::compact ? 2 : 3;
    if (columns == columns_) return;
    columns_ = columns;
    delete grid_->layout();
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    for (int i = 0; i < 3; ++i) grid->addWidget(cards_[size_t(i)], i / columns, i % columns);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

void ImpactPanel::refresh() {
    const settings::SettingsStore& s = model_.settings();
    main::setProcessorBypassChipEnabled(*chip_, kImpactName, s.impactEnabled());
    for (int band = 0; band < 3; ++band) {
        for (bool sustain : {false, true}) {
            kit::Knob* knob = (sustain ? sustain_ : attack_)[size_t(band)];
            const double v = impact_setting(s, band, sustain);
            knob->setValue(impactPosition(v));
            knob->setDisplay(impactDisplay(v));
            knob->setSmartMarker(impactMarker(reference_ ? reference_(band, sustain) : std::nullopt));
        }
    }
    refreshMeters();
}

void ImpactPanel::refreshMeters() {
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const std::vector<float>& gains = engine.monitoring().impactGainDB();
    for (int band = 0; band < 3; ++band) meters_[size_t(band)]->setReading(impactBandGain(gains, band), engine.isPlaying());
}

// ---- The card ----

DynamicsCard::DynamicsCard(document::AppModel& model, main::ContentController& controller, DynamicsCardSources sources,
                           QWidget* parent)
    : kit::CardSurface(CARD_RADIUS, false, parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("dynamicsCard"));
    setAccessibleName(QStringLiteral("Dynamics"));
    auto* column = new QVBoxLayout(this);
    const int inset = int(CARD_RADIUS / 2);
    column->setContentsMargins(16 - inset, 16 - inset, 16 - inset, 16 - inset);
    column->setSpacing(16);

    auto* leading = new QWidget;
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(6);
    leadingRow->addWidget(card_label(QStringLiteral("DYNAMICS"), leading));
    leadingRow->addWidget(new kit::InfoDot(QStringLiteral("DYNAMICS"), kDynamicsHelp, leading));
    auto* modes = new QWidget;
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(3);
    for (DynamicsSubtab tab : kTabs) {
        auto* chip = new DynamicsTabChip(tab, modes);
        chips_[size_t(tab)] = chip;
        modeRow->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this,
                [this, tab] { controller_.state().setSelectedDynamicsSubtab(tab); });
    }
    header_ = new kit::SectionModeHeader(580, leading, modes, nullptr, this);
    column->addWidget(header_);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("dynamicsCardContent"));
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    lowEnd_ = new LowEndLevelerPanel(model_, sources.lowEnd, sources.impact, content_);
    QWidget* temporal = sources.temporalPanel ? sources.temporalPanel(content_) : new QWidget(content_);
    compression_ = new CompressionPanel(model_, sources.compression1, sources.compression2, content_);
    impact_ = new ImpactPanel(model_, controller_, sources.impact, content_);
    panels_ = {lowEnd_, temporal, compression_, impact_};
    const char* destinations[] = {"lowEnd", "temporal", "compression", "impact"};
    for (size_t i = 0; i < panels_.size(); ++i) {
        new kit::QuickFindTarget(panels_[i], QString::fromLatin1(destinations[i]));
        stack->addWidget(panels_[i]);
    }
    column->addWidget(content_);
    column->addStretch(1);

    fade_ = std::make_unique<kit::Animator>([this](double value) { showFade(value); }, 1.0);
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    // The dots follow every setting (an edit, a bypass, an undo).
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this,
            [this](settings::Prop) { refresher_->request(); });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](StateMember member) {
        if (member == StateMember::selectedDynamicsSubtab) refresher_->request();
    });
    refresh();
}

DynamicsCard::~DynamicsCard() = default;

void DynamicsCard::flush() {
    refresher_->flush();
    lowEnd_->flush();
    compression_->flush();
    impact_->flush();
}

void DynamicsCard::showFade(double opacity) {
    // The opacity pass renders offscreen: only while the fade runs.
    if (opacity >= 1.0) {
        content_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(content_);
        content_->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void DynamicsCard::refresh() {
    const DynamicsSubtab selected = controller_.state().selectedDynamicsSubtab();
    const model::LiveSettings settings = model_.settings().liveSettings();
    for (DynamicsSubtab tab : kTabs) {
        DynamicsTabChip* chip = chips_[size_t(tab)];
        chip->setSelected(tab == selected);
        chip->setDot(dynamicsTabShowsDot(tab, selected, settings));
    }
    if (!shownOnce_ || selected != shown_) {
        for (DynamicsSubtab tab : kTabs) panels_[size_t(tab)]->setVisible(tab == selected);
        // Reduce motion turns the token into the plain short fade; the first look shows at once.
        if (shownOnce_) {
            fade_->jumpTo(0.0);
            fade_->animateTo(1.0, kit::Motion::tabFade);
        }
        shown_ = selected;
        shownOnce_ = true;
    }
}

}  // namespace velmar::ui::studio::dynamics
