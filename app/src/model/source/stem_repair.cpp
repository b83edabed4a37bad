#include "model/source/stem_repair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/records/value_rules.h"

namespace velmar::model {
namespace {

constexpr qsizetype MAX_PROFILE_BYTES = 200000;
constexpr std::size_t MAX_PROFILE_CHANNELS = 2;
constexpr std::size_t MAX_PROFILE_BINS = 8193;
constexpr double MIN_PROFILE_RATE = 8000.0;
constexpr double MAX_PROFILE_RATE = 384000.0;
constexpr double MAX_HUM_BASE_HZ = 70.0;
// Regions this short or shorter are refused.
constexpr double MIN_REGION_SEC = 0.02;
// A spectral amount above this needs a region.
constexpr double SPECTRAL_ACTIVE_AMOUNT = 0.005;

// The amount field of one of the eight tools stored on the pass itself (const or not).
template <class Repair>
auto amountField(Repair& repair, StemRepairTool tool) -> decltype(&repair.deClick) {
    switch (tool) {
        case StemRepairTool::deClick: return &repair.deClick;
        case StemRepairTool::deCrackle: return &repair.deCrackle;
        case StemRepairTool::dePlosive: return &repair.dePlosive;
        case StemRepairTool::deHum: return &repair.deHum;
        case StemRepairTool::deClip: return &repair.deClip;
        case StemRepairTool::deNoise: return &repair.deNoise;
        case StemRepairTool::deEss: return &repair.deEss;
        case StemRepairTool::deReverb: return &repair.deReverb;
        case StemRepairTool::spectral:
        case StemRepairTool::dropout: break;
    }
    return nullptr;
}

// What makes a tool count as engaged, and a region worth naming.
constexpr double ENGAGED_AMOUNT = 0.005;
constexpr std::string_view SUMMARY_SEPARATOR = "  \u00B7  ";

// Whole seconds as m:ss, the fraction dropped.
std::string stemRepairClock(double seconds) {
    const long whole = static_cast<long>(std::trunc(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The region's earlier and later bound when it is one worth naming: both bounds, more than
// 0.02 s apart, ending after the start of the stem.
std::optional<std::pair<double, double>> stemRepairNamedRegion(const StemRepair& repair) {
    if (!repair.regionStart || !repair.regionEnd) return std::nullopt;
    const double lo = std::min(*repair.regionStart, *repair.regionEnd);
    const double hi = std::max(*repair.regionStart, *repair.regionEnd);
    if (!(hi - lo > MIN_REGION_SEC) || !(hi > 0.0)) return std::nullopt;
    return std::pair{lo, hi};
}

}  // namespace

std::string_view stemRepairToolTitle(StemRepairTool tool) {
    switch (tool) {
        case StemRepairTool::deClick: return "De-Click";
        case StemRepairTool::deCrackle: return "De-Crackle";
        case StemRepairTool::dePlosive: return "De-Plosive";
        case StemRepairTool::deHum: return "De-Hum";
        case StemRepairTool::deClip: return "De-Clip";
        case StemRepairTool::deNoise: return "De-Noise";
        case StemRepairTool::deEss: return "De-Ess";
        case StemRepairTool::deReverb: return "De-Reverb";
        case StemRepairTool::spectral: return "Spectral Repair";
        case StemRepairTool::dropout: return "Dropout";
    }
    return {};
}

std::string_view stemRepairToolBlurb(StemRepairTool tool) {
    switch (tool) {
        case StemRepairTool::deClick: return "Isolated ticks and edit points";
        case StemRepairTool::deCrackle: return "Dense low-level surface noise";
        case StemRepairTool::dePlosive: return "Breath thumps on P and B";
        case StemRepairTool::deHum: return "Mains hum and its harmonics";
        case StemRepairTool::deClip: return "Rebuilds flattened peaks";
        case StemRepairTool::deNoise: return "Steady broadband hiss";
        case StemRepairTool::deEss: return "Harsh S and T sounds";
        case StemRepairTool::deReverb: return "Pulls a room off the source";
        case StemRepairTool::spectral: return "Selected time and frequency patch";
        case StemRepairTool::dropout: return "Short digital gaps up to 25 ms";
    }
    return {};
}

StemRepairOptions StemRepairOptions::sanitized() const {
    StemRepairOptions s;
    s.tuning = tuning.sanitized();
    s.clipThresholdDB = clampOr(clipThresholdDB, -12.0, 0.0, -0.13);
    s.humHarmonics = std::clamp(humHarmonics, 1, 12);
    s.clickBias = clampOr(clickBias, 0.0, 1.0, 0.5);
    s.crackleBias = clampOr(crackleBias, 0.0, 1.0, 0.5);
    s.essHz = clampOr(essHz, 2000.0, 12000.0, 5200.0);
    s.essMaxDB = clampOr(essMaxDB, 0.0, 18.0, 6.0);
    s.reverbLinked = reverbLinked;
    s.reverbMaxDB = clampOr(reverbMaxDB, 0.0, 18.0, 6.0);
    s.reverbPreserve = clampOr(reverbPreserve, 0.0, 1.0, 0.9);
    if (noiseProfile && validProfile(*noiseProfile)) s.noiseProfile = noiseProfile;
    return s;
}

bool StemRepairOptions::validProfile(const QByteArray& bytes) {
    if (bytes.size() > MAX_PROFILE_BYTES) return false;
    Json document;
    try {
        document = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const DecodeError&) {
        return false;
    }
    if (!document.is_object()) return false;
    const auto floors = document.find("floors");
    if (floors == document.end() || !floors->is_array()) return false;
    if (floors->empty() || floors->size() > MAX_PROFILE_CHANNELS) return false;
    for (const Json& channel : *floors) {
        if (!channel.is_array()) return false;
        for (const Json& value : channel) {
            if (!value.is_number()) return false;
        }
    }
    const auto rate = document.find("sample_rate");
    if (rate == document.end() || !rate->is_number()) return false;
    const double sampleRate = rate->get<double>();
    if (!std::isfinite(sampleRate) || sampleRate < MIN_PROFILE_RATE || sampleRate > MAX_PROFILE_RATE) return false;
    for (const Json& channel : *floors) {
        if (channel.empty() || channel.size() > MAX_PROFILE_BINS) return false;
        for (const Json& value : channel) {
            const double floor = value.get<double>();
            if (!std::isfinite(floor) || floor < 0.0) return false;
        }
    }
    return true;
}

double StemRepair::amount(StemRepairTool tool) const {
    switch (tool) {
        case StemRepairTool::spectral: return options ? options->tuning.spectralAmount : 0.0;
        case StemRepairTool::dropout: return options ? options->tuning.dropoutAmount : 0.0;
        default: return *amountField(*this, tool);
    }
}

void StemRepair::setAmount(StemRepairTool tool, double value) {
    const double limited = clampOr(value, 0.0, 1.0, 0.0);
    if (tool == StemRepairTool::spectral || tool == StemRepairTool::dropout) {
        if (!options) options = StemRepairOptions{};
        double& field = tool == StemRepairTool::spectral ? options->tuning.spectralAmount : options->tuning.dropoutAmount;
        field = limited;
        return;
    }
    *amountField(*this, tool) = limited;
}

std::vector<StemRepairTool> StemRepair::engaged() const {
    std::vector<StemRepairTool> tools;
    for (StemRepairTool tool : allCases<StemRepairTool>()) {
        if ((tool == StemRepairTool::spectral || tool == StemRepairTool::dropout) && !options) continue;
        if (amount(tool) > ENGAGED_AMOUNT) tools.push_back(tool);
    }
    return tools;
}

std::string StemRepair::regionLabel() const {
    const auto region = stemRepairNamedRegion(*this);
    if (!region) return "Whole stem";
    return stemRepairClock(region->first) + " \u2013 " + stemRepairClock(region->second);
}

std::string StemRepair::summary() const {
    std::string text;
    for (StemRepairTool tool : engaged()) {
        if (!text.empty()) text += SUMMARY_SEPARATOR;
        const std::string percent = std::to_string(std::lround(amount(tool) * 100.0));
        if (tool == StemRepairTool::deHum && humBaseHz >= 1.0) {
            text += "De-Hum " + percent + "% @ " + std::to_string(static_cast<long>(std::trunc(humBaseHz))) + " Hz";
        } else {
            text += std::string(stemRepairToolTitle(tool)) + " " + percent + "%";
        }
    }
    if (!text.empty() && stemRepairNamedRegion(*this)) text += std::string(SUMMARY_SEPARATOR) + regionLabel();
    return text;
}

std::optional<StemRepair> StemRepair::validated(double durationSec) const {
    if (!std::isfinite(durationSec) || durationSec <= 0.0) return std::nullopt;
    StemRepair copy = *this;
    for (StemRepairTool tool : allCases<StemRepairTool>()) {
        const double value = amount(tool);
        if (!std::isfinite(value)) return std::nullopt;
        copy.setAmount(tool, value);
    }
    copy.humBaseHz = clampOr(humBaseHz, 0.0, MAX_HUM_BASE_HZ, 0.0);
    copy.options = options ? std::optional<StemRepairOptions>(options->sanitized()) : std::nullopt;

    if (regionStart) {
        if (!regionEnd || !std::isfinite(*regionStart) || !std::isfinite(*regionEnd)) return std::nullopt;
        const double lo = std::min(*regionStart, *regionEnd);
        const double hi = std::max(*regionStart, *regionEnd);
        if (lo < 0.0 || hi > durationSec || hi - lo <= MIN_REGION_SEC) return std::nullopt;
        copy.regionStart = lo;
        copy.regionEnd = hi;
    } else if (regionEnd) {
        return std::nullopt;
    }

    if (copy.options && copy.options->tuning.spectralAmount > SPECTRAL_ACTIVE_AMOUNT) {
        if (!copy.regionStart || !copy.regionEnd) return std::nullopt;
        if (*copy.regionEnd - *copy.regionStart <= MIN_REGION_SEC || *copy.regionEnd == 0.0) return std::nullopt;
        if (!(copy.options->tuning.spectralLow < copy.options->tuning.spectralHigh)) return std::nullopt;
    }
    return copy;
}

VELMAR_RECORD_INSTANTIATE(StemRepairOptions)
VELMAR_RECORD_INSTANTIATE(StemRepair)

}  // namespace velmar::model
