#pragma once
// The listener's adjustment of headphone monitoring: the correction faded in above `lowHz` and
// out below `highHz` over half an octave, its total boost capped, and three listening-target
// shelves (bass, treble, subwoofer). Pure values; every operation starts from `sanitized`.
#include <vector>

#include "headphones/headphone_profile.h"
#include "model/records/json_io.h"

namespace velmar::headphones {

struct HeadphoneCalibration {
    double lowHz = 20.0;
    double highHz = 20000.0;
    double maximumBoostDB = 6.0;
    double bassDB = 0.0;
    double trebleDB = 0.0;
    double subwooferBoostDB = 0.0;

    // Each non-finite field takes its neutral value, then each is clamped to its range.
    HeadphoneCalibration sanitized() const;
    // The profile's first 12 usable bands, weighted by the fades and with every boost scaled by
    // one factor so that the summed peak stays within the cap; cuts are never scaled.
    std::vector<HeadphoneProfile::Band> correctionBands(const HeadphoneProfile& profile, double sampleRate) const;
    // The correction at `amount` (0..1; not finite reads as 1), then the bass, treble and
    // subwoofer shelves at their full gains.
    std::vector<HeadphoneProfile::Band> responseBands(const HeadphoneProfile& profile, double amount,
                                                      double sampleRate) const;
    // The three listening-target shelves of the sanitized calibration.
    std::vector<HeadphoneProfile::Band> targetShelves() const;

    bool operator==(const HeadphoneCalibration&) const = default;
};

// The stored form: all six keys written; reading needs the first five ("subwooferBoostDB" reads
// as 0 when absent) and does not sanitize. Throws model::DecodeError.
model::Json headphoneCalibrationToJson(const HeadphoneCalibration& calibration);
HeadphoneCalibration headphoneCalibrationFromJson(const model::Json& json);

}  // namespace velmar::headphones
