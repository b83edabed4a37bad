#include "ui/home/quick_find.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>

#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::home {

using kit::Theme;

namespace {

struct QuickFindWords {
    const char* title;
    const char* section;  // null: a listening tool
    const char* icon;     // null: the tool window's symbol
    const char* keywords;
};

// In the order of the destinations.
constexpr std::array<QuickFindWords, 21> QUICK_FIND_WORDS{{
    {"Tone EQ", "Tone", "slider.horizontal.3",
     "equalizer eq phase routing high pass low pass filters dynamic eq spectrum match"},
    {"Mono Bass", "Stereo", "speaker.wave.3", "mono bass cutoff center low frequency"},
    {"Stereo Width", "Stereo", "speaker.wave.3", "imaging width recover sides stereoize"},
    {"Cleanup", "Character", "wand.and.rays", "dc offset rumble mud harshness de ess spike"},
    {"Adaptive Smoothness", "Character", "wand.and.rays", "resonance soften soothe adaptive"},
    {"Fixed Cuts", "Character", "wand.and.rays", "resonance notches scan"},
    {"Clarity", "Character", "wand.and.rays", "spectral shaping tilt detail"},
    {"Air", "Character", "wand.and.rays", "flutter high end"},
    {"Saturation", "Color", "dial.high", "color drive tape tube harmonics multiband"},
    {"Saturation Oversample", "Color", "dial.high", "quality oversampling 2x 4x"},
    {"Analog Depth", "Color", "dial.high", "analog weight dimension motion"},
    {"Low-End Leveler", "Dynamics", "waveform.path.ecg", "bass compressor leveler crossover strength reduction"},
    {"Compression", "Dynamics", "waveform.path.ecg", "compressor glue punch dynamics"},
    {"Transient / Sustain", "Dynamics", "waveform.path.ecg", "transient sustain attack body"},
    {"Impact", "Dynamics", "waveform.path.ecg", "attack sustain punch bands"},
    {"Loudness & Input Gain", "Loudness", "gauge.with.dots.needle.bottom.50percent",
     "limiter drive input gain target ceiling true peak"},
    {"Headphone Monitoring", nullptr, nullptr, "headphones calibration room crossfeed subwoofer monitoring"},
    {"Review your master", nullptr, nullptr, "export delivery codec mp3 aac full song"},
    {"Translation Check", nullptr, nullptr, "speaker car phone mono"},
    {"Listening Notes", nullptr, nullptr, "bookmark timestamp listen"},
    {"Change History", nullptr, nullptr, "undo redo changes restore"},
}};

const QuickFindWords& quickFindWords(QuickFindDestination destination) {
    return QUICK_FIND_WORDS[size_t(destination)];
}

QString quickFindSearchText(QuickFindDestination destination) {
    return (quickFindTitle(destination) + QLatin1Char(' ') + quickFindSubtitle(destination) + QLatin1Char(' ') +
            QString::fromUtf8(quickFindWords(destination).keywords))
        .toLower();
}

}  // namespace

QString quickFindTitle(QuickFindDestination destination) {
    return QString::fromUtf8(quickFindWords(destination).title);
}

QString quickFindSubtitle(QuickFindDestination destination) {
    const char* section = quickFindWords(destination).section;
    if (!section) return QStringLiteral("Listening tools");
    return QStringLiteral("Studio · ") + QString::fromUtf8(section);
}

QString quickFindIcon(QuickFindDestination destination) {
    if (const char* icon = quickFindWords(destination).icon) return QString::fromUtf8(icon);
    const std::optional<tools::ToolWindow> tool = main::quickFindToolWindow(destination);
    if (!tool) return {};
    const std::string_view icon = tools::toolWindowInfo(*tool).icon;
    return QString::fromUtf8(icon.data(), qsizetype(icon.size()));
}

QString quickFindRawValue(QuickFindDestination destination) {
    const std::string_view raw = model::EnumWords<QuickFindDestination>::words[size_t(destination)];
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QString quickFindTargetIdentity(QuickFindDestination destination) {
    return QStringLiteral("quick-find-") + quickFindRawValue(destination);
}

std::vector<QuickFindDestination> quickFindResults(const QString& query) {
    const QString lowered = query.toLower();
    const QStringList tokens = lowered.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto cases = model::allCases<QuickFindDestination>();
    const std::vector<QuickFindDestination> all(cases.begin(), cases.end());
    if (tokens.isEmpty()) return all;
    // Only spaces and tabs are trimmed for the title test, as the query was typed.
    qsizetype from = 0;
    qsizetype to = lowered.size();
    while (from < to && (lowered[from] == QLatin1Char(' ') || lowered[from] == QLatin1Char('\t'))) ++from;
    while (to > from && (lowered[to - 1] == QLatin1Char(' ') || lowered[to - 1] == QLatin1Char('\t'))) --to;
    const QString whole = lowered.mid(from, to - from);
    std::vector<QuickFindDestination> titleHits;
    std::vector<QuickFindDestination> others;
    for (QuickFindDestination destination : all) {
        const QString text = quickFindSearchText(destination);
        bool matches = true;
        for (const QString& token : tokens) {
            if (!text.contains(token)) {
                matches = false;
                break;
            }
        }
        if (!matches) continue;
        if (quickFindTitle(destination).toLower().contains(whole)) {
            titleHits.push_back(destination);
        } else {
            others.push_back(destination);
        }
    }
    titleHits.insert(titleHits.end(), others.begin(), others.end());
    return titleHits;
}

// ---- Row ----

QuickFindRow::QuickFindRow(QuickFindDestination destination, QWidget* parent)
    : KitButtonBase(parent), destination_(destination) {
    setObjectName(QStringLiteral("quickFindRow.") + quickFindRawValue(destination));
    setText(quickFindTitle(destination));
    setAccessibleName(quickFindTitle(destination));
    setAccessibleDescription(quickFindSubtitle(destination));
    setButtonStyle(kit::QuietChipButtonStyle{});
    setRingRoom(0);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuickFindRow::setSelectedRow(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSizeF QuickFindRow::contentSize() const {
    const QFontMetricsF title(kit::kitFont(Theme::Typography::control));
    const QFontMetricsF subtitle(kit::kitFont(Theme::Typography::supporting));
    return {200, 12 + std::max(24.0, title.height() + 3 + subtitle.height()) + 12};
}

void QuickFindRow::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(rect, 10, 10);
        QColor fill = Theme::accent.toQColor();
        fill.setAlphaF(0.13f);
        painter.fillPath(shape, fill);
    }
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    kit::Glyphs::paint(painter, QRectF(inner.left() + 3, inner.center().y() - 9, 18, 18), quickFindIcon(destination_),
                       Theme::accent.toQColor());
    const QFont titleFont = kit::kitFont(Theme::Typography::control);
    const QFont subtitleFont = kit::kitFont(Theme::Typography::supporting);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double textLeft = inner.left() + 24 + 12;
    const double textRight = inner.right() - 16 - 12;
    const double block = titleMetrics.height() + 3 + subtitleMetrics.height();
    const double top = inner.center().y() - block / 2;
    painter.setFont(titleFont);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(textLeft, top, textRight - textLeft, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(quickFindTitle(destination_), Qt::ElideRight, textRight - textLeft));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + 3, textRight - textLeft, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, quickFindSubtitle(destination_));
    if (selected_) {
        kit::Glyphs::paint(painter, QRectF(inner.right() - 16, inner.center().y() - 8, 16, 16),
                           QStringLiteral("arrow.turn.down.left"), Theme::textDim.resolve());
    }
}

// ---- Palette ----

QuickFindView::QuickFindView(std::function<void(QuickFindDestination)> choose, std::function<void()> close,
                             QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), close_(std::move(close)) {
    setObjectName(QStringLiteral("quickFindView"));
    setFixedWidth(WIDTH);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* glyph = new kit::GlyphView(QStringLiteral("magnifyingglass"), 18, Theme::textPrimary, this);
    header->addWidget(glyph);
    auto* title = new kit::TextLabel(QStringLiteral("Quick Find"), kit::kitFont(Theme::Typography::dialogTitle),
                                     Theme::textPrimary, this);
    header->addWidget(title);
    header->addStretch(1);
    closeButton_ = new kit::VelmarIconButton(QStringLiteral("Close Quick Find"), QStringLiteral("xmark"), this);
    closeButton_->setObjectName(QStringLiteral("closeQuickFind"));
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (close_) close_();
    });
    header->addWidget(closeButton_);
    column->addLayout(header);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("quickFindField"));
    field_->setPlaceholderText(QStringLiteral("Find a control or listening tool…"));
    field_->setAccessibleName(QStringLiteral("Find a control or listening tool"));
    field_->setFont(kit::kitFont(15, QFont::Normal));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        selected_ = 0;
        rebuild();
        if (!rows_.empty()) scroll_->verticalScrollBar()->setValue(0);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { openSelection(); });
    column->addWidget(field_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("quickFindList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setFixedHeight(LIST_HEIGHT);
    scroll_->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget(scroll_);
    listContent_->setAutoFillBackground(false);
    auto* listColumn = new QVBoxLayout(listContent_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    noMatch_ = new kit::TextLabel(NO_MATCH_TEXT, kit::kitFont(Theme::Typography::supporting), Theme::textSecondary,
                                  listContent_);
    noMatch_->setObjectName(QStringLiteral("quickFindNoMatch"));
    noMatch_->setContentsMargins(0, 32, 0, 32);
    listColumn->addWidget(noMatch_, 0, Qt::AlignHCenter);
    listColumn->addStretch(1);
    scroll_->setWidget(listContent_);
    column->addWidget(scroll_);

    auto* footer = new QHBoxLayout();
    footer->addWidget(new kit::TextLabel(QStringLiteral("↑ ↓ to browse · Return to open · Esc to close"),
                                         kit::kitFont(Theme::Typography::supporting), Theme::textDim, this));
    footer->addStretch(1);
    // The desktop's words for the shortcut.
    footer->addWidget(new kit::TextLabel(QStringLiteral("Ctrl+K"), kit::kitFont(Theme::Typography::supporting),
                                         Theme::textDim, this));
    column->addLayout(footer);
    rebuild();
}

QString QuickFindView::query() const { return field_->text(); }

void QuickFindView::setQuery(const QString& query) { field_->setText(query); }

void QuickFindView::rebuild() {
    auto* listColumn = static_cast<QVBoxLayout*>(listContent_->layout());
    for (QuickFindRow* row : rows_) {
        listColumn->removeWidget(row);
        row->deleteLater();
        row->hide();
    }
    rows_.clear();
    const std::vector<QuickFindDestination> found = results();
    int index = 0;
    for (QuickFindDestination destination : found) {
        auto* row = new QuickFindRow(destination, listContent_);
        connect(row, &QAbstractButton::clicked, this, [this, destination] {
            if (choose_) choose_(destination);
        });
        listColumn->insertWidget(index++, row);
        rows_.push_back(row);
    }
    noMatch_->setVisible(found.empty());
    markSelection();
}

void QuickFindView::markSelection() {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelectedRow(int(i) == selected_);
}

void QuickFindView::revealSelection() {
    if (selected_ < 0 || selected_ >= int(rows_.size())) return;
    listContent_->layout()->activate();
    scroll_->ensureWidgetVisible(rows_[size_t(selected_)], 0, 0);
}

void QuickFindView::move(int step) {
    const int count = int(results().size());
    selected_ = std::clamp(selected_ + step, 0, std::max(count - 1, 0));
    markSelection();
    revealSelection();
}

void QuickFindView::openSelection() {
    const std::vector<QuickFindDestination> found = results();
    if (selected_ < 0 || selected_ >= int(found.size())) return;
    if (choose_) choose_(found[size_t(selected_)]);
}

bool QuickFindView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // The arrows browse the results; the text cursor stays where it is.
            move(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (close_) close_();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickFindView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (close_) close_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickFindView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void QuickFindView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::overlayFill.resolve());
}

}  // namespace velmar::ui::home
