// The match between the live settings and a stored custom preset: each kind of comparison on
// both sides of its tolerance, absent values with and without their defaults, the revision's
// range, the sanitized records, and the group switches an older record leaves out.
#include "model/documents/custom_preset_match.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/records/json_io.h"
#include "unit/model/stored_record_support.h"

namespace velmar::model {
namespace custom_preset_match_test {

// A live record as a capture makes it: every optional field present.
CustomPresetSettings liveRecord() {
    const std::string required =
        R"({"selectedPresetID":"universal","targetID":"streaming","intensity":0.5,"compression":0.25,)"
        R"("compressionMode":"glue","inputGainDB":0,"widthPct":100,"bassMono":0,"drive":0.125,"soothe":0,)"
        R"("fadeIn":0,"fadeOut":1.5,"fadeInShape":0,"fadeOutShape":0,"trimStart":0,"trimEnd":0,"eqBands":[]})";
    CustomPresetSettings s = test::withEveryOptionalField(decode<CustomPresetSettings>(required));
    s.adaptiveBalancePreviousDynamicEQ.reset();
    s.resonanceNotches.reset();
    return s;
}

EQBandParam matchBand(bool enabled) {
    EQBandParam band;
    band.id = "m";
    band.type = EQBandType::bell;
    band.freq = 1500.0;
    band.enabled = enabled;
    return band;
}

struct MatchCase {
    const char* what;
    // Edits the live record (first) and the stored one (second), both starting equal.
    std::function<void(CustomPresetSettings&, CustomPresetSettings&)> edit;
    bool matches;
};

TEST(CustomPresetSettingsMatch, EqualRecordsMatch) {
    EXPECT_TRUE(customPresetSettingsMatch(liveRecord(), liveRecord()));
}

TEST(CustomPresetSettingsMatch, EachKindOfComparisonOnBothSidesOfItsLimit) {
    using S = CustomPresetSettings;
    const std::vector<MatchCase> cases = {
        // Within a tolerance includes the tolerance itself.
        {"intensity 0.01 apart", [](S& l, S& s) { l.intensity = 0.0, s.intensity = 0.01; }, true},
        {"intensity 0.011 apart", [](S& l, S& s) { l.intensity = 0.0, s.intensity = 0.011; }, false},
        {"input gain 0.11 dB apart", [](S& l, S& s) { l.inputGainDB = 0.0, s.inputGainDB = 0.11; }, true},
        {"input gain 0.12 dB apart", [](S& l, S& s) { l.inputGainDB = 0.0, s.inputGainDB = 0.12; }, false},
        {"fade-in 0.02 s apart", [](S& l, S& s) { l.fadeIn = 0.0, s.fadeIn = 0.02; }, true},
        {"fade-in 0.03 s apart", [](S& l, S& s) { l.fadeIn = 0.0, s.fadeIn = 0.03; }, false},
        {"selected style differs", [](S&, S& s) { s.selectedPresetID = "warm"; }, false},
        {"target differs", [](S&, S& s) { s.targetID = "club"; }, false},
        // Below a tolerance excludes it.
        {"analog depth 0.0001 apart", [](S& l, S& s) { l.analogDepth = 0.0, s.analogDepth = 0.0001; }, false},
        {"analog depth 0.00005 apart", [](S& l, S& s) { l.analogDepth = 0.0, s.analogDepth = 0.00005; }, true},
        // An absent value counts as the field's default.
        {"colour mix 1 against none", [](S& l, S& s) { l.colorMix = 1.0, s.colorMix.reset(); }, true},
        {"colour mix 0.5 against none", [](S& l, S& s) { l.colorMix = 0.5, s.colorMix.reset(); }, false},
        {"second compressor 0 against none", [](S& l, S& s) { l.compression2 = 0.0, s.compression2.reset(); }, true},
        {"second compressor 0.001 against none", [](S& l, S& s) { l.compression2 = 0.001, s.compression2.reset(); }, false},
        {"second mode punchy against none", [](S& l, S& s) { l.compressionMode2 = "punchy", s.compressionMode2.reset(); }, true},
        {"second mode glue against none", [](S& l, S& s) { l.compressionMode2 = "glue", s.compressionMode2.reset(); }, false},
        {"low width 100.5 against none", [](S& l, S& s) { l.widthLowPct = 100.5, s.widthLowPct.reset(); }, true},
        {"low width 101 against none", [](S& l, S& s) { l.widthLowPct = 101.0, s.widthLowPct.reset(); }, false},
        {"drive character tape against none", [](S& l, S& s) { l.driveCharacter = "tape", s.driveCharacter.reset(); }, true},
        {"drive character tube against none", [](S& l, S& s) { l.driveCharacter = "tube", s.driveCharacter.reset(); }, false},
        {"crossovers 200 and 3000 against none",
         [](S& l, S& s) { l.saturatorXover1 = 200.0, l.saturatorXover2 = 3000.0, s.saturatorXover1.reset(), s.saturatorXover2.reset(); },
         true},
        {"first crossover 250 against none", [](S& l, S& s) { l.saturatorXover1 = 250.0, s.saturatorXover1.reset(); }, false},
        {"no saturator bands against the defaults", [](S& l, S& s) { l.saturatorBands.reset(), s.saturatorBands = saturatorDefaults(); }, true},
        // Compared only when both hold a value.
        {"leveler amount against none", [](S& l, S& s) { l.bassControlAmount = 0.75, s.bassControlAmount.reset(); }, true},
        {"leveler amount 0.25 apart", [](S& l, S& s) { l.bassControlAmount = 0.5, s.bassControlAmount = 0.75; }, false},
        {"leveler frequency 0.5 Hz apart", [](S& l, S& s) { l.bassControlFreq = 120.0, s.bassControlFreq = 120.5; }, true},
        {"leveler frequency 1 Hz apart", [](S& l, S& s) { l.bassControlFreq = 120.0, s.bassControlFreq = 121.0; }, false},
        {"intent against none", [](S& l, S& s) { l.smartIntent = "balanced", s.smartIntent.reset(); }, true},
        {"intent differs", [](S& l, S& s) { l.smartIntent = "balanced", s.smartIntent = "competitive"; }, false},
        {"view quality against none", [](S& l, S& s) { l.visualQuality = VisualQualityMode::high, s.visualQuality.reset(); }, true},
        {"view quality differs",
         [](S& l, S& s) { l.visualQuality = VisualQualityMode::high, s.visualQuality = VisualQualityMode::standard; }, false},
        {"no live notches against stored ones", [](S& l, S& s) { l.resonanceNotches.reset(), s.resonanceNotches = std::vector<ResonanceNotch>(1); }, true},
        {"Dynamic EQ frequencies 0.5 Hz apart",
         [](S& l, S& s) { l.dynEqFreq = std::vector<double>(6, 1000.0), s.dynEqFreq = std::vector<double>(6, 1000.5); }, true},
        {"Dynamic EQ frequencies 1 Hz apart",
         [](S& l, S& s) { l.dynEqFreq = std::vector<double>(6, 1000.0), s.dynEqFreq = std::vector<double>(6, 1001.0); }, false},
        {"Dynamic EQ frequency lists of other lengths",
         [](S& l, S& s) { l.dynEqFreq = std::vector<double>(6, 1000.0), s.dynEqFreq = std::vector<double>(4, 1000.0); }, false},
        // The revision as applying it gives it: absent or below 1 is 1, above 3 is 3.
        {"revision 1 against none", [](S& l, S& s) { l.processingRevision = 1, s.processingRevision.reset(); }, true},
        {"revision 1 against 0", [](S& l, S& s) { l.processingRevision = 1, s.processingRevision = 0; }, true},
        {"revision 3 against 7", [](S& l, S& s) { l.processingRevision = 3, s.processingRevision = 7; }, true},
        {"revision 2 against 3", [](S& l, S& s) { l.processingRevision = 2, s.processingRevision = 3; }, false},
        // Clarity in its sanitized form, and its defaults for none.
        {"Clarity amount 5 reads as 1",
         [](S& l, S& s) { l.clarity = ClaritySettings{}, l.clarity->amount = 1.0, s.clarity = ClaritySettings{}, s.clarity->amount = 5.0; }, true},
        {"no Clarity against its defaults", [](S& l, S& s) { l.clarity.reset(), s.clarity = ClaritySettings{}; }, true},
        {"Clarity on against its defaults",
         [](S& l, S& s) { l.clarity = ClaritySettings{}, l.clarity->enabled = true, s.clarity.reset(); }, false},
        // The tonal EQ with its bypass state.
        {"a bypassed tonal band", [](S& l, S& s) { l.eqBands = {matchBand(true)}, s.eqBands = {matchBand(false)}; }, false},
        {"a tonal band 0.5 Hz away",
         [](S& l, S& s) { l.eqBands = {matchBand(true)}, s.eqBands = {matchBand(true)}, s.eqBands[0].freq += 0.5; }, true},
        // Section switches, and the group switches only beside the per-processor ones.
        {"colour switch against none", [](S& l, S& s) { l.colorEnabled = false, s.colorEnabled.reset(); }, true},
        {"colour switch differs", [](S& l, S& s) { l.colorEnabled = true, s.colorEnabled = false; }, false},
        {"Character off without a cleanup switch",
         [](S& l, S& s) { l.characterEnabled = true, s.characterEnabled = false, s.cleanupEnabled.reset(); }, true},
        {"Character off beside a cleanup switch",
         [](S& l, S& s) { l.characterEnabled = true, s.characterEnabled = false, s.cleanupEnabled = true; }, false},
        {"Dynamics off without a compressor switch",
         [](S& l, S& s) { l.dynamicsEnabled = true, s.dynamicsEnabled = false, s.compressionEnabled.reset(); }, true},
        {"Dynamics off beside a compressor switch",
         [](S& l, S& s) { l.dynamicsEnabled = true, s.dynamicsEnabled = false, s.compressionEnabled = true; }, false},
    };
    for (const MatchCase& c : cases) {
        CustomPresetSettings live = liveRecord();
        CustomPresetSettings stored = liveRecord();
        c.edit(live, stored);
        EXPECT_EQ(customPresetSettingsMatch(live, stored), c.matches) << c.what;
    }
}

}  // namespace custom_preset_match_test
}  // namespace velmar::model
