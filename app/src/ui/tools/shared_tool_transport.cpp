#include "ui/tools/shared_tool_transport.h"

#include <QHBoxLayout>
#include <QPainter>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/translation_check.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::tools {

using kit::Theme;
using Owner = playback::PlaybackCoordinator::Owner;

namespace {

QString sharedToolTransportCapitalised(const char* word) {
    QString text = QString::fromLatin1(word);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

QString playbackSourceLabel(PlaybackSource source) {
    switch (source) {
    case PlaybackSource::original:
        return QStringLiteral("Original");
    case PlaybackSource::mastered:
        return QStringLiteral("Mastered");
    case PlaybackSource::reference:
        return QStringLiteral("Reference");
    }
    return {};
}

std::vector<PlaybackSource> offeredSources(bool includeReference, bool referenceLoaded, bool playingReference) {
    if ((includeReference && referenceLoaded) || playingReference) {
        return {PlaybackSource::original, PlaybackSource::mastered, PlaybackSource::reference};
    }
    return {PlaybackSource::original, PlaybackSource::mastered};
}

std::optional<QString> auditionStatusLabel(std::optional<playback::TranslationPerspective> perspective,
                                           std::optional<model::StereoStemTarget> solo, bool stemEQDelta,
                                           std::optional<Owner> owner) {
    if (perspective && *perspective != playback::TranslationPerspective::normal) {
        return QStringLiteral("Translation: ") +
               sharedToolTransportCapitalised(playback::translationPerspectiveText(*perspective));
    }
    if (solo) {
        return QStringLiteral("Solo ") + sharedToolTransportCapitalised(std::string(model::word(*solo)).c_str());
    }
    if (stemEQDelta) return QStringLiteral("Stem EQ Changes");
    if (!owner) return std::nullopt;
    switch (*owner) {
    case Owner::transport:
        return std::nullopt;
    case Owner::repair:
        return QStringLiteral("Repair audition");
    case Owner::stemRepair:
        return QStringLiteral("Stem repair audition");
    case Owner::codec:
        return QStringLiteral("Codec audition");
    case Owner::album:
        return QStringLiteral("Album audition");
    case Owner::qualityPreview:
        return QStringLiteral("Export audition");
    case Owner::deliveryReview:
        return QStringLiteral("Delivery audition");
    case Owner::smartCompare:
        return QStringLiteral("Comparison audition");
    case Owner::fullSongReview:
        return QStringLiteral("Review audition");
    }
    return std::nullopt;
}

// ---- The audition chip ----

AuditionStatusChip::AuditionStatusChip(document::AppModel& model, playback::PlaybackCoordinator& coordinator,
                                       QWidget* parent)
    : QWidget(parent), model_(model), coordinator_(coordinator) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    playback::RealtimeEngine& player = model_.realtimePlayer();
    connect(&player.translationCheck(), &playback::TranslationCheck::perspectiveChanged, this, [this] { refresh(); });
    connect(&coordinator_, &playback::PlaybackCoordinator::ownerChanged, this, [this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::stereoStemEQSolo || prop == document::DocProp::stereoStemEQDelta) refresh();
    });
    refresh();
}

QString AuditionStatusChip::title() const { return chip_ ? chip_->title() : QString(); }

void AuditionStatusChip::stop() {
    model_.realtimePlayer().translationCheck().end();
    model_.setStereoStemEQSolo(std::nullopt);
    model_.setStereoStemEQDelta(false);
    coordinator_.stopCurrentAudition();
}

void AuditionStatusChip::refresh() {
    const auto label = auditionStatusLabel(model_.realtimePlayer().translationCheck().perspective(),
                                           model_.stereoStemEQSolo(), model_.stereoStemEQDelta(), coordinator_.owner());
    if (label == label_ && (chip_ != nullptr) == label.has_value()) return;
    label_ = label;
    delete chip_;
    chip_ = nullptr;
    if (label_) {
        chip_ = new kit::VelmarChip(*label_ + QStringLiteral(" · Stop"), QStringLiteral("stop.circle"),
                                    kit::VelmarChipKind::quiet, true, true, std::nullopt, false, this);
        chip_->setAccessibleName(QStringLiteral("Stop ") + *label_);
        kit::tip(chip_, QStringLiteral("A temporary audition is active. Stop it to return to the main transport."));
        connect(chip_, &QAbstractButton::clicked, this, [this] { stop(); });
        layout()->addWidget(chip_);
    }
    setVisible(label_.has_value());
    updateGeometry();
}

// ---- The transport bar ----

SharedToolTransport::SharedToolTransport(document::AppModel& model, bool includeReference, bool showAuditionStatus,
                                         playback::PlaybackCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), model_(model), includeReference_(includeReference) {
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    song_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    row->addWidget(song_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (showAuditionStatus) {
        chip_ = new AuditionStatusChip(model_, coordinator, this);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
    // Play and the source selector are rebuilt in place as their titles and options change.
    row->addWidget(new QWidget(this));
    row->addWidget(new QWidget(this));
    monitoring_ = new QWidget(this);
    auto* monitoringRow = new QHBoxLayout(monitoring_);
    monitoringRow->setContentsMargins(0, 0, 0, 0);
    monitoringRow->setSpacing(5);
    monitoringRow->addWidget(new kit::GlyphView(QStringLiteral("headphones"), 12, Theme::positive, monitoring_));
    monitoringRow->addWidget(new kit::TextLabel(QStringLiteral("Monitoring"), kit::kitFont(Theme::Typography::control),
                                                Theme::positive, monitoring_));
    row->addWidget(monitoring_, 0, Qt::AlignVCenter);

    playback::RealtimeEngine& player = model_.realtimePlayer();
    for (auto signal : {&playback::RealtimeEngine::isPlayingChanged, &playback::RealtimeEngine::playingMasteredChanged,
                        &playback::RealtimeEngine::playingReferenceChanged,
                        &playback::RealtimeEngine::referenceCuesChanged}) {
        connect(&player, signal, this, [this] { refresh(); });
    }
    connect(&player.headphones(), &playback::HeadphoneHandoff::enabledChanged, this, [this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    refresh();
}

QString SharedToolTransport::songText() const { return song_->text(); }

void SharedToolTransport::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::moduleFill.resolve());
}

void SharedToolTransport::rebuildPlay() {
    const bool playing = model_.realtimePlayer().isPlaying();
    const bool enabled = model_.inputURL().has_value() && !model_.isWorking() && !model_.isExporting();
    if (play_ != nullptr && shownPlaying_ == playing) {
        play_->setEnabled(enabled);
        return;
    }
    shownPlaying_ = playing;
    auto* chip = new kit::VelmarChip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"),
                                     playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                     kit::VelmarChipKind::quiet, false, enabled, std::nullopt, false, this);
    connect(chip, &QAbstractButton::clicked, this, [this] {
        playback::RealtimeEngine& player = model_.realtimePlayer();
        if (player.isPlaying()) {
            player.pause();
        } else {
            player.play();
        }
    });
    QWidget* old = play_ != nullptr ? static_cast<QWidget*>(play_) : layout()->itemAt(chip_ ? 3 : 2)->widget();
    delete layout()->replaceWidget(old, chip);
    delete old;
    play_ = chip;
}

void SharedToolTransport::rebuildSources() {
    const playback::RealtimeEngine& player = model_.realtimePlayer();
    const auto offered = offeredSources(includeReference_, player.referencePlayer() != nullptr, player.playingReference());
    const PlaybackSource selected = player.playingReference()  ? PlaybackSource::reference
                                    : player.playingMastered() ? PlaybackSource::mastered
                                                               : PlaybackSource::original;
    if (sources_ != nullptr && offered == offered_) {
        sources_->setSelection(kit::PillSelector::toVariant(selected));
        return;
    }
    offered_ = offered;
    std::vector<std::pair<PlaybackSource, QString>> options;
    for (PlaybackSource source : offered_) options.emplace_back(source, playbackSourceLabel(source));
    auto* selector = kit::PillSelector::forEnum(options, selected, 3.0, {}, this);
    selector->setFixedWidth(offered_.size() == 3 ? 300 : 210);
    connect(selector, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        playback::RealtimeEngine& engine = model_.realtimePlayer();
        switch (static_cast<PlaybackSource>(value.toLongLong())) {
        case PlaybackSource::reference:
            engine.switchToReference();
            break;
        case PlaybackSource::mastered:
            engine.switchTo(true);
            break;
        case PlaybackSource::original:
            engine.switchTo(false);
            break;
        }
    });
    QWidget* old = sources_ != nullptr ? static_cast<QWidget*>(sources_) : layout()->itemAt(chip_ ? 4 : 3)->widget();
    delete layout()->replaceWidget(old, selector);
    delete old;
    sources_ = selector;
}

void SharedToolTransport::refresh() {
    song_->setText(model_.inputURL() ? QString::fromStdString(model_.fileName()) : QStringLiteral("Load audio to listen"));
    rebuildPlay();
    rebuildSources();
    monitoring_->setVisible(model_.realtimePlayer().headphones().enabled());
}

}  // namespace velmar::ui::tools
