#pragma once
// The built-in starting points of the Smoothness processor (the resonance suppressor): their
// display texts, the settings each applies, and which one the current settings match.
// Memory only: no JSON form.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmar::model {

// The Smoothness settings a starting point sets or is matched against.
struct SmoothnessSettings {
    double soothe = 0.0;                      // depth, 0..1
    std::string sootheMode = "balanced";      // detection depth word
    std::string sootheResponse = "balanced";  // timing word
    double sootheMaxReductionDB = 9.0;
    double sootheLowHz = 200.0;
    double sootheHighHz = 16000.0;
    double sootheSelectivity = 0.5;
    std::string sootheStereo = "linked";      // "linked", "mid" or "side"

    friend bool operator==(const SmoothnessSettings&, const SmoothnessSettings&) = default;
};

struct SootheStartingPoint {
    std::string_view id;
    std::string_view title;
    std::string_view rangeLabel;  // en dash between the two numbers
    std::string_view tip;
    std::string_view mode;
    std::string_view response;
    double lowHz = 0.0;
    double highHz = 0.0;
    double selectivity = 0.0;
    bool midOnly = false;
    double maxReductionDB = 0.0;
    double floorAmount = 0.0;  // least depth the starting point leaves

    // The catalogue, five entries: "harsh", "sibilance", "cymbals", "boxy", "full".
    static std::span<const SootheStartingPoint> all();
    // The "full" entry ("Whole mix").
    static const SootheStartingPoint& fallback();
    // The entry with this id; the fallback for an id the catalogue lacks.
    static const SootheStartingPoint& named(std::string_view id);

    friend bool operator==(const SootheStartingPoint&, const SootheStartingPoint&) = default;
};

// The settings with the starting point applied: mode, response, largest reduction, focus
// edges and selectivity from it; stereo "mid" when it is mid-only, else "linked"; the depth
// raised to its floor when lower.
SmoothnessSettings applied(const SootheStartingPoint& point, SmoothnessSettings settings);

// The id of the first catalogue entry the settings match: the same mode and response words,
// both focus edges within 1 Hz, selectivity within 0.02, mid-only exactly when the stereo
// mode is "mid", largest reduction within 0.05 dB. Depth and texts take no part.
std::optional<std::string_view> matchingSootheStartingPointId(const SmoothnessSettings& settings);

}  // namespace velmar::model
