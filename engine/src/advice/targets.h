#pragma once
// Loudness targets: which integrated loudness (ITU-R BS.1770, LUFS) and which true-peak
// ceiling (dBTP) a master is made for. The table is constant, fixed at build time, and
// may be read from any thread without locking.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::master {

struct Target {
    std::string_view id;
    double lufs;     // integrated loudness the loudness stage aims at, LUFS
    double ceiling;  // true-peak ceiling of the limiter and the final ceiling stage, dBTP
    std::string_view label;
};

// The six targets in table order; the order is also the order of the `--target` choices.
inline constexpr std::array<Target, 6> TARGETS = {{
    {"streaming", -14.0, -1.0, "Streaming (-14 LUFS)"},
    {"apple", -16.0, -1.0, "Apple Music (-16 LUFS)"},
    {"youtube", -13.0, -1.0, "YouTube (-13 LUFS)"},
    {"cd", -9.0, -0.3, "CD / Loud (-9 LUFS)"},
    {"club", -7.0, -0.3, "Club (-7 LUFS)"},
    {"ultra", -5.0, -0.3, "Ultra (-5 LUFS)"},
}};

// The target with this id, or nullptr when the id is not in the table.
const Target* find_target(std::string_view id) noexcept;

// The target with this id. An id outside the table fails with kind "KeyError", naming the id in
// single quotes and the ids the table holds (the chain plan's behaviour for an unknown target).
const Target& target_by_id(std::string_view id);

// The target with this id, `streaming` for an id outside the table (the Smart steps' reading).
const Target& target_or_streaming(std::string_view id) noexcept;

// The target ids in table order (the `--target` choices).
std::vector<std::string> target_ids();

}  // namespace velmar::master
