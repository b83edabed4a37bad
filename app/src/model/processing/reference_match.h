#pragma once
// Reference matching and the song passages around it: which sections a reference match
// applies and how much, the settings a match replaced (kept to undo it), named passages for
// looped listening and the paired cue points of song and reference.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/processing/eq_band.h"
#include "model/records/enum_words.h"
#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model {

enum class ReferenceMatchSection { tone, dynamics, stereo, loudness };

// Stored words are capitalised.
template <>
struct EnumWords<ReferenceMatchSection> {
    static constexpr std::array<std::string_view, 4> words = {"Tone", "Dynamics", "Stereo", "Loudness"};
    static constexpr bool json = true;
};

struct ReferenceMatchProfile {
    std::set<ReferenceMatchSection> sections;  // written in case order
    double amount = 0.0;                       // 0.25..1 where applied

    static constexpr auto fields() {
        return FieldList{
            stored("sections", &ReferenceMatchProfile::sections),
            stored("amount", &ReferenceMatchProfile::amount),
        };
    }
    VELMAR_RECORD_EQUALITY(ReferenceMatchProfile)
};

// The settings a reference match replaced.
struct ReferenceMatchSnapshot {
    std::vector<EQBandParam> eqBands;
    double compression = 0.0;
    double compression2 = 0.0;
    double impactLowAttack = 0.0;
    double impactLowSustain = 0.0;
    double impactMidAttack = 0.0;
    double impactMidSustain = 0.0;
    double impactHighAttack = 0.0;
    double impactHighSustain = 0.0;
    double widthPct = 100.0;
    double widthLowPct = 100.0;
    double widthLowMidPct = 100.0;
    double widthHighMidPct = 100.0;
    double widthHighPct = 100.0;
    double bassMono = 0.0;
    std::string targetID;
    double limiterPushDB = 0.0;

    static constexpr auto fields() {
        using R = ReferenceMatchSnapshot;
        return FieldList{
            stored("eqBands", &R::eqBands),
            stored("compression", &R::compression),
            stored("compression2", &R::compression2),
            stored("impactLowAttack", &R::impactLowAttack),
            stored("impactLowSustain", &R::impactLowSustain),
            stored("impactMidAttack", &R::impactMidAttack),
            stored("impactMidSustain", &R::impactMidSustain),
            stored("impactHighAttack", &R::impactHighAttack),
            stored("impactHighSustain", &R::impactHighSustain),
            stored("widthPct", &R::widthPct),
            stored("widthLowPct", &R::widthLowPct),
            stored("widthLowMidPct", &R::widthLowMidPct),
            stored("widthHighMidPct", &R::widthHighMidPct),
            stored("widthHighPct", &R::widthHighPct),
            stored("bassMono", &R::bassMono),
            stored("targetID", &R::targetID),
            stored("limiterPushDB", &R::limiterPushDB),
        };
    }
    // Whether the snapshot is plausible enough to restore: 1 to 8 EQ bands, each inside its
    // type's frequency range with |gain| <= 24 dB and any Q in 0.3..100; compressions in 0..1;
    // impacts within +-1; widths in 50..150 %; mono bass in 0..500 Hz; push in 0..6 dB. Every
    // test rejects infinities and not-a-number values; the target id takes no part.
    bool isWellFormed() const;
    // Memberwise; numbers compare numerically, so a not-a-number value never equals itself.
    VELMAR_RECORD_EQUALITY(ReferenceMatchSnapshot)
};

// A named song passage for looped listening.
struct AuditionRegion {
    Uuid id;
    std::string name;
    double start = 0.0;  // seconds
    double end = 0.0;    // seconds

    // At most this many passages are kept.
    static constexpr size_t MAX_REGIONS = 64;
    // A passage lasts at least this long (seconds).
    static constexpr double MIN_LENGTH_SECONDS = 0.25;

    // A name keeps at most this many user-perceived characters.
    static constexpr size_t MAX_NAME_CHARACTERS = 60;

    // The passages as kept: of the first MAX_REGIONS entries, each starting inside the song
    // (within a week when the length is unknown, zero or not finite) and lasting at least
    // MIN_LENGTH_SECONDS once its end is clamped to the song; the first passing entry of an id
    // wins. Names are trimmed and cut to MAX_NAME_CHARACTERS; an empty name becomes "Passage".
    static std::vector<AuditionRegion> sanitized(const std::vector<AuditionRegion>& regions,
                                                 std::optional<double> duration);

    static constexpr auto fields() {
        return FieldList{
            stored("id", &AuditionRegion::id),
            stored("name", &AuditionRegion::name),
            stored("start", &AuditionRegion::start),
            stored("end", &AuditionRegion::end),
        };
    }
    VELMAR_RECORD_EQUALITY(AuditionRegion)
};

// Passage and cue times as the user reads them.
struct AuditionTime {
    // "%d:%04.1f" of minutes and seconds after rounding to a tenth: 75.3 → "1:15.3", 59.96 →
    // "1:00.0". Negative, infinite or not-a-number values read 0; values above a week read a week.
    static std::string format(double seconds);
    // "s", "m:s" or "h:m:s" after trimming white space: each field a whole, non-negative,
    // finite number read without the locale; fields after the first below 60 and all but the
    // last whole; the total at most a week. Anything else gives nothing.
    static std::optional<double> parse(std::string_view text);
    // The longest time a passage, cue or typed time may hold: a week.
    static constexpr double MAX_SECONDS = 604800.0;
};

// Defined here so that views may print times without linking the records' codecs.
inline std::string AuditionTime::format(double seconds) {
    double value = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    value = std::min(value, MAX_SECONDS);
    // Rounding before the split: the seconds field never reads 60.0.
    const double tenths = std::round(value * 10.0) / 10.0;
    const long long whole = static_cast<long long>(tenths);
    const long long minutes = whole / 60;
    const double rest = tenths - static_cast<double>(minutes * 60);
    // "%d:%04.1f" written with to_chars, so no locale turns the point into a comma.
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, rest, std::chars_format::fixed, 1);
    std::string secondsText(digits, written.ptr);
    if (secondsText.size() < 4) secondsText.insert(0, 4 - secondsText.size(), '0');
    return std::to_string(minutes) + ":" + secondsText;
}

// Paired cue points: a time in the song and the matching time in the reference.
struct ReferenceCuePair {
    // Cue times lie within seven days.
    static constexpr double MAX_CUE_SECONDS = 604800.0;

    double song = 0.0;       // seconds
    double reference = 0.0;  // seconds
    bool enabled = false;

    // The pair as stored: unchanged when both times are finite and within
    // 0..MAX_CUE_SECONDS; otherwise song 0, reference 0, disabled.
    ReferenceCuePair sanitized() const;

    static constexpr auto fields() {
        return FieldList{
            stored("song", &ReferenceCuePair::song),
            stored("reference", &ReferenceCuePair::reference),
            stored("enabled", &ReferenceCuePair::enabled),
        };
    }
    VELMAR_RECORD_EQUALITY(ReferenceCuePair)
};

// Codecs compiled once, in reference_match.cpp.
VELMAR_RECORD_EXTERN(ReferenceMatchProfile)
VELMAR_RECORD_EXTERN(ReferenceMatchSnapshot)
VELMAR_RECORD_EXTERN(AuditionRegion)
VELMAR_RECORD_EXTERN(ReferenceCuePair)

}  // namespace velmar::model
