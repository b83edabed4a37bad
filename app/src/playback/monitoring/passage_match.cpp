// Passage choice, gains and reference stamp of the passage gain match.
#include "playback/monitoring/passage_match.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmar::playback {

namespace {

constexpr double MAX_PASSAGE_SECONDS = 60.0;
constexpr double MIN_PASSAGE_SECONDS = 3.0;

bool finiteAtLeast(double value, double minimum) { return std::isfinite(value) && value >= minimum; }

}  // namespace

std::optional<PassageMatchGains> PassageMatchGains::measured(double original, double mastered, double reference) {
    for (double level : {original, mastered, reference}) {
        if (!std::isfinite(level) || level <= -70.0 || level >= 20.0) return std::nullopt;
    }
    const double lo = std::min({original, mastered, reference});
    const double hi = std::max({original, mastered, reference});
    if (hi - lo > 24.0) return std::nullopt;
    auto gain = [lo](double level) { return static_cast<float>(std::pow(10.0, std::min(lo - level, 0.0) / 20.0)); };
    return PassageMatchGains{gain(original), gain(mastered), gain(reference)};
}

bool PassageMatchGains::isValid() const {
    for (float g : {original, mastered, reference}) {
        if (!std::isfinite(g) || g <= 0.0f || g > 1.0f) return false;
    }
    return true;
}

std::optional<PassageMatchRange> choosePassage(const PassageRangeInputs& in) {
    if (!(in.cues.sanitized() == in.cues) || !in.cues.enabled) return std::nullopt;
    if (!(std::isfinite(in.songDuration) && in.songDuration > 0.0) ||
        !(std::isfinite(in.referenceDuration) && in.referenceDuration > 0.0) || !finiteAtLeast(in.trimStart, 0.0) ||
        !finiteAtLeast(in.trimEnd, 0.0) || !finiteAtLeast(in.seconds, MIN_PASSAGE_SECONDS)) {
        return std::nullopt;
    }
    double start = 0.0;
    double wanted = 0.0;
    if (in.loop) {
        const double a = in.loop->start;
        const double b = in.loop->end;
        if (!finiteAtLeast(a, 0.0) || !std::isfinite(b) || !(a < b)) return std::nullopt;
        start = std::max(in.trimStart, a);
        wanted = b - start;
    } else {
        start = std::max(in.trimStart, in.cues.song);
        wanted = in.seconds;
    }
    const double referenceStart = in.cues.reference + (start - in.cues.song);
    const double length = std::min({wanted, in.songDuration - in.trimEnd - start, in.referenceDuration - referenceStart,
                                    MAX_PASSAGE_SECONDS});
    if (start < 0.0 || referenceStart < 0.0 || !(length >= MIN_PASSAGE_SECONDS)) return std::nullopt;
    return PassageMatchRange{start, referenceStart, length};
}

std::optional<std::string> referenceStamp(const std::string& path) {
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0) return std::nullopt;
    const double modified =
        static_cast<double>(attributes.st_mtim.tv_sec) + static_cast<double>(attributes.st_mtim.tv_nsec) / 1e9;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, modified);
    if (written.ec != std::errc{}) return std::nullopt;
    return std::string(text, written.ptr) + ":" + std::to_string(static_cast<long long>(attributes.st_size));
}

}  // namespace velmar::playback
