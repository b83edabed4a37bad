#pragma once
// Every mastering setting of a document as one plain value, with the section switches.
//
// The observable application model holds these values and calls the pure rules that take
// them (the render request, the apply rules of stored documents), so those rules are tested
// on plain values. Defaults are the neutral chain: every processor off, widths 100 %, the
// engine's own band layouts and the first loudness target.
#include <optional>
#include <string>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/processing/stem_chain_order.h"

namespace velmar::model {

// Stems a render sums: how many, and their description as the engine reads it (--stems),
// none when that text could not be made.
struct RenderStems {
    std::size_t count = 0;
    std::optional<std::string> engineJSON;

    bool empty() const { return count == 0; }
    friend bool operator==(const RenderStems&, const RenderStems&) = default;
};

struct LiveSettings {
    // Group switches.
    bool toneEnabled = true;
    bool stereoEnabled = true;
    bool characterEnabled = true;
    bool colorEnabled = true;
    bool dynamicsEnabled = true;
    bool loudnessEnabled = true;
    // Processor switches: dynamics group, character group, and analog depth on its own.
    bool compressionEnabled = true;
    bool lowEndLevelerEnabled = true;
    bool impactEnabled = true;
    bool smoothnessEnabled = true;
    bool airEnabled = true;
    bool staticCutsEnabled = true;
    bool cleanupEnabled = true;
    bool analogDepthEnabled = false;

    MasterTarget target = kTargets().front();
    std::string selectedPresetID = "universal";

    double compression = 0.0;
    std::string compressionMode = "glue";
    double compression2 = 0.0;
    std::string compressionMode2 = "glue";
    double bassControlAmount = 0.0;
    double bassControlFreq = 120.0;
    double bassControlMaxReductionDB = 3.0;
    LowEndResponse bassControlResponse = LowEndResponse::natural;
    double inputGainDB = 0.0;
    double limiterPushDB = 0.0;
    LimiterReleaseStyle limiterReleaseStyle = LimiterReleaseStyle::clean;
    LimiterArchitecture limiterArchitecture = LimiterArchitecture::classic;
    double widthPct = 100.0;
    double widthLowPct = 100.0;
    double widthLowMidPct = 100.0;
    double widthHighMidPct = 100.0;
    double widthHighPct = 100.0;
    double bassMono = 0.0;  // Hz, 0 = off

    double drive = 0.0;
    std::string driveCharacter = "tape";
    bool colorDrive2x = false;
    double colorMix = 1.0;
    bool saturatorMultiband = false;
    std::vector<SaturatorBandSettings> saturatorBands = saturatorDefaults();
    double saturatorXover1 = 200.0;
    double saturatorXover2 = 3000.0;
    bool saturatorLinearPhase = false;
    int saturatorOversample = 2;
    bool saturatorAutoGain = true;

    double analogDepth = 0.0;
    double analogWeight = 0.55;
    double analogDimension = 0.35;
    double analogMotion = 0.45;
    AnalogDepthEra analogDepthEra = AnalogDepthEra::console;
    bool analogDepthDrive2x = false;

    double soothe = 0.0;
    std::string sootheMode = "balanced";
    std::string sootheResponse = "balanced";
    double sootheMaxReductionDB = 9.0;
    double sootheLowHz = 2000.0;
    double sootheHighHz = 16000.0;
    double sootheSelectivity = 0.5;
    std::string sootheStereo = "linked";

    int processingRevision = 3;
    ClaritySettings clarity;
    PrecisionSettings precision;

    double air = 0.0;
    double airSelectivity = 0.5;
    double airMaxReductionDB = 6.0;
    std::vector<ResonanceNotch> resonanceNotches;
    double deMud = 0.0;
    double deEss = 0.0;

    double dynEqLowAmt = 0.0;
    double dynEqLowMidAmt = 0.0;
    double dynEqMidAmt = 0.0;
    double dynEqPresenceAmt = 0.0;
    double dynEqHighMidAmt = 0.0;
    double dynEqHighAmt = 0.0;
    std::vector<double> dynEqSensitivity{DynamicEQBands::DEFAULT_SENSITIVITY.begin(),
                                         DynamicEQBands::DEFAULT_SENSITIVITY.end()};
    std::vector<double> dynEqRangeDB{DynamicEQBands::DEFAULT_RANGE_DB.begin(), DynamicEQBands::DEFAULT_RANGE_DB.end()};
    std::vector<DynamicEQResponse> dynEqResponse{DynamicEQBands::DEFAULT_RESPONSE.begin(),
                                                 DynamicEQBands::DEFAULT_RESPONSE.end()};
    std::vector<double> dynEqQ{DynamicEQBands::DEFAULT_Q.begin(), DynamicEQBands::DEFAULT_Q.end()};
    std::vector<DynamicEQBandType> dynEqType{DynamicEQBands::DEFAULT_TYPES.begin(), DynamicEQBands::DEFAULT_TYPES.end()};
    std::vector<double> dynEqFreq{DynamicEQBands::DEFAULT_FREQS.begin(), DynamicEQBands::DEFAULT_FREQS.end()};
    std::vector<DynamicEQBandMode> dynEqMode{DynamicEQBands::DEFAULT_MODE.begin(), DynamicEQBands::DEFAULT_MODE.end()};

    double impactLowAttack = 0.0;
    double impactLowSustain = 0.0;
    double impactMidAttack = 0.0;
    double impactMidSustain = 0.0;
    double impactHighAttack = 0.0;
    double impactHighSustain = 0.0;

    bool dcRemove = true;
    double subRumble = 0.0;
    double clickPop = 0.0;
    double harshness = 0.0;
    bool truePeakSafetyLock = true;

    double fadeIn = 0.0;        // seconds
    double fadeOut = 0.0;
    double fadeInShape = 0.0;   // -1..1
    double fadeOutShape = 0.0;
    double trimStart = 0.0;     // seconds
    double trimEnd = 0.0;

    std::vector<EQBandParam> eqBands = defaultEQBands();
    StemChainOrder stemChainOrder = StemChainOrder::suppressorBeforeCompressor;

    // The engine's text of the document's last analysis, none before the first.
    std::optional<std::string> analysisRawJSON;
    // The stems of a stem session (empty for a single song).
    RenderStems stems;
    // The separated sources of a prepared stereo stem EQ, none when none is prepared.
    std::optional<RenderStems> stereoStemEQ;
};

}  // namespace velmar::model
