#pragma once
// The Studio workspace's look: the label inside each tab button (symbol, tab name, module
// summary), the console background behind the Studio listening console and the inset well in
// which instrument displays draw. All colours are design tokens resolved at paint time.
#include <QString>
#include <QWidget>

#include "ui/main/workspace_enums.h"
#include "ui/studio/studio_module_summary.h"

namespace velmar::ui::studio {

// The symbol of a tab.
QString studioTabSymbol(main::ProcessingTab tab);
// The tab's name as its button shows it ("Stems", "Direction", …).
QString studioTabName(main::ProcessingTab tab);

// One tab button's content: symbol, then a column of the tab name (11 pt semibold) and the
// summary's value (9 pt medium), each one line that shrinks to 0.85 of its size before it is cut.
// Padded 10 all round. Draws only; the button around it takes the clicks, the tip and the
// accessibility (one element: the tab's name, the summary's value).
class StudioProcessorLabel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double PADDING = 10.0;
    static constexpr double SYMBOL_WIDTH = 16.0;
    static constexpr double SPACING = 8.0;
    static constexpr double LINE_SPACING = 5.0;
    static constexpr double MINIMUM_SCALE = 0.85;

    StudioProcessorLabel(main::ProcessingTab tab, QString tooltip, QWidget* parent = nullptr);

    main::ProcessingTab tab() const { return tab_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setSummary(const StudioModuleSummary& summary);
    const StudioModuleSummary& summary() const { return summary_; }
    // The hover text: the tab's tooltip, a space, then the summary's sentence (its value when it
    // has none).
    QString tipText() const;
    // The summary line as drawn at the current width (shrunk and cut as needed), and its scale.
    QString shownValue() const;
    double shownValueScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textWidth() const;
    main::ProcessingTab tab_;
    QString tooltip_;
    bool selected_ = false;
    StudioModuleSummary summary_;
};

// The border of the Studio surfaces: 2 points with increased contrast, else 1.
double studioSurfaceBorderWidth(bool increasedContrast);

// The rounded background (radius 18) behind the Studio listening console: the module fill with a
// faint accent wash from the top-leading corner (0.07 focused, 0.035 otherwise) and an inside
// border, accent at 0.32 when focused, else the stroke token. Its content is not clipped.
class StudioConsoleSurface final : public QWidget {
    Q_OBJECT
public:
    static constexpr double RADIUS = 18.0;
    explicit StudioConsoleSurface(bool focused = false, QWidget* parent = nullptr);
    void setFocused(bool focused);
    bool focused() const { return focused_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool focused_;
};

// The inset well of instrument displays (EQ curve, reduction history, spectra): the inset-well fill
// with a faint accent wash, content clipped to the rounded shape, and an inside border of the
// hairline token (the stroke token, 2 points wide, with increased contrast) over everything.
class InstrumentSurface final : public QWidget {
    Q_OBJECT
public:
    explicit InstrumentSurface(double radius = 14.0, QWidget* parent = nullptr);
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeBorder();
    double radius_;
    QWidget* border_ = nullptr;
};

}  // namespace velmar::ui::studio
