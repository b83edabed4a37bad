#include "ui/studio/temporal_panel.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::studio {

using kit::ColorScheme;
using kit::Theme;
using WidthTier = Theme::Layout::WidthTier;

namespace {

// The platform's plain blue, the Sustain card's colour in both schemes.
constexpr kit::Rgba SUSTAIN_BLUE{0.04, 0.52, 1.0, 1.0};

QString temporal_printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

double temporal_limit(double value, double lo, double hi) {
    if (!std::isfinite(value)) return std::isnan(value) ? lo : (value > 0 ? hi : lo);
    return std::clamp(value, lo, hi);
}

kit::TextLabel* temporal_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// A rounded module box: moduleFill with a 1-point stroke inside.
class TemporalBox final : public QWidget {
public:
    TemporalBox(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = kit::ThemeState::instance().scheme();
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, radius_, radius_);
        p.fillPath(shape, Theme::moduleFill.resolve(scheme));
        p.setPen(QPen(Theme::stroke.resolve(scheme), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
    }

private:
    double radius_;
};

// The symbol tile of a card header.
class TemporalSymbol final : public QWidget {
public:
    TemporalSymbol(QString symbol, kit::Rgba color, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), color_(color) {
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, 11, 11);
        p.fillPath(shape, color_.withAlpha(0.1).toQColor());
        p.setPen(QPen(color_.withAlpha(0.22).toQColor(), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10.5, 10.5);
        kit::Glyphs::paint(p, QRectF(r.center().x() - 9, r.center().y() - 9, 18, 18), symbol_, color_.toQColor());
    }

private:
    QString symbol_;
    kit::Rgba color_;
};

// The percentage: a double-click resets.
class TemporalValueLabel final : public kit::TextLabel {
public:
    TemporalValueLabel(std::function<void()> onDoubleClick, QWidget* parent)
        : kit::TextLabel(QString(), kit::kitFont(Theme::Typography::value), Theme::textPrimary, parent),
          onDoubleClick_(std::move(onDoubleClick)) {
        setTabularDigits(true);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onDoubleClick_) onDoubleClick_();
    }

private:
    std::function<void()> onDoubleClick_;
};

double& temporal_field(model::TemporalChannelSettings& c, TemporalPanel::Control control) {
    switch (control) {
    case TemporalPanel::Control::bass: return c.bassDB;
    case TemporalPanel::Control::treble: return c.trebleDB;
    case TemporalPanel::Control::color: return c.color;
    case TemporalPanel::Control::width: break;
    }
    return c.width;
}

std::pair<double, double> temporal_range(TemporalPanel::Control control) {
    switch (control) {
    case TemporalPanel::Control::bass:
    case TemporalPanel::Control::treble: return {-3.0, 3.0};
    case TemporalPanel::Control::color: return {0.0, 0.5};
    case TemporalPanel::Control::width: break;
    }
    return {0.5, 1.5};
}

QString temporal_value_text(TemporalPanel::Control control, double value) {
    switch (control) {
    case TemporalPanel::Control::bass:
    case TemporalPanel::Control::treble: return temporalGainText(value);
    case TemporalPanel::Control::color: return temporalColorText(value);
    case TemporalPanel::Control::width: break;
    }
    return temporalPercentText(value);
}

}  // namespace

QString temporalPercentText(double fraction) {
    // Limited first: NaN and huge values never reach the formatter as numbers it cannot show.
    return temporal_printf("%.0f%%", temporal_limit(fraction, 0.0, 100.0) * 100.0);
}

QString temporalGainText(double db) { return temporal_printf("%+.1f dB", temporal_limit(db, -99.0, 99.0)); }

QString temporalColorText(double color) {
    if (!(color >= 0.005)) return QStringLiteral("OFF");
    return temporalPercentText(color);
}

TemporalPanelSizes temporalPanelSizes(WidthTier tier) {
    if (tier == WidthTier::compact) return {214, 66, 16, 10, 136};
    return {260, 74, 20, 18, 144};
}

TemporalPanel::TemporalPanel(const model::TemporalSettings& settings, std::function<void()> onBeginEdit,
                             std::function<void()> onEnable, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      onBeginEdit_(std::move(onBeginEdit)),
      onEnable_(std::move(onEnable)),
      sizes_(temporalPanelSizes(WidthTier::standard)) {
    setObjectName(QStringLiteral("temporalPanel"));
    setAccessibleName(QStringLiteral("Transient / Sustain"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] {
        if (kit::EnvScope::widthTier(this) != tier_) build();
    });
}

TemporalPanel::~TemporalPanel() = default;

void TemporalPanel::build() {
    tier_ = kit::EnvScope::widthTier(this);
    sizes_ = temporalPanelSizes(tier_);
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(7);
    titleRow->addWidget(temporal_section_label(QStringLiteral("TRANSIENT / SUSTAIN"), content_));
    titleRow->addWidget(new kit::InfoDot(
        QStringLiteral("TRANSIENT / SUSTAIN"),
        {QStringLiteral("Transient shapes attacks and accents. Sustain shapes the body, tails, and ambience between "
                        "them. Both are components of the same mix, not isolated instruments."),
         QStringLiteral("Sensitivity sets how much onset energy enters Transient. Higher values include more of each "
                        "attack. Double-click the percentage to return to 50%."),
         QStringLiteral("Tone uses gentle Bass and Treble shelves. Color adds antialiased saturation; Width changes "
                        "stereo space independently for each component."),
         QStringLiteral("Start with small moves. Compare Original and Mastered with Gain Match, and check mono. The "
                        "processor runs before mastering compression and is included in export.")},
        content_));
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    titles->addWidget(new kit::TextLabel(QStringLiteral("Shape attacks and sustained sound independently."),
                                         kit::kitFont(Theme::Typography::supporting), Theme::textDim, content_));
    header->addLayout(titles, 1);
    header->addSpacing(12);

    box_ = new TemporalBox(10, content_);
    box_->setObjectName(QStringLiteral("temporalSensitivity"));
    box_->setFixedWidth(int(sizes_.sensitivityWidth));
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(12, 8, 12, 8);
    boxColumn->setSpacing(4);
    auto* boxRow = new QHBoxLayout;
    boxRow->addWidget(temporal_section_label(QStringLiteral("SENSITIVITY"), box_));
    boxRow->addStretch(1);
    value_ = new TemporalValueLabel([this] { resetSensitivity(); }, box_);
    kit::tip(value_, QStringLiteral("Double-click to reset Sensitivity to 50%."));
    boxRow->addWidget(value_);
    boxColumn->addLayout(boxRow);
    slider_ = new kit::MiniSlider(settings_.sensitivity, box_);
    slider_->setTint(Theme::accent);
    slider_->setAccessibleName(QStringLiteral("Transient detection sensitivity"));
    slider_->setValueText([](double v) { return temporal_printf("%.0f percent", temporal_limit(v, 0, 1) * 100.0); });
    kit::tip(slider_, QStringLiteral("Higher sensitivity includes more onset energy in Transient."));
    connect(slider_, &kit::MiniSlider::editStarted, this, [this] {
        if (onBeginEdit_) onBeginEdit_();
    });
    connect(slider_, &kit::MiniSlider::valueEdited, this,
            [this](double v) { edit([v](model::TemporalSettings& s) { s.sensitivity = v; }, false); });
    boxColumn->addWidget(slider_);
    header->addWidget(box_, 0, Qt::AlignVCenter);
    chip_ = new kit::VelmarBypassChip(settings_.enabled, QStringLiteral("Transient/Sustain"), true, std::nullopt,
                                      content_);
    connect(chip_, &QAbstractButton::clicked, this, [this] { toggleEnabled(); });
    header->addWidget(chip_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(18);
    cards_[0] = buildCard(Component::transient);
    cards_[1] = buildCard(Component::sustain);
    cards->addWidget(cards_[0], 1, Qt::AlignTop);
    cards->addWidget(cards_[1], 1, Qt::AlignTop);
    column->addLayout(cards);
    refresh();
    content_->show();
}

QWidget* TemporalPanel::buildCard(Component component) {
    const bool transient = component == Component::transient;
    const kit::Rgba color = transient ? Theme::accent : SUSTAIN_BLUE;
    const QString name = transient ? QStringLiteral("Transient") : QStringLiteral("Sustain");
    auto* card = new TemporalBox(15, content_);
    card->setObjectName(transient ? QStringLiteral("temporalTransientCard") : QStringLiteral("temporalSustainCard"));
    const int pad = int(sizes_.cardPadding);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TemporalSymbol(transient ? QStringLiteral("bolt.fill") : QStringLiteral("waveform"), color, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new kit::TextLabel(name, kit::kitFont(16, QFont::DemiBold), Theme::textPrimary, card));
    texts->addWidget(new kit::TextLabel(transient ? QStringLiteral("Attacks and accents")
                                                  : QStringLiteral("Body, tails, and ambience"),
                                        kit::kitFont(Theme::Typography::supporting), Theme::textDim, card));
    header->addLayout(texts);
    header->addStretch(1);
    column->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(int(sizes_.knobRowSpacing));
    const auto group = [&](const QString& label, Control a, Control b) {
        auto* box = new QVBoxLayout;
        box->setSpacing(12);
        auto* caption = new kit::TextLabel(label, kit::kitFont(8, QFont::DemiBold), Theme::textDim, card);
        caption->setTracking(1.1);
        box->addWidget(caption, 0, Qt::AlignHCenter);
        auto* knobs = new QHBoxLayout;
        knobs->setSpacing(10);
        for (Control control : {a, b}) {
            static const char* const TITLES[] = {"BASS", "TREBLE", "COLOR", "WIDTH"};
            const QString title = QString::fromLatin1(TITLES[int(control)]);
            const auto [lo, hi] = temporal_range(control);
            const double reset = control == Control::width ? 1.0 : 0.0;
            auto* knob = new kit::Knob(title, 0.0, QString(), sizes_.knobSize, card);
            knob->setTint(color.toQColor());
            knob->setResetValue((reset - lo) / (hi - lo));
            const bool percent = control == Control::color || control == Control::width;
            knob->setEntry(percent ? kit::KnobValueScale::linear(lo * 100, hi * 100, "%", 0)
                                   : kit::KnobValueScale::linear(lo, hi, "dB", 1));
            knob->setAccessibleName(name + QLatin1Char(' ') + title.toLower());
            const QString lower = name.toLower();
            switch (control) {
            case Control::bass:
                kit::tip(knob, QStringLiteral("180 Hz bass shelf on the ") + lower + QStringLiteral(" component, up to ±3 dB."));
                break;
            case Control::treble:
                kit::tip(knob, QStringLiteral("4 kHz treble shelf on the ") + lower + QStringLiteral(" component, up to ±3 dB."));
                break;
            case Control::color:
                kit::tip(knob, QStringLiteral("Antialiased saturation on the ") + lower + QStringLiteral(" component."));
                break;
            case Control::width:
                kit::tip(knob, QStringLiteral("Stereo width of the ") + lower +
                                   QStringLiteral(" component. 100% keeps its original width."));
                break;
            }
            connect(knob, &kit::Knob::editStarted, this, [this] {
                if (onBeginEdit_) onBeginEdit_();
            });
            connect(knob, &kit::Knob::valueEdited, this, [this, transient, control, lo, hi](double position) {
                edit(
                    [=](model::TemporalSettings& s) {
                        temporal_field(transient ? s.transient : s.sustain, control) = lo + (hi - lo) * position;
                    },
                    false);
            });
            knobs->addWidget(knob, 1, Qt::AlignHCenter);
            knobs_[transient ? 0 : 1][int(control)] = knob;
        }
        box->addLayout(knobs);
        return box;
    };
    row->addLayout(group(QStringLiteral("TONE"), Control::bass, Control::treble), 1);
    auto* divider = new TemporalBox(0, card);
    divider->setObjectName(QStringLiteral("temporalDivider"));
    divider->setFixedSize(1, int(sizes_.dividerHeight));
    row->addWidget(divider, 0, Qt::AlignTop);
    row->addLayout(group(QStringLiteral("COLOR & WIDTH"), Control::color, Control::width), 1);
    column->addLayout(row);
    return card;
}

kit::Knob* TemporalPanel::knob(Component component, Control control) const {
    return knobs_[component == Component::transient ? 0 : 1][int(control)];
}

QWidget* TemporalPanel::card(Component component) const { return cards_[component == Component::transient ? 0 : 1]; }

void TemporalPanel::resetSensitivity() {
    edit([](model::TemporalSettings& s) { s.sensitivity = 0.5; });
}

void TemporalPanel::toggleEnabled() {
    edit([](model::TemporalSettings& s) { s.enabled = !s.enabled; });
    if (settings_.enabled && onEnable_) onEnable_();
}

void TemporalPanel::edit(const std::function<void(model::TemporalSettings&)>& change, bool checkpoint) {
    if (checkpoint && onBeginEdit_) onBeginEdit_();
    model::TemporalSettings next = settings_;
    change(next);
    settings_ = next;
    refresh();
    Q_EMIT settingsEdited(next);
}

void TemporalPanel::setSettings(const model::TemporalSettings& settings) {
    if (settings == settings_) return;
    settings_ = settings;
    refresh();
}

void TemporalPanel::refresh() {
    value_->setText(temporalPercentText(settings_.sensitivity));
    if (!slider_->dragging()) slider_->setValue(temporal_limit(settings_.sensitivity, 0, 1));
    chip_->setProcessorEnabled(settings_.enabled);
    for (int c = 0; c < 2; ++c) {
        model::TemporalChannelSettings channel = c == 0 ? settings_.transient : settings_.sustain;
        for (Control control : {Control::bass, Control::treble, Control::color, Control::width}) {
            kit::Knob* k = knobs_[c][int(control)];
            const auto [lo, hi] = temporal_range(control);
            const double value = temporal_field(channel, control);
            if (!k->dragging()) k->setValue((value - lo) / (hi - lo));
            k->setDisplay(temporal_value_text(control, value));
        }
    }
}

}  // namespace velmar::ui::studio
