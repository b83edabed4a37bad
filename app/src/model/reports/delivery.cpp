#include "model/reports/delivery.h"

#include <algorithm>
#include <cmath>

#include "text/decimal_rounding.h"

namespace velmar::model {

namespace {

// A master within this many dB of a platform's reference plays as mastered.
constexpr double LOUDNESS_TOLERANCE_DB = 1.0;
// Slack above a ceiling before a peak draws a warning.
constexpr double CEILING_SLACK_DB = 0.05;

std::string fixed(double x, int decimals) { return text::fixed_text(x, decimals); }
std::string signedFixed(double x, int decimals) { return text::fixed_text(x, decimals, true); }

}  // namespace

const std::vector<DeliveryPlatform>& kDeliveryPlatforms() {
    static const std::vector<DeliveryPlatform> platforms = {
        {"spotify", "Spotify", -14.0, -1.0, "streaming",
         "Normalises to about \u221214 LUFS and recommends staying under \u22121 dBTP."},
        {"apple", "Apple Music", -16.0, -1.0, "apple",
         "Sound Check plays tracks at about \u221216 LUFS, roughly 2 dB quieter than the other services."},
        {"youtube", "YouTube", -14.0, -1.0, "youtube",
         "Normalises loud uploads to around \u221214 LUFS. It turns loud tracks down but does not turn quiet "
         "ones up."},
        {"tidal", "Tidal", -14.0, -1.0, "streaming",
         "Normalises to about \u221214 LUFS, in line with most streaming services."},
        {"amazon", "Amazon Music", -14.0, -2.0, "streaming",
         "Normalises to about \u221214 LUFS and asks for a more conservative \u22122 dBTP ceiling."},
        {"deezer", "Deezer", -15.0, -1.0, "streaming",
         "Normalises to about \u221215 LUFS, between Spotify and Apple Music."},
        {"soundcloud", "SoundCloud", std::nullopt, -1.0, "streaming",
         "Does not normalise: the track is heard at whatever level you deliver, next to whatever level "
         "everyone else did."},
        {"cd", "CD / Physical", std::nullopt, -0.3, "cd",
         "No normalisation. Nothing is transcoded either, so the ceiling can sit closer to full scale."},
    };
    return platforms;
}

DeliveryCheck::DeliveryCheck(const DeliveryPlatform& platform_, double lufs, double truePeakDB)
    : platform(platform_) {
    if (!platform.normalizesToLUFS) {
        loudnessStatus = DeliveryStatus::pass;
        loudnessDetail = "No normalisation: heard at " + fixed(lufs, 1) + " LUFS";
    } else {
        const double reference = *platform.normalizesToLUFS;
        const double d = lufs - reference;
        appliedGainDB = -d;
        if (std::fabs(d) <= LOUDNESS_TOLERANCE_DB) {
            loudnessStatus = DeliveryStatus::pass;
            loudnessDetail = "Plays as mastered (" + fixed(lufs, 1) + " LUFS)";
        } else if (d > 0.0) {
            loudnessStatus = DeliveryStatus::warn;
            loudnessDetail = "Turned down " + fixed(d, 1) + " dB to " + fixed(reference, 0) +
                             " LUFS. The limiting used to reach " + fixed(lufs, 1) + " is lost.";
        } else {
            loudnessStatus = DeliveryStatus::warn;
            loudnessDetail = fixed(-d, 1) + " dB quieter than the " + fixed(reference, 0) +
                             " LUFS reference, and not turned up.";
        }
    }
    if (truePeakDB > 0.0) {
        peakStatus = DeliveryStatus::fail;
        peakDetail = signedFixed(truePeakDB, 2) + " dBTP clips. Lossy encoding will distort.";
    } else if (truePeakDB > platform.ceilingDBTP + CEILING_SLACK_DB) {
        peakStatus = DeliveryStatus::warn;
        peakDetail = signedFixed(truePeakDB, 2) + " dBTP is above the " + fixed(platform.ceilingDBTP, 1) +
                     " dBTP recommendation.";
    } else {
        peakStatus = DeliveryStatus::pass;
        peakDetail = signedFixed(truePeakDB, 2) + " dBTP, within " + fixed(platform.ceilingDBTP, 1);
    }
}

std::vector<DeliveryCheck> DeliveryReport::evaluate(double lufs, double truePeakDB,
                                                    const std::vector<DeliveryPlatform>& platforms) {
    std::vector<DeliveryCheck> checks;
    checks.reserve(platforms.size());
    for (const DeliveryPlatform& platform : platforms) checks.emplace_back(platform, lufs, truePeakDB);
    return checks;
}

std::pair<DeliveryStatus, std::string> DeliveryReport::summary(const std::vector<DeliveryCheck>& checks) {
    if (checks.empty()) return {DeliveryStatus::pass, "No platforms checked"};
    std::size_t failing = 0;
    std::size_t warning = 0;
    for (const DeliveryCheck& check : checks) {
        const DeliveryStatus verdict = std::max(check.loudnessStatus, check.peakStatus);
        failing += verdict == DeliveryStatus::fail;
        warning += verdict == DeliveryStatus::warn;
    }
    const std::string total = std::to_string(checks.size());
    if (failing > 0) return {DeliveryStatus::fail, "Clips on " + std::to_string(failing) + " of " + total};
    if (warning > 0) return {DeliveryStatus::warn, std::to_string(checks.size() - warning) + " of " + total + " clear"};
    return {DeliveryStatus::pass, "Clear for all " + total};
}

}  // namespace velmar::model
