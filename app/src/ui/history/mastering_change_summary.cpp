#include "ui/history/mastering_change_summary.h"

#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

namespace velmar::ui::history {

namespace {

// Exact comparison: a NaN differs from everything, itself included.
bool changeSummaryDiffers(double a, double b) { return !(a == b); }

template <typename T>
bool changeSummaryDiffers(const T& a, const T& b) {
    return !(a == b);
}

std::string changeSummaryCompressionTitle(double c0, double c1, double d0, double d1) {
    if (std::isnan(c0) || std::isnan(c1) || std::isnan(d0) || std::isnan(d1)) return "Adjusted compression";
    if (c1 > c0) return d1 >= d0 ? "Increased compression" : "Adjusted compression";
    if (c1 < c0) return d1 <= d0 ? "Reduced compression" : "Adjusted compression";
    return d1 < d0 ? "Reduced compression" : "Increased compression";
}

}  // namespace

std::string presetDisplayName(const std::string& identifier) {
    if (identifier == "universal") return "Natural";
    if (identifier == "warm") return "Warm";
    if (identifier == "open") return "Open";
    std::string shown = identifier;
    bool wordStart = true;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return shown;
}

MasteringChangeSummary MasteringChangeSummary::startingPoint() {
    return {"Starting point", "Earliest settings available in Undo", "flag"};
}

MasteringChangeSummary MasteringChangeSummary::between(const model::MasteringState& a, const model::MasteringState& b) {
    std::vector<std::pair<std::string, std::string>> entries;
    const auto add = [&entries](std::string title, const char* icon) { entries.emplace_back(std::move(title), icon); };

    if (a.selectedPresetID != b.selectedPresetID) add("Changed to " + presetDisplayName(b.selectedPresetID), "sparkles");
    if (changeSummaryDiffers(a.target, b.target)) add("Changed delivery target", "scope");
    if (changeSummaryDiffers(a.eqBands, b.eqBands) || a.toneEnabled != b.toneEnabled) {
        add("Adjusted tone EQ", "slider.horizontal.3");
    }
    if (changeSummaryDiffers(a.compression, b.compression) || changeSummaryDiffers(a.compression2, b.compression2)) {
        add(changeSummaryCompressionTitle(a.compression, b.compression, a.compression2, b.compression2),
            "waveform.path.ecg");
    } else if (a.compressionMode != b.compressionMode || a.compressionMode2 != b.compressionMode2 ||
               a.compressionEnabled != b.compressionEnabled || a.dynamicsEnabled != b.dynamicsEnabled) {
        add("Changed dynamics", "waveform.path.ecg");
    }
    if (changeSummaryDiffers(a.widthLowPct, b.widthLowPct) || changeSummaryDiffers(a.widthLowMidPct, b.widthLowMidPct) ||
        changeSummaryDiffers(a.widthHighMidPct, b.widthHighMidPct) ||
        changeSummaryDiffers(a.widthHighPct, b.widthHighPct) || changeSummaryDiffers(a.bassMono, b.bassMono) ||
        a.stereoEnabled != b.stereoEnabled) {
        add("Adjusted stereo width", "speaker.wave.2");
    }
    if (changeSummaryDiffers(a.inputGainDB, b.inputGainDB) || changeSummaryDiffers(a.limiterPushDB, b.limiterPushDB) ||
        a.loudnessEnabled != b.loudnessEnabled) {
        add("Adjusted loudness", "gauge.with.dots.needle.50percent");
    }
    if (changeSummaryDiffers(a.bassControlAmount, b.bassControlAmount) ||
        changeSummaryDiffers(a.bassControlFreq, b.bassControlFreq) || a.lowEndLevelerEnabled != b.lowEndLevelerEnabled) {
        add("Shaped the low end", "waveform");
    }
    if (changeSummaryDiffers(a.drive, b.drive) || a.driveCharacter != b.driveCharacter ||
        changeSummaryDiffers(a.analogDepth, b.analogDepth) || a.colorEnabled != b.colorEnabled ||
        a.analogDepthEnabled != b.analogDepthEnabled) {
        add("Adjusted color and depth", "circle.lefthalf.filled");
    }
    if (changeSummaryDiffers(a.trimStart, b.trimStart) || changeSummaryDiffers(a.trimEnd, b.trimEnd) ||
        changeSummaryDiffers(a.fadeIn, b.fadeIn) || changeSummaryDiffers(a.fadeOut, b.fadeOut)) {
        add("Edited trim or fades", "scissors");
    }
    if (a.repairedSourcePath != b.repairedSourcePath || changeSummaryDiffers(a.repairHistory, b.repairHistory)) {
        add("Changed audio repairs", "bandage");
    }
    if (changeSummaryDiffers(a.stems, b.stems) || changeSummaryDiffers(a.stereoStemEQ, b.stereoStemEQ)) {
        add("Adjusted stems", "square.stack.3d.up");
    }
    if (changeSummaryDiffers(a.clarity, b.clarity) || changeSummaryDiffers(a.soothe, b.soothe) ||
        changeSummaryDiffers(a.precision, b.precision)) {
        add("Adjusted spectral shaping", "waveform.path");
    }
    if (a.exportSampleRate != b.exportSampleRate || a.ditherMode != b.ditherMode) {
        add("Changed export settings", "square.and.arrow.up");
    }

    if (entries.empty()) {
        return {a == b ? "Unchanged settings" : "Adjusted mastering controls", "Complete settings snapshot",
                "slider.horizontal.3"};
    }
    MasteringChangeSummary summary{entries.front().first, "Complete settings snapshot", entries.front().second};
    if (entries.size() > 1) {
        std::string detail;
        for (size_t i = 1; i < entries.size(); ++i) {
            if (i > 1) detail += " · ";
            detail += entries[i].first;
        }
        summary.detail = detail;
    }
    return summary;
}

}  // namespace velmar::ui::history
