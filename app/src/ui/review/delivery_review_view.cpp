#include "ui/review/delivery_review_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "text/decimal_rounding.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::review {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

namespace {

constexpr int DELIVERY_VIEW_MARGIN = 22;
constexpr int DELIVERY_VIEW_CARD_PADDING = 14;
constexpr double DELIVERY_VIEW_CARD_RADIUS = 14.0;
constexpr double DELIVERY_VIEW_ROW_RADIUS = 12.0;
constexpr double DELIVERY_VIEW_MISSING_LUFS = -120.0;

QString deliveryViewText(const std::string& text) { return QString::fromStdString(text); }
QString deliveryViewFigure(double value) { return deliveryViewText(text::fixed_text(value, 1)); }

// A card: content on the module fill, rounded 14.
class DeliveryViewCard final : public QWidget {
public:
    explicit DeliveryViewCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::moduleFill.resolve());
        painter.drawRoundedRect(QRectF(rect()), DELIVERY_VIEW_CARD_RADIUS, DELIVERY_VIEW_CARD_RADIUS);
    }
};

// A file row's frame: a sunken fill, rounded 12.
class DeliveryViewRowFrame final : public QWidget {
public:
    explicit DeliveryViewRowFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::sink(0.12).resolve());
        painter.drawRoundedRect(QRectF(rect()), DELIVERY_VIEW_ROW_RADIUS, DELIVERY_VIEW_ROW_RADIUS);
    }
};

// The card's content column, padded 14, with `spacing` between its items.
QVBoxLayout* deliveryViewCardColumn(QWidget* card, int spacing) {
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(DELIVERY_VIEW_CARD_PADDING, DELIVERY_VIEW_CARD_PADDING, DELIVERY_VIEW_CARD_PADDING,
                               DELIVERY_VIEW_CARD_PADDING);
    column->setSpacing(spacing);
    return column;
}

// A card heading: the symbol and the title, 11 point heavy.
QWidget* deliveryViewLabel(const QString& title, const QString& symbol, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new kit::GlyphView(symbol, 11, Theme::textPrimary, line));
    auto* text = new TextLabel(title, kitFont(11, QFont::ExtraBold), Theme::textPrimary, line);
    text->setObjectName(QStringLiteral("DeliveryReviewCardTitle"));
    row->addWidget(text);
    row->addStretch(1);
    return line;
}

TextLabel* deliveryViewLine(const QString& text, double size, const kit::AdaptiveColor& color, QWidget* parent,
                            const char* name = nullptr, QFont::Weight weight = QFont::Normal) {
    auto* label = new TextLabel(text, kitFont(size, weight), color, parent);
    label->setWrapping(true);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}

kit::VelmarButton* deliveryViewAction(const QString& title, const char* name, QWidget* parent) {
    auto* button = new kit::VelmarButton(title, kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, false}, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

// ---- Texts ----

QString timeLabel(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    const long long whole = static_cast<long long>(std::trunc(seconds));
    const long long rest = whole % 60;
    return QString::number(whole / 60) + QStringLiteral(":") + (rest < 10 ? QStringLiteral("0") : QString()) +
           QString::number(rest);
}

QString deliveryReviewLoudnessText(std::optional<double> lufs) {
    return deliveryViewFigure(lufs.value_or(DELIVERY_VIEW_MISSING_LUFS)) + QStringLiteral(" LUFS");
}

QString deliveryReviewPeakText(double truePeakDB) { return deliveryViewFigure(truePeakDB) + QStringLiteral(" dBTP"); }

QString deliveryReviewFormatText(int sampleRate, int channels) {
    return QString::number(sampleRate / 1000) + QStringLiteral(" kHz \u00b7 ") + QString::number(channels) +
           QStringLiteral(" ch");
}

QString deliveryReviewMomentsText(std::size_t hotspots) {
    if (hotspots == 0) return QStringLiteral("No timed findings");
    return QString::number(static_cast<qulonglong>(hotspots)) + QStringLiteral(" moments to review");
}

QString deliveryReviewRenderText(bool current, double lufs) {
    return (current ? QStringLiteral("Current render  ") : QStringLiteral("Last render  ")) + deliveryViewFigure(lufs) +
           QStringLiteral(" LUFS");
}

// ---- Hotspot button ----

DeliveryHotspotButton::DeliveryHotspotButton(const QString& time, const QString& symbol, QWidget* parent)
    : KitButtonBase(parent), symbol_(symbol) {
    setText(time);
    setAccessibleName(time);
    setButtonStyle(kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, false});
}

QSizeF DeliveryHotspotButton::contentSize() const {
    const QFont font = kitFont(11, QFont::Bold);
    return {14 + 11 + 5 + kit::tabularWidth(text(), font) + 14, QFontMetricsF(font).height() + 2 * 7};
}

void DeliveryHotspotButton::paintContent(QPainter& painter, const QRectF& rect) {
    kit::paintChipSurface(painter, rect, kit::VelmarChipKind::quiet, false);
    const QColor ink = kit::chipInk(kit::VelmarChipKind::quiet).resolve();
    const QRectF inner = rect.adjusted(14, 0, -14, 0);
    kit::Glyphs::paint(painter, QRectF(inner.left(), rect.center().y() - 5.5, 11, 11), symbol_, ink);
    painter.setPen(ink);
    kit::drawTabularText(painter, inner.adjusted(16, 0, 0, 0), text(), kitFont(11, QFont::Bold));
}

// ---- The page ----

DeliveryReviewView::DeliveryReviewView(DeliveryReviewModel& model, DeliveryReviewActions actions, bool detached,
                                       QWidget* headphoneControl, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)), detached_(detached), headphones_(headphoneControl) {
    setObjectName(QStringLiteral("DeliveryReviewView"));
    setAccessibleName(QString::fromLatin1(DELIVERY_REVIEW_TITLE));
    kit::repaintOnThemeChange(this);
    if (!detached_) setFixedWidth(DELIVERY_REVIEW_INLINE_WIDTH);
    setFixedHeight(DELIVERY_REVIEW_HEIGHT);
    if (headphones_) {
        headphones_->setParent(this);
        headphones_->hide();
    }
    audition_ = new DeliveryAudition(model, this);
    connect(audition_, &DeliveryAudition::changed, this, &DeliveryReviewView::scheduleRefresh);
    connect(&model, &DeliveryReviewModel::changed, this, &DeliveryReviewView::scheduleRefresh);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(DELIVERY_VIEW_MARGIN, DELIVERY_VIEW_MARGIN, DELIVERY_VIEW_MARGIN, DELIVERY_VIEW_MARGIN);
    page->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 18);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* title = new TextLabel(QString::fromLatin1(DELIVERY_REVIEW_TITLE), kitFont(Theme::Typography::dialogTitle),
                                Theme::textPrimary, this);
    title->setObjectName(QStringLiteral("DeliveryReviewTitle"));
    titles->addWidget(title);
    titles->addWidget(new TextLabel(QStringLiteral("Listen across monitors, then inspect the file that was actually written."),
                                    kitFont(12, QFont::Normal), Theme::textSecondary, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* back = new kit::VelmarChip(actions_.closeTitle, QStringLiteral("arrow.left"), kit::VelmarChipKind::quiet, false,
                                     true, std::nullopt, false, this);
    back->setObjectName(QStringLiteral("DeliveryReviewBack"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (actions_.onClose) actions_.onClose();
    });
    header->addWidget(back, 0, Qt::AlignVCenter);
    page->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("DeliveryReviewScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    cards_ = new QVBoxLayout(content);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(14);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
    refresh();
}

DeliveryReviewView::~DeliveryReviewView() {
    // The audition goes with the page: its files are deleted and its handler neutralised.
    audition_->disconnect(this);
    audition_->disappear();
}

QSize DeliveryReviewView::sizeHint() const {
    return {detached_ ? QWidget::sizeHint().width() : DELIVERY_REVIEW_INLINE_WIDTH, DELIVERY_REVIEW_HEIGHT};
}

void DeliveryReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    audition_->appear();
}

void DeliveryReviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the page's own hiding counts, not its window being minimised.
    if (!event->spontaneous()) audition_->disappear();
}

void DeliveryReviewView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void DeliveryReviewView::refresh() {
    if (!model_) return;
    if (headphones_) {
        // Kept across rebuilds: its popover and state belong to it.
        headphones_->hide();
        headphones_->setParent(this);
    }
    while (QLayoutItem* item = cards_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    QWidget* content = cards_->parentWidget();
    for (QWidget* card : {listeningCard(), codecCard(), exportedFilesCard()}) {
        card->setParent(content);
        cards_->addWidget(card);
        card->show();
    }
    if (audition_->preparingOutput()) {
        auto* preparing = new QWidget(content);
        preparing->setObjectName(QStringLiteral("DeliveryReviewPreparing"));
        auto* line = new QHBoxLayout(preparing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new kit::Spinner(12.0, preparing));
        line->addWidget(new TextLabel(QString::fromUtf8(DELIVERY_REVIEW_PREPARING_TEXT), kitFont(11, QFont::Normal),
                                      Theme::textSecondary, preparing));
        line->addStretch(1);
        cards_->addWidget(preparing);
        preparing->show();
    }
    cards_->addStretch(1);
    update();
}

QWidget* DeliveryReviewView::listeningCard() {
    DeliveryReviewModel& m = *model_;
    auto* card = new DeliveryViewCard(this);
    card->setObjectName(QStringLiteral("DeliveryReviewListening"));
    QVBoxLayout* column = deliveryViewCardColumn(card, 12);
    column->addWidget(deliveryViewLabel(QStringLiteral("LISTENING CHECK"), QStringLiteral("ear"), card));
    column->addWidget(deliveryViewLine(
        QStringLiteral("Switching monitors changes only what you hear. It never changes the export."), 12,
        Theme::textSecondary, card));

    auto* buttons = new QWidget(card);
    buttons->setObjectName(QStringLiteral("DeliveryReviewListeningButtons"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    const bool playing = m.masterPlaying();
    auto* master = deliveryViewAction(playing ? QStringLiteral("Pause master") : QStringLiteral("Play master"),
                                      "DeliveryReviewMaster", buttons);
    QPointer<DeliveryReviewModel> model = model_;
    connect(master, &QAbstractButton::clicked, this, [this, model] {
        audition_->stopAudition();
        if (!model) return;
        if (model->masterPlaying()) {
            model->pauseMaster();
        } else {
            model->playMaster();
        }
    });
    row->addWidget(master);
    const bool mono = m.monoCheckEnabled();
    auto* monoButton =
        deliveryViewAction(mono ? QStringLiteral("Mono on") : QStringLiteral("Check mono"), "DeliveryReviewMono", buttons);
    connect(monoButton, &QAbstractButton::clicked, this, [model] {
        if (model) model->setMonoCheck(!model->monoCheckEnabled());
    });
    row->addWidget(monoButton);
    const bool matched = m.gainMatchEnabled();
    auto* gain = deliveryViewAction(matched ? QStringLiteral("Gain matched") : QStringLiteral("Gain match"),
                                    "DeliveryReviewGainMatch", buttons);
    connect(gain, &QAbstractButton::clicked, this, [model] {
        if (model) model->setGainMatch(!model->gainMatchEnabled());
    });
    row->addWidget(gain);
    if (headphones_) {
        headphones_->setParent(buttons);
        row->addWidget(headphones_);
        headphones_->show();
    }
    row->addStretch(1);
    buttons->setEnabled(m.hasSong() && !m.isExporting());
    column->addWidget(buttons);

    if (const std::optional<model::MasterReport> report = m.report()) {
        const bool current = m.isExportCurrent();
        auto* figures = new QWidget(card);
        auto* line = new QHBoxLayout(figures);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        auto* loudness = new TextLabel(deliveryReviewRenderText(current, report->after.lufs),
                                       kitFont(11, QFont::DemiBold), Theme::textSecondary, figures);
        loudness->setTabularDigits(true);
        loudness->setObjectName(QStringLiteral("DeliveryReviewRenderLine"));
        line->addWidget(loudness);
        auto* peak = new TextLabel(deliveryReviewPeakText(report->after.truePeakDB), kitFont(11, QFont::DemiBold),
                                   Theme::textSecondary, figures);
        peak->setTabularDigits(true);
        peak->setObjectName(QStringLiteral("DeliveryReviewRenderPeak"));
        line->addWidget(peak);
        line->addStretch(1);
        column->addWidget(figures);
        if (!current) {
            column->addWidget(deliveryViewLine(QString::fromUtf8(DELIVERY_REVIEW_STALE_TEXT), 11,
                                               Theme::Semantic::warningInk, card, "DeliveryReviewStaleNote"));
        }
    }
    return card;
}

QWidget* DeliveryReviewView::codecCard() {
    DeliveryReviewModel& m = *model_;
    auto* card = new DeliveryViewCard(this);
    card->setObjectName(QStringLiteral("DeliveryReviewCodec"));
    QVBoxLayout* column = deliveryViewCardColumn(card, 10);
    column->addWidget(
        deliveryViewLabel(QStringLiteral("RENDER AND CODEC"), QStringLiteral("waveform.badge.exclamationmark"), card));
    column->addWidget(deliveryViewLine(QStringLiteral("Hear the full export processing, or encode MP3 and AAC previews "
                                                      "to check their true peaks and sound."),
                                       12, Theme::textSecondary, card));
    auto* buttons = new QWidget(card);
    buttons->setObjectName(QStringLiteral("DeliveryReviewCodecButtons"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* quality = deliveryViewAction(QStringLiteral("Export quality preview"), "DeliveryReviewQualityPreview", buttons);
    connect(quality, &QAbstractButton::clicked, this, [this] {
        if (actions_.onQualityPreview) actions_.onQualityPreview();
    });
    row->addWidget(quality);
    auto* codec = deliveryViewAction(QStringLiteral("MP3 / AAC preview"), "DeliveryReviewCodecPreview", buttons);
    connect(codec, &QAbstractButton::clicked, this, [this] {
        if (actions_.onCodecPreview) actions_.onCodecPreview();
    });
    row->addWidget(codec);
    row->addStretch(1);
    buttons->setEnabled(m.hasSong() && !m.isExporting());
    column->addWidget(buttons);
    return card;
}

QWidget* DeliveryReviewView::exportedFilesCard() {
    auto* card = new DeliveryViewCard(this);
    card->setObjectName(QStringLiteral("DeliveryReviewFiles"));
    QVBoxLayout* column = deliveryViewCardColumn(card, 12);
    column->addWidget(deliveryViewLabel(QStringLiteral("FINISHED FILES"), QStringLiteral("checkmark.seal"), card));
    const std::vector<exporting::FinishedExportReview> reviews = model_->finishedExportReviews();
    if (reviews.empty()) {
        column->addWidget(deliveryViewLine(QString::fromUtf8(DELIVERY_REVIEW_EMPTY_TEXT), 12, Theme::textSecondary, card,
                                           "DeliveryReviewEmpty"));
    }
    for (const exporting::FinishedExportReview& review : reviews) column->addWidget(fileRow(review, card));
    if (const auto& error = audition_->playError()) {
        column->addWidget(
            deliveryViewLine(deliveryViewText(*error), 11, Theme::Semantic::warningInk, card, "DeliveryReviewPlayError"));
    }
    column->addWidget(deliveryViewLine(
        QStringLiteral("Findings are listening prompts, not automatic repairs or a guarantee of audible damage."), 10,
        Theme::textDim, card, "DeliveryReviewFootnote"));
    return card;
}

QWidget* DeliveryReviewView::fileRow(const exporting::FinishedExportReview& review, QWidget* parent) {
    auto* frame = new DeliveryViewRowFrame(parent);
    frame->setObjectName(QStringLiteral("DeliveryReviewFileRow"));
    frame->setAccessibleName(deliveryViewText(review.name));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(9);
    const auto& assessment = review.assessment;

    auto* titleLine = new QHBoxLayout();
    auto* name = new TextLabel(deliveryViewText(review.name), kitFont(13, QFont::Bold), Theme::textPrimary, frame);
    name->setElideMode(Qt::ElideMiddle);
    name->setObjectName(QStringLiteral("DeliveryReviewFileName"));
    titleLine->addWidget(name, 1);
    const bool findings = !assessment.hotspots.empty();
    auto* moments = new TextLabel(deliveryReviewMomentsText(assessment.hotspots.size()), kitFont(10, QFont::DemiBold),
                                  findings ? Theme::Semantic::warningInk : Theme::positive, frame);
    moments->setObjectName(QStringLiteral("DeliveryReviewMoments"));
    titleLine->addWidget(moments);
    column->addLayout(titleLine);

    auto* facts = new QHBoxLayout();
    facts->setSpacing(13);
    const auto& measurement = assessment.measurement;
    for (const auto& [text, objectName] :
         {std::pair{deliveryReviewLoudnessText(measurement.lufs), "DeliveryReviewFileLoudness"},
          std::pair{deliveryReviewPeakText(measurement.truePeakDB), "DeliveryReviewFilePeak"},
          std::pair{deliveryReviewFormatText(measurement.sampleRate, measurement.channels), "DeliveryReviewFileFormat"}}) {
        auto* fact = new TextLabel(text, kitFont(11, QFont::DemiBold), Theme::textSecondary, frame);
        fact->setTabularDigits(true);
        fact->setObjectName(QString::fromLatin1(objectName));
        facts->addWidget(fact);
    }
    facts->addStretch(1);
    column->addLayout(facts);

    for (const std::string& warning : assessment.warnings) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        line->addWidget(new kit::GlyphView(QStringLiteral("exclamationmark.triangle"), 11, Theme::Semantic::warningInk, frame),
                        0, Qt::AlignTop);
        line->addWidget(
            deliveryViewLine(deliveryViewText(warning), 11, Theme::Semantic::warningInk, frame, "DeliveryReviewWarning"), 1);
        column->addLayout(line);
    }

    const bool playable = review.fileURL.has_value() || review.archiveURL.has_value();
    for (const model::ExportQualityHotspot& hotspot : assessment.hotspots) {
        auto* line = new QHBoxLayout();
        line->setSpacing(9);
        const bool extracting = audition_->extractingID() == exporting::hotspotIdentity(hotspot);
        auto* button = new DeliveryHotspotButton(timeLabel(hotspot.timeSec),
                                                 extracting ? QStringLiteral("hourglass") : QStringLiteral("play.fill"),
                                                 frame);
        button->setObjectName(QStringLiteral("DeliveryReviewHotspot"));
        button->setEnabled(playable);
        QPointer<DeliveryAudition> audition = audition_;
        connect(button, &QAbstractButton::clicked, this, [audition, hotspot, review] {
            if (audition) audition->auditionHotspot(hotspot, review);
        });
        line->addWidget(button);
        line->addWidget(deliveryViewLine(deliveryViewText(hotspot.detail), 11, Theme::textSecondary, frame,
                                         "DeliveryReviewHotspotDetail"),
                        1);
        if (hotspot.valueDB) {
            auto* value = new TextLabel(deliveryViewFigure(*hotspot.valueDB) + QStringLiteral(" dB"),
                                        kitFont(10, QFont::Normal), Theme::textDim, frame);
            value->setTabularDigits(true);
            line->addWidget(value);
        }
        column->addLayout(line);
    }
    return frame;
}

void DeliveryReviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::review
