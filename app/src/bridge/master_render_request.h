#pragma once
// One offline master render, frozen when it is asked for: the input and output files and
// every processing control. Built from the live settings (makeMasterRenderRequest), with a
// processor whose own switch or group switch is off sent at zero strength, or with fixed
// neutral settings for album work (albumNeutral). A plain value: later edits of the settings
// never reach a render that holds a copy. Never stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/live_settings.h"
#include "model/processing/mastering_settings.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/processing/stem_chain_order.h"

namespace velmar::bridge {

struct MasterRenderRequest : model::RenderSettings {
    std::string input;   // file path
    std::string output;  // file path
    std::string target;  // loudness target id
    std::string preset;  // style preset id
    // Every setting the engine takes comes from model::RenderSettings
    // (model/processing/mastering_settings.h); these are the render's own.
    std::string eqJSON;        // the tonal EQ band list; empty: none
    std::string analysisJSON;  // the engine's text of the last analysis; empty: none
    std::int64_t outputSampleRate = 0;   // Hz, 0 = the source's rate
    double targetLUFSOverride = 0.0;     // LUFS, only values below 0 take effect
    model::RenderStems stems;            // the stems the render sums; empty for a single file
    bool stereoStemEQ = false;           // add the separated sources' EQ to the stereo song
    std::optional<std::string> processedStemsDirectory;

    // Fixed neutral settings for album work: no compression, leveling, drive, smoothness,
    // air, notches, impact or cleanup except DC removal; widths 100 %; every group on; true-peak
    // lock on; the default saturator bands, Dynamic EQ layout, Clarity (off) and Precision.
    static MasterRenderRequest albumNeutral(const std::string& input, const std::string& output,
                                            const std::string& target, const std::string& preset);
};

// The request for the current settings. Strength is always 1. A processor whose own switch
// or group switch is off is sent at 0: compression, compression2 (dynamics, compression),
// bassControlAmount (dynamics, low-end leveler), the six impact values (dynamics, impact),
// soothe (character, smoothness), air (character, air), resonanceNotches (character, static
// cuts; else empty), deMud, deEss, subRumble, clickPop, harshness and dcRemove (character,
// cleanup; dcRemove false), analogDepth (its own switch only). Modes, frequencies, widths,
// colour, saturator, Dynamic EQ, Clarity and Precision are copied whatever the switches (the
// engine applies the group switches to them). Clarity and Precision are sanitized; the
// stems are the session's, else a prepared stereo stem EQ's sources.
MasterRenderRequest makeMasterRenderRequest(const model::LiveSettings& settings, const std::string& input,
                                            const std::string& output, std::int64_t outputSampleRate,
                                            double targetLUFSOverride,
                                            const std::optional<std::string>& processedStemsDirectory);

}  // namespace velmar::bridge
