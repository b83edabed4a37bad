#include "headphones/headphone_calibration.h"

#include <algorithm>
#include <cmath>

namespace velmar::headphones {

namespace {

using Band = HeadphoneProfile::Band;

double clampedOr(double value, double low, double high, double neutral) {
    return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

// The summed peak with every boost scaled by `factor`.
double peakWithBoostsScaled(const std::vector<Band>& bands, double factor, double sampleRate) {
    HeadphoneProfile scaled;
    scaled.bands = bands;
    for (Band& band : scaled.bands) {
        if (band.gainDB > 0.0) band.gainDB *= factor;
    }
    return scaled.peakBoostDB(sampleRate);
}

}  // namespace

HeadphoneCalibration HeadphoneCalibration::sanitized() const {
    HeadphoneCalibration out;
    out.lowHz = clampedOr(lowHz, 20.0, 1000.0, 20.0);
    out.highHz = clampedOr(highHz, 2000.0, 20000.0, 20000.0);
    out.maximumBoostDB = clampedOr(maximumBoostDB, 0.0, 12.0, 6.0);
    out.bassDB = clampedOr(bassDB, -3.0, 3.0, 0.0);
    out.trebleDB = clampedOr(trebleDB, -3.0, 3.0, 0.0);
    out.subwooferBoostDB = clampedOr(subwooferBoostDB, 0.0, 6.0, 0.0);
    return out;
}

std::vector<Band> HeadphoneCalibration::correctionBands(const HeadphoneProfile& profile, double sampleRate) const {
    const HeadphoneCalibration c = sanitized();
    std::vector<Band> bands;
    const std::size_t count = std::min(profile.bands.size(), static_cast<std::size_t>(HEADPHONE_MAX_BANDS));
    for (std::size_t i = 0; i < count; ++i) {
        Band band = profile.bands[i];
        const bool usable = std::isfinite(band.frequency) && std::isfinite(band.gainDB) && std::isfinite(band.q) &&
                            band.frequency > 10.0 && band.frequency < 0.49 * sampleRate && band.q >= 0.05 &&
                            band.q <= 30.0;
        if (!usable) continue;
        const double wLow =
            c.lowHz == 20.0 ? 1.0 : std::clamp(2.0 * std::log2(band.frequency / c.lowHz), 0.0, 1.0);
        const double wHigh =
            c.highHz == 20000.0 ? 1.0 : std::clamp(2.0 * std::log2(c.highHz / band.frequency), 0.0, 1.0);
        band.gainDB = std::clamp(band.gainDB, -24.0, 24.0) * wLow * wHigh;
        bands.push_back(band);
    }
    if (peakWithBoostsScaled(bands, 1.0, sampleRate) <= c.maximumBoostDB + 0.001) return bands;
    double lo = 0.0, hi = 1.0;
    for (int step = 0; step < 18; ++step) {
        const double mid = (lo + hi) / 2.0;
        if (peakWithBoostsScaled(bands, mid, sampleRate) > c.maximumBoostDB) hi = mid;
        else lo = mid;
    }
    for (Band& band : bands) {
        if (band.gainDB > 0.0) band.gainDB *= lo;
    }
    return bands;
}

std::vector<Band> HeadphoneCalibration::targetShelves() const {
    const HeadphoneCalibration c = sanitized();
    return {Band{EQBandType::lowShelf, 105.0, c.bassDB, HEADPHONE_SHELF_Q},
            Band{EQBandType::highShelf, 6000.0, c.trebleDB, HEADPHONE_SHELF_Q},
            Band{EQBandType::lowShelf, 60.0, c.subwooferBoostDB, HEADPHONE_SHELF_Q}};
}

std::vector<Band> HeadphoneCalibration::responseBands(const HeadphoneProfile& profile, double amount,
                                                      double sampleRate) const {
    const double a = !std::isfinite(amount) ? 1.0 : amount < 0.0 ? 0.0 : std::min(amount, 1.0);
    std::vector<Band> bands = correctionBands(profile, sampleRate);
    for (Band& band : bands) band.gainDB *= a;
    for (const Band& shelf : targetShelves()) bands.push_back(shelf);
    return bands;
}

model::Json headphoneCalibrationToJson(const HeadphoneCalibration& calibration) {
    return model::Json{{"lowHz", calibration.lowHz},
                       {"highHz", calibration.highHz},
                       {"maximumBoostDB", calibration.maximumBoostDB},
                       {"bassDB", calibration.bassDB},
                       {"trebleDB", calibration.trebleDB},
                       {"subwooferBoostDB", calibration.subwooferBoostDB}};
}

HeadphoneCalibration headphoneCalibrationFromJson(const model::Json& json) {
    if (!json.is_object()) throw model::DecodeError("", "must be an object, not " + model::jsonKindName(json));
    const auto number = [&](const char* key, std::optional<double> absent) {
        const auto found = json.find(key);
        if (found == json.end()) {
            if (absent) return *absent;
            throw model::DecodeError(key, "is missing");
        }
        if (!found->is_number())
            throw model::DecodeError(key, "must be a number, not " + model::jsonKindName(*found));
        return found->get<double>();
    };
    HeadphoneCalibration out;
    out.lowHz = number("lowHz", std::nullopt);
    out.highHz = number("highHz", std::nullopt);
    out.maximumBoostDB = number("maximumBoostDB", std::nullopt);
    out.bassDB = number("bassDB", std::nullopt);
    out.trebleDB = number("trebleDB", std::nullopt);
    out.subwooferBoostDB = number("subwooferBoostDB", 0.0);
    return out;
}

}  // namespace velmar::headphones
