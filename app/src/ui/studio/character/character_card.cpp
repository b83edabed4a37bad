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
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/studio/character/air_module.h"
#include "ui/studio/character/clarity_module.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/frequency_strips.h"
#include "ui/studio/character/module_header.h"
#include "ui/studio/character/panel_rules.h"
#include "ui/studio/character/smoothness_module.h"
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
    case CharacterTab::cleanup: return QStringLiteral("sparkles");
    case CharacterTab::resonance: return QStringLiteral("waveform.path");
    case CharacterTab::clarity: return QStringLiteral("sparkle.magnifyingglass");
    case CharacterTab::air: return QStringLiteral("wind");
    }
    return {};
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

CharacterSubTabChip::CharacterSubTabChip(const QString& title, const QString& icon, QWidget* parent)
    : KitButtonBase(parent), tab_(CharacterTab::resonance), title_(title), icon_(icon) {
    setButtonStyle(kit::QuietChipButtonStyle{});
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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
    return {2 * padX_ + 9.5 + 6.0 + fm.horizontalAdvance(title_), std::max(fm.height(), 9.5) + 2 * padY_};
}

QRectF CharacterSubTabChip::innerRect(const QRectF& content) const { return content.adjusted(padX_, padY_, -padX_, -padY_); }

kit::FittedText CharacterSubTabChip::fittedTitle() const {
    const QRectF inner = innerRect(contentRect());
    return kit::fitText(title_, kit::kitFont(Theme::Typography::control), std::max(inner.width() - 15.5, 0.0), minimumScale_);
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
    const QRectF inner = innerRect(r);
    const kit::FittedText fitted = fittedTitle();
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

ResonanceModeCard::ResonanceModeCard(ResonanceMode mode, QWidget* parent)
    : CharacterSubTabChip(mode == ResonanceMode::adaptive ? QStringLiteral("Adaptive") : QStringLiteral("Fixed Cuts"),
                          mode == ResonanceMode::adaptive ? QStringLiteral("waveform.path") : QStringLiteral("scissors"),
                          parent),
      mode_(mode) {
    padX_ = 11.0;
    padY_ = 6.0;
    minimumScale_ = 1.0;
    setObjectName(mode == ResonanceMode::adaptive ? QStringLiteral("resonanceModeAdaptive")
                                                  : QStringLiteral("resonanceModeFixedCuts"));
    kit::tip(this, mode == ResonanceMode::adaptive
                       ? QStringLiteral("Smoothness follows ringing peaks as they appear. Its focus range, amount and "
                                        "response remain independent of Fixed Cuts.")
                       : QStringLiteral("Scan for resonances that persist; listen and apply each proposed notch "
                                        "yourself. Adaptive Smoothness keeps its own settings."));
}

ResonanceModeSelector::ResonanceModeSelector(document::AppModel& model, main::ContentController& controller,
                                             QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
    setObjectName(QStringLiteral("resonanceModeSelector"));
    setAccessibleName(QStringLiteral("Resonance mode"));
    setFixedWidth(252);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    for (ResonanceMode mode : {ResonanceMode::adaptive, ResonanceMode::fixedCuts}) {
        auto* card = new ResonanceModeCard(mode, this);
        cards_[size_t(mode)] = card;
        row->addWidget(card);
        connect(card, &QAbstractButton::clicked, this, [this, mode] { controller_.selectResonanceMode(mode); });
    }
    kit::repaintOnThemeChange(this);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::smoothnessEnabled:
        case settings::Prop::soothe:
        case settings::Prop::staticCutsEnabled:
        case settings::Prop::resonanceNotches: refresh(); break;
        default: break;
        }
    });
    connect(&controller_.state(), &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::resonanceMode) refresh();
    });
    refresh();
}

void ResonanceModeSelector::refresh() {
    const CharacterActivityInputs in = characterActivityInputs(model_);
    for (ResonanceModeCard* card : cards_) {
        card->setOn(card->mode() == controller_.state().resonanceMode());
        card->setActive(characterModeIsActive(card->mode(), in));
    }
}

void ResonanceModeSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(well, Theme::sink(0.28).resolve());
}

ResonanceModeSelector* resonanceModeSelector(document::AppModel& model, main::ContentController& controller,
                                             QWidget* parent) {
    return new ResonanceModeSelector(model, controller, parent);
}

CharacterActivityInputs characterActivityInputs(const document::AppModel& model) {
    const settings::SettingsStore& s = model.settings();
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
    return in;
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
    leadingRow->addWidget(characterSectionLabel(QStringLiteral("CHARACTER"), leading));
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
    switch (module) {
    case CharacterModule::fixedCuts: return new StaticCutsModule(model_, resonanceModeSelector(model_, controller_), moduleArea_);
    case CharacterModule::smoothness:
        return new SmoothnessModule(model_, controller_.state(), resonanceModeSelector(model_, controller_), moduleArea_);
    case CharacterModule::cleanup: return new CleanupModule(model_, moduleArea_);
    case CharacterModule::clarity: return new ClarityModule(model_, moduleArea_);
    case CharacterModule::air: return new AirModule(model_, moduleArea_);
    }
    return new QWidget(moduleArea_);
}

void CharacterCard::refreshDots() {
    const CharacterActivityInputs in = characterActivityInputs(model_);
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
