#pragma once
// The headphone monitoring pill: shows whether headphone monitoring shapes what is heard
// ("Headphones", "Monitoring", "Loading…"); a click brings the Headphone Monitoring window
// forward when it is open, else opens or closes the control's own sheet with the Headphone
// Monitoring panel. Dimmed and off while an export runs. Main thread only; the model and the
// store (may be null) must outlive it.
#include <QPointer>

#include <functional>
#include <memory>

#include "ui/kit/buttons.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}
namespace velmar::ui::kit {
class Animator;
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

    // The pill's opacity: 0.45 while exporting, 1 otherwise (the change eased over Motion.micro).
    double pillOpacity() const;
    static constexpr double EXPORTING_OPACITY = 0.45;

    // Makes the panel of a control's sheet; `onClose` hides that sheet. The Headphone Monitoring
    // window is built above this layer, so the application installs its maker once at start;
    // without one the sheet holds the tool's stand-in.
    using PanelFactory = std::function<QWidget*(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                                std::function<void()> onClose, QWidget* parent)>;
    static void setPanelFactory(PanelFactory factory);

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
    std::unique_ptr<kit::Animator> exportFade_;
};

}  // namespace velmar::ui::main
