#pragma once
// The guide's building blocks: numbered steps, controls explained in one line that expand to the
// full text, tinted tips that fold to two lines when long, keyboard-shortcut tiles and the
// support button, all on one card surface. Each keeps its own expanded and hover state, which
// starts false whenever a block is made; nothing is stored.
#include <QAbstractButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/kit/height_reveal.h"
#include "ui/kit/motion.h"

namespace velmar::ui::kit {
class TextLabel;
}

class QPainter;

namespace velmar::ui::help {

// The guide's card surface behind a block: radius 14, a faint lift, outlined in the stroke colour.
void paintHelpSurface(QPainter& painter, const QRectF& rect);
// Gives `widget` the card surface (it paints it behind its children).
void helpSurface(QWidget* widget);

// A plain button whose whole row is clickable; its children draw, it paints nothing itself.
class HelpPressable : public QAbstractButton {
    Q_OBJECT
public:
    explicit HelpPressable(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override {}
};

class HelpStep final : public QWidget {
    Q_OBJECT
public:
    HelpStep(const QString& number, const QString& title, const QString& text, QWidget* parent = nullptr);
    static constexpr int MIN_ROW_HEIGHT = 76;
    static constexpr int PADDING = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HelpControl final : public QWidget {
    Q_OBJECT
public:
    HelpControl(const QString& title, const QString& icon, const QString& text, QWidget* parent = nullptr);

    // The one-line preview: the first piece of the text between full stops that is not blank,
    // trimmed; the whole text when there is none.
    static QString previewText(const QString& text);
    QString previewText() const { return previewText(text_); }

    bool expanded() const { return expanded_; }
    bool hovering() const { return hovering_; }
    // The hover outline's strength (0 to 1: it fades in 0.14 s) and how far the full text is open
    // (0 to 1 over 0.22 s).
    double hoverAmount() const { return hover_->value(); }
    double reveal() const { return reveal_->amount(); }
    void toggle();
    HelpPressable* button() const { return button_; }
    kit::TextLabel* previewLabel() const { return preview_; }
    kit::TextLabel* fullTextLabel() const { return full_; }
    QWidget* hairline() const { return hairline_; }
    // 0 collapsed, 180 expanded.
    double chevronDegrees() const { return expanded_ ? 180.0 : 0.0; }
    double iconTileOpacity() const { return expanded_ ? 0.15 : 0.09; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString icon_;
    QString text_;
    void showFolded(bool folded);
    bool expanded_ = false;
    bool hovering_ = false;
    HelpPressable* button_ = nullptr;
    kit::TextLabel* preview_ = nullptr;
    QWidget* hairline_ = nullptr;
    kit::TextLabel* full_ = nullptr;
    std::unique_ptr<kit::Animator> hover_;
    std::unique_ptr<kit::HeightReveal> reveal_;
};

class HelpCallout final : public HelpPressable {
    Q_OBJECT
public:
    HelpCallout(const QString& icon, const QString& text, QWidget* parent = nullptr);
    // Longer than this many user-perceived characters folds to two lines.
    static constexpr int LONG_AFTER = 230;
    static int perceivedLength(const QString& text);

    bool isLong() const { return long_; }
    bool expanded() const { return expanded_; }
    bool hasChevron() const { return chevron_ != nullptr; }
    kit::TextLabel* textLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool long_;
    bool expanded_ = false;
    kit::TextLabel* label_ = nullptr;
    QWidget* chevron_ = nullptr;
};

class ShortcutTile final : public QWidget {
    Q_OBJECT
public:
    ShortcutTile(const QString& keys, const QString& action, QWidget* parent = nullptr);
    static constexpr double KEY_MIN_SCALE = 0.72;
    kit::TextLabel* keysLabel() const { return keys_; }
    kit::TextLabel* actionLabel() const { return action_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::TextLabel* keys_ = nullptr;
    kit::TextLabel* action_ = nullptr;
};

// Opens the support page through `open` (the browser); hidden when the address is empty, does
// nothing when it is not a valid address.
class SupportButton final : public HelpPressable {
    Q_OBJECT
public:
    SupportButton(QUrl address, std::function<void(const QUrl&)> open, QWidget* parent = nullptr);
    static const QString& tipText();
    bool hovering() const { return hovering_; }
    // The hover fill's and arrow's strength, 0 to 1 (it follows the pointer in 0.16 s).
    double hoverAmount() const { return hover_->value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QUrl address_;
    std::function<void(const QUrl&)> open_;
    bool hovering_ = false;
    std::unique_ptr<kit::Animator> hover_;
};

}  // namespace velmar::ui::help
