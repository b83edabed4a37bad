#pragma once
// The Studio Tone tab: the EQ card on a card surface, bound to the model. Bands, Routing and
// Phase read and write the settings (the two setters take their own undo step), the analyzer
// switch is the window's stored preference, the analyzer runs only on a visible Studio showing
// Tone with a song and the mix EQ chosen, the switch on and the changed-controls filter off; every band edit takes the
// model's checkpoint first. Main thread only.
#include <QWidget>

#include <memory>

#include "ui/kit/surfaces.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::model {
class AnalyzerPreferences;
}
namespace velmar::ui::main {
class ContentController;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::tone {

class EQCard;
struct EQCardInputs;

class ToneProcessingContent final : public kit::CardSurface {
    Q_OBJECT
public:
    // `analyzer` none: the shared analyzer sizes.
    ToneProcessingContent(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr,
                          model::AnalyzerPreferences* analyzer = nullptr);
    ~ToneProcessingContent() override;

    EQCard* card() const { return card_; }
    // The card's inputs as the model and the window hold them now.
    EQCardInputs inputs() const;
    // The analyzer plot's height: the standard height for the viewport and Focus, scaled by the
    // stored "Tone" size.
    double plotHeight() const;
    void flush();

private:
    void refresh();
    document::AppModel& model_;
    main::ContentController& controller_;
    model::AnalyzerPreferences& analyzer_;
    EQCard* card_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::tone
