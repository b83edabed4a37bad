#pragma once
// The shared header pieces of panels: the title bar of a tool panel or tool window
// (ToolPanelHeader) with its left-hand block (ToolPanelTitle), the clickable label row of a
// collapsible section (VelmarDisclosureLabel; the caller owns the expanded state), and the chrome
// of a processing panel's header row (VelmarProcessingHeaderChrome). None holds document state.
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/kit/motion.h"

class QHBoxLayout;

namespace velmar::ui::kit {

class TextLabel;

// A 40 × 40 tile with the symbol in the accent colour, then the title and, when given (also when
// empty), the subtitle wrapping onto as many lines as it needs.
class ToolPanelTitle : public QWidget {
    Q_OBJECT
public:
    ToolPanelTitle(const QString& title, const QString& systemImage, const std::optional<QString>& subtitle,
                   QWidget* parent = nullptr);
    QRectF tileRect() const;
    TextLabel* subtitleLabel() const { return subtitle_; }
    static constexpr int TILE = 40;
    static constexpr int SPACING = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemImage_;
    TextLabel* subtitle_ = nullptr;
};

// Title block, a flexible space of at least 16 points, then the caller's actions (may be none);
// padded 20 × 16 on the card fill with a hairline along the bottom.
class ToolPanelHeader : public QWidget {
    Q_OBJECT
public:
    ToolPanelHeader(const QString& title, const QString& systemImage, const std::optional<QString>& subtitle,
                    QWidget* actions = nullptr, QWidget* parent = nullptr);
    ToolPanelTitle* titleBlock() const { return title_; }
    static constexpr int MIN_GAP = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolPanelTitle* title_;
};

// Symbol, title, optional detail, flexible space, "Hide" or "Show", and a chevron turned −90°
// (collapsed, pointing to the trailing side) or 0° (expanded), turning with the micro motion
// token. The word swaps at once. Accessible as one element: "<title>, expanded|collapsed".
class VelmarDisclosureLabel : public QWidget {
    Q_OBJECT
public:
    VelmarDisclosureLabel(const QString& title, const QString& systemImage, bool isExpanded,
                          const std::optional<QString>& detail = std::nullopt, bool compact = false,
                          QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // The detail text after the title (the current choice of the box it opens).
    void setDetail(const std::optional<QString>& detail);
    const std::optional<QString>& detail() const { return detail_; }
    // What the row shows now (for tests and accessibility).
    QString titleText() const;
    QString stateWord() const;
    bool showsDetail() const;
    double chevronDegrees() const { return chevron_.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A click anywhere in the row (the caller toggles its state).
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateAccessibility();
    QString title_;
    QString systemImage_;
    bool expanded_;
    std::optional<QString> detail_;
    bool compact_;
    Animator chevron_;
};

// Gives a processing panel's header row at least 36 points of height (content centred in it),
// 11 points below, and a hairline along the bottom edge.
class VelmarProcessingHeaderChrome : public QWidget {
    Q_OBJECT
public:
    explicit VelmarProcessingHeaderChrome(QWidget* content, QWidget* parent = nullptr);
    static constexpr int MIN_ROW_HEIGHT = 36;
    static constexpr int BOTTOM_PADDING = 11;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmar::ui::kit
