// Every record of the model: encoding then decoding gives the same value, and the same value
// always gives the same bytes, both for a fully populated record and for one with every
// optional field absent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/source/repair_history_entry.h"
#include "model/source/repair_operation.h"
#include "model/source/stem_repair.h"

namespace velmar::model {
namespace round_trip_test {

RepairTuning fullTuning() {
    RepairTuning t;
    t.humDynamic = false;
    t.clickSensitivity = 0.31;
    t.clickStrength = 0.77;
    t.noiseMaxDB = 12.5;
    t.spectralAmount = 0.4;
    t.spectralLow = 250;
    t.spectralHigh = 4000;
    t.spectralSelection = true;
    t.mouthAmount = 0.2;
    return t;
}

RepairRenderParams fullParams() {
    RepairRenderParams p;
    p.tuning = fullTuning();
    p.stemFidelity = true;
    p.stemEssHz = 6100;
    p.stemEssMaxDB = 4.5;
    p.stemReverbLinked = false;
    p.stemReverbMaxDB = 9;
    p.stemReverbPreserve = 0.8;
    p.mainRepair = true;
    p.repairStart = 1.25;
    p.repairEnd = 9.75;
    p.deClick = 0.1;
    p.deNoise = 0.6;
    p.unCompress = 0.3;
    p.alignFlipPolarity = true;
    p.alignDelaySamples = -12;
    p.deClipThresholdDB = -0.5;
    p.deHumBaseHz = 50;
    p.deHumHarmonics = 8;
    p.deWarbleMaxCents = 30;
    p.transientFocusHz = 2500;
    p.noiseProfilePath = "/tmp/velmar_x/noise-profile.json";
    p.deltaTool = "de-noise";
    p.clipOnly = true;
    p.prerollSec = 0.5;
    p.maxClipSec = 30;
    p.previewGainDB = -3;
    p.matchLoudness = true;
    p.uncompressThresholdDB = -18;
    return p;
}

RepairOperation fullOperation() {
    RepairOperation o;
    o.id = Uuid::random();
    o.tool = RepairTool::unCompress;
    o.amount = 0.45;
    o.start = 3.5;
    o.end = 12.0;
    o.params = fullParams();
    o.enabled = false;
    return o;
}

template <class T>
struct Samples;

template <>
struct Samples<ExportMetadata> {
    static std::vector<ExportMetadata> get() {
        return {ExportMetadata{}, ExportMetadata{"T\xc3\xadtulo", "A/B", "Album \"X\"", "3", "2024", "Pop", "USRC17607839"}};
    }
};

template <>
struct Samples<EQBandParam> {
    static std::vector<EQBandParam> get() {
        EQBandParam full;
        full.id = "stem-2-pr";
        full.type = EQBandType::highShelf;
        full.freq = 8123.5;
        full.gain = -2.25;
        full.q = 0.9;
        full.placement = EQBandPlacement::post;
        full.enabled = false;
        full.scope = EQScopeMode::mid;
        full.scopeRouting = EQScopeRoutingMode::side;
        full.linearPhase = false;
        full.phaseMode = EQPhaseMode::linear;
        return {defaultEQBands()[0], full};
    }
};

template <>
struct Samples<DynamicEQProfile> {
    static std::vector<DynamicEQProfile> get() {
        DynamicEQProfile p;
        p.amounts = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
        p.sensitivity = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
        p.rangesDB = {1, 2, 3, 4, 5, 12};
        p.response = {DynamicEQResponse::fast, DynamicEQResponse::smooth};
        p.q = {0.7};
        p.types = {DynamicEQBandType::high_shelf};
        p.modes = {DynamicEQBandMode::balance, DynamicEQBandMode::fixed};
        p.frequencies = {100, 300, 1500, 3000, 5000, 10000};
        DynamicEQProfile full = p;
        full.directions = std::vector<DynamicEQDirection>{DynamicEQDirection::boost};
        full.routing = std::vector<DynamicEQRouting>{DynamicEQRouting::side, DynamicEQRouting::mid};
        return {DynamicEQProfile{}, p, full};
    }
};

template <>
struct Samples<PrecisionSettings> {
    static std::vector<PrecisionSettings> get() {
        PrecisionSettings full;
        full.directions[4] = DynamicEQDirection::boost;
        full.routing = {DynamicEQRouting::mid};
        full.temporal = TemporalSettings{true, 0.35, {1.5, -2, 0.25, 1.2}, {-0.5, 0.5, 0.1, 0.8}};
        full.stereo = StereoDetailSettings{true, 0.3, true, 0.45};
        full.match.enabled = true;
        full.match.source = SpectrumSnapshot{std::vector<double>(64, -30.5), 4.0};
        full.match.reference = SpectrumSnapshot{std::vector<double>(64, -28.125), 60.0};
        return {PrecisionSettings{}, full};
    }
};

template <>
struct Samples<ClaritySettings> {
    static std::vector<ClaritySettings> get() { return {ClaritySettings{}, {true, 0.8, -0.4, 2, 5, 450, 9000}}; }
};

template <>
struct Samples<SaturatorBandSettings> {
    static std::vector<SaturatorBandSettings> get() {
        SaturatorBandSettings band;
        band.slot = SaturatorBandSettings::Slot::high;
        band.drive = 0.6;
        band.mix = 0.5;
        band.character = "transformer";
        band.trimDB = -1.5;
        band.bypass = true;
        band.drive2x = true;
        return {SaturatorBandSettings{}, band};
    }
};

template <>
struct Samples<RepairTuning> {
    static std::vector<RepairTuning> get() { return {RepairTuning{}, fullTuning()}; }
};

template <>
struct Samples<RepairRenderParams> {
    static std::vector<RepairRenderParams> get() { return {RepairRenderParams{}, fullParams()}; }
};

template <>
struct Samples<RepairOperation> {
    static std::vector<RepairOperation> get() { return {RepairOperation{}, fullOperation()}; }
};

template <>
struct Samples<RepairHistoryEntry> {
    static std::vector<RepairHistoryEntry> get() {
        RepairHistoryEntry full;
        full.id = Uuid::random();
        full.tool = RepairTool::mouthClick;
        full.amount = 0.7;
        full.regionStart = 75.4;
        full.regionEnd = 80.125;
        full.removedDB = -23.5;
        full.date = Date::now();
        full.previousSourceURL = QUrl::fromLocalFile("/tmp/velmar_abc/repaired 1.wav");
        full.operation = fullOperation();
        return {RepairHistoryEntry{}, full};
    }
};

template <>
struct Samples<StemRepairOptions> {
    static std::vector<StemRepairOptions> get() {
        StemRepairOptions full;
        full.tuning = fullTuning();
        full.clipThresholdDB = -1;
        full.humHarmonics = 3;
        full.reverbLinked = false;
        full.noiseProfile = QByteArray(R"({"floors":[[0.5,0.25]],"sample_rate":48000})");
        return {StemRepairOptions{}, full};
    }
};

template <>
struct Samples<StemRepair> {
    static std::vector<StemRepair> get() {
        StemRepair full;
        full.options = Samples<StemRepairOptions>::get()[1];
        full.deClick = 0.2;
        full.dePlosive = 0.9;
        full.regionStart = 1.5;
        full.regionEnd = 4.0;
        full.humBaseHz = 60;
        return {StemRepair{}, full};
    }
};

template <>
struct Samples<ResonanceNotch> {
    static std::vector<ResonanceNotch> get() {
        ResonanceNotch plain;
        plain.id = Uuid::random().text();
        ResonanceNotch edge{"n-1", 22000, 0.5, 12, false, -3.5, 1, ResonanceField::side};
        return {plain, edge};
    }
};

template <class T>
class RecordRoundTrip : public ::testing::Test {};

using RecordTypes =
    ::testing::Types<ExportMetadata, EQBandParam, DynamicEQProfile, PrecisionSettings, ClaritySettings,
                     SaturatorBandSettings, RepairTuning, RepairRenderParams, RepairOperation, RepairHistoryEntry,
                     StemRepairOptions, StemRepair, ResonanceNotch>;
TYPED_TEST_SUITE(RecordRoundTrip, RecordTypes);

TYPED_TEST(RecordRoundTrip, EncodeThenDecodeIsIdentityAndBytesAreStable) {
    for (const TypeParam& value : Samples<TypeParam>::get()) {
        const std::string text = encode(value);
        EXPECT_EQ(encode(value), text);
        const TypeParam back = decode<TypeParam>(text);
        EXPECT_EQ(back, value) << text;
        EXPECT_EQ(encode(back), text);
        EXPECT_EQ(encode(value, WriteOptions{.sortedKeys = true}), encode(back, WriteOptions{.sortedKeys = true}));
        // Every key written is one the record declares, in declaration order.
        const std::vector<std::string_view> keys = recordKeys<TypeParam>();
        std::size_t next = 0;
        const Json written = parseJson(text);
        for (const auto& [key, item] : written.items()) {
            while (next < keys.size() && keys[next] != key) ++next;
            ASSERT_LT(next, keys.size()) << "unexpected or out-of-order key " << key;
        }
    }
}

}  // namespace
}  // namespace velmar::model
