#include "ui/review/translation_check_view.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QShowEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "playback/monitoring/translation_check.h"
#include "playback/output/playback_coordinator.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/review/review_rules.h"
#include "ui/tools/shared_tool_transport.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::review {

using playback::TranslationPerspective;

namespace {

constexpr TranslationPerspective TRANSLATION_ORDER[TRANSLATION_PERSPECTIVE_COUNT] = {
    TranslationPerspective::normal, TranslationPerspective::mono, TranslationPerspective::nearfield,
    TranslationPerspective::car, TranslationPerspective::club};

}  // namespace

// ---- Graphic ----

TranslationRoomGraphic::TranslationRoomGraphic(QWidget* parent) : QWidget(parent) {
    setFixedHeight(170);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::repaintOnThemeChange(this);
}

void TranslationRoomGraphic::setPerspective(TranslationPerspective perspective) {
    if (perspective_ == perspective) return;
    perspective_ = perspective;
    update();
}

void TranslationRoomGraphic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(bounds, 20, 20);
    painter.fillPath(frame, Theme::insetWell.resolve());
    painter.save();
    painter.setClipPath(frame);
    const double w = width(), h = height();
    const QPointF centre(w / 2, 0.58 * h);
    for (int i = 1; i <= 4; ++i) {
        const double e = 35.0 * i;
        painter.setPen(QPen(Theme::accent.withAlpha(0.22 / i).toQColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(w / 2 - 1.8 * e, 0.58 * h - 0.48 * e, 3.6 * e, 0.96 * e));
    }
    QPen dashed(Theme::accent.withAlpha(0.27).toQColor(), 1);
    dashed.setDashPattern({3, 6});
    painter.setPen(dashed);
    const double spread = perspectiveSpreadPt(perspective_);
    painter.drawLine(QPointF(w / 2 - spread, 33), centre);
    painter.drawLine(QPointF(w / 2 + spread, 33), centre);
    // Symbol over caption, centred.
    const double symbol = 40;
    const QFont captionFont = kit::kitFont(9, QFont::DemiBold);
    const double captionHeight = QFontMetricsF(captionFont).height();
    const double top = (h - symbol - 14 - captionHeight) / 2;
    const QRectF symbolRect(w / 2 - symbol / 2, top, symbol, symbol);
    QLinearGradient gradient;
    gradient.setColorAt(0, Theme::accentStart.toQColor());
    gradient.setColorAt(0.5, Theme::accentMid.toQColor());
    gradient.setColorAt(1, Theme::accentEnd.toQColor());
    // The symbol as a mask, filled with the accent gradient.
    const qreal ratio = devicePixelRatioF();
    QImage mask((symbolRect.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter ink(&mask);
        ink.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(ink, QRectF(0, 0, symbol, symbol), perspectiveSymbol(perspective_), Qt::white);
        ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient local(QPointF(0, 0), QPointF(symbol, 0));
        local.setStops(gradient.stops());
        ink.fillRect(QRectF(0, 0, symbol, symbol), local);
    }
    painter.drawImage(symbolRect, mask);
    QFont tracked = captionFont;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(tracked);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(0, top + symbol + 14, w, captionHeight), Qt::AlignHCenter | Qt::AlignTop,
                     perspectiveCaption(perspective_));
    painter.restore();
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

// ---- Perspective button ----

TranslationPerspectiveButton::TranslationPerspectiveButton(TranslationPerspective perspective, QWidget* parent)
    : QAbstractButton(parent), perspective_(perspective) {
    setText(perspectiveName(perspective));
    setAccessibleName(text());
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
}

void TranslationPerspectiveButton::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    setAccessibleDescription(current ? QStringLiteral("selected") : QString());
    update();
}

QSize TranslationPerspectiveButton::sizeHint() const {
    const double text = QFontMetricsF(kit::kitFont(12, QFont::DemiBold)).height();
    return QSize(90, int(std::ceil(15 + 26 + 9 + text + 15)));
}

void TranslationPerspectiveButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 14, 14);
    if (current_) {
        painter.fillPath(shape, Theme::accent.withAlpha(0.20).toQColor());
        painter.setPen(QPen(Theme::accent.withAlpha(0.55).toQColor(), 1));
    } else {
        painter.fillPath(shape, Theme::moduleFill.resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), 1));
    }
    painter.drawPath(shape);
    const QColor ink = (current_ ? Theme::textPrimary : Theme::textSecondary).resolve();
    const QColor drawn = isEnabled() ? ink : QColor(ink.red(), ink.green(), ink.blue(), ink.alpha() / 2);
    const QFont font = kit::kitFont(12, QFont::DemiBold);
    const double textHeight = QFontMetricsF(font).height();
    const double top = (height() - 26 - 9 - textHeight) / 2;
    kit::Glyphs::paint(painter, QRectF(width() / 2.0 - 14, top, 28, 26), perspectiveSymbol(perspective_), drawn);
    painter.setFont(font);
    painter.setPen(drawn);
    painter.drawText(QRectF(0, top + 26 + 9, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, text());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent.toQColor(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
}

// ---- View ----

TranslationCheckView::TranslationCheckView(document::AppModel& model, tools::ToolWindowStore* windows, QWidget* parent)
    : QWidget(parent), model_(model), windows_(windows) {
    setObjectName(QStringLiteral("translationCheckView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Translation Check"), QStringLiteral("xmark"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (windows_) windows_->close(tools::ToolWindow::translation);
    });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Translation Check"), QStringLiteral("speaker.wave.2"),
                                               std::nullopt, close, this));
    column->addWidget(new tools::SharedToolTransport(model_, false, false, playback::PlaybackCoordinator::shared(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(26, 26, 26, 26);
    body->setSpacing(22);

    auto* intro = new QHBoxLayout;
    auto* section = new kit::TextLabel(QStringLiteral("ONE SONG. DIFFERENT PERSPECTIVES."),
                                       kit::kitFont(Theme::Typography::control), Theme::textDim, content);
    section->setTracking(0.55);
    intro->addWidget(section);
    intro->addStretch(1);
    intro->addWidget(new kit::GlyphView(QStringLiteral("headphones"), 12, Theme::positive, content));
    intro->addWidget(new kit::TextLabel(QStringLiteral("Listening only"), kit::kitFont(Theme::Typography::control),
                                        Theme::positive, content));
    body->addLayout(intro);

    graphic_ = new TranslationRoomGraphic(content);
    body->addWidget(graphic_);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(10);
    for (int i = 0; i < TRANSLATION_PERSPECTIVE_COUNT; ++i) {
        const TranslationPerspective perspective = TRANSLATION_ORDER[i];
        auto* button = new TranslationPerspectiveButton(perspective, content);
        button->setObjectName(QStringLiteral("translation_") +
                              QString::fromLatin1(playback::translationPerspectiveText(perspective)));
        // Also when it is already current: choosing re-applies it from the saved setup.
        connect(button, &QAbstractButton::clicked, this,
                [this, perspective] { model_.realtimePlayer().translationCheck().select(perspective); });
        buttons_[size_t(i)] = button;
        choices->addWidget(button, 1);
    }
    body->addLayout(choices);

    auto* words = new QWidget(content);
    words->setMinimumHeight(64);
    auto* wordsColumn = new QVBoxLayout(words);
    wordsColumn->setContentsMargins(0, 0, 0, 0);
    wordsColumn->setSpacing(8);
    question_ = new kit::TextLabel(QString(), kit::kitFont(20, QFont::DemiBold), Theme::textPrimary, words);
    question_->setWrapping(true);
    description_ = new kit::TextLabel(QString(), kit::kitFont(12, QFont::Normal), Theme::textSecondary, words);
    description_->setWrapping(true);
    wordsColumn->addWidget(question_);
    wordsColumn->addWidget(description_);
    wordsColumn->addStretch(1);
    body->addWidget(words);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    statusSpinner_ = new kit::Spinner(12, content);
    statusWarning_ = new kit::GlyphView(QStringLiteral("exclamationmark.triangle"), 12, Theme::Semantic::warningInk, content);
    statusShield_ = new kit::GlyphView(QStringLiteral("checkmark.shield"), 12, Theme::textSecondary, content);
    status_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::textSecondary, content);
    status_->setObjectName(QStringLiteral("translationStatus"));
    status_->setWrapping(true);
    for (QWidget* part : {statusSpinner_, statusWarning_, statusShield_}) statusRow->addWidget(part);
    statusRow->addWidget(status_, 1);
    body->addLayout(statusRow);
    body->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    playback::RealtimeEngine& player = model_.realtimePlayer();
    connect(&player.translationCheck(), &playback::TranslationCheck::perspectiveChanged, this, [this] { refresh(); });
    playback::HeadphoneHandoff& headphones = player.headphones();
    connect(&headphones, &playback::HeadphoneHandoff::statusChanged, this, [this] { refresh(); });
    connect(&headphones, &playback::HeadphoneHandoff::configurationErrorChanged, this, [this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresh(); });
    refresh();
}

TranslationCheckView::~TranslationCheckView() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(&player.translationCheck(), nullptr, this, nullptr);
    disconnect(&player.headphones(), nullptr, this, nullptr);
}

TranslationPerspective TranslationCheckView::shownPerspective() const {
    return model_.realtimePlayer().translationCheck().perspective().value_or(TranslationPerspective::normal);
}

TranslationPerspectiveButton* TranslationCheckView::perspectiveButton(TranslationPerspective perspective) const {
    for (TranslationPerspectiveButton* button : buttons_) {
        if (button->perspective() == perspective) return button;
    }
    return nullptr;
}

QString TranslationCheckView::statusText() const { return status_->text(); }
QString TranslationCheckView::questionText() const { return question_->text(); }

void TranslationCheckView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the Dock or the taskbar keeps the check as it was.
    if (event->spontaneous()) return;
    playback::RealtimeEngine& player = model_.realtimePlayer();
    // The baseline is the listener's monitoring of the master, never of the reference.
    if (player.playingReference()) player.switchTo(true);
    player.translationCheck().begin();
    refresh();
}

void TranslationCheckView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    model_.realtimePlayer().translationCheck().end();
}

void TranslationCheckView::refresh() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const std::optional<TranslationPerspective> running = player.translationCheck().perspective();
    const TranslationPerspective shown = running.value_or(TranslationPerspective::normal);
    graphic_->setPerspective(shown);
    const bool busy = model_.isExporting() || model_.isWorking();
    for (TranslationPerspectiveButton* button : buttons_) {
        button->setCurrent(button->perspective() == shown);
        button->setEnabled(!busy);
    }
    question_->setText(perspectiveQuestion(shown));
    description_->setText(perspectiveDescription(shown));
    const playback::HeadphoneHandoff& headphones = player.headphones();
    const auto& error = headphones.configurationError();
    const TranslationStatus status = translationStatus(headphones.reconfiguring(), error.has_value(), running);
    statusSpinner_->setVisible(status == TranslationStatus::preparing);
    statusWarning_->setVisible(status == TranslationStatus::configurationError);
    statusShield_->setVisible(status == TranslationStatus::unchanged);
    switch (status) {
    case TranslationStatus::preparing: status_->setText(QString::fromUtf8(TRANSLATION_PREPARING)); break;
    case TranslationStatus::configurationError:
        status_->setText(QString::fromStdString(*error));
        status_->setColor(Theme::Semantic::warningInk);
        return;
    case TranslationStatus::unchanged: status_->setText(QString::fromUtf8(TRANSLATION_UNCHANGED)); break;
    }
    status_->setColor(Theme::textSecondary);
}

}  // namespace velmar::ui::review
