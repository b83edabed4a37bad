// The master report as the engine prints it (one-shot run) or replies it (worker): required
// and optional parts, what is dropped, strict failure of the whole report, the stem report it
// may hold and the identity of a plan's EQ move.
#include "model/reports/master_report.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace master_report_test {

const std::string ANALYSIS =
    R"({"sample_rate": 44100, "duration_sec": 30.0, "channels": 2, "lufs": -20.5, "sample_peak_db": -3.0, )"
    R"("true_peak_db": -2.9, "crest_factor_db": 14.0, "correlation": 0.8, "rms_db": -18.0, )"
    R"("spectral_balance": {"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7}})";

const std::string PEAK_110 = R"({"kind": "peak", "freq": 110, "gain": -1.5, "q": 0.9, "scope": "mid", )"
                             R"("placement": "pre", "linear_phase": false})";

std::string plan(const std::string& eq = "[" + PEAK_110 + "]", const std::string& notes = R"(["Tamed the lows."])") {
    return R"({"eq": )" + eq + R"(, "notes": )" + notes +
           R"(, "comp_amount": 0.35, "width": 1.0, "target_lufs": -14.0, "ceiling_db": -1.0, )"
           R"x("target_label": "Streaming (-14 LUFS)", "preset": "universal", "drive": 0.1})x";
}

// The keys of a one-shot report in the engine's order, `tail` placed where the optional keys go.
std::string report(const std::string& tail, const std::string& planText = plan()) {
    return R"({"input": "/tmp/in.wav", "output": "/tmp/out.wav", "target": "streaming", "intensity": 1.0, )"
           R"("preset": "universal", "sample_rate": 44100, "before": )" + ANALYSIS + R"(, "after": )" + ANALYSIS +
           R"(, "plan": )" + planText + R"(, "limiter_gain_reduction_db": 2.31, "makeup_gain_db": 5.5)" + tail + "}";
}

const std::string FULL_TAIL =
    R"(, "dyneq_gain_reduction_db": [0.5, 0.0, 0.0, 1.25, 0.0, -0.5], "bass_control_gain_reduction_db": 0.75, )"
    R"("stems": null)";

std::vector<std::string> keysOf(const std::string& text) {
    const Json object = parseJson(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(MasterReport, EngineReportDecodesEveryField) {
    const MasterReport r = decode<MasterReport>(report(FULL_TAIL));
    EXPECT_EQ(r.input, "/tmp/in.wav");
    EXPECT_EQ(r.output, "/tmp/out.wav");
    EXPECT_EQ(r.target, "streaming");
    EXPECT_EQ(r.preset, "universal");
    EXPECT_EQ(r.intensity, 1.0);
    EXPECT_EQ(r.before.lufs, -20.5);
    EXPECT_EQ(r.after.spectralBalance.air, 7.0);
    ASSERT_EQ(r.plan.eq.size(), 1u);
    EXPECT_EQ(r.plan.eq[0].kind, "peak");
    EXPECT_EQ(r.plan.eq[0].q, 0.9);
    EXPECT_EQ(r.plan.notes, std::vector<std::string>{"Tamed the lows."});
    EXPECT_EQ(r.plan.compAmount, 0.35);
    EXPECT_EQ(r.plan.targetLabel, "Streaming (-14 LUFS)");
    EXPECT_EQ(r.limiterGainReductionDB, 2.31);
    EXPECT_EQ(r.makeupGainDB, 5.5);
    EXPECT_EQ(r.dyneqGainReductionDB, (std::vector<double>{0.5, 0.0, 0.0, 1.25, 0.0, -0.5}));
    EXPECT_EQ(r.bassControlGainReductionDB, 0.75);
    EXPECT_FALSE(r.stems.has_value());
}

TEST(MasterReport, NullStemsAndMissingReductionsAreAbsentAndNotWritten) {
    for (const std::string& tail : {std::string(), std::string(R"(, "stems": null)")}) {
        const MasterReport r = decode<MasterReport>(report(tail));
        EXPECT_FALSE(r.dyneqGainReductionDB || r.bassControlGainReductionDB || r.stems);
        EXPECT_EQ(keysOf(encode(r)),
                  (std::vector<std::string>{"input", "output", "target", "preset", "intensity", "before", "after",
                                            "plan", "limiter_gain_reduction_db", "makeup_gain_db"}));
    }
}

TEST(MasterReport, WorkerReplyWithIdDecodesAndDropsIdAndSampleRate) {
    const MasterReport r = decode<MasterReport>(report(FULL_TAIL + R"(, "id": 1712345678901)"));
    const std::string written = encode(r);
    EXPECT_EQ(written.find("\"id\""), std::string::npos);
    EXPECT_EQ(written.find("\"sample_rate\":44100,\"before\""), std::string::npos);
    // The plan keeps its seven keys only.
    EXPECT_EQ(keysOf(parseJson(written)["plan"].dump()),
              (std::vector<std::string>{"eq", "notes", "comp_amount", "width", "target_lufs", "ceiling_db",
                                        "target_label"}));
}

TEST(MasterReport, WorkerErrorReplyIsNotAReport) {
    EXPECT_THROW(decode<MasterReport>(R"({"id": 17, "error": "request missing input/output", "trace": "..."})"),
                 DecodeError);
}

TEST(MasterReport, AMissingRequiredKeyAnywhereFailsTheWholeReport) {
    const std::string noQ = R"({"kind": "peak", "freq": 110, "gain": -1.5})";
    EXPECT_THROW(decode<MasterReport>(report(FULL_TAIL, plan("[" + noQ + "]"))), DecodeError);
    std::string noMakeup = report(FULL_TAIL);
    noMakeup.erase(noMakeup.find(R"(, "makeup_gain_db": 5.5)"), std::string(R"(, "makeup_gain_db": 5.5)").size());
    EXPECT_THROW(decode<MasterReport>(noMakeup), DecodeError);
    std::string noTargetLabel = report(FULL_TAIL);
    noTargetLabel.replace(noTargetLabel.find(R"("target_label")"), 14, R"("label")");
    EXPECT_THROW(decode<MasterReport>(noTargetLabel), DecodeError);
    std::string afterWithoutLufs = report(FULL_TAIL);
    const std::size_t after = afterWithoutLufs.find(R"("after")");
    afterWithoutLufs.replace(afterWithoutLufs.find(R"("lufs": -20.5)", after), 13, R"("lufs": null)");
    EXPECT_THROW(decode<MasterReport>(afterWithoutLufs), DecodeError);
    std::string textIntensity = report(FULL_TAIL);
    textIntensity.replace(textIntensity.find(R"("intensity": 1.0)"), 16, R"("intensity": "1.0")");
    EXPECT_THROW(decode<MasterReport>(textIntensity), DecodeError);
}

TEST(MasterReport, EmptyPlanListsAndAFourValueReductionListDecode) {
    const MasterReport r =
        decode<MasterReport>(report(R"(, "dyneq_gain_reduction_db": [1, 2, 3, 4])", plan("[]", "[]")));
    EXPECT_TRUE(r.plan.eq.empty());
    EXPECT_TRUE(r.plan.notes.empty());
    EXPECT_EQ(r.dyneqGainReductionDB, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST(MasterReport, EQMoveIdentityIsKindAndShortestFrequency) {
    const struct {
        const char* kind;
        double freq;
        const char* id;
    } cases[] = {
        {"peak", 110.0, "peak-110.0"},
        {"highpass", 30.0, "highpass-30.0"},
        {"lowshelf", 87.5, "lowshelf-87.5"},
        {"peak", 0.1 + 0.2, "peak-0.30000000000000004"},
        {"highshelf", 12000.0, "highshelf-12000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((EQBand{c.kind, c.freq, 0.0, 0.7}.id()), c.id);
    }
}

const std::string STEM_REPORT =
    R"({"count": 3, "sample_rate": 48000, "duration_sec": 180.5, "names": ["Drums", "Bass", "Vox"], )"
    R"("padded": [{"name": "Vox", "added_sec": 0.25}], )"
    R"("alignment": [{"name": "Bass", "offset_samples": 12.5, "offset_ms": 0.26, "confidence": 0.91}], )"
    R"("duplicates": [{"a": "Drums", "b": "Vox", "correlation": 0.99871}], )"
    R"("stems": [{"name": "Drums", "gain_db": 0.0, "peak_db": -3.1, "rms_db": -17.2, "band_power_db": {}}, )"
    R"({"name": "Bass", "gain_db": -1.5, "peak_db": -6.0}, {"name": "Vox", "gain_db": 0.0, "peak_db": -120.0, )"
    R"("rms_db": -120.0}], "band_contributions": [{"band": "sub", "stems": [{"name": "Bass", "share": 81.5}, )"
    R"({"name": "Drums", "share": 18.5}]}], "summed_peak_db": 0.4, "headroom_trim_db": -1.4})";

TEST(StemReport, StemSumReportDecodesWithItsNestedRecords) {
    const StemReport s = decode<StemReport>(STEM_REPORT);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.names, (std::vector<std::string>{"Drums", "Bass", "Vox"}));
    ASSERT_EQ(s.padded.size(), 1u);
    EXPECT_EQ(s.padded[0].addedSec, 0.25);
    EXPECT_EQ(s.alignment[0].offsetSamples, 12.5);
    EXPECT_EQ(s.duplicates[0].b, "Vox");
    EXPECT_EQ(s.duplicates[0].correlation, 0.99871);
    ASSERT_EQ(s.stems.size(), 3u);
    EXPECT_EQ(s.stems[0].rmsDB, -17.2);
    EXPECT_FALSE(s.stems[1].rmsDB.has_value());
    EXPECT_EQ(s.stems[1].gainDB, -1.5);
    ASSERT_TRUE(s.bandContributions.has_value());
    EXPECT_EQ((*s.bandContributions)[0].stems[0].share, 81.5);
    EXPECT_EQ(s.headroomTrimDB, -1.4);
    EXPECT_EQ(decode<StemReport>(encode(s)), s);
}

TEST(StemReport, WarningsInOrderDuplicatesOffsetsPaddingThenTheTrim) {
    StemReport r;
    r.duplicates = {{"A", "B", 0.9995}};
    r.alignment = {{"C", 156.5, 3.26, 0.8}};
    r.padded = {{"D", 1.5}};
    r.summedPeakDB = 1.31;
    r.headroomTrimDB = -2.31;
    EXPECT_EQ(r.warnings(),
              (std::vector<std::string>{
                  "\"A\" and \"B\" are almost identical. Check you have not loaded a full mix alongside its stems.",
                  "\"C\" sits +3.3 ms against the first stem. Not corrected; check it is intentional.",
                  "\"D\" was 1.50 s shorter and was padded with silence.",
                  "The stems summed to +1.3 dBFS, so the bus was trimmed -2.3 dB before mastering.",
              }));
}

TEST(StemReport, ANegativeOffsetKeepsItsSignAndNoTrimGivesNoTrimWarning) {
    StemReport r;
    r.alignment = {{"Late", -19.2, -0.4, 0.5}};
    r.summedPeakDB = -3.0;
    r.headroomTrimDB = 0.0;
    EXPECT_EQ(r.warnings(), (std::vector<std::string>{
                                "\"Late\" sits -0.4 ms against the first stem. Not corrected; check it is intentional."}));
    r.alignment.clear();
    EXPECT_TRUE(r.warnings().empty());
    r.headroomTrimDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(r.warnings().empty());
    r.headroomTrimDB = -0.01;
    r.summedPeakDB = -0.99;
    EXPECT_EQ(r.warnings(), (std::vector<std::string>{
                                "The stems summed to -1.0 dBFS, so the bus was trimmed -0.0 dB before mastering."}));
}

TEST(StemReport, InsideAMasterReportAMissingKeyFailsTheReport) {
    const MasterReport r = decode<MasterReport>(report(R"(, "stems": )" + STEM_REPORT));
    ASSERT_TRUE(r.stems.has_value());
    EXPECT_EQ(r.stems->count, 3);

    std::string noTrim = STEM_REPORT;
    noTrim.erase(noTrim.find(R"(, "headroom_trim_db": -1.4)"), std::string(R"(, "headroom_trim_db": -1.4)").size());
    EXPECT_THROW(decode<MasterReport>(report(R"(, "stems": )" + noTrim)), DecodeError);
    std::string noBandList = STEM_REPORT;
    const std::size_t from = noBandList.find(R"(, "band_contributions")");
    noBandList.erase(from, noBandList.find(R"(, "summed_peak_db")") - from);
    EXPECT_FALSE(decode<StemReport>(noBandList).bandContributions.has_value());
    std::string noPeak = STEM_REPORT;
    noPeak.replace(noPeak.find(R"("peak_db": -6.0)"), 15, R"("peak": -6.0)");
    EXPECT_THROW(decode<MasterReport>(report(R"(, "stems": )" + noPeak)), DecodeError);
}

}  // namespace
}  // namespace velmar::model
