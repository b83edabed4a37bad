// The tonal EQ bands as the engine's --eq-json band list: the nine keys, the effective Q and
// placement, the scope rule and linear phase under the list's phase mode.
#include "model/processing/eq_export_json.h"

#include <limits>

#include <gtest/gtest.h>

namespace velmar::model {
namespace eq_export_json_test {

TEST(ExportEQJSON, NineKeysPerBandInListOrder) {
    EQBandParam bell;
    bell.id = "b/1";
    bell.type = EQBandType::bell;
    bell.freq = 250.0;
    bell.gain = -2.5;
    bell.q = 200.0;  // effective Q is at most 100
    bell.placement = EQBandPlacement::post;
    bell.scope = EQScopeMode::side;
    EQBandParam pass;
    pass.id = "hp";
    pass.type = EQBandType::highpass;
    pass.freq = 30.0;
    pass.placement = EQBandPlacement::post;  // pass filters always sit before the dynamics
    pass.enabled = false;
    EXPECT_EQ(exportEQJSON({bell, pass}),
              R"([{"id":"b\/1","type":"bell","freq":250.0,"gain":-2.5,"q":100.0,"enabled":true,"scope":"side",)"
              R"("placement":"post","linear_phase":false},{"id":"hp","type":"highpass","freq":30.0,"gain":0.0,)"
              R"("q":0.70710678118,"enabled":false,"scope":"stereo","placement":"pre","linear_phase":false}])");
}

TEST(ExportEQJSON, ScopeRoutingAndPhaseMode) {
    EQBandParam band;
    band.id = "m";
    band.freq = 1500.0;
    band.scope = EQScopeMode::side;
    band.scopeRouting = EQScopeRoutingMode::mid;
    band.phaseMode = EQPhaseMode::linear;
    Json list = parseJson(exportEQJSON({band}));
    EXPECT_EQ(list[0]["scope"], "mid");
    EXPECT_EQ(list[0]["linear_phase"], true);
    EXPECT_EQ(list[0]["q"], EQ_BELL_DEFAULT_Q);
    band.scopeRouting = EQScopeRoutingMode::perBand;
    band.phaseMode = EQPhaseMode::mixed;
    band.freq = 200.0;  // mixed: linear only from 250 Hz up
    list = parseJson(exportEQJSON({band}));
    EXPECT_EQ(list[0]["scope"], "side");
    EXPECT_EQ(list[0]["linear_phase"], false);
}

TEST(ExportEQJSON, PassFiltersIgnoreTheirStoredQAndPlacement) {
    for (const EQBandType type : {EQBandType::highpass, EQBandType::lowpass}) {
        EQBandParam band;
        band.id = "f";
        band.type = type;
        band.freq = 40.0;
        band.q = 2.0;
        band.placement = EQBandPlacement::post;
        const std::string text = exportEQJSON({band});
        EXPECT_NE(text.find(R"("q":0.70710678118)"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("placement":"pre")"), std::string::npos) << text;
    }
}

TEST(ExportEQJSON, EmptyListAndUnwritableList) {
    EXPECT_EQ(exportEQJSON({}), "[]");
    EQBandParam band;
    band.gain = std::numeric_limits<double>::infinity();
    EXPECT_EQ(exportEQJSON({band}), "");
}

}  // namespace
}  // namespace velmar::model
