#include "model/processing/reference_match.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace velmar::model {
namespace {

bool isCueTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= ReferenceCuePair::MAX_CUE_SECONDS;
}

// Inside lo..hi, ends included; infinities and not-a-number values never are.
bool snapshotWithin(double value, double lo, double hi) {
    return std::isfinite(value) && value >= lo && value <= hi;
}

struct SnapshotBandFrequencies {
    double lo;
    double hi;
};

SnapshotBandFrequencies snapshotBandFrequencies(EQBandType type) {
    switch (type) {
        case EQBandType::highpass: return {20.0, 600.0};
        case EQBandType::lowShelf: return {30.0, 1000.0};
        case EQBandType::bell: return {60.0, 16000.0};
        case EQBandType::highShelf: return {2000.0, 18000.0};
        case EQBandType::lowpass: return {1000.0, 22000.0};
    }
    return {20.0, 22000.0};
}

constexpr std::size_t SNAPSHOT_MAX_BANDS = 8;
constexpr double SNAPSHOT_MAX_GAIN_DB = 24.0;

bool isWellFormedBand(const EQBandParam& band) {
    const SnapshotBandFrequencies range = snapshotBandFrequencies(band.type);
    if (!snapshotWithin(band.freq, range.lo, range.hi)) return false;
    if (!snapshotWithin(band.gain, -SNAPSHOT_MAX_GAIN_DB, SNAPSHOT_MAX_GAIN_DB)) return false;
    return !band.q || snapshotWithin(*band.q, EQ_MIN_Q, EQ_MAX_Q);
}

// The name trimmed of Unicode white space and line breaks, cut to `limit` grapheme clusters.
std::string auditionPassageName(const std::string& raw, std::size_t limit) {
    const QString trimmed = QString::fromStdString(raw).trimmed();
    if (trimmed.isEmpty()) return "Passage";
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    std::size_t count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == limit) return trimmed.left(finder.position()).toStdString();
    }
    return trimmed.toStdString();
}

// A whole field as a finite, non-negative number, read without the locale.
std::optional<double> auditionTimeField(std::string_view field) {
    if (field.empty()) return std::nullopt;
    // from_chars takes no leading '+'; an optional sign is accepted as the number form allows.
    if (field.front() == '+') {
        field.remove_prefix(1);
        if (field.empty() || field.front() == '-' || field.front() == '+') return std::nullopt;
    }
    double value = 0.0;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    if (!std::isfinite(value) || value < 0.0) return std::nullopt;
    return value;
}

}  // namespace

bool ReferenceMatchSnapshot::isWellFormed() const {
    if (eqBands.empty() || eqBands.size() > SNAPSHOT_MAX_BANDS) return false;
    if (!std::all_of(eqBands.begin(), eqBands.end(), isWellFormedBand)) return false;
    if (!snapshotWithin(compression, 0.0, 1.0) || !snapshotWithin(compression2, 0.0, 1.0)) return false;
    for (double impact : {impactLowAttack, impactLowSustain, impactMidAttack, impactMidSustain, impactHighAttack,
                          impactHighSustain}) {
        if (!snapshotWithin(impact, -1.0, 1.0)) return false;
    }
    for (double width : {widthPct, widthLowPct, widthLowMidPct, widthHighMidPct, widthHighPct}) {
        if (!snapshotWithin(width, 50.0, 150.0)) return false;
    }
    return snapshotWithin(bassMono, 0.0, 500.0) && snapshotWithin(limiterPushDB, 0.0, 6.0);
}

std::vector<AuditionRegion> AuditionRegion::sanitized(const std::vector<AuditionRegion>& regions,
                                                      std::optional<double> duration) {
    const double limit = duration && std::isfinite(*duration) && *duration > 0.0
                             ? std::min(*duration, AuditionTime::MAX_SECONDS)
                             : AuditionTime::MAX_SECONDS;
    std::vector<AuditionRegion> kept;
    std::set<Uuid> seen;
    const std::size_t examined = std::min(regions.size(), MAX_REGIONS);
    for (std::size_t i = 0; i < examined; ++i) {
        const AuditionRegion& region = regions[i];
        if (!std::isfinite(region.start) || !std::isfinite(region.end)) continue;
        if (region.start < 0.0 || region.end - region.start < MIN_LENGTH_SECONDS) continue;
        if (!(region.start < limit)) continue;
        // The first passing entry claims its id, even when the cut below then drops it.
        if (!seen.insert(region.id).second) continue;
        AuditionRegion cleaned = region;
        cleaned.end = std::min(region.end, limit);
        if (cleaned.end - cleaned.start < MIN_LENGTH_SECONDS) continue;
        cleaned.name = auditionPassageName(region.name, MAX_NAME_CHARACTERS);
        kept.push_back(std::move(cleaned));
    }
    return kept;
}

std::optional<double> AuditionTime::parse(std::string_view typed) {
    // Trimmed of Unicode white space and line breaks, as a pasted time may carry a no-break or
    // a thin space; bytes that are not UTF-8 become replacement characters, which no field takes.
    const QByteArray trimmed = QString::fromUtf8(typed.data(), qsizetype(typed.size())).trimmed().toUtf8();
    std::string_view text(trimmed.constData(), std::size_t(trimmed.size()));
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    if (parts.size() > 3) return std::nullopt;
    double total = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<double> value = auditionTimeField(parts[i]);
        if (!value) return std::nullopt;
        const bool last = i + 1 == parts.size();
        if (!last && std::floor(*value) != *value) return std::nullopt;
        if (i > 0 && !(*value < 60.0)) return std::nullopt;
        total = total * 60.0 + *value;
    }
    if (total > MAX_SECONDS) return std::nullopt;
    return total == 0.0 ? 0.0 : total;
}

ReferenceCuePair ReferenceCuePair::sanitized() const {
    if (isCueTime(song) && isCueTime(reference)) return *this;
    return ReferenceCuePair{};
}

VELMAR_RECORD_INSTANTIATE(ReferenceMatchProfile)
VELMAR_RECORD_INSTANTIATE(ReferenceMatchSnapshot)
VELMAR_RECORD_INSTANTIATE(AuditionRegion)
VELMAR_RECORD_INSTANTIATE(ReferenceCuePair)

}  // namespace velmar::model
