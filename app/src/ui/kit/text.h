#pragma once
// Fonts and text layout for every view: the type tokens as fonts (Inter, then Noto Sans, then
// DejaVu Sans; one point is one device-independent pixel), digits laid out in equal cells where a
// number must not jitter as it changes, and text that shrinks to fit before it is elided.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

#include "ui/kit/theme.h"

class QPainter;

namespace velmar::ui::kit {

// The family list every kit font uses, best first.
const QStringList& fontFamilies();

// A kit font of `sizePt` points at `weight`.
QFont kitFont(double sizePt, QFont::Weight weight);
QFont kitFont(const Theme::TypeStyle& style);

// Tabular digits: each of 0–9 takes a cell as wide as the widest digit of the font; every other
// character its own advance. The boxes of the characters of `text`, from x = 0.
std::vector<QRectF> tabularLayout(const QString& text, const QFont& font);
double tabularWidth(const QString& text, const QFont& font);
// Draws one line of `text` in the painter's font where and as painter.drawText(rect, flags, text)
// draws it, from a layout kept between calls, so labels and readouts drawn again and again are
// shaped once. Text with a line break or wider than `rect` goes to drawText itself.
void drawKeptText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

// QFontMetricsF(font).horizontalAdvance(text) and QFontMetricsF(font).elidedText(text, mode,
// widthPt), kept between calls: views measure the same few strings at every paint and size
// hint, and shaping them again each time is the most of what a steady window costs.
double keptAdvance(const QFont& font, const QString& text);
QString keptElidedText(const QFont& font, const QString& text, Qt::TextElideMode mode, double widthPt);

// Draws `text` with tabular digits, aligned in `rect` (left, right or horizontal centre;
// vertically centred).
void drawTabularText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     Qt::Alignment alignment = Qt::AlignLeft);

// One line of text fitted into `widthPt`: at its own size when it fits; otherwise shrunk, at most
// down to `minimumScale` of its size; elided (at the end unless `elide` says otherwise: "…")
// only when even that is too wide.
struct FittedText {
    QFont font;
    QString text;
    bool shrunk = false;
    bool elided = false;
};
FittedText fitText(const QString& text, const QFont& font, double widthPt, double minimumScale = 0.85,
                   Qt::TextElideMode elide = Qt::ElideRight);

// A line or paragraph of text in one type style and colour token, resolved at paint time.
// One line shrinks then elides to fit; a wrapping label grows in height for its width.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(const QString& text, const QFont& font, const AdaptiveColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const AdaptiveColor& color);
    const AdaptiveColor& color() const { return color_; }
    void setFont(const QFont& font);
    const QFont& textFont() const { return font_; }
    // Letter spacing in points added after each character.
    void setTracking(double trackingPt);
    // Wrap onto as many lines as the width needs (default: one line).
    void setWrapping(bool wrap);
    void setTabularDigits(bool tabular);
    bool tabularDigits() const { return tabular_; }
    void setMinimumScale(double scale) { minimumScale_ = scale; }
    // Where a line too wide even when shrunk loses its characters (default: at the end).
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    // The one line as drawn at the label's width (shrunk and elided as needed).
    QString shownText() const;
    // While wrapping: at most `lines` lines (0, the default: as many as the text needs); the last
    // line shown ends in "…" when the text goes on.
    void setMaximumLines(int lines);
    // The lines drawn at `width` while wrapping with a line limit (for layout checks).
    QStringList wrappedLines(int width) const;
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont effectiveFont() const;
    QString text_;
    QFont font_;
    AdaptiveColor color_;
    double trackingPt_ = 0.0;
    bool wrap_ = false;
    bool tabular_ = false;
    double minimumScale_ = 0.85;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    int maximumLines_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    // The last wrapped height asked for (a layout asks again and again at the same width, and each
    // answer lays the text out): the width it was asked at, -1 when none is kept. Every setter the
    // height depends on forgets it.
    mutable int heightWidth_ = -1;
    mutable int height_ = 0;
};

}  // namespace velmar::ui::kit
