#include "model/processing/soothe_starting_point.h"

#include <array>
#include <cmath>

namespace velmar::model {
namespace {

constexpr double EDGE_TOLERANCE_HZ = 1.0;
constexpr double SELECTIVITY_TOLERANCE = 0.02;
constexpr double REDUCTION_TOLERANCE_DB = 0.05;

constexpr std::array<SootheStartingPoint, 5> CATALOGUE = {{
    {"harsh", "Harsh top", "2.5\u20138k",
     "Hard upper mids and lower treble - the commonest thing a finished mix arrives with. Narrow enough to "
     "catch the edge without dulling presence.",
     "balanced", "balanced", 2500.0, 8000.0, 0.6, false, 6.0, 0.35},
    {"sibilance", "Sibilance", "5\u201310k",
     "Esses across the whole mix. Narrow and quick, and mid-only: sibilance sits in the centre with the vocal, "
     "while the sides carry width worth keeping.",
     "balanced", "fast", 5000.0, 10000.0, 0.75, true, 6.0, 0.4},
    {"cymbals", "Cymbal glare", "8\u201316k",
     "Ride and hat ring above the vocal range. Fast timing, so it lets go between hits instead of holding the "
     "top down.",
     "balanced", "fast", 8000.0, 16000.0, 0.5, false, 9.0, 0.35},
    {"boxy", "Boxy low mids", "180\u2013800",
     "Congestion and boxiness. Smooth timing, because pumping is far more audible down here than it is up top.",
     "deep", "smooth", 180.0, 800.0, 0.45, false, 9.0, 0.4},
    {"full", "Whole mix", "200\u201316k", "A broad pass for a dense, loud master with no single offender.",
     "balanced", "balanced", 200.0, 16000.0, 0.5, false, 9.0, 0.3},
}};

bool within(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

}  // namespace

std::span<const SootheStartingPoint> SootheStartingPoint::all() { return CATALOGUE; }

const SootheStartingPoint& SootheStartingPoint::fallback() {
    static const SootheStartingPoint& full = named("full");
    return full;
}

const SootheStartingPoint& SootheStartingPoint::named(std::string_view id) {
    for (const SootheStartingPoint& point : CATALOGUE) {
        if (point.id == id) return point;
    }
    return fallback();
}

SmoothnessSettings applied(const SootheStartingPoint& point, SmoothnessSettings settings) {
    settings.sootheMode = std::string(point.mode);
    settings.sootheResponse = std::string(point.response);
    settings.sootheMaxReductionDB = point.maxReductionDB;
    settings.sootheLowHz = point.lowHz;
    settings.sootheHighHz = point.highHz;
    settings.sootheSelectivity = point.selectivity;
    settings.sootheStereo = point.midOnly ? "mid" : "linked";
    if (!(settings.soothe >= point.floorAmount)) settings.soothe = point.floorAmount;
    return settings;
}

std::optional<std::string_view> matchingSootheStartingPointId(const SmoothnessSettings& settings) {
    const bool midOnly = settings.sootheStereo == "mid";
    for (const SootheStartingPoint& point : CATALOGUE) {
        if (point.mode == settings.sootheMode && point.response == settings.sootheResponse &&
            within(point.lowHz, settings.sootheLowHz, EDGE_TOLERANCE_HZ) &&
            within(point.highHz, settings.sootheHighHz, EDGE_TOLERANCE_HZ) &&
            within(point.selectivity, settings.sootheSelectivity, SELECTIVITY_TOLERANCE) &&
            point.midOnly == midOnly &&
            within(point.maxReductionDB, settings.sootheMaxReductionDB, REDUCTION_TOLERANCE_DB)) {
            return point.id;
        }
    }
    return std::nullopt;
}

}  // namespace velmar::model
