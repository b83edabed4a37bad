#include "ui/studio/character/cleanup_module.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/property_binding.h"
#include "ui/studio/character/module_header.h"
#include "ui/studio/character/panel_rules.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const QString kCleanupTitle = QStringLiteral("Cleanup");

struct CleanupAmountRow {
    settings::Prop prop;
    const char* knobTitle;
    const char* caption;
    const char* tooltip;
};

constexpr std::array<CleanupAmountRow, 5> kCleanupAmounts = {{
    {settings::Prop::subRumble, "DE-RUMBLE", "Sub-bass rumble",
     "Removes unwanted energy below the musical bass. Gently removes inaudible sub-rumble before compression."},
    {settings::Prop::deMud, "DE-MUD", "Low-mid buildup",
     "Reduces cloudiness only when this range builds up. Gently reduces low-mid buildup around 170\u2013430 Hz only "
     "when the master gets cloudy."},
    {settings::Prop::harshness, "DE-HARSH", "2\u20136 kHz bite",
     "Tames broad upper-mid glare when it gets loud. Dynamically trims a fixed 2\u20136 kHz presence band when it gets "
     "loud overall. A broad, location-fixed control, unlike Smoothness."},
    {settings::Prop::deEss, "DE-ESS", "Sharp sibilance",
     "Controls sharp esses without dulling the top. Dynamically trims sharp presence/sibilance without dulling the "
     "whole top end."},
    {settings::Prop::clickPop, "DE-SPIKE", "Isolated peak spikes",
     "Softens stray peaks while keeping drum attacks. A gentle whole-track safety guard that softens isolated peak "
     "spikes without reshaping normal drum transients. For deliberate click and pop removal, use the surgical "
     "De-Click in Repair mode instead."},
}};

}  // namespace

QWidget* characterControlTile(QWidget* content, int minHeight, QWidget* parent) {
    auto* tile = new kit::ModuleSurface(14.0, Theme::moduleFill, parent);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(12, 12, 12, 12);
    content->setParent(tile);
    content->setMinimumHeight(minHeight);
    layout->addWidget(content, 1, Qt::AlignVCenter);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return tile;
}

DcOffsetIcon::DcOffsetIcon(QWidget* parent) : QWidget(parent) {
    setFixedSize(88, 72);
    kit::repaintOnThemeChange(this);
}

void DcOffsetIcon::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void DcOffsetIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = height();
    const QRectF circle((width() - d) / 2.0, 0, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.28).resolve());
    p.drawEllipse(circle);
    const QColor ink = on_ ? Theme::positive.resolve() : Theme::textDim.resolve();
    kit::Glyphs::paint(p, QRectF(circle.center().x() - 10, circle.center().y() - 10, 20, 20),
                       QStringLiteral("waveform.path"), ink);
}

CleanupModule::CleanupModule(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("cleanupModule"));
    setAccessibleName(kCleanupTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = characterSectionLabel(QStringLiteral("CLEANUP"), this);
    title->setMinimumHeight(36);
    const QString subtitle = QStringLiteral("Rumble, mud, sibilance, clicks, and harshness");
    kit::tip(title, subtitle);
    title->setAccessibleDescription(subtitle);
    header->addWidget(title, 0, Qt::AlignTop);
    header->addStretch(1);
    settings::SettingsStore& store = model_.settings();
    bypass_ = main::processorBypassChip(model_, kCleanupTitle, store.cleanupEnabled(),
                                        [&store] { store.setCleanupEnabled(!store.cleanupEnabled()); }, this);
    bypass_->setObjectName(QStringLiteral("cleanupBypass"));
    header->addWidget(bypass_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto amountTile = [this](Amount which, QWidget* parent) {
        const CleanupAmountRow& row = kCleanupAmounts[size_t(which)];
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        auto* knob = new kit::Knob(QString::fromUtf8(row.knobTitle), 0.0, QStringLiteral("OFF"), 64, content);
        knob->setObjectName(QStringLiteral("cleanupKnob") + QString::fromUtf8(row.knobTitle));
        knob->setMinimumWidth(88);
        knob->setResetValue(0.0);
        knob->setEntry(kit::KnobValueScale::squaredPercent());
        line->addWidget(knob, 0, Qt::AlignVCenter);
        auto* caption = new kit::TextLabel(QString::fromUtf8(row.caption), kit::kitFont(11, QFont::DemiBold),
                                           Theme::textPrimary, content);
        line->addWidget(caption, 1, Qt::AlignVCenter | Qt::AlignLeft);
        knobs_[size_t(which)] = knob;
        // The dial sits at the square root of the stored amount and follows it through undo and
        // Smart; an edit takes its undo step when it starts.
        main::PropertyBinding::bind(
            knob,
            {[this, which] {
                 const double a = amount(which);
                 return QVariant(std::isfinite(a) ? std::sqrt(std::clamp(a, 0.0, 1.0)) : 0.0);
             },
             [this, which](const QVariant& position) {
                 const double p = position.toDouble();
                 setAmount(which, p * p);
             },
             main::watchSettings(model_.settings(), {row.prop})},
            [this] { model_.checkpoint(); });
        QWidget* tile = characterControlTile(content, 108, parent);
        kit::tip(tile, QString::fromUtf8(row.tooltip));
        return tile;
    };
    auto dcTile = [this](QWidget* parent) {
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        dcIcon_ = new DcOffsetIcon(content);
        line->addWidget(dcIcon_, 0, Qt::AlignVCenter);
        auto* right = new QVBoxLayout;
        right->setSpacing(7);
        auto* text = new kit::TextLabel(QStringLiteral("Centers audio before dynamics and limiting."),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textDim, content);
        text->setWrapping(true);
        right->addWidget(text);
        dc_ = new kit::VelmarOptionChip(QStringLiteral("DC OFFSET"), QStringLiteral("waveform.path"),
                                        model_.settings().dcRemove(), true, content);
        dc_->setObjectName(QStringLiteral("cleanupDcOffset"));
        dc_->setAccessibleName(QStringLiteral("DC Offset"));
        kit::tip(dc_, QStringLiteral("Removes center-line DC offset before mastering so compressors and limiters react "
                                     "cleanly."));
        connect(dc_, &QAbstractButton::clicked, this, [this] {
            model_.checkpoint();
            model_.settings().setDcRemove(!model_.settings().dcRemove());
        });
        right->addWidget(dc_, 0, Qt::AlignLeft);
        line->addLayout(right, 1);
        return characterControlTile(content, 108, parent);
    };

    auto* groups = new QHBoxLayout;
    groups->setSpacing(14);
    struct Group {
        const char* title;
        Amount first;
        std::optional<Amount> second;
    };
    for (const Group& g : {Group{"LOW END", Amount::deRumble, Amount::deMud},
                           Group{"PRESENCE", Amount::deHarsh, Amount::deEss},
                           Group{"PEAKS & OFFSET", Amount::deSpike, std::nullopt}}) {
        auto* group = new QWidget(this);
        group->setObjectName(QStringLiteral("cleanupGroup"));
        group->setAccessibleName(QString::fromUtf8(g.title));
        auto* groupColumn = new QVBoxLayout(group);
        groupColumn->setContentsMargins(0, 0, 0, 0);
        groupColumn->setSpacing(10);
        auto* label = characterSectionLabel(QString::fromUtf8(g.title), group);
        label->setContentsMargins(4, 0, 4, 0);
        groupColumn->addWidget(label);
        groupColumn->addWidget(amountTile(g.first, group));
        groupColumn->addWidget(g.second ? amountTile(*g.second, group) : dcTile(group));
        groupColumn->addStretch(1);
        groups->addWidget(group, 1, Qt::AlignTop);
    }
    column->addLayout(groups);
    column->addStretch(1);

    connect(&store, &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::cleanupEnabled:
        case settings::Prop::subRumble:
        case settings::Prop::deMud:
        case settings::Prop::harshness:
        case settings::Prop::deEss:
        case settings::Prop::clickPop:
        case settings::Prop::dcRemove: refresh(); break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState || prop == document::DocProp::smartAnalysisBlockedSections)
            refresh();
    });
    refresh();
}

double CleanupModule::amount(Amount which) const {
    const settings::SettingsStore& s = model_.settings();
    switch (which) {
    case Amount::deRumble: return s.subRumble();
    case Amount::deMud: return s.deMud();
    case Amount::deHarsh: return s.harshness();
    case Amount::deEss: return s.deEss();
    case Amount::deSpike: return s.clickPop();
    }
    return 0.0;
}

void CleanupModule::setAmount(Amount which, double value) {
    if (value == amount(which)) return;
    settings::SettingsStore& s = model_.settings();
    switch (which) {
    case Amount::deRumble: s.setSubRumble(value); break;
    case Amount::deMud: s.setDeMud(value); break;
    case Amount::deHarsh: s.setHarshness(value); break;
    case Amount::deEss: s.setDeEss(value); break;
    case Amount::deSpike: s.setClickPop(value); break;
    }
}

void CleanupModule::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const auto& recommendation = model_.smartRecommendationState();
    const bool blocked = model_.smartAnalysisBlockedSections().count(model::SmartSection::character) > 0;
    for (Amount which : {Amount::deRumble, Amount::deMud, Amount::deHarsh, Amount::deEss, Amount::deSpike}) {
        // The bindings move the dials; this shows their words and the Smart marks.
        kit::Knob& k = knob(which);
        k.setDisplay(squaredPercentReadout(amount(which)));
        std::optional<double> recommended;
        if (recommendation && !blocked) {
            switch (which) {
            case Amount::deRumble: recommended = recommendation->subRumble; break;
            case Amount::deMud: recommended = recommendation->deMud; break;
            case Amount::deHarsh: recommended = recommendation->harshness; break;
            case Amount::deEss: recommended = recommendation->deEss; break;
            case Amount::deSpike: recommended = recommendation->clickPop; break;
            }
        }
        k.setSmartMarker(squaredSmartMarker(recommended));
    }
    main::setProcessorBypassChipEnabled(*bypass_, kCleanupTitle, s.cleanupEnabled());
    dc_->setOn(s.dcRemove());
    dcIcon_->setOn(s.dcRemove());
}

}  // namespace velmar::ui::studio::character
