#include "ui/main/confirmed_reset.h"

#include "document/app_model.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/saturator_band_settings.h"
#include "settings/settings_fields.h"

namespace velmar::ui::main {

namespace {

void confirmedResetAnalogDepth(settings::SettingsStore& s) {
    s.setAnalogDepthEnabled(true);
    s.setAnalogDepth(0.0);
    s.setAnalogWeight(0.55);
    s.setAnalogDimension(0.35);
    s.setAnalogMotion(0.45);
    s.setAnalogDepthEra(model::AnalogDepthEra::console);
    s.setAnalogDepthDrive2x(false);
}

void confirmedResetTone(document::AppModel& m, settings::SettingsStore& s) {
    using model::DynamicEQBandMode;
    using model::DynamicEQBandType;
    using model::DynamicEQResponse;
    s.setEqBands(model::defaultEQBands());
    s.setDynEqLowAmt(0.0);
    s.setDynEqLowMidAmt(0.0);
    s.setDynEqMidAmt(0.0);
    s.setDynEqPresenceAmt(0.0);
    s.setDynEqHighMidAmt(0.0);
    s.setDynEqHighAmt(0.0);
    s.setDynEqSensitivity(std::vector<double>(6, 0.5));
    s.setDynEqRangeDB(std::vector<double>(6, 4.0));
    s.setDynEqResponse(std::vector<DynamicEQResponse>(6, DynamicEQResponse::balanced));
    s.setDynEqQ(std::vector<double>(6, 0.7));
    s.setDynEqType({DynamicEQBandType::low_shelf, DynamicEQBandType::bell, DynamicEQBandType::bell,
                    DynamicEQBandType::bell, DynamicEQBandType::bell, DynamicEQBandType::high_shelf});
    s.setDynEqFreq({100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0});
    s.setDynEqMode(std::vector<DynamicEQBandMode>(6, DynamicEQBandMode::dynamic));
    // The temporal shaper and stereo detail live in the same record and stay as they are.
    model::PrecisionSettings precision = s.precision();
    const model::PrecisionSettings fresh;
    precision.directions = fresh.directions;
    precision.routing = fresh.routing;
    precision.match = model::SpectrumMatchSettings{};
    s.setPrecision(precision);
    s.setAdaptiveBalancePreviousDynamicEQ(std::nullopt);
    s.setDynEqSoloBand(std::nullopt);
    s.setDynEqDeltaListen(false);
    m.clearReferenceMatchSnapshot();
}

void confirmedResetLoudness(settings::SettingsStore& s) {
    s.setTarget(settings::streamingTarget());
    s.setIntensity(1.0);
    s.setInputGainDB(0.0);
    s.setLimiterPushDB(0.0);
    s.setLimiterReleaseStyle(model::LimiterReleaseStyle::clean);
    s.setLimiterArchitecture(model::LimiterArchitecture::classic);
    s.setTruePeakSafetyLock(true);
}

void confirmedResetCharacter(settings::SettingsStore& s) {
    s.setDcRemove(true);
    s.setSubRumble(0.0);
    s.setClickPop(0.0);
    s.setHarshness(0.0);
    s.setDeMud(0.0);
    s.setDeEss(0.0);
    s.setClarity(model::ClaritySettings{});
    s.setClarityDeltaListen(false);
    s.setSoothe(0.0);
    s.setSootheMode("balanced");
    s.setSootheResponse("balanced");
    s.setSootheMaxReductionDB(9.0);
    s.setSootheLowHz(2000.0);
    s.setSootheHighHz(16000.0);
    s.setAir(0.0);
    s.setAirSelectivity(0.5);
    s.setAirMaxReductionDB(6.0);
    s.setAirDeltaListen(false);
    // A scan already running reports under the generation it started with and is ignored.
    s.setResonanceScanGeneration(s.resonanceScanGeneration() + 1);
    if (s.resonanceScanResults()) s.setResonanceScanResults(std::nullopt);
    s.setResonanceNotches({});
    s.setResonanceListenID(std::nullopt);
    s.setSootheSoloBand(std::nullopt);
    s.setSootheSelectivity(0.5);
    s.setSootheStereo("linked");
    s.setSootheDeltaListen(false);
}

void confirmedResetColorSingle(settings::SettingsStore& s) {
    s.setDrive(0.0);
    s.setDriveCharacter("tape");
    s.setColorDrive2x(false);
    s.setColorMix(1.0);
    s.setSaturatorOversample(2);
    s.setColorDeltaListen(false);
    confirmedResetAnalogDepth(s);
}

void confirmedResetColorMultiband(document::AppModel& m, settings::SettingsStore& s) {
    s.setSaturatorBands(model::saturatorDefaults());
    m.setSaturatorCrossovers(200.0, 3000.0);
    s.setSaturatorLinearPhase(false);
    s.setSaturatorOversample(2);
    s.setSaturatorAutoGain(true);
    s.setSaturatorSoloBand(std::nullopt);
    confirmedResetAnalogDepth(s);
}

void confirmedResetDynamics(document::AppModel& m, settings::SettingsStore& s) {
    model::PrecisionSettings precision = s.precision();
    precision.temporal = model::TemporalSettings{};
    s.setPrecision(precision);
    s.setCompression(0.0);
    s.setCompressionMode("glue");
    s.setCompression2(0.0);
    s.setCompressionMode2("punchy");
    s.setBassControlAmount(0.0);
    s.setBassControlFreq(120.0);
    s.setBassControlMaxReductionDB(3.0);
    s.setBassControlResponse(model::LowEndResponse::natural);
    s.setBassControlDeltaListen(false);
    resetImpactControls(m);
}

void confirmedResetStemTrims(document::AppModel& m) {
    // One change of the list per stem, so its change handling runs for each.
    const size_t count = m.stems().size();
    for (size_t i = 0; i < count && i < m.stems().size(); ++i) {
        std::vector<model::Stem> stems = m.stems();
        stems[i].gainDB = 0.0;
        m.setStems(std::move(stems));
    }
}

}  // namespace

void resetImpactControls(document::AppModel& model) {
    settings::SettingsStore& s = model.settings();
    s.setImpactLowAttack(0.0);
    s.setImpactLowSustain(0.0);
    s.setImpactMidAttack(0.0);
    s.setImpactMidSustain(0.0);
    s.setImpactHighAttack(0.0);
    s.setImpactHighSustain(0.0);
}

void performConfirmedReset(document::AppModel& model, AppResetTarget target) {
    settings::SettingsStore& s = model.settings();
    switch (target) {
    case AppResetTarget::stereo: model.resetStereoBands(); return;
    case AppResetTarget::allRepairs: model.revertRepairs(); return;
    default: break;
    }
    model.checkpoint();
    switch (target) {
    case AppResetTarget::tone: confirmedResetTone(model, s); break;
    case AppResetTarget::loudness: confirmedResetLoudness(s); break;
    case AppResetTarget::character: confirmedResetCharacter(s); break;
    case AppResetTarget::colorSingle: confirmedResetColorSingle(s); break;
    case AppResetTarget::colorMultiband: confirmedResetColorMultiband(model, s); break;
    case AppResetTarget::dynamics: confirmedResetDynamics(model, s); break;
    case AppResetTarget::impact: resetImpactControls(model); break;
    case AppResetTarget::stemTrims: confirmedResetStemTrims(model); break;
    case AppResetTarget::stereo:
    case AppResetTarget::allRepairs: break;
    }
}

}  // namespace velmar::ui::main
