#pragma once
// What each streaming service (and CD) does to a master of a given loudness and true peak:
// a loudness verdict, a peak verdict and the level change its normalisation makes, and one
// overall verdict for a list of platforms. Pure values; the platform list is a constant.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmar::model {

struct DeliveryPlatform {
    std::string id;
    std::string name;
    std::optional<double> normalizesToLUFS;  // absent: the platform plays at the delivered level
    double ceilingDBTP = -1.0;               // recommended true-peak ceiling
    std::string matchingTargetID;            // the MasterTarget that masters for this platform
    std::string note;

    bool operator==(const DeliveryPlatform&) const = default;
};

// Spotify, Apple Music, YouTube, Tidal, Amazon Music, Deezer, SoundCloud, CD, in that order.
const std::vector<DeliveryPlatform>& kDeliveryPlatforms();

// Ordered: pass < warn < fail.
enum class DeliveryStatus { pass = 0, warn = 1, fail = 2 };

struct DeliveryCheck {
    DeliveryPlatform platform;
    DeliveryStatus loudnessStatus = DeliveryStatus::pass;  // never fail
    std::string loudnessDetail;
    DeliveryStatus peakStatus = DeliveryStatus::pass;
    std::string peakDetail;
    std::optional<double> appliedGainDB;  // platform reference - master loudness; absent without normalisation

    DeliveryCheck(const DeliveryPlatform& platform, double lufs, double truePeakDB);

    const std::string& id() const { return platform.id; }
    bool operator==(const DeliveryCheck&) const = default;
};

struct DeliveryReport {
    static std::vector<DeliveryCheck> evaluate(double lufs, double truePeakDB,
                                               const std::vector<DeliveryPlatform>& platforms);
    // The worst verdict over the list and a one-line text ("Clear for all 8", "6 of 8 clear", ...).
    static std::pair<DeliveryStatus, std::string> summary(const std::vector<DeliveryCheck>& checks);
};

}  // namespace velmar::model
