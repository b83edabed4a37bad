#include "ui/studio/color/color_spectrum_feed.h"

#include <QVariant>

namespace velmar::ui::studio::color {

namespace {

// The engine's colour sink can only be set, so the registrant is noted beside it, on the
// monitoring object: set and cleared together with the sink, it always names the feed the sink
// holds. Only compared, never followed.
constexpr const char* kColorRegistrant = "velmarColorSpectrumRegistrant";

quintptr color_feed_key(const ColorSpectrumFeed* feed) { return reinterpret_cast<quintptr>(feed); }

}  // namespace

void ColorSpectrumFeed::setBins(const std::vector<float>& bins) {
    if (bins == bins_) return;
    bins_ = bins;
    Q_EMIT binsChanged();
}

void ColorSpectrumFeed::setAddedBins(const std::vector<float>& bins) {
    if (bins == addedBins_) return;
    addedBins_ = bins;
    Q_EMIT addedBinsChanged();
}

void ColorSpectrumFeed::spectrumTraceDidUpdate(const std::vector<float>& pre, const std::vector<float>& post, double) {
    setBins(post);
    setAddedBins(pre);
}

void registerColorSpectrumFeed(playback::MonitoringControls& monitoring, const std::shared_ptr<ColorSpectrumFeed>& feed,
                               ColorFeedSeed seed) {
    if (!feed) return;
    monitoring.setColorSpectrumSink(feed);
    monitoring.setProperty(kColorRegistrant, QVariant::fromValue(color_feed_key(feed.get())));
    if (seed == ColorFeedSeed::postEQ) {
        feed->setBins(monitoring.postEQSpectrum());
        feed->setAddedBins({});
    } else {
        feed->setBins(monitoring.colorInputSpectrum());
        feed->setAddedBins(monitoring.colorAddedSpectrum());
    }
}

void unregisterColorSpectrumFeed(playback::MonitoringControls& monitoring, const std::shared_ptr<ColorSpectrumFeed>& feed) {
    if (!feed) return;
    const QVariant current = monitoring.property(kColorRegistrant);
    if (!current.isValid() || current.value<quintptr>() != color_feed_key(feed.get())) return;
    monitoring.setColorSpectrumSink({});
    monitoring.setProperty(kColorRegistrant, QVariant());
}

}  // namespace velmar::ui::studio::color
