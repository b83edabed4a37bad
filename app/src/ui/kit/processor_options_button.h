#pragma once
// The small "Options" button of a processor module: a compact quiet chip with a slider symbol, the
// word "Options" and the caller's short summary of the current setting. A click opens a 310-wide
// popover headed by the processor's name over the caller's controls, built afresh each time it
// opens. The button stands for a Quick Find destination when given one: when the view tree's
// quickFindHighlight changes to this button's identifier, the popover opens by itself (never for
// the value already present when the button is first shown, and a later change never closes it).
// Main thread only.
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "ui/kit/buttons.h"

namespace velmar::ui::kit {

class Popover;

class ProcessorOptionsButton : public KitButtonBase {
    Q_OBJECT
public:
    // Builds the controls shown under the heading; called each time the popover opens.
    using Content = std::function<QWidget*()>;
    // `quickFind`: the raw value of the Quick Find destination the button stands for, if any.
    ProcessorOptionsButton(const QString& title, const std::optional<QString>& summary,
                           const std::optional<QString>& quickFind, Content content, QWidget* parent = nullptr);
    ~ProcessorOptionsButton() override;

    static constexpr int POPOVER_WIDTH = 310;

    void setSummary(const std::optional<QString>& summary);
    // "quick-find-" and the destination's raw value, else "options-" and the title as given; also
    // the button's object name, under which Quick Find looks for it.
    QString identifier() const;
    QString tipText() const;
    QString accessibleValue() const override;

    bool isPresented() const { return presented_; }
    // Opens or closes the popover as a click does.
    void setPresented(bool presented);
    Popover* popover() const { return popover_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    void showEvent(QShowEvent* event) override;

private:
    void highlightChanged();
    QString title_;
    std::optional<QString> summary_;
    std::optional<QString> quickFind_;
    Content content_;
    bool presented_ = false;
    QPointer<Popover> popover_;
    // The highlight last seen, so that only a change of it opens the popover.
    std::optional<QString> seenHighlight_;
};

}  // namespace velmar::ui::kit
