#include "model/processing/saturator_band_settings.h"

#include <algorithm>
#include <cmath>

namespace velmar::model {
namespace {

// A band with drive or mix at or below this does not colour the sound.
constexpr double ACTIVE_THRESHOLD = 0.001;
constexpr double MAX_TRIM_DB = 12.0;

double limitedOrNaNAs(double value, double lo, double hi, double nanValue) {
    if (std::isnan(value)) return nanValue;
    return std::clamp(value, lo, hi);
}

}  // namespace

std::vector<SaturatorBandSettings> saturatorDefaults() {
    std::vector<SaturatorBandSettings> bands(3);
    bands[0].slot = SaturatorBandSettings::Slot::low;
    bands[1].slot = SaturatorBandSettings::Slot::mid;
    bands[2].slot = SaturatorBandSettings::Slot::high;
    return bands;
}

std::vector<SaturatorBandSettings> saturatorSeeded(double drive, const std::string& character, bool drive2x) {
    std::vector<SaturatorBandSettings> bands = saturatorDefaults();
    bands[1].drive = drive;
    bands[1].character = character;
    bands[1].drive2x = drive2x;
    return bands;
}

std::vector<SaturatorBandSettings> saturatorNormalised(const std::optional<std::vector<SaturatorBandSettings>>& bands) {
    std::vector<SaturatorBandSettings> result = saturatorDefaults();
    if (!bands) return result;
    for (std::size_t i = 0; i < result.size() && i < bands->size(); ++i) {
        SaturatorBandSettings band = (*bands)[i];
        band.slot = result[i].slot;
        band.drive = limitedOrNaNAs(band.drive, 0.0, 1.0, 0.0);
        band.mix = limitedOrNaNAs(band.mix, 0.0, 1.0, 0.0);
        band.trimDB = limitedOrNaNAs(band.trimDB, -MAX_TRIM_DB, MAX_TRIM_DB, -MAX_TRIM_DB);
        result[i] = band;
    }
    return result;
}

SaturatorCrossovers saturatorCrossoverPair(double low, double high) {
    const float first = std::clamp(static_cast<float>(low), 60.0f, 800.0f);
    const float floor = std::max(1.5f * first, 800.0f);
    const float second = std::min(std::max(static_cast<float>(high), floor), 12000.0f);
    return {first, second};
}

bool saturatorHasAnyActiveBand(const std::vector<SaturatorBandSettings>& bands) {
    return std::any_of(bands.begin(), bands.end(), [](const SaturatorBandSettings& band) {
        return band.drive > ACTIVE_THRESHOLD && band.mix > ACTIVE_THRESHOLD && !band.bypass;
    });
}

VELMAR_RECORD_INSTANTIATE(SaturatorBandSettings)

}  // namespace velmar::model
