#pragma once
// The waveform card and the listening consoles bound to the application model: the canvas' inputs
// read from the document, the settings, the live engine and the window state (with the tool
// windows), every change of those forwarded as one signal, and the actions carried to the model,
// the engine and the window. Also owns the readings and the transport and comparison models the
// consoles place. The model, the controller and the devices must outlive it. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/main/waveform_card.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::playback {
class EngineOutputDevices;
}

namespace velmar::ui::main {

class ContentController;

class AppModelWaveformCard final : public WaveformCardModel {
    Q_OBJECT
public:
    // `openAudio` shows the audio panel (may be empty); `devices` may be null (no picker).
    AppModelWaveformCard(document::AppModel& model, ContentController& controller, std::function<void()> openAudio,
                         playback::EngineOutputDevices* devices, QObject* parent = nullptr);
    ~AppModelWaveformCard() override;

    WaveformCardInputs inputs() const override;
    void openAudio() override;
    void seek(double fraction) override;
    void toggleChannelMute(model::OutputChannelMute side) override;
    void checkpoint() override;
    void editFade(kit::FadeEnvelopeOverlay::Handle handle, double value) override;
    void zoomRepair(double factor, double pivot) override;
    void panRepair(double windowFraction) override;
    void setRepairMode(bool on) override;
    void setCompactWaveformWorkspace(bool compact) override;
    void setStudioListeningDetails(bool shown) override;
    void refreshRepairZoomWave() override;
    void setRepairSelection(double startSec, double endSec) override;
    void seekRepair(double seconds) override;
    void writeSpectralSelection(double startSec, double endSec, double lowHz, double highHz, double amount) override;
    void setRepairView(double start, double end) override;
    void stopRepairPreviewKeepingFile() override;
    void showRepairWindow() override;
    void returnRepairHere() override;

    // What the card and the consoles place, made over this model's document.
    ListeningParts parts();

private:
    // Asks the model for the spectrogram of the repair view whenever the window, the switch, the
    // source or repair mode changes (the model waits for a gesture to settle and skips a request
    // for a picture it already has).
    void followRepairSpectrogram();

    struct Owned;
    std::optional<std::pair<std::string, bool>> spectroKey_;
    document::AppModel& model_;
    ContentController& controller_;
    std::function<void()> openAudio_;
    playback::EngineOutputDevices* devices_;
    std::unique_ptr<Owned> owned_;
};

}  // namespace velmar::ui::main
