#pragma once
// The headphone monitoring pill: shows whether headphone monitoring shapes what is heard
// ("Headphones", "Monitoring", "Loading…"); a click brings the Headphone Monitoring window
// forward when it is open, else opens or closes the control's own headphone panel. Off while an
// export runs. Main thread only; the model and the store (may be null) must outlive it.
#include <QPointer>

#include "ui/kit/buttons.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::main {

class HeadphoneReferenceControl final : public kit::KitButtonBase {
    Q_OBJECT
public:
    enum class Presentation { compact, listeningBar };
    enum class Status { off, active, loading };

    HeadphoneReferenceControl(Presentation presentation, document::AppModel& model, tools::ToolWindowStore* toolWindows,
                              QWidget* parent = nullptr);

    Presentation presentation() const { return presentation_; }
    Status status() const;
    QString symbol() const;
    QString label() const;
    QString tipText() const;
    // The pill's words for a status; while exporting the tip and the value say so first.
    static QString symbolFor(Status status);
    static QString labelFor(Status status);
    static QString tipFor(Status status, bool exporting);
    static QString valueFor(Status status, bool exporting);
    bool panelShown() const { return panel_ != nullptr; }
    QWidget* panel() const { return panel_; }
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return !exporting() && status() == Status::active; }

protected:
    QSizeF contentSize() const override;
    std::optional<double> rectRingRadius() const override { return 22.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool exporting() const;
    void refresh();
    void activate();
    QFont pillFont() const;

    Presentation presentation_;
    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    QPointer<QWidget> panel_;
};

}  // namespace velmar::ui::main
