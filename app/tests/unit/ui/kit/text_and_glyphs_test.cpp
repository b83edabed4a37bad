// Text and glyph helpers: the font families, digits in equal cells, shrink before elide, and a
// drawing for every symbol the interface names, with a crossed box for an unknown name.
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "view_test.h"

namespace velmar::ui::kit {
namespace text_and_glyphs_test {

class TextAndGlyphsTest : public testing::ViewTest {};

TEST_F(TextAndGlyphsTest, KitFontsAreInterAtOnePixelAPoint) {
    const QFont font = kitFont(Theme::Typography::value);
    EXPECT_EQ(font.families(), (QStringList{"Inter", "Noto Sans", "DejaVu Sans"}));
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(QFontInfo(font).family(), "Inter");  // fonts-inter is installed with the build
}

TEST_F(TextAndGlyphsTest, DigitsTakeEqualCells) {
    const QFont font = kitFont(Theme::Typography::value);
    EXPECT_DOUBLE_EQ(tabularWidth(QStringLiteral("0:07"), font), tabularWidth(QStringLiteral("1:11"), font));
    EXPECT_DOUBLE_EQ(tabularWidth(QStringLiteral("12:34"), font), tabularWidth(QStringLiteral("88:88"), font));
    const std::vector<QRectF> boxes = tabularLayout(QStringLiteral("0123456789"), font);
    for (const QRectF& box : boxes) EXPECT_DOUBLE_EQ(box.width(), boxes.front().width());
    // A colon keeps its own width.
    EXPECT_DOUBLE_EQ(tabularLayout(QStringLiteral("1:1"), font)[1].width(), QFontMetricsF(font).horizontalAdvance(QChar(':')));
}

// Cells kept from one measurement are the font's own: the same text measured again in another
// size or weight takes that font's cells (the widest digit, a colon's advance, the line height),
// and going back to the first font gives its cells again.
TEST_F(TextAndGlyphsTest, KeptCellsFollowTheFontTheyAreMeasuredIn) {
    const QString text = QStringLiteral("-12.5");
    const QFont fonts[] = {kitFont(13, QFont::DemiBold), kitFont(24, QFont::DemiBold), kitFont(13, QFont::Normal),
                           kitFont(13, QFont::DemiBold)};
    for (const QFont& font : fonts) {
        const QFontMetricsF metrics(font);
        double digit = 0.0;
        for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, metrics.horizontalAdvance(QChar(d)));
        const double expected = metrics.horizontalAdvance(QChar('-')) + 3 * digit + metrics.horizontalAdvance(QChar('.'));
        EXPECT_DOUBLE_EQ(tabularWidth(text, font), expected) << font.pixelSize() << " " << font.weight();
        const std::vector<QRectF> boxes = tabularLayout(text, font);
        ASSERT_EQ(boxes.size(), 5u);
        EXPECT_DOUBLE_EQ(boxes[3].left(), metrics.horizontalAdvance(QChar('-')) + 2 * digit);
        EXPECT_DOUBLE_EQ(boxes[3].height(), metrics.height());
    }
}

// Kept text is drawText's own picture, to the bit, wherever the rectangle lies and however the
// line is aligned; drawn twice (the second time from the kept layout) it is still the same.
TEST_F(TextAndGlyphsTest, KeptTextDrawsWhatDrawTextDraws) {
    struct Case {
        QString text;
        int flags;
        QRectF rect;
    };
    const std::vector<Case> cases{
        {QStringLiteral("WIDTH 42%"), Qt::AlignLeft | Qt::AlignVCenter, {3.25, 2.5, 141.5, 19.75}},
        {QStringLiteral("CORR +0.53"), Qt::AlignRight | Qt::AlignVCenter, {0.6, 4.1, 120, 12}},
        {QStringLiteral("L/R"), Qt::AlignCenter, {10.3, 1.7, 40.2, 10}},
        {QStringLiteral("\u22121"), Qt::AlignCenter, {5, 3.5, 18, 10}},
        {QStringLiteral("180 Hz\u20131 kHz"), Qt::AlignLeft | Qt::AlignVCenter, {20.75, 0, 130, 16}},
        {QStringLiteral("7"), Qt::AlignHCenter | Qt::AlignVCenter, {33.4, 6.2, 7.5, 14}},
        // Too wide for its rectangle, and two lines: drawText's own way of clipping and breaking.
        {QStringLiteral("A label far too wide"), Qt::AlignCenter, {4, 4, 30, 12}},
        {QStringLiteral("Two\nlines"), Qt::AlignLeft | Qt::AlignTop, {4, 2, 80, 26}},
    };
    for (const QFont& font : {kitFont(7, QFont::Black), kitFont(9.5, QFont::DemiBold), kitFont(Theme::Typography::value)}) {
        for (const Case& c : cases) {
            const auto draw = [&](bool kept) {
                QImage image(160, 32, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(20, 24, 40));
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(QColor(240, 230, 200));
                if (kept) drawKeptText(painter, c.rect, c.flags, c.text);
                else painter.drawText(c.rect, c.flags, c.text);
                return image;
            };
            const QImage direct = draw(false);
            EXPECT_EQ(draw(true), direct) << c.text.toStdString() << " at " << font.pixelSize() << " px";
            EXPECT_EQ(draw(true), direct) << c.text.toStdString() << " kept, at " << font.pixelSize() << " px";
        }
    }
}

// A tabular text is each character drawn by drawText, centred in its cell: a digit's cell as wide
// as the font's widest digit, any other character's its own advance, every cell a line high and
// the whole centred vertically in the rectangle. Its picture is that, to the bit, when drawn again
// from what was kept, after the same text in another font, and under a scale.
TEST_F(TextAndGlyphsTest, TabularTextIsEachCharacterDrawnInItsCell) {
    struct Case {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        QRectF rect;
        double scale;
    };
    const QFont readout = kitFont(16, QFont::DemiBold);
    const QFont large = kitFont(24, QFont::DemiBold);
    const std::vector<Case> cases{
        {QStringLiteral("-14.2"), readout, Qt::AlignLeft, {3.25, 2.5, 90, 24}, 1.0},
        // The same text in another font: its own cells and glyphs, not the first font's.
        {QStringLiteral("-14.2"), large, Qt::AlignLeft, {3.25, 2.5, 90, 24}, 1.0},
        {QStringLiteral("-14.2"), readout, Qt::AlignLeft, {3.25, 2.5, 90, 24}, 1.0},
        {QStringLiteral("1:07"), readout, Qt::AlignRight, {0.6, 4.1, 120, 20}, 1.0},
        {QStringLiteral("\u2014"), readout, Qt::AlignHCenter, {10.3, 1.7, 40.2, 18}, 1.0},
        {QStringLiteral("-14.2"), readout, Qt::AlignLeft, {3.25, 2.5, 70, 12}, 2.0},
    };
    for (const Case& c : cases) {
        const auto draw = [&](bool tabular) {
            QImage image(240, 64, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(20, 24, 40));
            QPainter painter(&image);
            painter.scale(c.scale, c.scale);
            painter.setPen(QColor(240, 230, 200));
            if (tabular) {
                drawTabularText(painter, c.rect, c.text, c.font, c.alignment);
                return image;
            }
            painter.setFont(c.font);
            const QFontMetricsF metrics(c.font);
            double digit = 0.0;
            for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, metrics.horizontalAdvance(QChar(d)));
            std::vector<double> widths;
            double total = 0.0;
            for (const QChar ch : c.text) total += widths.emplace_back(ch.isDigit() ? digit : metrics.horizontalAdvance(ch));
            double x = c.rect.left();
            if (c.alignment & Qt::AlignRight) x = c.rect.right() - total;
            if (c.alignment & Qt::AlignHCenter) x = c.rect.center().x() - total / 2.0;
            const double y = c.rect.center().y() - metrics.height() / 2.0;
            for (qsizetype i = 0; i < c.text.size(); ++i) {
                painter.drawText(QRectF(x, y, widths[size_t(i)], metrics.height()), Qt::AlignCenter, QString(c.text[i]));
                x += widths[size_t(i)];
            }
            return image;
        };
        const QImage direct = draw(false);
        const std::string what = c.text.toStdString() + " at " + std::to_string(c.font.pixelSize()) + " px, scale " +
                                 std::to_string(c.scale);
        EXPECT_EQ(draw(true), direct) << what;
        EXPECT_EQ(draw(true), direct) << what << ", kept";
    }
}
// Counts the layout passes asked of a widget.
class LayoutRequests final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

TEST_F(TextAndGlyphsTest, ANewTextAsksForALayoutPassOnlyWhenTheLabelsSizeChanges) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* label = new TextLabel(QStringLiteral("-14.2"), kitFont(Theme::Typography::value), Theme::textPrimary, &window);
    label->setTabularDigits(true);
    row->addWidget(label);
    show(window, QSize(300, 40));
    LayoutRequests requests;
    window.installEventFilter(&requests);
    struct Case {
        QString text;
        int passes;
    };
    // Other digits in equal cells keep the width; more characters widen the label.
    for (const Case& c : {Case{QStringLiteral("-12.4"), 0}, Case{QStringLiteral("-12.4 LUFS"), 1},
                          Case{QStringLiteral("-12.4 LUFS"), 0}, Case{QStringLiteral("-14.2 LUFS"), 0}}) {
        requests.count = 0;
        label->setText(c.text);
        QApplication::processEvents();
        EXPECT_EQ(requests.count, c.passes) << c.text.toStdString();
        EXPECT_EQ(label->text(), c.text);
    }
    // A wrapping label may change its height with any text: it always asks.
    label->setWrapping(true);
    QApplication::processEvents();
    requests.count = 0;
    label->setText(QStringLiteral("-12.4 LUFS"));
    label->setText(QStringLiteral("-14.2 LUFS"));
    QApplication::processEvents();
    EXPECT_EQ(requests.count, 1);
}

// A wrapping label asked its height at a width, then changed: it answers what a label made with
// the change from the start answers, and each change here moves that height, so an answer kept
// from before the change shows.
TEST_F(TextAndGlyphsTest, AWrappedHeightFollowsEveryChangeItDependsOn) {
    const QString words = QStringLiteral("Loudness target missed by 1.5 LU on the streaming platforms");
    const auto make = [&words] {
        auto label = std::make_unique<TextLabel>(words, kitFont(13, QFont::Normal), Theme::textPrimary);
        label->setWrapping(true);
        return label;
    };
    constexpr int WIDTH_PX = 140;
    struct Case {
        const char* name;
        std::function<void(TextLabel&)> change;
    };
    const std::vector<Case> cases{
        {"a shorter text", [](TextLabel& l) { l.setText(QStringLiteral("Ready")); }},
        {"a larger font", [](TextLabel& l) { l.setFont(kitFont(26, QFont::Normal)); }},
        {"wider tracking", [](TextLabel& l) { l.setTracking(6.0); }},
        {"one line at most", [](TextLabel& l) { l.setMaximumLines(1); }},
        {"a narrower maximum width", [](TextLabel& l) { l.setMaximumWidth(60); }},
        {"no wrapping", [](TextLabel& l) { l.setWrapping(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto used = make();
        const int before = used->heightForWidth(WIDTH_PX);
        ASSERT_EQ(used->heightForWidth(WIDTH_PX), before);  // asked again, the same answer
        c.change(*used);
        auto fresh = make();
        c.change(*fresh);
        const int expected = fresh->heightForWidth(WIDTH_PX);
        EXPECT_NE(expected, before);
        EXPECT_EQ(used->heightForWidth(WIDTH_PX), expected);
    }
    // Another width is another answer, and the first width's answer stands when asked again.
    auto label = make();
    const int narrow = label->heightForWidth(WIDTH_PX);
    const int wide = label->heightForWidth(4 * WIDTH_PX);
    EXPECT_LT(wide, narrow);
    EXPECT_EQ(label->heightForWidth(WIDTH_PX), narrow);
    EXPECT_EQ(wide, make()->heightForWidth(4 * WIDTH_PX));
}

TEST_F(TextAndGlyphsTest, TextShrinksBeforeItIsElided) {
    const QFont font = kitFont(12, QFont::DemiBold);
    const QString text = QStringLiteral("Integrated loudness");
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    const FittedText same = fitText(text, font, natural + 1);
    EXPECT_FALSE(same.shrunk);
    EXPECT_FALSE(same.elided);
    const FittedText shrunk = fitText(text, font, natural * 0.93);
    EXPECT_TRUE(shrunk.shrunk);
    EXPECT_FALSE(shrunk.elided);
    EXPECT_EQ(shrunk.text, text);
    EXPECT_LE(QFontMetricsF(shrunk.font).horizontalAdvance(shrunk.text), natural * 0.93);
    const FittedText elided = fitText(text, font, natural * 0.5);
    EXPECT_TRUE(elided.elided);
    EXPECT_TRUE(elided.text.endsWith(QChar(0x2026)));
    EXPECT_GE(elided.font.pixelSize(), static_cast<int>(12 * 0.85));
    EXPECT_LE(QFontMetricsF(elided.font).horizontalAdvance(elided.text), natural * 0.5);
}

// Kept measurements are the font metrics' own, for each part of their key changed alone: a
// kept value reused for another font, text, elision mode or width would be another string's.
// Each case is measured twice (the second time from what was kept) and once more after the
// others, and each differs from the first case's value.
TEST_F(TextAndGlyphsTest, KeptMeasurementsAreTheMetricsOwnForEachPartOfTheirKey) {
    QFont spaced = kitFont(12, QFont::Medium);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    struct Case {
        const char* change;
        QFont font;
        QString text;
        Qt::TextElideMode mode;
        double width;
    };
    const QString text = QStringLiteral("Integrated loudness 14.2");
    const std::vector<Case> cases{
        {"nothing", kitFont(12, QFont::Medium), text, Qt::ElideRight, 70.0},
        {"size", kitFont(13, QFont::Medium), text, Qt::ElideRight, 70.0},
        {"weight", kitFont(12, QFont::Black), text, Qt::ElideRight, 70.0},
        {"tracking", spaced, text, Qt::ElideRight, 70.0},
        {"text", kitFont(12, QFont::Medium), QStringLiteral("Short-term loudness 14.2"), Qt::ElideRight, 70.0},
        {"mode", kitFont(12, QFont::Medium), text, Qt::ElideMiddle, 70.0},
        {"width", kitFont(12, QFont::Medium), text, Qt::ElideRight, 96.5},
    };
    const auto check = [](const Case& c) {
        const QFontMetricsF metrics(c.font);
        EXPECT_EQ(keptAdvance(c.font, c.text), metrics.horizontalAdvance(c.text)) << c.change;
        EXPECT_EQ(keptElidedText(c.font, c.text, c.mode, c.width), metrics.elidedText(c.text, c.mode, c.width)) << c.change;
    };
    for (int pass = 0; pass < 3; ++pass)
        for (const Case& c : cases) check(c);
    const Case& first = cases.front();
    for (size_t i = 1; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const bool elisionMoves = c.mode != first.mode || c.width != first.width || c.text != first.text;
        if (elisionMoves)
            EXPECT_NE(keptElidedText(c.font, c.text, c.mode, c.width),
                      keptElidedText(first.font, first.text, first.mode, first.width))
                << c.change;
        else
            EXPECT_NE(keptAdvance(c.font, c.text), keptAdvance(first.font, first.text)) << c.change;
    }
}

// Every symbol name the interface's views use, written out here rather than read from the kit.
const QStringList NAMED_SYMBOLS{
    // The Studio tabs.
    "dial.high", "gauge.with.dots.needle.bottom.50percent", "speaker.wave.3", "wand.and.rays",
    "archivebox", "arrow.clockwise", "arrow.counterclockwise", "arrow.down.circle", "arrow.down.left.square", "arrow.down.right",
    "arrow.down.to.line",
    "arrow.down.right.and.arrow.up.left", "arrow.left", "arrow.up.left.and.arrow.down.right", "arrow.up.right",
    "arrow.up.right.square", "arrowtriangle.down.fill", "bandage", "bookmark", "checkmark", "checkmark.circle", "checkmark.circle.fill",
    "checkmark.seal", "checkmark.seal.fill", "chevron.down", "chevron.up", "circle", "circle.fill", "circle.lefthalf.filled",
    "clock.arrow.circlepath", "cup.and.saucer.fill", "doc.badge.clock", "ear", "ear.fill", "ellipsis", "exclamationmark.triangle",
    "exclamationmark.triangle.fill", "eye.slash", "folder", "headphones", "hifispeaker", "hourglass", "info.circle",
    "info.circle.fill", "macwindow", "magnifyingglass", "moon.fill", "music.note.list", "pause.fill", "pencil", "play.circle", "play.circle.fill",
    "play.fill", "plus", "power.circle", "power.circle.fill", "questionmark.circle", "rectangle.expand.vertical",
    "rectangle.split.3x1", "scope", "slider.horizontal.3", "sparkles", "speaker.slash.fill", "speaker.wave.1.fill",
    "speaker.wave.2", "square.and.arrow.down", "square.and.arrow.up", "square.grid.2x2", "square.on.square",
    "square.stack.3d.up", "stop.circle", "stop.fill", "sun.max.fill", "tag", "waveform", "waveform.and.magnifyingglass",
    "waveform.badge.exclamationmark",
    "waveform.badge.magnifyingglass", "waveform.badge.plus", "waveform.path", "waveform.path.ecg", "waveform.slash",
    "wand.and.stars", "xmark",
    // The listening notes and the Guided playback bar.
    "bookmark.badge.plus", "bookmark.fill", "car.side", "hifispeaker.2", "hifispeaker.and.homepod.fill",
    "speaker.wave.1",
    // The Guided finish bar and processing details (with the Studio tabs' "dial.high" and
    // "speaker.wave.3" above).
    "arrow.up.right.circle", "wind",
    // The audition passages and the headphone pill.
    "repeat", "selection.pin.in.out", "headphones.circle.fill",
    // The Headphone Monitoring window's modelled-room line and subwoofer boost.
    "cube.transparent", "speaker.wave.2.fill",
    // The Loudness tab's release check badge and delivery check rows.
    "exclamationmark", "xmark.octagon.fill",
    // The Home list, Quick Find, the change history and the import question.
    "arrow.turn.down.left", "arrow.uturn.forward", "flag", "folder.badge.questionmark",
    "gauge.with.dots.needle.50percent", "pin", "pin.fill", "scissors", "xmark.circle.fill",
    // The guide's sections, pages and support button.
    "arrow.clockwise.icloud", "arrow.left.arrow.right", "arrow.right", "arrow.triangle.2.circlepath",
    "arrow.up.and.down.circle", "arrow.up.forward", "bandage.fill", "bolt.horizontal", "chart.bar.doc.horizontal",
    "chart.bar.fill", "chart.line.downtrend.xyaxis", "checkmark.shield", "circle.grid.cross", "dial.medium", "flame",
    "hand.raised.fill", "keyboard", "line.3.horizontal.decrease", "link",
    "music.note", "paintpalette", "person.crop.circle.badge.checkmark", "plus.rectangle.on.rectangle", "power",
    "powerplug", "rectangle.dashed", "scale.3d", "slider.horizontal.below.rectangle",
    "sparkle.magnifyingglass", "speaker.slash", "square.dashed", "square.split.1x2", "square.split.2x1",
    "star.circle", "textformat", "waveform.badge.minus", "xmark.circle",
    // The Dynamic EQ tiles' pointer and the Transient card's symbol; the Color card's mode chips and
    // the 2× Drive chips.
    "chevron.right", "bolt.fill", "square.fill", "square.split.1x2.fill",
    // Reference & Versions: the gain-match hint and the match profile's restore.
    "equal.circle", "arrow.uturn.backward",
    // The Stem EQ card's Vocals and Other target chips.
    "mic.fill", "pianokeys",
    // The repair panel: the Diagnose tab, the removed level, "Learn Noise" (a tool row's playing
    // preview shares the headphone window's "speaker.wave.2.fill" above).
    "stethoscope", "minus.circle", "waveform.badge.mic",
    // The album window: the anchor star, a row's trim, the menus' pickers, the settings' symbols.
    "chart.line.uptrend.xyaxis", "chevron.up.chevron.down", "largecircle.fill.circle", "minus.circle.fill",
    "scissors.badge.ellipsis", "square.stack.3d.up.fill", "star", "star.fill", "waveform.path.ecg.rectangle",
    // The stem editor's Auto Gain chip, on and off.
    "arrow.up.arrow.down.circle.fill", "arrow.up.arrow.down.circle",
    // A stem's resonance map.
    "chart.xyaxis.line",
    // The repair view row's spectrogram segment and zoom capsule.
    "square.stack.3d.down.right", "minus", "arrow.up.left.and.down.right.magnifyingglass",
    // The stem repair history row's remove button.
    "trash"};

int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 32 ? 1 : 0;
    return count;
}

TEST_F(TextAndGlyphsTest, EveryNamedSymbolHasItsOwnDrawing) {
    // In the colour the symbols are drawn in below, so that a drawing that fails to load (and falls
    // back to the crossed box) is told apart.
    const QImage placeholder = Glyphs::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::red).toImage();
    QList<QImage> seen;
    for (const QString& name : NAMED_SYMBOLS) {
        ASSERT_TRUE(Glyphs::has(name)) << name.toStdString();
        const QImage image = Glyphs::pixmap(name, 24, Qt::red).toImage();
        EXPECT_GT(inkedPixels(image), 20) << name.toStdString();
        EXPECT_NE(image, placeholder) << name.toStdString();
        for (const QImage& other : seen) EXPECT_NE(image, other) << name.toStdString();
        seen.append(image);
        // Drawn in the colour asked for.
        const QColor sample = [&] {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255) return QColor::fromRgba(image.pixel(x, y));
            return QColor();
        }();
        EXPECT_EQ(sample, QColor(Qt::red)) << name.toStdString();
    }
    EXPECT_EQ(Glyphs::names().size(), NAMED_SYMBOLS.size());
}

TEST_F(TextAndGlyphsTest, AnUnknownNameDrawsACrossedBox) {
    EXPECT_FALSE(Glyphs::has(QStringLiteral("no.such.symbol")));
    const QImage image = Glyphs::pixmap(QStringLiteral("no.such.symbol"), 40, Qt::black).toImage();
    // The box's corners, its centre (where the diagonals cross) and points on both diagonals.
    for (const QPoint point : {QPoint(4, 4), QPoint(35, 4), QPoint(4, 35), QPoint(35, 35), QPoint(20, 20), QPoint(12, 12),
                               QPoint(28, 12)}) {
        EXPECT_GT(qAlpha(image.pixel(point)), 100) << point.x() << "," << point.y();
    }
    // Between the diagonals and the box, nothing.
    EXPECT_EQ(qAlpha(image.pixel(20, 10)), 0);
}

}  // namespace text_and_glyphs_test
}  // namespace velmar::ui::kit
