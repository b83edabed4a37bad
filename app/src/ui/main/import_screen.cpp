#include "ui/main/import_screen.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

#include "document/session/recent_session_store.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

// The product's accent running left to right across `rect`.
QLinearGradient importScreenAccent(const QRectF& rect) {
    QLinearGradient gradient(rect.left(), 0, rect.right(), 0);
    gradient.setColorAt(0, Theme::accentStart.toQColor());
    gradient.setColorAt(0.5, Theme::accentMid.toQColor());
    gradient.setColorAt(1, Theme::accentEnd.toQColor());
    return gradient;
}

// A symbol filled with the accent gradient instead of one colour.
void importScreenPaintAccentGlyph(QPainter& painter, const QRectF& rect, const QString& name) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = int(std::ceil(std::min(rect.width(), rect.height())));
    if (side <= 0) return;
    QImage mask(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter glyph(&mask);
        glyph.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(glyph, QRectF(0, 0, side, side), name, Qt::white);
        glyph.setCompositionMode(QPainter::CompositionMode_SourceIn);
        glyph.fillRect(QRectF(0, 0, side, side), importScreenAccent(QRectF(0, 0, side, side)));
    }
    painter.drawImage(QRectF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side), mask);
}

// The header's logo and product name, in the accent gradient.
class ImportScreenLogo final : public QWidget {
public:
    explicit ImportScreenLogo(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("importLogo"));
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(kit::kitFont(15, QFont::Black));
        return {int(std::ceil(20 + 8 + metrics.horizontalAdvance(QStringLiteral("Velmar")))),
                int(std::ceil(std::max(20.0, metrics.height())))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        importScreenPaintAccentGlyph(painter, QRectF(0, (height() - 18) / 2.0, 18, 18), QStringLiteral("waveform"));
        QPainterPath name;
        const QFont font = kit::kitFont(15, QFont::Black);
        const QFontMetricsF metrics(font);
        name.addText(28, (height() + metrics.ascent() - metrics.descent()) / 2.0, font, QStringLiteral("Velmar"));
        painter.fillPath(name, importScreenAccent(QRectF(0, 0, width(), height())));
    }
};

// The drop card's icon: the halo and the arrow (or the waveform while a drag hovers).
class ImportScreenDropIcon final : public QWidget {
public:
    ImportScreenDropIcon(const ImportScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
        setObjectName(QStringLiteral("importDropIcon"));
        setFixedSize(110, 110);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ImportCardLook look = screen_.cardLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        QColor halo = Theme::accent.toQColor();
        halo.setAlphaF(float(look.haloOpacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, 54, 54);
        const double side = 56 * look.symbolScale;
        importScreenPaintAccentGlyph(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                                     look.symbol);
    }

private:
    const ImportScreen& screen_;
};

// The drop card's surface; a click on its empty area opens the audio panel.
class ImportScreenDropCard final : public QWidget {
public:
    ImportScreenDropCard(const ImportScreen& screen, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), screen_(screen), clicked_(std::move(clicked)) {
        setObjectName(QStringLiteral("importDropCard"));
        setCursor(Qt::PointingHandCursor);
    }
    static constexpr double RADIUS = 28.0;

protected:
    void paintEvent(QPaintEvent*) override {
        const ImportCardLook look = screen_.cardLook();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(SHADOW_ROOM, SHADOW_ROOM / 2, -SHADOW_ROOM, -SHADOW_ROOM * 1.5);
        // A soft deep shadow, 14 points down.
        QColor shadow = Theme::shadowDeep.resolve();
        const double alpha = shadow.alphaF();
        for (int ring = 8; ring >= 1; --ring) {
            QPainterPath blur;
            const double grow = ring * 3.0;
            blur.addRoundedRect(card.translated(0, 14).adjusted(-grow, -grow, grow, grow), RADIUS + grow, RADIUS + grow);
            shadow.setAlphaF(float(alpha / 8.0 * (1.0 - ring / 9.0)));
            painter.fillPath(blur, shadow);
        }
        QPainterPath shape;
        shape.addRoundedRect(card, RADIUS, RADIUS);
        painter.fillPath(shape, Theme::bg.resolve());
        painter.fillPath(shape, (look.accentBorder ? Theme::lift(0.07) : Theme::lift(0.035)).resolve());
        QLinearGradient glass(0, card.top(), 0, card.bottom());
        QColor glassTop = Theme::glassTop.resolve();
        glassTop.setAlphaF(glassTop.alphaF() * 0.5f);
        glass.setColorAt(0, glassTop);
        glass.setColorAt(1, Qt::transparent);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.fillPath(shape, glass);
        painter.restore();
        const double inset = look.borderWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(card.adjusted(inset, inset, -inset, -inset), RADIUS - inset, RADIUS - inset);
        if (look.accentBorder) {
            painter.strokePath(edge, QPen(QBrush(importScreenAccent(card)), look.borderWidth));
        } else {
            painter.strokePath(edge, QPen(Theme::stroke.resolve(), look.borderWidth));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked_) clicked_();
    }

public:
    static constexpr double SHADOW_ROOM = 24.0;

private:
    const ImportScreen& screen_;
    std::function<void()> clicked_;
};

// One numbered step of the strip: the digit in a tinted circle, then the title.
QWidget* importScreenStep(int number, const QString& title, QWidget* parent) {
    auto* step = new QWidget(parent);
    step->setObjectName(QStringLiteral("importStep%1").arg(number));
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    class Badge final : public QWidget {
    public:
        Badge(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(18, 18); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = Theme::accent.toQColor();
            fill.setAlphaF(0.14f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(rect()));
            painter.setPen(Theme::accent.toQColor());
            // Tabular digits keep 1, 2 and 3 the same width.
            kit::drawTabularText(painter, QRectF(rect()), QString::number(number_), kit::kitFont(10, QFont::Bold),
                                 Qt::AlignHCenter);
        }

    private:
        int number_;
    };
    row->addWidget(new Badge(number, step));
    auto* label = new kit::TextLabel(title, kit::kitFont(11, QFont::DemiBold), Theme::textSecondary, step);
    row->addWidget(label);
    return step;
}

// The quiet support link at the bottom: a cup and a line of text.
class ImportScreenSupportLink final : public kit::KitButtonBase {
public:
    explicit ImportScreenSupportLink(QWidget* parent) : KitButtonBase(parent) {
        setObjectName(QStringLiteral("supportLink"));
        setText(QStringLiteral("Enjoying Velmar? Support its maker with a small donation"));
        setAccessibleName(text());
        setButtonStyle(kit::QuietChipButtonStyle{});
        setCursor(Qt::PointingHandCursor);
    }

protected:
    QSizeF contentSize() const override {
        const QFontMetricsF metrics(kit::kitFont(11, QFont::Medium));
        return {10 + 12 + 5 + metrics.horizontalAdvance(text()) + 10, std::max(12.0, metrics.height()) + 12};
    }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        const QColor ink = Theme::textDim.resolve();
        kit::Glyphs::paint(painter, QRectF(rect.left() + 10, rect.center().y() - 6, 12, 12),
                           QStringLiteral("cup.and.saucer.fill"), ink);
        painter.setPen(ink);
        painter.setFont(kit::kitFont(11, QFont::Medium));
        painter.drawText(rect.adjusted(10 + 12 + 5, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The sessions the user can resume, pinned first: one row per session, the file's name.
class ImportScreenRecentColumn final : public QWidget {
public:
    ImportScreenRecentColumn(const std::vector<QUrl>& sessions, std::function<void(const QUrl&)> resume,
                             QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("recentSessions"));
        setFixedWidth(int(ImportScreen::RECENT_COLUMN_WIDTH));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* title = new kit::TextLabel(QStringLiteral("RECENT SESSIONS"), kit::kitFont(Theme::Typography::control),
                                         Theme::textDim, this);
        title->setTracking(0.55);
        column->addWidget(title);
        for (const QUrl& url : sessions) {
            const QString name = QFileInfo(url.toLocalFile()).completeBaseName();
            auto* row = secondaryImportButton(QStringLiteral("doc.badge.clock"), name, url.toLocalFile(),
                                              [resume, url] {
                                                  if (resume) resume(url);
                                              },
                                              this);
            row->setFixedWidth(int(ImportScreen::RECENT_COLUMN_WIDTH));
            column->addWidget(row);
        }
    }
};

}  // namespace

// ---- Secondary import button ----

SecondaryImportButton::SecondaryImportButton(QString symbol, QString title, QWidget* parent)
    : KitButtonBase(parent), symbol_(std::move(symbol)), title_(std::move(title)) {
    setText(title_);
    setAccessibleName(title_);
    setButtonStyle(kit::QuietChipButtonStyle{});
    setCursor(Qt::PointingHandCursor);
}

QSizeF SecondaryImportButton::contentSize() const {
    const QFontMetricsF metrics(kit::kitFont(13, QFont::DemiBold));
    return {16 + 18 + 10 + metrics.horizontalAdvance(title_) + 16, std::max(18.0, metrics.height()) + 20};
}

void SecondaryImportButton::paintContent(QPainter& painter, const QRectF& rect) {
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(capsule, Theme::chipFill.resolve());
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2 - 0.5, rect.height() / 2 - 0.5);
    painter.strokePath(edge, QPen(Theme::idleChipStroke.resolve(), 1));
    const QColor ink = Theme::textPrimary.resolve();
    kit::Glyphs::paint(painter, QRectF(rect.left() + 16 + 2, rect.center().y() - 7, 14, 14), symbol_, ink);
    painter.setPen(ink);
    painter.setFont(kit::kitFont(13, QFont::DemiBold));
    painter.drawText(rect.adjusted(16 + 18 + 10, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

SecondaryImportButton* secondaryImportButton(const QString& symbol, const QString& title, const QString& tipText,
                                             std::function<void()> action, QWidget* parent) {
    auto* button = new SecondaryImportButton(symbol, title, parent);
    kit::tip(button, tipText);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

ImportCardLook importCardLook(bool dropTargeted) {
    if (dropTargeted) return {0.16, QStringLiteral("waveform.badge.plus"), 1.1, 1.5, true};
    return {0.08, QStringLiteral("arrow.down.circle"), 1.0, 1.0, false};
}

// ---- The screen ----

ImportScreen::ImportScreen(MainWindowState& state, document::RecentSessionStore& recent, Actions actions,
                           QWidget* parent, RecentColumnFactory recentColumn)
    : QWidget(parent),
      state_(state),
      recent_(recent),
      actions_(std::move(actions)),
      recentFactory_(std::move(recentColumn)) {
    setObjectName(QStringLiteral("importScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::repaintOnThemeChange(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addStretch(1);
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("importCentreRow"));
    centreRow_ = new QHBoxLayout(centre);
    centreRow_->setContentsMargins(28, 0, 28, 0);
    centreRow_->setSpacing(36);
    centreRow_->addStretch(1);
    centreRow_->addWidget(buildDropCard(), 0, Qt::AlignVCenter);
    centreRow_->addStretch(1);
    column->addWidget(centre);
    column->addStretch(1);
    auto* link = new ImportScreenSupportLink(this);
    kit::tip(link, QStringLiteral("Opens the maker's donation page in your browser. No pressure at all, and thank "
                                  "you for using Velmar."));
    connect(link, &QAbstractButton::clicked, this, [this] { run(actions_.openSupportLink); });
    supportLink_ = link;
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    connect(&state_, &MainWindowState::changed, this, [this](StateMember member) {
        if (member != StateMember::dropTargeted) return;
        update();
        dropCard_->update();
    });
    connect(&recent_, &document::RecentSessionStore::urlsChanged, this, [this] { refreshRecent(); });
    connect(&recent_, &document::RecentSessionStore::pinnedChanged, this, [this] { refreshRecent(); });
    refreshRecent();
}

QUrl ImportScreen::supportAddress() {
#ifdef VELMAR_SUPPORT_URL
    return QUrl(QStringLiteral(VELMAR_SUPPORT_URL), QUrl::StrictMode);
#else
    return QUrl(QStringLiteral("https://velmar.app/support"), QUrl::StrictMode);
#endif
}

QWidget* ImportScreen::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("importHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(28, 16, 28, 16);
    row->setSpacing(8);
    row->addWidget(new ImportScreenLogo(header));
    auto* byline = new kit::TextLabel(QStringLiteral("MASTERING BY EAR, FINISHED WITH CARE"),
                                      kit::kitFont(Theme::Typography::control), Theme::textDim, header);
    byline->setTracking(0.55);
    byline->setContentsMargins(0, 1, 0, 0);
    row->addWidget(byline);
    row->addStretch(1);
    auto* tagline = new kit::TextLabel(QStringLiteral("Open · Smart · Export"), kit::kitFont(11, QFont::DemiBold),
                                       Theme::textDim, header);
    tagline->setTracking(0.4);
    row->addWidget(tagline);
    return header;
}

QWidget* ImportScreen::buildDropCard() {
    auto* card = new ImportScreenDropCard(*this, [this] { run(actions_.openAudio); }, this);
    dropCard_ = card;
    card->setMaximumWidth(int(DROP_CARD_MAX_WIDTH + 2 * ImportScreenDropCard::SHADOW_ROOM));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(card);
    const int room = int(ImportScreenDropCard::SHADOW_ROOM);
    stack->setContentsMargins(36 + room, 36 + room / 2, 36 + room, 36 + room * 3 / 2);
    stack->setSpacing(22);
    stack->addWidget(new ImportScreenDropIcon(*this, card), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(10);
    auto* title = new kit::TextLabel(QStringLiteral("Drop an audio file to begin"), kit::kitFont(19, QFont::DemiBold),
                                     Theme::textPrimary, card);
    title->setObjectName(QStringLiteral("importTitle"));
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto* explanation = new kit::TextLabel(
        QStringLiteral("Velmar analyzes loud musical sections, sets a restrained master, and plays automatically."),
        kit::kitFont(13, QFont::Medium), Theme::textSecondary, card);
    explanation->setObjectName(QStringLiteral("importExplanation"));
    explanation->setWrapping(true);
    explanation->setMaximumWidth(420);
    texts->addWidget(explanation, 0, Qt::AlignHCenter);
    auto* steps = new QHBoxLayout();
    steps->setContentsMargins(0, 4, 0, 0);
    steps->setSpacing(18);
    steps->addStretch(1);
    steps->addWidget(importScreenStep(1, QStringLiteral("Open"), card));
    steps->addWidget(importScreenStep(2, QStringLiteral("Smart"), card));
    steps->addWidget(importScreenStep(3, QStringLiteral("Export"), card));
    steps->addStretch(1);
    texts->addLayout(steps);
    stack->addLayout(texts);

    browseChip_ = new kit::VelmarChip(QStringLiteral("Browse for a file…"), QStringLiteral("folder"),
                                      kit::VelmarChipKind::primary, false, true, std::nullopt, false, card);
    browseChip_->setObjectName(QStringLiteral("browseChip"));
    browseChip_->setFixedWidth(240);
    connect(browseChip_, &QAbstractButton::clicked, this, [this] { run(actions_.openAudio); });
    stack->addWidget(browseChip_, 0, Qt::AlignHCenter);

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(8);
    stemsButton_ = secondaryImportButton(
        QStringLiteral("rectangle.split.3x1"), QStringLiteral("Open Stems…"),
        QStringLiteral("Master from %1 to %2 stems instead of one finished file. Velmar sums them and masters the sum, "
                       "with a trim, EQ, compressor and repair tools on each stem.")
            .arg(2)
            .arg(12),
        [this] { run(actions_.openStems); }, card);
    sessionButton_ = secondaryImportButton(
        QStringLiteral("doc.badge.clock"), QStringLiteral("Open Saved Session"),
        QStringLiteral("Open a saved Velmar session with its audio file and mastering settings."),
        [this] { run(actions_.openSession); }, card);
    albumButton_ = secondaryImportButton(
        QStringLiteral("square.stack.3d.up"), QStringLiteral("Album / Batch Master"),
        QStringLiteral("Master a set of tracks together with consistent loudness and metadata."),
        [this] { run(actions_.openAlbum); }, card);
    for (SecondaryImportButton* button : {stemsButton_, sessionButton_, albumButton_}) {
        button->setFixedWidth(320);
        buttons->addWidget(button, 0, Qt::AlignHCenter);
    }
    stack->addLayout(buttons);

    auto* formats = new kit::TextLabel(QStringLiteral("WAV  ·  AIFF  ·  FLAC  ·  MP3  ·  M4A"),
                                       kit::kitFont(11, QFont::Medium), Theme::textDim, card);
    formats->setObjectName(QStringLiteral("importFormats"));
    formats->setTracking(0.5);
    stack->addWidget(formats, 0, Qt::AlignHCenter);
    return card;
}

std::vector<QUrl> ImportScreen::recentList() const {
    std::vector<QUrl> list = recent_.pinned();
    for (const QUrl& url : recent_.urls()) {
        if (std::find(list.begin(), list.end(), url) == list.end()) list.push_back(url);
    }
    return list;
}

void ImportScreen::refreshRecent() {
    const bool any = !recent_.pinned().empty() || !recent_.urls().empty();
    // The Home list follows the store on its own (and keeps its search and summaries).
    if (recentFactory_ && recentColumn_ && any) return;
    if (recentColumn_) {
        centreRow_->removeWidget(recentColumn_);
        recentColumn_->deleteLater();
        recentColumn_ = nullptr;
    }
    const std::vector<QUrl> list = recentList();
    if (list.empty()) return;
    if (recentFactory_) {
        recentColumn_ = recentFactory_(recent_, actions_.resumeRecentSession, this);
        recentColumn_->setFixedWidth(int(RECENT_COLUMN_WIDTH));
    } else {
        recentColumn_ = new ImportScreenRecentColumn(list, actions_.resumeRecentSession, this);
    }
    // Between the card and the trailing stretch.
    centreRow_->insertWidget(2, recentColumn_, 0, Qt::AlignVCenter);
}

ImportCardLook ImportScreen::cardLook() const { return importCardLook(state_.dropTargeted()); }

void ImportScreen::run(const std::function<void()>& action) const {
    if (action) action();
}

void ImportScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient background(QPointF(0, 0), 900);
    background.setColorAt(0, Theme::bgTop.resolve());
    background.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), background);
    // The header bar's tint and its bottom line.
    const QWidget* header = findChild<QWidget*>(QStringLiteral("importHeader"));
    if (header) {
        const QRect bar(0, 0, width(), header->geometry().bottom() + 1);
        painter.fillRect(bar, Theme::sink(0.2).resolve());
        painter.fillRect(QRectF(0, bar.bottom(), width(), 1), Theme::stroke.resolve());
    }
}

}  // namespace velmar::ui::main
