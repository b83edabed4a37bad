#include "model/documents/smart_recommendation_state.h"

#include "model/records/json_io.h"

namespace velmar::model {

namespace {

constexpr std::array<std::string_view, 6> SMART_SECTION_TITLES = {"Tone",  "Stereo",   "Character",
                                                                  "Color", "Dynamics", "Loudness"};

}  // namespace

std::string_view smartSectionTitle(SmartSection section) {
    return SMART_SECTION_TITLES[static_cast<std::size_t>(section)];
}

std::optional<SmartSection> smartSectionNamed(std::string_view text) {
    for (const SmartSection section : kSmartSections) {
        if (smartSectionTitle(section) == text) return section;
    }
    return std::nullopt;
}

std::optional<std::string> smartRecommendationJSON(const SmartRecommendationState& state) {
    try {
        return writeJson(toJson(state));
    } catch (const EncodeError&) {
        return std::nullopt;
    }
}

std::optional<std::string> smartRecommendationSortedJSON(const SmartRecommendationState& state) {
    try {
        return writeJson(toJson(state), WriteOptions{.sortedKeys = true});
    } catch (const EncodeError&) {
        return std::nullopt;
    }
}

std::optional<SmartRecommendationState> smartRecommendationFromJSON(std::string_view text) {
    if (text.empty()) return std::nullopt;
    try {
        return fromJson<SmartRecommendationState>(parseJson(text));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

VELMAR_RECORD_INSTANTIATE(SmartRecommendationState)

}  // namespace velmar::model
