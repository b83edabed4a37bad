#include "model/source/repair_history_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "text/decimal_rounding.h"

namespace velmar::model {
namespace {

// Longer than any audio; keeps the tenths of a second within a 64-bit integer.
constexpr double MAX_LABEL_SECONDS = 1e17;

}  // namespace

std::string minutesSecondsText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    seconds = std::min(seconds, MAX_LABEL_SECONDS);
    // Round the whole time to tenths first, so that 59.96 s reads 1:00.0 and never 0:60.0.
    std::string tenthsText = text::fixed_text(seconds, 1);
    tenthsText.erase(tenthsText.find('.'), 1);
    std::int64_t tenths = 0;
    std::from_chars(tenthsText.data(), tenthsText.data() + tenthsText.size(), tenths);
    const std::int64_t minutes = tenths / 600;
    const std::int64_t rest = tenths % 600;  // tenths of a second within the minute
    std::string out = std::to_string(minutes);
    out += ':';
    const std::int64_t wholeSeconds = rest / 10;
    if (wholeSeconds < 10) out += '0';
    out += std::to_string(wholeSeconds);
    out += '.';
    out += static_cast<char>('0' + rest % 10);
    return out;
}

std::string RepairHistoryEntry::regionLabel() const {
    return minutesSecondsText(regionStart) + " \u2013 " + minutesSecondsText(regionEnd);
}

VELMAR_RECORD_INSTANTIATE(RepairHistoryEntry)

}  // namespace velmar::model
