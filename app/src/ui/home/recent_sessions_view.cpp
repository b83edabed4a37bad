#include "ui/home/recent_sessions_view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/session/recent_session_store.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::home {

using kit::Theme;

namespace {

// Case and accents folded away, for a search as users mean it.
QString homeSearchFolded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

QString homeSavedDate(const model::Date& date) {
    const QDate day = QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.unixSeconds()))).date();
    return QLocale().toString(day, QStringLiteral("MMM d, yyyy"));
}

// The main button of a row: symbol, name, source line and status line; the whole rectangle
// takes the click.
class RecentSessionMainButton final : public kit::KitButtonBase {
public:
    RecentSessionMainButton(const QString& name, const RecentSessionRowLook& look, QWidget* parent)
        : KitButtonBase(parent), name_(name), look_(look) {
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setAccessibleName(look.mainLabel);
        kit::tip(this, look.mainHelp);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    QSizeF contentSize() const override { return {180, 64}; }
    std::optional<double> rectRingRadius() const override { return 10.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        painter.setRenderHint(QPainter::Antialiasing);
        kit::Glyphs::paint(painter, QRectF(rect.left() + 7, rect.center().y() - 8, 16, 16), look_.icon,
                           Theme::accent.toQColor());
        const double left = rect.left() + 30 + 10;
        const double width = std::max(0.0, rect.right() - left);
        const QFont nameFont = kit::kitFont(13, QFont::DemiBold);
        const QFont lineFont = kit::kitFont(10, QFont::Normal);
        const QFont statusFont = kit::kitFont(10, QFont::Medium);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF lineMetrics(lineFont);
        const QFontMetricsF statusMetrics(statusFont);
        const double block = nameMetrics.height() + 5 + lineMetrics.height() + 5 + statusMetrics.height();
        double y = rect.center().y() - block / 2;
        painter.setFont(nameFont);
        painter.setPen(Theme::textPrimary.resolve());
        painter.drawText(QRectF(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(name_, Qt::ElideMiddle, width));
        y += nameMetrics.height() + 5;
        painter.setFont(lineFont);
        painter.setPen(Theme::textSecondary.resolve());
        painter.drawText(QRectF(left, y, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         lineMetrics.elidedText(look_.sourceLine, Qt::ElideMiddle, width));
        y += lineMetrics.height() + 5;
        painter.setFont(statusFont);
        painter.setPen(look_.statusAccent ? Theme::accent.toQColor() : Theme::textDim.resolve());
        painter.drawText(QRectF(left, y, width, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         statusMetrics.elidedText(look_.statusLine, Qt::ElideRight, width));
    }

private:
    QString name_;
    RecentSessionRowLook look_;
};

class RecentSessionPinButton final : public kit::KitButtonBase {
public:
    RecentSessionPinButton(const RecentSessionRowLook& look, bool pinned, QWidget* parent)
        : KitButtonBase(parent), look_(look), pinned_(pinned) {
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setAccessibleName(look.pinLabel);
        kit::tip(this, look.pinHelp);
        setEnabled(look.pinEnabled);
    }

protected:
    QSizeF contentSize() const override { return {25, 32}; }
    std::optional<double> rectRingRadius() const override { return 8.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        kit::Glyphs::paint(painter, QRectF(rect.center().x() - 6.5, rect.center().y() - 6.5, 13, 13), look_.pinSymbol,
                           pinned_ ? Theme::accent.toQColor() : Theme::textSecondary.resolve());
    }

private:
    RecentSessionRowLook look_;
    bool pinned_;
};

// The clear button of the search field.
class RecentSessionsClearButton final : public kit::KitButtonBase {
public:
    explicit RecentSessionsClearButton(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setAccessibleName(QStringLiteral("Clear session search"));
    }

protected:
    QSizeF contentSize() const override { return {16, 16}; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        kit::Glyphs::paint(painter, rect.adjusted(1, 1, -1, -1), QStringLiteral("xmark.circle.fill"),
                           Theme::textSecondary.resolve());
    }
};

// The search field's well.
class RecentSessionsSearchWell final : public QWidget {
public:
    explicit RecentSessionsSearchWell(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, Theme::insetWell.resolve());
    }
};

}  // namespace

bool homeSearchMatches(const QString& text, const QString& query) {
    return homeSearchFolded(text).contains(homeSearchFolded(query));
}

QString recentSessionName(const QUrl& url) { return QFileInfo(url.toLocalFile()).completeBaseName(); }

RecentSessionRowLook recentSessionRowLook(const QUrl& url, const std::optional<SessionHomeSummary>& summary,
                                          bool pinned, int pinnedCount) {
    const QString name = recentSessionName(url);
    RecentSessionRowLook look;
    look.icon = QStringLiteral("waveform");
    look.mainLabel = QStringLiteral("Resume ") + name;
    look.mainHelp = url.toLocalFile();
    look.statusLine = QStringLiteral("Open session");
    if (!summary) {
        look.sourceLine = QStringLiteral("Reading session…");
    } else {
        look.sourceLine = summary->source;
        if (summary->missingAudio) {
            look.icon = QStringLiteral("folder.badge.questionmark");
            look.statusLine = QStringLiteral("Locate audio…");
            look.statusAccent = true;
            look.mainLabel = QStringLiteral("Locate audio for ") + name;
            look.mainHelp = QStringLiteral("Open this session to locate the missing source audio.");
        } else if (summary->savedAt) {
            look.statusLine = QStringLiteral("Saved ") + homeSavedDate(*summary->savedAt);
        }
    }
    if (pinned) {
        look.pinSymbol = QStringLiteral("pin.fill");
        look.pinLabel = QStringLiteral("Unpin ") + name;
        look.pinHelp = QStringLiteral("Unpin session");
    } else {
        look.pinSymbol = QStringLiteral("pin");
        look.pinLabel = QStringLiteral("Pin ") + name;
        look.pinHelp = QStringLiteral("Keep this project on Home");
        look.pinEnabled = pinnedCount < document::RecentSessionStore::LIMIT;
    }
    return look;
}

// ---- Row ----

RecentSessionRow::RecentSessionRow(const QUrl& url, const RecentSessionRowLook& look, std::function<void()> resume,
                                   std::function<void()> togglePin, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), url_(url), look_(look), remove_(std::move(remove)) {
    setObjectName(QStringLiteral("recentSessionRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    main_ = new RecentSessionMainButton(recentSessionName(url), look, this);
    pin_ = new RecentSessionPinButton(look, look.pinSymbol == QStringLiteral("pin.fill"), this);
    row->addWidget(main_, 1);
    row->addWidget(pin_);
    connect(main_, &QAbstractButton::clicked, this, [resume = std::move(resume)] {
        if (resume) resume();
    });
    connect(pin_, &QAbstractButton::clicked, this, [togglePin = std::move(togglePin)] {
        if (togglePin) togglePin();
    });
}

void RecentSessionRow::removeFromHome() {
    if (remove_) remove_();
}

void RecentSessionRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Remove from Home"));
    QPointer<RecentSessionRow> guard(this);
    if (menu.exec(event->globalPos()) == remove && guard) removeFromHome();
}

void RecentSessionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, Theme::moduleFill.resolve());
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    painter.strokePath(edge, QPen(Theme::hairline.resolve(), 1));
}

// ---- List ----

RecentSessionsView::RecentSessionsView(document::RecentSessionStore& store, std::function<void(const QUrl&)> resume,
                                       QWidget* parent, Background background, Reader reader)
    : QWidget(parent),
      store_(store),
      resume_(std::move(resume)),
      background_(std::move(background)),
      reader_(std::move(reader)) {
    setObjectName(QStringLiteral("recentSessions"));
    setFixedWidth(WIDTH);
    kit::repaintOnThemeChange(this);
    if (!background_) {
        background_ = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    }
    if (!reader_) reader_ = &SessionHomeSummary::read;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QVBoxLayout();
    header->setSpacing(7);
    auto* caption = new kit::TextLabel(QStringLiteral("PICK UP WHERE YOU LEFT OFF"),
                                       kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    caption->setTracking(0.55);
    header->addWidget(caption);
    header->addWidget(
        new kit::TextLabel(QStringLiteral("Your sessions"), kit::kitFont(22, QFont::DemiBold), Theme::textPrimary, this));
    column->addLayout(header);

    auto* well = new RecentSessionsSearchWell(this);
    auto* search = new QHBoxLayout(well);
    search->setContentsMargins(10, 10, 10, 10);
    search->setSpacing(8);
    search->addWidget(new kit::GlyphView(QStringLiteral("magnifyingglass"), 14, Theme::textSecondary, well));
    field_ = new QLineEdit(well);
    field_->setObjectName(QStringLiteral("recentSessionsSearch"));
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Find session or source…"));
    field_->setAccessibleName(QStringLiteral("Search recent and pinned sessions"));
    search->addWidget(field_, 1);
    clear_ = new RecentSessionsClearButton(well);
    clear_->setObjectName(QStringLiteral("clearSessionSearch"));
    clear_->hide();
    search->addWidget(clear_);
    connect(clear_, &QAbstractButton::clicked, this, [this] { field_->clear(); });
    connect(field_, &QLineEdit::textChanged, this, [this] {
        clear_->setVisible(!field_->text().isEmpty());
        rebuild();
    });
    column->addWidget(well);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("recentSessionsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget(scroll_);
    listContent_->setAutoFillBackground(false);
    listColumn_ = new QVBoxLayout(listContent_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(10);
    empty_ = new kit::TextLabel(QStringLiteral("No matching sessions"), kit::kitFont(Theme::Typography::supporting),
                                Theme::textSecondary, listContent_);
    empty_->setObjectName(QStringLiteral("noMatchingSessions"));
    empty_->setContentsMargins(20, 20, 20, 20);
    listColumn_->addWidget(empty_, 0, Qt::AlignHCenter);
    listColumn_->addStretch(1);
    scroll_->setWidget(listContent_);
    column->addWidget(scroll_);

    auto* footnote = new kit::TextLabel(QStringLiteral("Pin up to 10 projects to keep them here."),
                                        kit::kitFont(11, QFont::Normal), Theme::textSecondary, this);
    column->addWidget(footnote);

    const auto listChanged = [this] {
        rebuild();
        startPass();
    };
    connect(&store_, &document::RecentSessionStore::urlsChanged, this, listChanged);
    connect(&store_, &document::RecentSessionStore::pinnedChanged, this, listChanged);
    rebuild();
    startPass();
}

RecentSessionsView::~RecentSessionsView() {
    if (cancel_) cancel_->store(true);
}

std::vector<QUrl> RecentSessionsView::combined() const {
    std::vector<QUrl> list = store_.pinned();
    for (const QUrl& url : store_.urls()) {
        if (std::find(list.begin(), list.end(), url) == list.end()) list.push_back(url);
    }
    return list;
}

std::vector<QUrl> RecentSessionsView::filtered() const {
    const QString query = field_->text().trimmed();
    std::vector<QUrl> list = combined();
    if (query.isEmpty()) return list;
    std::vector<QUrl> kept;
    for (const QUrl& url : list) {
        const auto summary = summaries_.find(url);
        const QString text = recentSessionName(url) + QLatin1Char(' ') +
                             (summary != summaries_.end() ? summary->second.source : QString());
        if (homeSearchMatches(text, query)) kept.push_back(url);
    }
    return kept;
}

QString RecentSessionsView::query() const { return field_->text(); }

void RecentSessionsView::setQuery(const QString& query) { field_->setText(query); }

RecentSessionRow* RecentSessionsView::row(const QUrl& url) const {
    for (RecentSessionRow* row : rows_) {
        if (row->url() == url) return row;
    }
    return nullptr;
}

void RecentSessionsView::startPass() {
    if (cancel_) cancel_->store(true);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    const int pass = ++passes_;
    QPointer<RecentSessionsView> guard(this);
    background_([guard, cancel, pass, urls = combined(), reader = reader_] {
        std::map<QUrl, SessionHomeSummary> read;
        for (const QUrl& url : urls) {
            if (cancel->load()) return;
            read.emplace(url, reader(url));
        }
        // Back on the main thread, through an object that outlives every view.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, cancel, pass, read = std::move(read)]() mutable {
                if (guard && !cancel->load()) guard->install(pass, std::move(read));
            },
            Qt::QueuedConnection);
    });
}

void RecentSessionsView::install(int pass, std::map<QUrl, SessionHomeSummary> summaries) {
    if (pass != passes_) return;
    summaries_ = std::move(summaries);
    rebuild();
}

void RecentSessionsView::rebuild() {
    for (RecentSessionRow* row : rows_) {
        listColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const std::vector<QUrl> shown = filtered();
    const std::vector<QUrl>& pinned = store_.pinned();
    int index = 0;
    for (const QUrl& url : shown) {
        const auto found = summaries_.find(url);
        const std::optional<SessionHomeSummary> summary =
            found != summaries_.end() ? std::optional<SessionHomeSummary>(found->second) : std::nullopt;
        const bool isPinned = std::find(pinned.begin(), pinned.end(), url) != pinned.end();
        QPointer<RecentSessionsView> guard(this);
        auto* row = new RecentSessionRow(
            url, recentSessionRowLook(url, summary, isPinned, int(pinned.size())),
            [guard, url] {
                if (guard && guard->resume_) guard->resume_(url);
            },
            [guard, url] {
                if (guard) guard->store_.togglePin(url);
            },
            [guard, url] {
                if (guard) guard->store_.remove(url);
            },
            listContent_);
        listColumn_->insertWidget(index++, row);
        rows_.push_back(row);
    }
    empty_->setVisible(shown.empty());
    const int counted = std::max(1, int(shown.size()));
    scroll_->setFixedHeight(std::min(LIST_MAX_HEIGHT, ROW_HEIGHT * counted));
}

}  // namespace velmar::ui::home
