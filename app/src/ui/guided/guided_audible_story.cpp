#include "ui/guided/guided_audible_story.h"

#include "document/app_model.h"

namespace velmar::ui::guided {

using main::ProcessingTab;

namespace {

GuidedAudibleMove guidedMove(const char* id, std::string title, const char* detail, const char* icon,
                             ProcessingTab tab) {
    return GuidedAudibleMove{id, std::move(title), detail, icon, tab};
}

// The two high-frequency moves share the kit's small star cluster.
constexpr const char* GUIDED_HIGH_ICON = "sparkles";

}  // namespace

std::vector<GuidedAudibleMove> GuidedAudibleStory::moves(const model::LiveSettings& s) {
    std::vector<GuidedAudibleMove> out;
    if (s.toneEnabled) {
        double low = 0.0;
        double high = 0.0;
        for (const model::EQBandParam& band : s.eqBands) {
            if (!band.enabled) continue;
            if (band.id == "ls" || band.id == "lm") low += band.gain;
            // "tone" is the Guided Tone trim's own shelf.
            if (band.id == "pr" || band.id == "hm" || band.id == "hs" || band.id == "tone") high += band.gain;
        }
        if (low < -0.5) {
            out.push_back(guidedMove("low-cut", "Cleaned low-end buildup", "Low frequencies were gently reduced.",
                                     "waveform.path", ProcessingTab::tone));
        } else if (low > 0.5) {
            out.push_back(guidedMove("low-boost", "Added low-end weight", "Bass and warmth were lifted.",
                                     "waveform.path", ProcessingTab::tone));
        }
        if (high > 0.7) {
            out.push_back(guidedMove("high-boost", "Opened the top end", "Presence and air were lifted.",
                                     GUIDED_HIGH_ICON, ProcessingTab::tone));
        } else if (high < -0.7) {
            out.push_back(guidedMove("high-cut", "Smoothed the top end", "Bright frequencies were gently reduced.",
                                     GUIDED_HIGH_ICON, ProcessingTab::tone));
        }
    }
    if (s.characterEnabled) {
        if (s.cleanupEnabled && s.deMud > 0.08) {
            out.push_back(guidedMove("cleanup", "Reduced low-mid buildup", "Cleanup is active on the master.",
                                     "waveform.path", ProcessingTab::character));
        }
        if (s.smoothnessEnabled && s.soothe > 0.08) {
            out.push_back(guidedMove("resonance", "Softened resonant edges", "Adaptive resonance control is active.",
                                     "waveform", ProcessingTab::character));
        }
        if (s.airEnabled && s.air > 0.08) {
            out.push_back(guidedMove("air", "Smoothed high-frequency flutter", "Air cleanup is active.", "wind",
                                     ProcessingTab::character));
        }
    }
    if (s.dynamicsEnabled) {
        if (s.compressionEnabled && (s.compression > 0.06 || s.compression2 > 0.06)) {
            const bool punchy = s.compression > 0.06 && s.compressionMode == "punchy";
            out.push_back(guidedMove("compression", punchy ? "Kept hits forward" : "Controlled level movement",
                                     "Compression is shaping the song's dynamics.", "waveform.path.ecg",
                                     ProcessingTab::dynamics));
        }
        if (s.lowEndLevelerEnabled && s.bassControlAmount > 0.06) {
            out.push_back(guidedMove("low-level", "Evened out the low end", "Low-frequency movement is more controlled.",
                                     "waveform.path.ecg", ProcessingTab::dynamics));
        }
    }
    if (s.stereoEnabled) {
        if (s.bassMono > 0.08) {
            out.push_back(guidedMove("mono-bass", "Focused deep bass", "The lowest frequencies are more centered.",
                                     "speaker.wave.3", ProcessingTab::stereo));
        }
        const double mean = (s.widthLowPct + s.widthLowMidPct + s.widthHighMidPct + s.widthHighPct) / 4.0;
        if (mean > 105.0) {
            out.push_back(guidedMove("wider", "Gently widened the image", "Stereo width was raised above the lows.",
                                     "speaker.wave.3", ProcessingTab::stereo));
        } else if (mean < 95.0) {
            out.push_back(guidedMove("narrower", "Focused the stereo image", "Stereo width was reduced.",
                                     "speaker.wave.3", ProcessingTab::stereo));
        }
    }
    if (s.colorEnabled) {
        bool saturating = false;
        if (s.saturatorMultiband) {
            for (const model::SaturatorBandSettings& band : s.saturatorBands)
                if (!band.bypass && band.drive > 0.001 && band.mix > 0.001) saturating = true;
        } else {
            saturating = s.drive > 0.06 && s.colorMix > 0.01;
        }
        if (saturating) {
            out.push_back(guidedMove("saturation", "Added harmonic color", "Saturation is active.", "dial.high",
                                     ProcessingTab::color));
        }
    }
    if (s.analogDepthEnabled && s.analogDepth > 0.06) {
        out.push_back(guidedMove("analog", "Added analog depth", "The analog circuit is active.", "dial.high",
                                 ProcessingTab::color));
    }
    return out;
}

std::vector<GuidedAudibleMove> GuidedAudibleStory::moves(const document::AppModel& model) {
    return moves(model.liveSettings());
}

}  // namespace velmar::ui::guided
