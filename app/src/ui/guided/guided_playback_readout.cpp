#include "ui/guided/guided_playback_readout.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/translation_check.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/number_text.h"
#include "ui/kit/raster_bands.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::guided {

using kit::Theme;

namespace {

const QString GUIDED_READOUT_DASH = QStringLiteral("\u2014");

// The status dot: the positive colour while playing, dim otherwise.
class GuidedReadoutDot final : public QWidget {
public:
    explicit GuidedReadoutDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(5, 5);
        kit::repaintOnThemeChange(this);
    }
    void setPlaying(bool playing) {
        if (playing == playing_) return;
        playing_ = playing;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = playing_ ? Theme::positive.resolve() : Theme::textDim.resolve();
        if (!playing_) fill.setAlphaF(fill.alphaF() * 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool playing_ = false;
};

// The 1 × 12 hairline between the two meters.
class GuidedReadoutDivider final : public QWidget {
public:
    explicit GuidedReadoutDivider(QWidget* parent) : QWidget(parent) {
        setFixedSize(1, 12);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::hairline.resolve()); }
};

}  // namespace

// The perspective's symbol in the accent colour.
class GuidedPlaybackReadout::Symbol final : public QWidget {
public:
    explicit Symbol(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
    void setName(const QString& name) {
        if (name == name_) return;
        name_ = name;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(painter, QRectF(rect()), name_, Theme::accent.toQColor());
    }

private:
    QString name_;
};

GuidedPlaybackReadout::GuidedPlaybackReadout(playback::RealtimeEngine& player, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("guidedPlaybackReadout"));
    const QFont font = kit::kitFont(11, QFont::Medium);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    dot_ = new GuidedReadoutDot(this);
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    status_ = new kit::TextLabel(QString(), font, Theme::textSecondary, this);
    statusRow->addWidget(status_);
    row->addLayout(statusRow);

    translationRow_ = new QWidget(this);
    auto* translationLayout = new QHBoxLayout(translationRow_);
    translationLayout->setContentsMargins(0, 0, 0, 0);
    translationLayout->setSpacing(4);
    translationGlyph_ = new Symbol(translationRow_);
    translationLayout->addWidget(translationGlyph_, 0, Qt::AlignVCenter);
    translation_ = new kit::TextLabel(QString(), font, kit::AdaptiveColor{Theme::accent, Theme::accent}, translationRow_);
    translationLayout->addWidget(translation_);
    row->addWidget(translationRow_);

    row->addStretch(1);
    row->addSpacing(8);
    loudness_ = meter(QStringLiteral("LIVE"), QStringLiteral("LUFS"), &loudnessValue_);
    row->addWidget(loudness_);
    row->addWidget(new GuidedReadoutDivider(this), 0, Qt::AlignVCenter);
    peak_ = meter(QStringLiteral("PEAK"), QStringLiteral("dBTP"), &peakValue_);
    row->addWidget(peak_);

    kit::tip(this, QStringLiteral("Live playback readings before Gain Match and headphone correction. Review or "
                                  "Export measures the complete master."));

    loudness_->setAccessibleName(QStringLiteral("Live loudness"));
    peak_->setAccessibleName(QStringLiteral("Live true peak"));

    const auto again = [this](bool readingsOnly) {
        if (!isVisible() && window()->isVisible()) {
            stale_ = true;
            return;
        }
        if (readingsOnly) refreshReadings();
        else refresh();
    };
    const auto state = [again] { again(false); };
    const auto readings = [again] { again(true); };
    connect(&player_, &playback::RealtimeEngine::isPlayingChanged, this, state);
    connect(&player_, &playback::RealtimeEngine::playingMasteredChanged, this, state);
    connect(&player_, &playback::RealtimeEngine::playingReferenceChanged, this, state);
    connect(&player_.translationCheck(), &playback::TranslationCheck::perspectiveChanged, this, state);
    connect(&player_.monitoring(), &playback::MonitoringControls::liveShortTermLUFSChanged, this, readings);
    connect(&player_.monitoring(), &playback::MonitoringControls::liveTruePeakDBChanged, this, readings);
    refresh();
}

void GuidedPlaybackReadout::setGround(std::function<QImage()> ground) {
    ground_ = std::move(ground);
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(ground_));
    update();
}

void GuidedPlaybackReadout::paintEvent(QPaintEvent* event) {
    if (!ground_) return;
    QPainter painter(this);
    kit::drawInRowBands(painter, event->region(), ground_());
}

QWidget* GuidedPlaybackReadout::meter(const QString& label, const QString& unit, kit::TextLabel** value) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* caption = new kit::TextLabel(label, kit::kitFont(9, QFont::DemiBold), Theme::textDim, box);
    caption->setTracking(0.5);
    row->addWidget(caption);
    *value = new kit::TextLabel(GUIDED_READOUT_DASH, kit::kitFont(11, QFont::Medium), Theme::textSecondary, box);
    (*value)->setTabularDigits(true);
    (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*value)->setFixedWidth(34);
    row->addWidget(*value);
    row->addWidget(new kit::TextLabel(unit, kit::kitFont(11, QFont::Medium), Theme::textDim, box));
    box->setProperty("velmarUnit", unit);
    return box;
}

QString GuidedPlaybackReadout::statusText(bool isPlaying, bool playingReference, bool playingMastered) {
    if (!isPlaying) return QStringLiteral("Ready to listen");
    if (playingReference) return QStringLiteral("Playing Reference");
    return playingMastered ? QStringLiteral("Playing Mastered") : QStringLiteral("Playing Original");
}

std::optional<QString> GuidedPlaybackReadout::translationText(
    std::optional<playback::TranslationPerspective> perspective) {
    using P = playback::TranslationPerspective;
    if (!perspective) return std::nullopt;
    switch (*perspective) {
    case P::normal: return std::nullopt;
    case P::mono: return QStringLiteral("Translation: Mono");
    case P::nearfield: return QStringLiteral("Translation: Nearfield");
    case P::car: return QStringLiteral("Translation: Car");
    case P::club: return QStringLiteral("Translation: Club");
    }
    return std::nullopt;
}

QString GuidedPlaybackReadout::translationSymbol(playback::TranslationPerspective perspective) {
    using P = playback::TranslationPerspective;
    switch (perspective) {
    case P::mono: return QStringLiteral("speaker.wave.1");
    case P::nearfield: return QStringLiteral("hifispeaker.2");
    case P::car: return QStringLiteral("car.side");
    case P::club: return QStringLiteral("hifispeaker.and.homepod.fill");
    case P::normal: break;
    }
    return {};
}

QString GuidedPlaybackReadout::readingText(float value, bool available) {
    if (!available || !std::isfinite(value) || !(value > -90.0f)) return GUIDED_READOUT_DASH;
    return kit::printfText("%.1f", double(value));
}

QString GuidedPlaybackReadout::reading(float value) const {
    return readingText(value, player_.monitoring().playbackLoudnessAvailable());
}

QString GuidedPlaybackReadout::status() const { return status_->text(); }
std::optional<QString> GuidedPlaybackReadout::translation() const {
    return translationRow_->isHidden() ? std::nullopt : std::optional<QString>(translation_->text());
}
QString GuidedPlaybackReadout::loudnessText() const { return loudnessValue_->text(); }
QString GuidedPlaybackReadout::peakText() const { return peakValue_->text(); }

void GuidedPlaybackReadout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!stale_) return;
    stale_ = false;
    refresh();
}

void GuidedPlaybackReadout::refresh() {
    const bool playing = player_.isPlaying();
    static_cast<GuidedReadoutDot*>(dot_)->setPlaying(playing);
    status_->setText(statusText(playing, player_.playingReference(), player_.playingMastered()));
    const auto perspective = player_.translationCheck().perspective();
    const auto text = translationText(perspective);
    translationRow_->setVisible(text.has_value());
    if (text) {
        translation_->setText(*text);
        translationGlyph_->setName(translationSymbol(*perspective));
    }
    refreshReadings();
}

void GuidedPlaybackReadout::refreshReadings() {
    const QString loud = reading(player_.monitoring().liveShortTermLUFS());
    const QString peak = reading(player_.monitoring().liveTruePeakDB());
    // The first pass gives each meter its spoken value even while the figure is still the dash
    // it was made with.
    const bool first = kit::kitAccessibleValue(loudness_).isEmpty();
    if (first || loudnessValue_->text() != loud) {
        loudnessValue_->setText(loud);
        kit::setKitAccessibleValue(loudness_, loud + QStringLiteral(" LUFS"));
    }
    if (first || peakValue_->text() != peak) {
        peakValue_->setText(peak);
        kit::setKitAccessibleValue(peak_, peak + QStringLiteral(" dBTP"));
    }
}

}  // namespace velmar::ui::guided
