#include "smart/genre_families.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmar::smart {

namespace {

// Labels in declaration order of the families.
constexpr std::array<std::string_view, 10> GENRE_FAMILY_LABELS = {
    "Electronic / Dance", "Acoustic / Folk",       "Jazz",           "Classical / Orchestral",
    "Vocal Pop",          "Rhythmic Contemporary", "Hip-Hop / R&B",  "Rock / Metal",
    "Ambient / Cinematic", "Hybrid / Other"};

}  // namespace

std::array<MusicGenreFamily, 9> selectableCases() {
    std::array<MusicGenreFamily, 9> families{};
    std::size_t count = 0;
    for (MusicGenreFamily family : ALL_FAMILIES) {
        if (family != MusicGenreFamily::unknown) families[count++] = family;
    }
    return families;
}

std::string_view label(MusicGenreFamily family) {
    return GENRE_FAMILY_LABELS[static_cast<std::size_t>(family)];
}

SmartGenreGuidance normalized(const SmartGenreGuidance& guidance) {
    SmartGenreGuidance result;
    if (!guidance.primary || *guidance.primary == MusicGenreFamily::unknown) return result;
    result.primary = guidance.primary;
    if (guidance.secondary && *guidance.secondary != MusicGenreFamily::unknown &&
        guidance.secondary != guidance.primary) {
        result.secondary = guidance.secondary;
    }
    result.primaryWeight = std::isnan(guidance.primaryWeight)
                               ? SmartGenreGuidance::DEFAULT_PRIMARY_WEIGHT
                               : std::clamp(guidance.primaryWeight, SmartGenreGuidance::MIN_PRIMARY_WEIGHT,
                                            SmartGenreGuidance::MAX_PRIMARY_WEIGHT);
    return result;
}

std::string summary(const SmartGenreGuidance& guidance) {
    if (!guidance.primary) return "Auto Detect";
    std::string text(label(*guidance.primary));
    if (guidance.secondary) {
        text += " + ";
        text += label(*guidance.secondary);
    }
    return text;
}

std::vector<MusicGenreFamily> selectedFamilies(const SmartGenreGuidance& guidance) {
    std::vector<MusicGenreFamily> families;
    if (guidance.primary) families.push_back(*guidance.primary);
    if (guidance.secondary) families.push_back(*guidance.secondary);
    return families;
}

}  // namespace velmar::smart
