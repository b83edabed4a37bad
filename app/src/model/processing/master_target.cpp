#include "model/processing/master_target.h"

namespace velmar::model {

const std::vector<MasterTarget>& kTargets() {
    // The minus signs inside the tooltips are U+2212.
    static const std::vector<MasterTarget> targets = {
        {"streaming", "Streaming", -14.0, -1.0,
         "Spotify, Tidal, Amazon and YouTube all play tracks at about \u221214 LUFS. The safest target for any "
         "online release, with no extra limiting needed."},
        {"apple", "Apple Music", -16.0, -1.0,
         "Apple Music's Sound Check plays tracks about 2 dB quieter than the other services. Use this when Apple "
         "Music is the main destination and you want the master heard exactly as made."},
        {"youtube", "YouTube", -13.0, -1.0,
         "YouTube normalizes uploads to roughly \u221213 LUFS. Use this for music videos, covers, or any audio going "
         "directly to YouTube."},
        {"cd", "CD / Loud", -9.0, -0.3,
         "Traditional CD mastering loudness. Louder than streaming with more visible limiting. Good for physical "
         "releases or when competitive loudness matters on non-normalized platforms."},
        {"club", "Club", -7.0, -0.3,
         "Loud club and dance level: \u22127 LUFS with a tight \u22120.3 dBTP ceiling. Heavy limiting is expected "
         "here. Best for electronic and dance music played on high-SPL systems."},
        {"ultra", "Ultra", -5.0, -0.3,
         "Maximum commercial loudness: \u22125 LUFS with extreme compression. Use only when the loudest possible "
         "level is explicitly required; expect significant dynamic range sacrifice."},
    };
    return targets;
}

std::optional<MasterTarget> MasterTarget::withID(std::string_view id) {
    for (const MasterTarget& target : kTargets()) {
        if (target.id == id) return target;
    }
    return std::nullopt;
}

std::size_t hashValue(const MasterTarget& target) {
    std::size_t state = 0;
    const auto feed = [&state](std::size_t h) { state ^= h + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2); };
    const auto number = [](double v) { return std::hash<double>{}(v == 0.0 ? 0.0 : v); };
    feed(std::hash<std::string>{}(target.id));
    feed(std::hash<std::string>{}(target.label));
    feed(number(target.lufs));
    feed(number(target.ceilingDBTP));
    feed(std::hash<std::string>{}(target.tooltip));
    return state;
}

VELMAR_RECORD_INSTANTIATE(MasterTarget)

}  // namespace velmar::model
