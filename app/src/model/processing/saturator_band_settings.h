#pragma once
// One band of the three-band colour saturator (low, mid, high between two crossovers) and
// the operations on a band list: defaults, seeding from the single-band colour settings,
// normalising a stored list to three valid bands, and whether any band colours the sound.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct SaturatorBandSettings {
    // Which band; stored as the number 0, 1 or 2.
    enum class Slot { low = 0, mid = 1, high = 2 };

    Slot slot = Slot::low;
    double drive = 0.0;               // 0..1
    double mix = 1.0;                 // dry/wet, 0..1
    std::string character = "tape";  // the engine's character word, stored unchecked
    double trimDB = 0.0;              // output trim, -12..12 dB
    bool bypass = false;
    bool drive2x = false;             // doubled drive range

    // Every key may be missing or null on reading and then keeps the value above.
    static constexpr auto fields() {
        return FieldList{
            storedOrDefault("slot", &SaturatorBandSettings::slot),
            storedOrDefault("drive", &SaturatorBandSettings::drive),
            storedOrDefault("mix", &SaturatorBandSettings::mix),
            storedOrDefault("character", &SaturatorBandSettings::character),
            storedOrDefault("trimDB", &SaturatorBandSettings::trimDB),
            storedOrDefault("bypass", &SaturatorBandSettings::bypass),
            storedOrDefault("drive2x", &SaturatorBandSettings::drive2x),
        };
    }
    VELMAR_RECORD_EQUALITY(SaturatorBandSettings)
};

template <>
struct JsonCodec<SaturatorBandSettings::Slot> {
    static Json encode(SaturatorBandSettings::Slot slot) { return Json(static_cast<std::int64_t>(slot)); }
    static SaturatorBandSettings::Slot decode(const Json& j) {
        const int value = JsonCodec<int>::decode(j);
        if (value < 0 || value > 2) throw DecodeError("", "slot must be 0, 1 or 2");
        return static_cast<SaturatorBandSettings::Slot>(value);
    }
};

// Three bands low, mid, high: drive 0, mix 1, "tape", trim 0 dB, not bypassed, no doubled drive.
std::vector<SaturatorBandSettings> saturatorDefaults();

// The default list whose mid band alone takes the given drive, character and doubled drive.
std::vector<SaturatorBandSettings> saturatorSeeded(double drive, const std::string& character, bool drive2x);

// Exactly three bands: the defaults, with positions 0..2 taken from `bands` where it has
// them (slot set by position, drive and mix limited to 0..1 with NaN as 0, trim limited to
// -12..12 with NaN as -12, character, bypass and doubled drive kept); further bands dropped.
std::vector<SaturatorBandSettings> saturatorNormalised(const std::optional<std::vector<SaturatorBandSettings>>& bands);

// The two crossover frequencies as a pair, computed in single precision: the first held to
// 60..800 Hz, the second at least 1.5 x the first and 800 Hz, at most 12000 Hz.
struct SaturatorCrossovers {
    double low = 200.0;
    double high = 3000.0;
};
SaturatorCrossovers saturatorCrossoverPair(double low, double high);

// True when a band has drive > 0.001 and mix > 0.001 and is not bypassed.
bool saturatorHasAnyActiveBand(const std::vector<SaturatorBandSettings>& bands);

// Codecs compiled once, in saturator_band_settings.cpp.
VELMAR_RECORD_EXTERN(SaturatorBandSettings)

}  // namespace velmar::model
