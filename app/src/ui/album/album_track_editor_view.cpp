#include "ui/album/album_track_editor_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QStackedLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/output/playback_coordinator.h"
#include "ui/album/album_rules.h"
#include "ui/album/album_settings_panel.h"
#include "ui/kit/fade_envelope_overlay.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/waveform_view.h"

namespace velmar::ui::album {

using document::AlbumEnvelopeField;
using document::AlbumTrack;
using kit::Theme;
using kit::VelmarChip;
using kit::VelmarChipKind;

namespace {

constexpr std::array<AlbumEnvelopeField, 6> ALBUM_EDITOR_FIELDS{&AlbumTrack::fadeIn,       &AlbumTrack::fadeOut,
                                                                &AlbumTrack::fadeInShape,  &AlbumTrack::fadeOutShape,
                                                                &AlbumTrack::trimStart,    &AlbumTrack::trimEnd};

AlbumEnvelopeField albumEditorFieldOf(kit::FadeEnvelopeOverlay::Handle handle) {
    using H = kit::FadeEnvelopeOverlay::Handle;
    switch (handle) {
    case H::fadeIn: return &AlbumTrack::fadeIn;
    case H::fadeOut: return &AlbumTrack::fadeOut;
    case H::fadeInCurve: return &AlbumTrack::fadeInShape;
    case H::fadeOutCurve: return &AlbumTrack::fadeOutShape;
    case H::trimStart: return &AlbumTrack::trimStart;
    case H::trimEnd: return &AlbumTrack::trimEnd;
    }
    return &AlbumTrack::fadeIn;
}

VelmarChip* albumEditorButton(const QString& title, const std::optional<QString>& symbol, VelmarChipKind kind,
                              QWidget* parent) {
    return new VelmarChip(title, symbol, kind, false, true, std::nullopt, false, parent);
}

// A card of the editor: a rounded, outlined box on a faint lift.
class AlbumEditorCard final : public QWidget {
public:
    AlbumEditorCard(double radius, double lift, QWidget* parent) : QWidget(parent), radius_(radius), lift_(lift) {
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Theme::lift(lift_).resolve());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    double radius_;
    double lift_;
};

}  // namespace

AlbumEditorWave readAlbumEditorWave(const std::string& url) {
    AlbumEditorWave read;
    read.peaks = playback::WaveformExtractor::peaks(url, AlbumTrackEditorView::PEAK_BINS);
    SF_INFO info{};
    if (SNDFILE* file = bridge::openInputSoundFile(url, info)) {
        read.durationSec = double(info.frames) / double(std::max(info.samplerate, 1));
        sf_close(file);
    }
    return read;
}

AlbumTrackEditorView::AlbumTrackEditorView(document::AppModel& model, document::AlbumProcessor& album,
                                           const model::Uuid& trackID, QWidget* parent)
    : QDialog(parent), model_(model), album_(album), albumGuard_(&album), trackID_(trackID) {
    setObjectName(QStringLiteral("albumTrackEditor"));
    setWindowTitle(QStringLiteral("Trim & Fades"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(WIDTH, HEIGHT);
    kit::repaintOnThemeChange(this);
    preview_ = std::make_unique<document::AlbumEditPreview>(model_.scheduler(), playback::PlaybackCoordinator::shared(),
                                                            model_.realtimePlayer().backend(),
                                                            model_.realtimePlayer().outputSampleRate());
    connect(preview_.get(), &document::AlbumEditPreview::isPlayingChanged, this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->setSpacing(12);
    header->addWidget(new kit::GlyphView(QStringLiteral("waveform.path.ecg.rectangle"), 20, {Theme::accent, Theme::accent}, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* section = new kit::TextLabel(QStringLiteral("TRIM & FADES"), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    section->setTracking(0.55);
    titles->addWidget(section);
    title_ = new kit::TextLabel(QString(), kit::kitFont(17, QFont::Black), Theme::textPrimary, this);
    titles->addWidget(title_);
    header->addLayout(titles, 1);
    kept_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Black), Theme::positive, this);
    kept_->setTabularDigits(true);
    kept_->setObjectName(QStringLiteral("albumKeptChip"));
    header->addWidget(kept_);
    column->addLayout(header);
    auto* topLine = new QWidget(this);
    topLine->setFixedHeight(1);
    topLine->setObjectName(QStringLiteral("albumEditorDivider"));
    column->addWidget(topLine);

    // 2. Middle: the waveform card, then the trim and fade cards.
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(18, 18, 18, 18);
    middle->setSpacing(16);
    auto* waveCard = new QVBoxLayout;
    waveCard->setSpacing(9);
    auto* waveTitle = new QHBoxLayout;
    auto* sequence = new kit::TextLabel(QStringLiteral("SEQUENCE"), kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    sequence->setTracking(0.55);
    waveTitle->addWidget(sequence);
    waveTitle->addStretch(1);
    waveTitle->addWidget(new kit::TextLabel(QStringLiteral("Drag start, end, and fade handles"),
                                            kit::kitFont(Theme::Typography::supporting), Theme::textDim, this));
    waveCard->addLayout(waveTitle);
    waveArea_ = new AlbumEditorCard(12, 0.025, this);
    waveArea_->setFixedHeight(180);
    auto* stack = new QStackedLayout(waveArea_);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* spinnerHolder = new QWidget(waveArea_);
    auto* spinnerRow = new QHBoxLayout(spinnerHolder);
    spinner_ = new kit::Spinner(16.0, spinnerHolder);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    auto* drawing = new QWidget(waveArea_);
    auto* drawingStack = new QStackedLayout(drawing);
    drawingStack->setStackingMode(QStackedLayout::StackAll);
    drawingStack->setContentsMargins(8, 10, 8, 10);
    waveform_ = new viz::WaveformView(drawing);
    waveform_->setProgress(0.0);
    waveform_->setOnSeek([](double) {});
    waveform_->setSeekEnabled(false);
    waveform_->setUnplayedOpacity(0.14);
    waveform_->setIlluminated(false);
    waveform_->setTimeline(false);
    waveform_->setStereoLayout(false);
    overlay_ = new kit::FadeEnvelopeOverlay(drawing);
    drawingStack->addWidget(waveform_);
    drawingStack->addWidget(overlay_);
    drawingStack->setCurrentWidget(overlay_);
    connect(overlay_, &kit::FadeEnvelopeOverlay::valueEdited, this,
            [this](kit::FadeEnvelopeOverlay::Handle handle, double value) { setEnvelope(albumEditorFieldOf(handle), value); });
    stack->addWidget(spinnerHolder);
    stack->addWidget(drawing);
    waveCard->addWidget(waveArea_);
    middle->addLayout(waveCard);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    const auto card = [&](const QString& heading, const QString& symbol, const QString& detail) {
        auto* frame = new AlbumEditorCard(13, 0.03, this);
        frame->setMinimumHeight(170);
        auto* box = new QVBoxLayout(frame);
        box->setContentsMargins(15, 15, 15, 15);
        box->setSpacing(12);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        titleRow->addWidget(new kit::GlyphView(symbol, 11, Theme::textSecondary, frame));
        auto* label = new kit::TextLabel(heading, kit::kitFont(11, QFont::Black), Theme::textSecondary, frame);
        label->setTracking(0.8);
        titleRow->addWidget(label, 1);
        box->addLayout(titleRow);
        box->addWidget(new kit::TextLabel(detail, kit::kitFont(10, QFont::Normal), Theme::textDim, frame));
        cards->addWidget(frame, 1);
        return std::pair{frame, box};
    };
    const auto sliderRow = [&](QWidget* frame, QVBoxLayout* box, const QString& label, AlbumEnvelopeField field,
                               int labelWidth, int valueWidth, const kit::Rgba& tint) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* caption = new kit::TextLabel(label, kit::kitFont(9, QFont::Black), Theme::textDim, frame);
        caption->setFixedWidth(labelWidth);
        line->addWidget(caption);
        auto* slider = new kit::MiniSlider(0.0, frame);
        slider->setTint(tint);
        slider->setAccessibleName(label);
        connect(slider, &kit::MiniSlider::valueEdited, this,
                [this, field](double fraction) { setEnvelope(field, fraction * sliderLimit(field)); });
        line->addWidget(slider, 1);
        auto* value = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Bold), Theme::textPrimary, frame);
        value->setTabularDigits(true);
        value->setFixedWidth(valueWidth);
        line->addWidget(value);
        sliders_[indexOf(field)] = slider;
        values_[indexOf(field)] = value;
        box->addLayout(line);
        return line;
    };
    auto [trimCard, trimBox] = card(QStringLiteral("TRIM"), QStringLiteral("scissors"),
                                    QStringLiteral("Remove unwanted heads or tails before Smart Analysis."));
    sliderRow(trimCard, trimBox, QStringLiteral("START"), &AlbumTrack::trimStart, 40, 50, Theme::positive.dark);
    sliderRow(trimCard, trimBox, QStringLiteral("END"), &AlbumTrack::trimEnd, 40, 50, Theme::positive.dark);
    trimBox->addStretch(1);
    auto [fadeCard, fadeBox] = card(QStringLiteral("FADES"), QStringLiteral("chart.line.uptrend.xyaxis"),
                                    QStringLiteral("Shape clean entrances and endings after mastering."));
    for (bool out : {false, true}) {
        QHBoxLayout* line = sliderRow(fadeCard, fadeBox, out ? QStringLiteral("OUT") : QStringLiteral("IN"),
                                      out ? &AlbumTrack::fadeOut : &AlbumTrack::fadeIn, 25, 46, Theme::accent);
        auto* curve = new AlbumMenuButton(AlbumMenuButton::Look::capsule, fadeCard);
        const AlbumEnvelopeField shape = out ? &AlbumTrack::fadeOutShape : &AlbumTrack::fadeInShape;
        for (const auto& [name, value] : {std::pair{QStringLiteral("Fast"), -0.7}, std::pair{QStringLiteral("Smooth"), 0.0},
                                          std::pair{QStringLiteral("Slow"), 0.7}}) {
            QAction* item = curve->menu()->addAction(name);
            connect(item, &QAction::triggered, this, [this, shape, value] { setEnvelope(shape, value); });
        }
        line->addWidget(curve);
        (out ? outCurve_ : inCurve_) = curve;
    }
    fadeBox->addStretch(1);
    middle->addLayout(cards);
    column->addLayout(middle, 1);
    auto* bottomLine = new QWidget(this);
    bottomLine->setFixedHeight(1);
    bottomLine->setObjectName(QStringLiteral("albumEditorDivider"));
    column->addWidget(bottomLine);

    // 3. Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(18, 18, 18, 18);
    footer->setSpacing(10);
    reset_ = albumEditorButton(QStringLiteral("Reset"), QStringLiteral("arrow.counterclockwise"), VelmarChipKind::quiet, this);
    kit::tip(reset_, QStringLiteral("Return this track to its full source length with no fades. You will be asked to confirm."));
    connect(reset_, &QAbstractButton::clicked, this, [this] { askReset(); });
    footer->addWidget(reset_);
    footer->addStretch(1);
    previewStart_ = albumEditorButton(QStringLiteral("Preview Start"), QStringLiteral("play.fill"), VelmarChipKind::quiet, this);
    kit::tip(previewStart_, QStringLiteral("Audition the retained opening with its fade-in applied."));
    connect(previewStart_, &QAbstractButton::clicked, this, [this] { playPreview(document::albumpreview::Edge::leading); });
    footer->addWidget(previewStart_);
    previewEnd_ = albumEditorButton(QStringLiteral("Preview End"), QStringLiteral("play.fill"), VelmarChipKind::quiet, this);
    kit::tip(previewEnd_, QStringLiteral("Audition the retained ending with its fade-out applied."));
    connect(previewEnd_, &QAbstractButton::clicked, this, [this] { playPreview(document::albumpreview::Edge::trailing); });
    footer->addWidget(previewEnd_);
    stop_ = albumEditorButton(QStringLiteral("Stop"), std::nullopt, VelmarChipKind::quiet, this);
    connect(stop_, &QAbstractButton::clicked, this, [this] { preview_->stop(); });
    footer->addWidget(stop_);
    done_ = albumEditorButton(QStringLiteral("Done"), std::nullopt, VelmarChipKind::primary, this);
    kit::tip(done_, QStringLiteral("Keep these nondestructive edits and return to the album queue."));
    connect(done_, &QAbstractButton::clicked, this, [this] { accept(); });
    footer->addWidget(done_);
    column->addLayout(footer);

    connect(&album_, &document::AlbumProcessor::changed, this, [this](document::AlbumProp prop) {
        if (prop == document::AlbumProp::tracks) refresh();
    });
    refresh();
    loadWaveform();
}

AlbumTrackEditorView::~AlbumTrackEditorView() {
    *alive_ = false;
    if (preview_) preview_->stop();
}

const AlbumTrack* AlbumTrackEditorView::track() const {
    if (!albumGuard_) return nullptr;
    for (const AlbumTrack& candidate : album_.tracks())
        if (candidate.id == trackID_) return &candidate;
    return nullptr;
}

double AlbumTrackEditorView::keptDuration() const { return albumKeptDuration(duration_, track()); }

size_t AlbumTrackEditorView::indexOf(AlbumEnvelopeField field) const {
    return size_t(std::find(ALBUM_EDITOR_FIELDS.begin(), ALBUM_EDITOR_FIELDS.end(), field) - ALBUM_EDITOR_FIELDS.begin());
}

kit::MiniSlider* AlbumTrackEditorView::slider(AlbumEnvelopeField field) const {
    const size_t at = indexOf(field);
    return at < sliders_.size() ? sliders_[at] : nullptr;
}

kit::TextLabel* AlbumTrackEditorView::valueText(AlbumEnvelopeField field) const {
    const size_t at = indexOf(field);
    return at < values_.size() ? values_[at] : nullptr;
}

document::AlbumEnvelopeRange AlbumTrackEditorView::rangeOf(AlbumEnvelopeField field) const {
    const AlbumTrack* current = track();
    if (field == &AlbumTrack::trimStart) return albumTrimStartRange(duration_, current);
    if (field == &AlbumTrack::trimEnd) return albumTrimEndRange(duration_, current);
    if (field == &AlbumTrack::fadeIn || field == &AlbumTrack::fadeOut) return albumFadeRange(duration_, current);
    return {-1.0, 1.0};
}

double AlbumTrackEditorView::sliderLimit(AlbumEnvelopeField field) const { return albumSliderLimit(rangeOf(field)); }

double AlbumTrackEditorView::envelopeValue(AlbumEnvelopeField field) const {
    return albumGuard_ ? album_.envelopeValue(trackID_, field) : 0.0;
}

void AlbumTrackEditorView::setEnvelope(AlbumEnvelopeField field, double value) {
    if (track() == nullptr) return;
    const bool trim = field == &AlbumTrack::trimStart || field == &AlbumTrack::trimEnd;
    album_.setEnvelopeValue(trackID_, field, value, rangeOf(field), trim);
}

void AlbumTrackEditorView::applyWave(AlbumEditorWave wave) {
    wave_ = std::move(wave.peaks);
    duration_ = wave.durationSec;
    loading_ = false;
    viz::WaveformSamples samples;
    samples.samples = wave_.mono();
    waveform_->setSamples(std::move(samples));
    refresh();
}

void AlbumTrackEditorView::loadWaveform() {
    const AlbumTrack* current = track();
    if (current == nullptr) return;
    const std::string url = current->url;
    loading_ = true;
    std::weak_ptr<bool> alive = alive_;
    AlbumTrackEditorView* self = this;
    QThreadPool::globalInstance()->start([url, alive, self] {
        AlbumEditorWave read = readAlbumEditorWave(url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, self, read = std::move(read)]() mutable {
                // The sheet may have gone while the file was read.
                const std::shared_ptr<bool> still = alive.lock();
                if (still && *still) self->applyWave(std::move(read));
            },
            Qt::QueuedConnection);
    });
}

void AlbumTrackEditorView::playPreview(document::albumpreview::Edge edge) {
    const AlbumTrack* current = track();
    if (current == nullptr || loading_ || preview_->isPlaying()) return;
    const AlbumTrack copy = *current;
    preview_->play(copy.url, edge, copy, duration_);
    refresh();
}

void AlbumTrackEditorView::askReset() {
    if (resetWarning_) return;
    const QString title = QStringLiteral("Reset trim and fades?");
    resetWarning_ = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    resetWarning_->setInformativeText(QStringLiteral("This returns this track to its full source length with no fades. "
                                                     "A changed trim will require that track to be analyzed again."));
    resetWarning_->setObjectName(QStringLiteral("albumResetWarning"));
    resetWarning_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = resetWarning_->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    resetWarning_->setWindowModality(Qt::WindowModal);
    connect(resetWarning_, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton* clicked) {
        if (clicked == reset && albumGuard_ && track() != nullptr) album_.resetEnvelope(trackID_);
    });
    connect(resetWarning_, &QDialog::finished, this, [this] {
        if (resetWarning_) resetWarning_->deleteLater();
        resetWarning_ = nullptr;
    });
    resetWarning_->open();
}

void AlbumTrackEditorView::refresh() {
    const AlbumTrack* current = track();
    title_->setText(current ? QString::fromStdString(current->title) : QStringLiteral("Track"));
    kept_->setText(QStringLiteral("KEPT  ") + albumTimeString(keptDuration()));
    spinner_->parentWidget()->setVisible(loading_);
    waveform_->parentWidget()->setVisible(!loading_);
    kit::FadeEnvelope envelope;
    if (current) {
        envelope = {current->fadeIn, current->fadeOut, current->fadeInShape, current->fadeOutShape, current->trimStart,
                    current->trimEnd};
    }
    overlay_->setEnvelope(envelope);
    overlay_->setDuration(duration_);
    for (AlbumEnvelopeField field : {&AlbumTrack::trimStart, &AlbumTrack::trimEnd, &AlbumTrack::fadeIn, &AlbumTrack::fadeOut}) {
        const double value = envelopeValue(field);
        kit::MiniSlider* control = slider(field);
        if (!control->dragging()) control->setValue(value / sliderLimit(field));
        const bool trim = field == &AlbumTrack::trimStart || field == &AlbumTrack::trimEnd;
        valueText(field)->setText(trim ? albumTimeString(value) : albumFadeValueText(value));
    }
    inCurve_->setText(albumCurveName(envelopeValue(&AlbumTrack::fadeInShape)));
    outCurve_->setText(albumCurveName(envelopeValue(&AlbumTrack::fadeOutShape)));
    const bool playing = preview_->isPlaying();
    for (VelmarChip* button : {previewStart_, previewEnd_}) {
        button->setVisible(current != nullptr);
        button->setEnabled(!loading_ && !playing);
    }
    stop_->setVisible(playing);
    update();
}

void AlbumTrackEditorView::hideEvent(QHideEvent* event) {
    // However the sheet goes, its audition ends with it.
    preview_->stop();
    QDialog::hideEvent(event);
}

void AlbumTrackEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRadialGradient gradient(QPointF(0, 0), 900);
    gradient.setColorAt(0, Theme::bgTop.resolve());
    gradient.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (QWidget* line : findChildren<QWidget*>(QStringLiteral("albumEditorDivider"), Qt::FindDirectChildrenOnly)) {
        painter.fillRect(line->geometry(), Theme::stroke.resolve());
    }
}

}  // namespace velmar::ui::album
