#include "ui/kit/time_text.h"

#include <cmath>
#include <cstdint>

namespace velmar::ui::kit {

QString minutesSecondsText(double seconds) {
    const double whole = std::floor(seconds);
    // 2^63: the first value outside the signed 64-bit range.
    constexpr double LIMIT = 9223372036854775808.0;
    int64_t s = 0;
    if (std::isfinite(whole) && whole < LIMIT && whole >= -LIMIT) s = int64_t(whole);
    if (s < 0) s = 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(int(s % 60), 2, 10, QLatin1Char('0'));
}

}  // namespace velmar::ui::kit
