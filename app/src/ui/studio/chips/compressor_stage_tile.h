#pragma once
// The control tile of one of the two serial compressor stages: an AMOUNT knob over the stage's
// amount (the dial is squared: position p stores p², so half travel is 25 %), the Punchy/Glue
// choice of its character, a line naming that character, and the tile's tips. Stage 2 edits
// `compression2` and `compressionMode2`, any other stage `compression` and `compressionMode`.
// Every edit takes one model checkpoint first (one per drag, one per choice). Main thread only.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "settings/control_model.h"
#include "ui/kit/surfaces.h"
#include "ui/main/refresher.h"

namespace velmar::ui::kit {
class Knob;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

class CompressorStageTile final : public kit::ModuleSurface {
    Q_OBJECT
public:
    // The stage's Smart amount (none: no marker); the host asks for a new look with smartChanged().
    using SmartAmount = std::function<std::optional<double>()>;
    CompressorStageTile(settings::ControlModel& model, int stage, const QString& title, const QString& caption,
                        QWidget* parent = nullptr, SmartAmount smartAmount = {});

    int stage() const { return stage_; }
    kit::Knob* knob() const { return knob_; }
    kit::PillSelector* modeSelector() const { return modes_; }
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* modeLabel() const { return modeLabel_; }
    // Applies a pending refresh now.
    void flush() { refresher_.flush(); }
    // The Smart amount may have changed.
    void smartChanged() { refresher_.request(); }

    // "OFF" below 0.01, else the whole percent (truncated) with "%".
    static QString amountText(double amount);
    // The knob position of an amount: √amount, a negative amount counting as 0.
    static double position(double amount);
    // The marker position of a Smart amount; none when it is not a number in 0…1 after limiting.
    static std::optional<double> smartMarker(std::optional<double> smartAmount);
    static QString tileTip(int stage);

private:
    void refresh();
    double amount() const;
    std::string mode() const;

    settings::ControlModel& model_;
    int stage_;
    SmartAmount smartAmount_;
    kit::TextLabel* title_ = nullptr;
    kit::Knob* knob_ = nullptr;
    kit::PillSelector* modes_ = nullptr;
    kit::TextLabel* modeLabel_ = nullptr;
    Refresher refresher_;
};

// The tile of `stage` (1 or 2) with its heading and the heading's tip.
CompressorStageTile* compressorStageTile(settings::ControlModel& model, int stage, const QString& title,
                                         const QString& caption, QWidget* parent = nullptr,
                                         CompressorStageTile::SmartAmount smartAmount = {});

}  // namespace velmar::ui::main
