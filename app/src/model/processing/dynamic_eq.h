#pragma once
// The six-band Dynamic EQ: its enumerations, band constants, the expansion of older
// per-band lists to six entries, and one complete Dynamic EQ setting as a value.
// Bands are always in the order low, low-mid, mid, presence (3 kHz), high-mid (5 kHz), high.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// Filter shape of a band (the engine's words, unlike the tonal EQ's "lowShelf").
VELMAR_WORD_ENUM(DynamicEQBandType, true, bell, low_shelf, high_shelf);
// Detector speed, slowest first.
VELMAR_WORD_ENUM(DynamicEQResponse, true, smooth, balanced, fast);
// dynamic: own level against its running baseline; balance: level relative to the
// neighbouring bands; fixed: a constant change of amount times range.
VELMAR_WORD_ENUM(DynamicEQBandMode, true, dynamic, balance, fixed);
VELMAR_WORD_ENUM(DynamicEQDirection, true, cut, boost);
VELMAR_WORD_ENUM(DynamicEQRouting, true, stereo, mid, side);

namespace DynamicEQBands {

inline constexpr std::size_t BAND_COUNT = 6;

inline constexpr std::array<std::string_view, BAND_COUNT> NAMES = {"LOW", "LOMID", "MID", "PRESENCE", "HIMID", "HIGH"};
inline constexpr std::array<double, BAND_COUNT> DEFAULT_FREQS = {100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0};
// Lowest and highest frequency of each band, Hz.
inline constexpr std::array<std::pair<double, double>, BAND_COUNT> FREQ_RANGES = {{
    {20.0, 200.0}, {80.0, 800.0}, {400.0, 3000.0}, {1500.0, 7000.0}, {2500.0, 12000.0}, {5000.0, 20000.0},
}};
inline constexpr std::array<DynamicEQBandType, BAND_COUNT> DEFAULT_TYPES = {
    DynamicEQBandType::low_shelf, DynamicEQBandType::bell, DynamicEQBandType::bell,
    DynamicEQBandType::bell,      DynamicEQBandType::bell, DynamicEQBandType::high_shelf,
};
inline constexpr std::array<double, BAND_COUNT> DEFAULT_Q = {0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
inline constexpr std::array<double, BAND_COUNT> DEFAULT_SENSITIVITY = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
inline constexpr std::array<double, BAND_COUNT> DEFAULT_RANGE_DB = {4.0, 4.0, 4.0, 4.0, 4.0, 4.0};
inline constexpr std::array<DynamicEQResponse, BAND_COUNT> DEFAULT_RESPONSE = {
    DynamicEQResponse::balanced, DynamicEQResponse::balanced, DynamicEQResponse::balanced,
    DynamicEQResponse::balanced, DynamicEQResponse::balanced, DynamicEQResponse::balanced,
};
inline constexpr std::array<DynamicEQBandMode, BAND_COUNT> DEFAULT_MODE = {
    DynamicEQBandMode::dynamic, DynamicEQBandMode::dynamic, DynamicEQBandMode::dynamic,
    DynamicEQBandMode::dynamic, DynamicEQBandMode::dynamic, DynamicEQBandMode::dynamic,
};

// A stored per-band list V brought to six entries, with D the default list of the same
// element type (six copies of its first entry stand in for a D of another length):
// absent or empty V gives D; six entries are kept; more than six lose their tail; the
// older four-band layout (low, low-mid, high-mid, high) becomes V1, V2, D3, V3, D5, V4;
// one, two, three or five entries replace the first entries of D.
// D must not be empty; for an empty D the stored entries come back, at most six.
template <class T>
std::vector<T> expandFour(const std::optional<std::vector<T>>& stored, std::type_identity_t<std::span<const T>> defaults) {
    if (defaults.empty()) {
        if (!stored) return {};
        return std::vector<T>(stored->begin(), stored->begin() + std::min<std::size_t>(stored->size(), BAND_COUNT));
    }
    std::vector<T> d(defaults.begin(), defaults.end());
    if (d.size() != BAND_COUNT) d.assign(BAND_COUNT, defaults.front());
    if (!stored || stored->empty()) return d;
    const std::vector<T>& v = *stored;
    if (v.size() >= BAND_COUNT) return std::vector<T>(v.begin(), v.begin() + BAND_COUNT);
    if (v.size() == 4) return {v[0], v[1], d[2], v[2], d[4], v[3]};
    for (std::size_t i = 0; i < v.size(); ++i) d[i] = v[i];
    return d;
}

template <class T>
std::vector<T> expandFour(const std::vector<T>& stored, std::type_identity_t<std::span<const T>> defaults) {
    return expandFour(std::optional<std::vector<T>>(stored), defaults);
}

}  // namespace DynamicEQBands

// One complete Dynamic EQ setting. Decoding checks neither lengths nor ranges; isWellFormed does.
struct DynamicEQProfile {
    std::vector<double> amounts;                  // 0..1, 0 = band off
    std::vector<double> sensitivity;              // 0..1
    std::vector<double> rangesDB;                 // 1..12 dB
    std::vector<DynamicEQResponse> response;
    std::vector<double> q;                        // 0.1..100
    std::vector<DynamicEQBandType> types;
    std::vector<DynamicEQBandMode> modes;
    std::vector<double> frequencies;              // 20..20000 Hz
    std::optional<std::vector<DynamicEQDirection>> directions;
    std::optional<std::vector<DynamicEQRouting>> routing;

    // True when the eight required lists hold six entries each and every number is finite
    // and within its range (ends included). directions and routing are not examined.
    bool isWellFormed() const;

    static constexpr auto fields() {
        return FieldList{
            stored("amounts", &DynamicEQProfile::amounts),
            stored("sensitivity", &DynamicEQProfile::sensitivity),
            stored("rangesDB", &DynamicEQProfile::rangesDB),
            stored("response", &DynamicEQProfile::response),
            stored("q", &DynamicEQProfile::q),
            stored("types", &DynamicEQProfile::types),
            stored("modes", &DynamicEQProfile::modes),
            stored("frequencies", &DynamicEQProfile::frequencies),
            stored("directions", &DynamicEQProfile::directions),
            stored("routing", &DynamicEQProfile::routing),
        };
    }
    VELMAR_RECORD_EQUALITY(DynamicEQProfile)
};

// Codecs compiled once, in dynamic_eq.cpp.
VELMAR_RECORD_EXTERN(DynamicEQProfile)

}  // namespace velmar::model
