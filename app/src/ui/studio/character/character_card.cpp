#include "ui/studio/character/character_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/pills.h"
#include "ui/kit/quick_find_target.h"
#include "ui/kit/section_mode_header.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_controller.h"
#include "ui/main/main_window_state.h"
#include "ui/main/processor_bypass_chip.h"
#include "ui/studio/character/air_module.h"
#include "ui/studio/character/clarity_module.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/panel_rules.h"
#include "ui/studio/character/static_cuts_module.h"

namespace velmar::ui::studio::character {

using kit::Theme;
using main::CharacterTab;
using main::ResonanceMode;

namespace {

constexpr double CARD_RADIUS = 16.0;

const QStringList kCharacterHelp = {
    QStringLiteral("CLEANUP is corrective: DC, rumble, mud, esses, spikes, and a fixed harsh band."),
    QStringLiteral("Cleanup groups its six controls by purpose: Low End, Presence, and Peaks & Offset. DC Offset is a "
                   "simple On/Off switch; the other five controls set processing amount."),
    QStringLiteral("RESONANCE has Adaptive Smoothness for moving rings, with described controls and a draggable focus "
                   "range. Fixed Cuts puts its scan choices before the frequency view; dashed ticks are proposals and "
                   "solid ticks are applied cuts."),
    QStringLiteral("CLARITY redistributes existing spectral energy with gentle, linked boosts and cuts. Amount, Tilt, "
                   "Boost Limit and Cut Limit bound its effect; the graph shows actual gain, not a decorative spectrum. "
                   "It is off in older sessions and never alters Smart suggestions automatically."),
    QStringLiteral("AIR removes fluttering roughness above 6 kHz, not rings. Its three described controls sit beside a "
                   "compact live Flutter meter."),
    QStringLiteral("Adaptive and Fixed Cuts retain separate On/Bypassed switches and settings inside Resonance. Bypassing "
                   "either leaves the other Character tools active. Adaptive and Air meters use \u2014 until playback and "
                   "0.0 for a measured zero."),
};

QString tabTitle(CharacterTab tab) {
    switch (tab) {
    case CharacterTab::cleanup: return QStringLiteral("Cleanup");
    case CharacterTab::resonance: return QStringLiteral("Resonance");
    case CharacterTab::clarity: return QStringLiteral("Clarity");
    case CharacterTab::air: return QStringLiteral("Air");
    }
    return {};
}

QString tabIcon(CharacterTab tab) {
    switch (tab) {
    case CharacterTab::cleanup: return QStringLiteral("wand.and.rays");
    case CharacterTab::resonance: return QStringLiteral("waveform.path");
    case CharacterTab::clarity: return QStringLiteral("sparkle.magnifyingglass");
    case CharacterTab::air: return QStringLiteral("wind");
    }
    return {};
}

kit::TextLabel* cardSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// A module slot whose panel is not built yet: its title, its bypass chip when it has a plain
// switch, a line saying what it will hold, and any live part that already exists.
QWidget* moduleStandIn(const QString& name, const QString& title, const QString& detail, QWidget* selector,
                       QWidget* bypass, QWidget* body, QWidget* parent) {
    auto* module = new QWidget(parent);
    module->setObjectName(name);
    module->setAccessibleName(title);
    auto* column = new QVBoxLayout(module);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* label = cardSectionLabel(title.toUpper(), module);
    label->setMinimumHeight(36);
    header->addWidget(label, 0, Qt::AlignTop);
    header->addStretch(1);
    if (selector) {
        selector->setParent(module);
        header->addWidget(selector, 0, Qt::AlignTop);
        header->addStretch(1);
    }
    if (bypass) {
        bypass->setParent(module);
        header->addWidget(bypass, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (body) {
        body->setParent(module);
        column->addWidget(body);
    }
    auto* caption = new kit::TextLabel(detail, kit::kitFont(Theme::Typography::supporting), Theme::textDim, module);
    caption->setObjectName(QStringLiteral("characterStandInDetail"));
    caption->setWrapping(true);
    column->addWidget(caption);
    return module;
}

}  // namespace

// ---- The sub-tab chip ----

CharacterSubTabChip::CharacterSubTabChip(CharacterTab tab, QWidget* parent)
    : KitButtonBase(parent), tab_(tab), title_(tabTitle(tab)), icon_(tabIcon(tab)) {
    setButtonStyle(kit::QuietChipButtonStyle{});
    setObjectName(QStringLiteral("characterSubTab") + title_);
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, QString::fromUtf8(main::characterTabTooltip(tab).data(), qsizetype(main::characterTabTooltip(tab).size())));
}

void CharacterSubTabChip::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void CharacterSubTabChip::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
}

QSizeF CharacterSubTabChip::contentSize() const {
    const QFontMetricsF fm(kit::kitFont(Theme::Typography::control));
    return {24.0 + 9.5 + 6.0 + fm.horizontalAdvance(title_), std::max(fm.height(), 9.5) + 14.0};
}

void CharacterSubTabChip::paintContent(QPainter& p, const QRectF& r) {
    p.setRenderHint(QPainter::Antialiasing);
    if (on_) {
        QPainterPath shape;
        shape.addRoundedRect(r, 8, 8);
        p.fillPath(shape, Theme::accent.withAlpha(0.2).toQColor());
        QPainterPath border;
        border.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        p.strokePath(border, QPen(Theme::accent.withAlpha(0.55).toQColor(), 1.0));
    }
    const QFont font = kit::kitFont(Theme::Typography::control);
    const QRectF inner = r.adjusted(12, 7, -12, -7);
    const kit::FittedText fitted = kit::fitText(title_, font, std::max(inner.width() - 15.5, 0.0), 0.85);
    const double textW = QFontMetricsF(fitted.font).horizontalAdvance(fitted.text);
    const double x0 = inner.left() + std::max((inner.width() - 15.5 - textW) / 2.0, 0.0);
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(p, QRectF(x0, r.center().y() - 4.75, 9.5, 9.5), icon_, ink);
    p.setPen(ink);
    p.setFont(fitted.font);
    p.drawText(QRectF(x0 + 15.5, inner.top(), textW + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    if (dotShown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::positive.resolve());
        p.drawEllipse(QRectF(r.right() - 4 - 5, r.top() + 4, 5, 5));
    }
}

// ---- The Resonance mode selector ----

kit::PillSelector* resonanceModeSelector(main::ContentController& controller, QWidget* parent) {
    auto* selector = kit::PillSelector::forEnum<ResonanceMode>(
        {{ResonanceMode::adaptive, QStringLiteral("Adaptive")}, {ResonanceMode::fixedCuts, QStringLiteral("Fixed Cuts")}},
        controller.state().resonanceMode(), 3,
        [](ResonanceMode mode) -> std::optional<QString> {
            if (mode == ResonanceMode::adaptive) {
                return QStringLiteral("Smoothness follows ringing peaks as they appear. Its focus range, amount and "
                                      "response remain independent of Fixed Cuts.");
            }
            return QStringLiteral("Scan for resonances that persist; listen and apply each proposed notch yourself. "
                                  "Adaptive Smoothness keeps its own settings.");
        },
        parent);
    selector->setObjectName(QStringLiteral("resonanceModeSelector"));
    selector->setAccessibleName(QStringLiteral("Resonance mode"));
    selector->setMinimumWidth(200);
    QObject::connect(selector, &kit::PillSelector::selectionChanged, selector, [&controller, selector] {
        const auto mode = selector->selectionAs<ResonanceMode>();
        if (mode != controller.state().resonanceMode()) controller.selectResonanceMode(mode);
    });
    return selector;
}

// ---- The card ----

CharacterCard::CharacterCard(document::AppModel& model, main::ContentController& controller, QWidget* parent)
    : kit::CardSurface(CARD_RADIUS, false, parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("characterCard"));
    setAccessibleName(QStringLiteral("Cleanup and detail"));
    auto* column = new QVBoxLayout(this);
    const int inset = int(CARD_RADIUS / 2);
    column->setContentsMargins(16 - inset, 16 - inset, 16 - inset, 16 - inset);
    column->setSpacing(16);

    auto* leading = new QWidget;
    auto* leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->setSpacing(6);
    leadingRow->addWidget(cardSectionLabel(QStringLiteral("CHARACTER"), leading));
    leadingRow->addWidget(new kit::TextLabel(QStringLiteral("Cleanup & detail"), kit::kitFont(10, QFont::Normal),
                                             Theme::textSecondary, leading));
    leadingRow->addWidget(new kit::InfoDot(QStringLiteral("CHARACTER"), kCharacterHelp, leading));
    auto* modes = new QWidget;
    modes->setObjectName(QStringLiteral("characterSubTabs"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(3);
    for (CharacterTab tab : {CharacterTab::cleanup, CharacterTab::resonance, CharacterTab::clarity, CharacterTab::air}) {
        auto* chip = new CharacterSubTabChip(tab, modes);
        chips_[size_t(tab)] = chip;
        modeRow->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, tab] { controller_.selectCharacterTab(tab); });
    }
    header_ = new kit::SectionModeHeader(560, leading, modes, nullptr, this);
    column->addWidget(header_);

    moduleArea_ = new QWidget(this);
    moduleArea_->setObjectName(QStringLiteral("characterModuleArea"));
    auto* area = new QVBoxLayout(moduleArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(14);
    column->addWidget(moduleArea_);
    column->addStretch(1);

    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::cleanupEnabled:
        case settings::Prop::subRumble:
        case settings::Prop::deMud:
        case settings::Prop::deEss:
        case settings::Prop::clickPop:
        case settings::Prop::harshness:
        case settings::Prop::smoothnessEnabled:
        case settings::Prop::soothe:
        case settings::Prop::staticCutsEnabled:
        case settings::Prop::resonanceNotches:
        case settings::Prop::clarity:
        case settings::Prop::airEnabled:
        case settings::Prop::air: refreshDots(); break;
        default: break;
        }
    });
    // The module follows the state at once, so a Quick Find jump finds its target.
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::characterTab || member == main::StateMember::resonanceMode) refresh();
    });
    refresh();
}

CharacterCard::~CharacterCard() = default;

StaticCutsModule* CharacterCard::staticCuts() const { return qobject_cast<StaticCutsModule*>(module_); }

SmoothnessActivityStrip* CharacterCard::smoothnessStrip() const {
    return module_ ? module_->findChild<SmoothnessActivityStrip*>() : nullptr;
}

double CharacterCard::moduleOpacity() const { return moduleFade_ ? moduleFade_->opacity() : 1.0; }

QWidget* CharacterCard::buildModule(CharacterModule module) {
    // A plain switch's chip, kept showing its flag.
    auto bypass = [this](const QString& title, settings::Prop prop, const bool& (settings::SettingsStore::*get)() const,
                         void (settings::SettingsStore::*set)(const bool&)) {
        settings::SettingsStore& store = model_.settings();
        kit::VelmarBypassChip* chip =
            main::processorBypassChip(model_, title, (store.*get)(), [&store, get, set] { (store.*set)(!(store.*get)()); });
        connect(&store, &settings::SettingsStore::propertyChanged, chip, [chip, title, prop, &store, get](settings::Prop p) {
            if (p == prop) main::setProcessorBypassChipEnabled(*chip, title, (store.*get)());
        });
        return chip;
    };
    switch (module) {
    case CharacterModule::fixedCuts: return new StaticCutsModule(model_, resonanceModeSelector(controller_), moduleArea_);
    case CharacterModule::smoothness:
        return moduleStandIn(
            QStringLiteral("smoothnessModule"), QStringLiteral("Adaptive Smoothness"),
            QStringLiteral("Amount, maximum reduction, selectivity, response and stereo controls arrive here."),
            resonanceModeSelector(controller_),
            bypass(QStringLiteral("Smoothness"), settings::Prop::smoothnessEnabled, &settings::SettingsStore::smoothnessEnabled,
                   &settings::SettingsStore::setSmoothnessEnabled),
            new SmoothnessActivityStrip(model_, controller_.state()), moduleArea_);
    case CharacterModule::cleanup: return new CleanupModule(model_, moduleArea_);
    case CharacterModule::clarity: return new ClarityModule(model_, moduleArea_);
    case CharacterModule::air: return new AirModule(model_, moduleArea_);
    }
    return new QWidget(moduleArea_);
}

void CharacterCard::refreshDots() {
    const settings::SettingsStore& s = model_.settings();
    CharacterActivityInputs in;
    in.cleanupEnabled = s.cleanupEnabled();
    in.cleanupAmounts[0] = s.subRumble();
    in.cleanupAmounts[1] = s.deMud();
    in.cleanupAmounts[2] = s.deEss();
    in.cleanupAmounts[3] = s.clickPop();
    in.cleanupAmounts[4] = s.harshness();
    in.smoothnessEnabled = s.smoothnessEnabled();
    in.soothe = s.soothe();
    in.staticCutsEnabled = s.staticCutsEnabled();
    for (const model::ResonanceNotch& n : s.resonanceNotches()) in.notchesEnabled.push_back(n.enabled);
    in.clarityEnabled = s.clarity().enabled;
    in.clarityAmount = s.clarity().amount;
    in.airEnabled = s.airEnabled();
    in.air = s.air();
    for (CharacterSubTabChip* chip : chips_) chip->setActive(characterTabIsActive(chip->tab(), in));
}

void CharacterCard::refresh() {
    const main::MainWindowState& state = controller_.state();
    for (CharacterSubTabChip* chip : chips_) chip->setOn(chip->tab() == state.characterTab());
    refreshDots();
    const CharacterModule wanted = characterModule(state.characterTab(), state.resonanceMode());
    if (shown_ == wanted) return;
    const bool first = !shown_;
    moduleFade_.reset();
    if (module_) {
        module_->hide();
        module_->deleteLater();
    }
    shown_ = wanted;
    module_ = buildModule(wanted);
    new kit::QuickFindTarget(module_, characterModuleDestination(wanted));
    moduleArea_->layout()->addWidget(module_);
    module_->show();
    // A new module replaces the old one and fades in (the plain fade under reduce motion).
    moduleFade_ = std::make_unique<kit::OpacityFade>(module_, first ? 1.0 : 0.0);
    if (!first) moduleFade_->fadeTo(1.0, kit::Motion::tabFade);
}

}  // namespace velmar::ui::studio::character
