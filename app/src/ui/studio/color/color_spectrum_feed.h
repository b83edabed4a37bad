#pragma once
// The colour views' spectrum feed: the traces the engine hands its one colour sink, stored as
// they come. `bins` is the spectrum to draw, `addedBins` what the single-band colour stage adds
// (empty when the engine does not supply it). A frame equal to the stored one is kept without a
// notification, so the views redraw only for frames that differ. Main thread only.
//
// The engine holds its colour sink weakly and keeps one: the view that registered last receives
// the frames, and a view that goes away clears the sink only while it is still the registrant.
#include <QObject>

#include <memory>
#include <vector>

#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::studio::color {

class ColorSpectrumFeed final : public QObject, public playback::SpectrumTraceSink {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<float>& bins() const { return bins_; }
    const std::vector<float>& addedBins() const { return addedBins_; }
    void setBins(const std::vector<float>& bins);
    void setAddedBins(const std::vector<float>& bins);

    // `post` becomes `bins`, `pre` becomes `addedBins`; the time is not used.
    void spectrumTraceDidUpdate(const std::vector<float>& pre, const std::vector<float>& post, double at) override;

Q_SIGNALS:
    void binsChanged();
    void addedBinsChanged();

private:
    std::vector<float> bins_, addedBins_;
};

// What a feed is seeded with when its view registers.
enum class ColorFeedSeed {
    postEQ,     // the multiband backdrop: the post-EQ trace, no added trace
    colorStage  // the single-band view: the colour stage's input and added traces
};

// Makes `feed` the engine's colour sink and seeds it from the engine's current traces.
void registerColorSpectrumFeed(playback::MonitoringControls& monitoring, const std::shared_ptr<ColorSpectrumFeed>& feed,
                               ColorFeedSeed seed);
// Clears the colour sink if it is still `feed`; a later registrant keeps it.
void unregisterColorSpectrumFeed(playback::MonitoringControls& monitoring, const std::shared_ptr<ColorSpectrumFeed>& feed);

}  // namespace velmar::ui::studio::color
