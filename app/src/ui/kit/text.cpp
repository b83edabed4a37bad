#include "ui/kit/text.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

const QStringList& fontFamilies() {
    static const QStringList families{QStringLiteral("Inter"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    return families;
}

QFont kitFont(double sizePt, QFont::Weight weight) {
    QFont font;
    font.setFamilies(fontFamilies());
    // A pixel size, not a point size: one point of the design is one device-independent pixel,
    // whatever the screen's logical dots per inch.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePt))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont kitFont(const Theme::TypeStyle& style) { return kitFont(style.sizePt, style.weight); }

namespace {

struct FontHash {
    size_t operator()(const QFont& font) const noexcept { return qHash(font); }
};

// The widest digit's advance: the cell every digit takes. Kept per font (readouts redraw their
// numbers many times a second); main thread only, bounded.
double text_digit_cell(const QFont& font, const QFontMetricsF& metrics) {
    static std::unordered_map<QFont, double, FontHash> cells;
    if (const auto found = cells.find(font); found != cells.end()) return found->second;
    double cell = 0.0;
    for (char digit = '0'; digit <= '9'; ++digit) cell = std::max(cell, metrics.horizontalAdvance(QChar(digit)));
    if (cells.size() >= 256) cells.clear();
    cells.emplace(font, cell);
    return cell;
}

// What a kept measurement depends on: the font, the text and, for an elision, its mode and width.
struct MeasureKey {
    QFont font;
    QString text;
    int mode = -1;  // -1: the advance; TABULAR_CELLS: the tabular cells; else an elision's mode
    double width = 0.0;
    bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
    size_t operator()(const MeasureKey& key) const noexcept { return qHashMulti(0, key.font, key.text, key.mode, key.width); }
};

struct Measured {
    double advance = 0.0;
    QString elided;
    std::vector<QRectF> cells;
};

// The mode of a kept tabular layout (an elision's modes are Qt's, from 0).
constexpr int TABULAR_CELLS = -2;

// One table per thread (fonts may be measured off the GUI thread); bounded: a full table starts
// again.
template <typename Measure>
const Measured& text_measured(MeasureKey&& key, Measure&& measure) {
    thread_local std::unordered_map<MeasureKey, Measured, MeasureKeyHash> kept;
    auto found = kept.find(key);
    if (found != kept.end()) return found->second;
    if (kept.size() >= 4096) kept.clear();
    Measured value = measure(key);
    return kept.emplace(std::move(key), std::move(value)).first->second;
}

}  // namespace

double keptAdvance(const QFont& font, const QString& text) {
    return text_measured(MeasureKey{font, text}, [](const MeasureKey& key) {
               return Measured{QFontMetricsF(key.font).horizontalAdvance(key.text), {}, {}};
           }).advance;
}

QString keptElidedText(const QFont& font, const QString& text, Qt::TextElideMode mode, double widthPt) {
    return text_measured(MeasureKey{font, text, static_cast<int>(mode), widthPt}, [](const MeasureKey& key) {
               return Measured{0.0, QFontMetricsF(key.font).elidedText(key.text, Qt::TextElideMode(key.mode), key.width), {}};
           }).elided;
}

namespace {

// A text's cells, kept per font and text: readouts and time labels measure and draw the same few
// strings many times a second, and each measurement built the font's metrics and asked the
// advance of every character that is not a digit.
const std::vector<QRectF>& text_tabular_boxes(const QString& text, const QFont& font) {
    return text_measured(MeasureKey{font, text, TABULAR_CELLS}, [](const MeasureKey& key) {
               const QFontMetricsF metrics(key.font);
               const double cell = text_digit_cell(key.font, metrics);
               Measured measured;
               measured.cells.reserve(static_cast<size_t>(key.text.size()));
               double x = 0.0;
               for (const QChar ch : key.text) {
                   const double advance = ch.isDigit() && ch.unicode() < 128 ? cell : metrics.horizontalAdvance(ch);
                   measured.cells.emplace_back(x, 0.0, advance, metrics.height());
                   x += advance;
               }
               return measured;
           }).cells;
}

}  // namespace

std::vector<QRectF> tabularLayout(const QString& text, const QFont& font) { return text_tabular_boxes(text, font); }

double tabularWidth(const QString& text, const QFont& font) {
    const std::vector<QRectF>& boxes = text_tabular_boxes(text, font);
    return boxes.empty() ? 0.0 : boxes.back().right();
}

namespace {

struct KeptText {
    QStaticText layout;
    QPointF offset;     // from the rectangle's top left to the layout's
    bool fits = false;  // otherwise drawText draws it (it clips and breaks lines its own way)
};

// Qt's own line layout inside the rectangle's width and horizontal alignment; the vertical
// place is the one drawText finds (the first line sits one leading below its bounding box).
KeptText text_kept_layout(QPainter& painter, const QSizeF& size, int flags, const QString& text) {
    KeptText kept;
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QRectF bounds = metrics.boundingRect(QRectF(QPointF(0, 0), size), flags, text);
    kept.fits = !text.contains(QChar::LineFeed) && bounds.width() <= size.width() && bounds.height() <= size.height();
    if (!kept.fits) return kept;
    kept.layout = QStaticText(text);
    kept.layout.setTextFormat(Qt::PlainText);
    kept.layout.setTextWidth(size.width());
    QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::NoWrap);
    kept.layout.setTextOption(option);
    kept.layout.prepare(painter.transform(), painter.font());
    kept.offset = QPointF(0, bounds.top() + std::max(0.0, metrics.leading()));
    return kept;
}

// What a kept layout depends on. Compared field by field: building a text key from the font's
// description on every draw cost more than the drawing.
struct KeptTextKey {
    QFont font;
    int flags = 0;
    double width = 0.0, height = 0.0;
    int dpi = 0;
    QString text;
    bool operator==(const KeptTextKey&) const = default;
};

struct KeptTextKeyHash {
    size_t operator()(const KeptTextKey& key) const noexcept {
        return qHashMulti(0, key.font, key.flags, key.width, key.height, key.dpi, key.text);
    }
};

// The kept layout of `text` in the painter's font inside a rectangle of `size`. Main thread only,
// like all painting of widgets. Bounded: a full cache starts again.
const KeptText& text_kept(QPainter& painter, const QSizeF& size, int flags, const QString& text) {
    static std::unordered_map<KeptTextKey, KeptText, KeptTextKeyHash> kept;
    const QPaintDevice* device = painter.device();
    KeptTextKey key{painter.font(), flags, size.width(), size.height(), device ? device->logicalDpiY() : 0, text};
    auto found = kept.find(key);
    if (found == kept.end()) {
        if (kept.size() >= 1024) kept.clear();
        found = kept.emplace(std::move(key), text_kept_layout(painter, size, flags, text)).first;
    }
    return found->second;
}

}  // namespace

void drawKeptText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    const KeptText& kept = text_kept(painter, rect.size(), flags, text);
    if (!kept.fits) {
        painter.drawText(rect, flags, text);
        return;
    }
    painter.drawStaticText(rect.topLeft() + kept.offset, kept.layout);
}

namespace {

// A tabular text as drawn: each character's own kept layout centred in its cell, from the text's
// left edge. Kept per text, so a readout's new number looks up one key, not one per character.
struct TabularRun {
    struct Cell {
        QRectF box;
        KeptText kept;
    };
    QFont measuredIn;  // the font the cells were measured in (the painter's may resolve two alike)
    std::vector<Cell> cells;
};

struct TabularRunKey {
    QFont font;  // the painter's, once set: what each character's layout was made in
    int dpi = 0;
    QString text;
    bool operator==(const TabularRunKey&) const = default;
};

struct TabularRunKeyHash {
    size_t operator()(const TabularRunKey& key) const noexcept { return qHashMulti(0, key.font, key.dpi, key.text); }
};

}  // namespace

void drawTabularText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     Qt::Alignment alignment) {
    if (text.isEmpty()) return;
    constexpr int CELL_FLAGS = Qt::AlignHCenter | Qt::AlignVCenter;
    painter.save();
    painter.setFont(font);
    // Main thread only, like all painting of widgets. Bounded: a full cache starts again.
    static std::unordered_map<TabularRunKey, TabularRun, TabularRunKeyHash> kept;
    const QPaintDevice* device = painter.device();
    TabularRunKey key{painter.font(), device ? device->logicalDpiY() : 0, text};
    auto found = kept.find(key);
    if (found == kept.end()) {
        if (kept.size() >= 1024) kept.clear();
        found = kept.emplace(std::move(key), TabularRun{}).first;
    }
    TabularRun& run = found->second;
    if (run.cells.empty() || run.measuredIn != font) {
        const std::vector<QRectF>& boxes = text_tabular_boxes(text, font);
        run.measuredIn = font;
        run.cells.clear();
        run.cells.reserve(boxes.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QRectF& box = boxes[static_cast<size_t>(i)];
            run.cells.push_back({box, text_kept(painter, box.size(), CELL_FLAGS, QString(text[i]))});
        }
    }
    const std::vector<TabularRun::Cell>& cells = run.cells;
    const double width = cells.back().box.right();
    double x = rect.left();
    if (alignment & Qt::AlignRight) x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter) x = rect.center().x() - width / 2.0;
    // Every cell is the font's line height.
    const double y = rect.center().y() - cells.front().box.height() / 2.0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const QRectF box = cells[i].box.translated(x, y);
        if (cells[i].kept.fits) painter.drawStaticText(box.topLeft() + cells[i].kept.offset, cells[i].kept.layout);
        else painter.drawText(box, CELL_FLAGS, QString(text[static_cast<qsizetype>(i)]));
    }
    painter.restore();
}

FittedText fitText(const QString& text, const QFont& font, double widthPt, double minimumScale,
                   Qt::TextElideMode elide) {
    FittedText fitted{font, text};
    const auto widthAt = [&](const QFont& f) { return keptAdvance(f, text); };
    if (widthAt(font) <= widthPt) return fitted;
    const int size = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF()));
    const int smallest = std::max(1, static_cast<int>(std::ceil(size * minimumScale)));
    for (int next = size - 1; next >= smallest; --next) {
        fitted.font.setPixelSize(next);
        fitted.shrunk = true;
        if (widthAt(fitted.font) <= widthPt) return fitted;
    }
    fitted.text = keptElidedText(fitted.font, text, elide, widthPt);
    fitted.elided = fitted.text != text;
    return fitted;
}

TextLabel::TextLabel(const QString& text, const QFont& font, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void TextLabel::setText(const QString& text) {
    if (text_ == text) return;
    // A readout that changes every tick keeps its size (digits take equal cells): the layout is
    // asked for a pass only when the label's size can change.
    const QSize before = wrap_ ? QSize() : sizeHint();
    text_ = text;
    heightWidth_ = -1;
    if (wrap_ || sizeHint() != before) updateGeometry();
    update();
}

void TextLabel::setElideMode(Qt::TextElideMode mode) {
    if (elideMode_ == mode) return;
    elideMode_ = mode;
    update();
}

QString TextLabel::shownText() const { return fitText(text_, effectiveFont(), width(), minimumScale_, elideMode_).text; }

void TextLabel::setColor(const AdaptiveColor& color) {
    color_ = color;
    update();
}

void TextLabel::setFont(const QFont& font) {
    font_ = font;
    heightWidth_ = -1;
    updateGeometry();
    update();
}

void TextLabel::setTracking(double trackingPt) {
    trackingPt_ = trackingPt;
    heightWidth_ = -1;
    updateGeometry();
    update();
}

void TextLabel::setWrapping(bool wrap) {
    wrap_ = wrap;
    heightWidth_ = -1;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    policy.setVerticalPolicy(wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
}

void TextLabel::setMaximumLines(int lines) {
    maximumLines_ = std::max(0, lines);
    heightWidth_ = -1;
    updateGeometry();
    update();
}

QStringList TextLabel::wrappedLines(int width) const {
    QTextLayout layout(text_, effectiveFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (maximumLines_ > 0 && lines.size() == maximumLines_ - 1) {
            // The last line allowed takes the rest of the text, cut to the width.
            const QString rest = text_.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(effectiveFont()).elidedText(rest, Qt::ElideRight, std::max(width, 1)));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void TextLabel::setTabularDigits(bool tabular) {
    tabular_ = tabular;
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QFont TextLabel::effectiveFont() const {
    QFont font = font_;
    if (trackingPt_ != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPt_);
    return font;
}

QSize TextLabel::sizeHint() const {
    const QFont font = effectiveFont();
    const QFontMetricsF metrics(font);
    const double width = tabular_ ? tabularWidth(text_, font) : keptAdvance(font, text_);
    if (wrap_) {
        const int w = std::min(static_cast<int>(std::ceil(width)), 360);
        return {w, heightForWidth(w)};
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height()))};
}

QSize TextLabel::minimumSizeHint() const {
    if (wrap_) return {0, heightForWidth(sizeHint().width())};
    return {0, sizeHint().height()};
}

int TextLabel::heightForWidth(int width) const {
    if (!wrap_) return sizeHint().height();
    // A layout asks an aligned item at the width of its cell, but the label is never wider than
    // its maximum width (a fixed-width paragraph centred in a wider column): its lines wrap there.
    width = std::min(width, maximumWidth());
    if (width == heightWidth_) return height_;
    const QFontMetricsF metrics(effectiveFont());
    int height = 0;
    if (maximumLines_ > 0) {
        const auto count = std::max<qsizetype>(1, wrappedLines(width).size());
        height = static_cast<int>(std::ceil(metrics.lineSpacing() * double(count - 1) + metrics.height()));
    } else {
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), Qt::TextWordWrap, text_);
        height = static_cast<int>(std::ceil(std::max(bounds.height(), metrics.height())));
    }
    heightWidth_ = width;
    height_ = height;
    return height;
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) painter.setOpacity(0.38);
    painter.setPen(color_.resolve(ThemeState::instance().scheme()));
    const QFont font = effectiveFont();
    if (wrap_ && maximumLines_ > 0) {
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QStringList lines = wrappedLines(width());
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QRectF(0, metrics.lineSpacing() * double(i), width(), metrics.height()),
                             static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop), lines[i]);
        return;
    }
    if (wrap_) {
        painter.setFont(font);
        painter.drawText(rect(), static_cast<int>(Qt::TextWordWrap | (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop),
                         text_);
        return;
    }
    if (tabular_) {
        drawTabularText(painter, rect(), text_, font, alignment_);
        return;
    }
    const FittedText fitted = fitText(text_, font, width(), minimumScale_, elideMode_);
    painter.setFont(fitted.font);
    drawKeptText(painter, QRectF(rect()), static_cast<int>(alignment_), fitted.text);
}

}  // namespace velmar::ui::kit
