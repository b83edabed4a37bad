#pragma once
// The small pieces the Guided card is built from: a titled text or chip button, a choice button
// of a selector, the sunken selector surface with its sliding highlight, the disclosure button,
// and the layout that puts the strength and loudness blocks side by side when they fit. Views
// without model access; main thread only.
#include <QLayout>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {
class GuidedSelectionHighlight;
}

namespace velmar::ui::guided {

// A button showing an optional symbol and a title in one font and colour; optionally on a
// capsule of module fill with a hairline border (the workspace menu's face).
class GuidedTextButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    GuidedTextButton(const QString& title, const std::optional<QString>& symbol, const QFont& font,
                     const kit::AdaptiveColor& color, bool capsule, QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::optional<QString> symbol_;
    QFont font_;
    kit::AdaptiveColor color_;
    bool capsule_;
};

// One button of a selector: the title centred in the full width offered, at least 35 high.
class GuidedChoiceButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    GuidedChoiceButton(const QString& title, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }
    QString title() const { return title_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 8.0; }

private:
    QString title_;
    bool selected_ = false;
};

// The row of a selector's buttons (3 apart, inset 4) on a sunken well of radius 11, with the
// group's highlight behind the selected button.
class GuidedSelectorSurface final : public QWidget {
    Q_OBJECT
public:
    GuidedSelectorSurface(const QString& group, const std::vector<QString>& titles, QWidget* parent = nullptr);
    const std::vector<GuidedChoiceButton*>& buttons() const { return buttons_; }
    kit::GuidedSelectionHighlight* highlight() const { return highlight_; }
    // Marks the button at `index` selected (none: nothing selected) and moves the highlight.
    void select(std::optional<size_t> index, const kit::MotionToken& motion);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<GuidedChoiceButton*> buttons_;
    kit::GuidedSelectionHighlight* highlight_ = nullptr;
};

// A disclosure's title button: a chevron (right when closed, down when open) and the title.
class GuidedDisclosureButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    GuidedDisclosureButton(const QString& title, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    QString accessibleValue() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    bool expanded_ = false;
};

// Two blocks side by side, `spacingX` apart and sharing the width, when the width holds both at
// their ideal widths (each at least `minimumWidth`) plus the spacing; else one above the other,
// `spacingY` apart, each the full width.
class GuidedChoiceBlocksLayout final : public QLayout {
public:
    GuidedChoiceBlocksLayout(QWidget* first, QWidget* second, int minimumWidth, int spacingX, int spacingY,
                             QWidget* parent = nullptr);
    ~GuidedChoiceBlocksLayout() override;
    // Whether `width` puts the blocks side by side.
    bool sideBySide(int width) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int idealWidth(int index) const;
    int blockHeight(int index, int width) const;
    std::vector<QLayoutItem*> items_;
    int minimumWidth_;
    int spacingX_;
    int spacingY_;
};

}  // namespace velmar::ui::guided
