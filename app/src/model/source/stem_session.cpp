#include "model/source/stem_session.h"

#include "model/records/file_url.h"

#include <algorithm>
#include <cmath>

namespace velmar::model {

namespace {

// The thresholds below which a group does nothing, shared with the live stem chain.
constexpr double COMPRESSION_ACTS = 0.01;
constexpr double RESONANCE_ACTS = 0.005;
constexpr double SATURATION_ACTS = 0.005;
constexpr double EQ_GAIN_ACTS_DB = 0.01;
// The engine's stem chain takes at most this many EQ bands.
constexpr std::size_t MAX_SENT_BANDS = 7;
constexpr double BELL_DEFAULT_Q = 1.41421356237;
constexpr double OTHER_DEFAULT_Q = 0.70710678118;

const char* kindWord(EQBandType type) {
    switch (type) {
        case EQBandType::highpass: return "highpass";
        case EQBandType::lowShelf: return "lowshelf";
        case EQBandType::bell: return "peak";
        case EQBandType::highShelf: return "highshelf";
        case EQBandType::lowpass: return "lowpass";
    }
    return "peak";
}

double suppressorQ(double focus) {
    if (!(focus < 1.0)) return 5.0;  // 1 or more, or not a number
    return 1.25 + 3.75 * std::max(focus, 0.0);
}

}  // namespace

std::vector<EQBandParam> Stem::activeEQ() const {
    std::vector<EQBandParam> active;
    for (const EQBandParam& band : eq) {
        if (band.enabled && (band.isFilter() || std::abs(band.gain) > EQ_GAIN_ACTS_DB)) active.push_back(band);
    }
    return active;
}

double StemSession::resonanceThreshold(const std::string& mode) { return Stem::resonanceThreshold(mode); }

std::optional<std::string> StemSession::json(const std::vector<Stem>& stems) {
    Json description = Json::array();
    for (const Stem& stem : stems) {
        Json object = Json::object();
        // A plain path, never percent-encoded: the engine opens it as it stands. One that is not
        // UTF-8 cannot be JSON text: it goes as its file URL, which the bridge hands the engine
        // as a plain link to that file just before a run.
        object["path"] = storedPathText(localFilePath(stem.url));
        object["gain_db"] = stem.gainDB;
        object["name"] = stem.name;
        if (stem.compression > COMPRESSION_ACTS) {
            object["comp_amount"] = stem.compression;
            object["comp_mode"] = stem.compressionMode;
            object["comp_mix"] = stem.compressionMix;
        }
        if (stem.resonance > RESONANCE_ACTS) {
            const bool fast = stem.resonanceResponse == "fast";
            const bool smooth = !fast && stem.resonanceResponse == "smooth";
            object["resonance"] = stem.resonance;
            object["resonance_threshold_db"] = resonanceThreshold(stem.resonanceMode);
            object["resonance_max_reduction_db"] = stem.resonanceMaxReductionDB;
            object["resonance_q"] = suppressorQ(stem.resonanceFocus);
            object["resonance_attack_s"] = fast ? 0.002 : smooth ? 0.012 : 0.005;
            object["resonance_release_s"] = fast ? 0.045 : smooth ? 0.18 : 0.08;
            object["resonance_low_hz"] = stem.resonanceLowHz;
            object["resonance_high_hz"] = stem.resonanceHighHz;
        }
        if (stem.saturation > SATURATION_ACTS) {
            object["saturation"] = stem.saturation;
            object["saturation_character"] = stem.saturationCharacter;
            object["saturation_mix"] = stem.saturationMix;
            object["saturation_trim_db"] = stem.saturationTrimDB;
            object["saturation_auto_gain"] = stem.saturationAutoGain;
            object["saturation_drive_2x"] = stem.saturationDrive2x;
        }
        const std::vector<EQBandParam> active = stem.activeEQ();
        if (!active.empty()) {
            Json bands = Json::array();
            for (std::size_t i = 0; i < std::min(active.size(), MAX_SENT_BANDS); ++i) {
                const EQBandParam& band = active[i];
                Json b = Json::object();
                b["freq"] = band.freq;
                b["gain"] = band.gain;
                b["kind"] = kindWord(band.type);
                b["q"] = band.q.value_or(band.type == EQBandType::bell ? BELL_DEFAULT_Q : OTHER_DEFAULT_Q);
                bands.push_back(std::move(b));
            }
            object["eq"] = std::move(bands);
        }
        description.push_back(std::move(object));
    }
    try {
        return writeJson(description, WriteOptions{.sortedKeys = true, .escapeSlash = true});
    } catch (const EncodeError&) {
        return std::nullopt;
    }
}

}  // namespace velmar::model
