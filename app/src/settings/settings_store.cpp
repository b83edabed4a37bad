#include "settings/settings_store.h"

namespace velmar::settings {

MasterTarget streamingTarget() {
    for (const MasterTarget& t : kTargets()) {
        if (t.id == "streaming") return t;
    }
    return kTargets().front();
}

ClaritySettings startClarity() {
    ClaritySettings c;
    c.enabled = false;
    c.amount = 0.3;
    c.tilt = 0.25;
    c.maxBoostDB = 1.5;
    c.maxCutDB = 3.0;
    c.lowHz = 300.0;
    c.highHz = 20000.0;
    return c;
}

ReferenceMatchProfile startReferenceMatchProfile() {
    ReferenceMatchProfile p;
    p.sections = {ReferenceMatchSection::tone, ReferenceMatchSection::dynamics, ReferenceMatchSection::stereo,
                  ReferenceMatchSection::loudness};
    p.amount = 0.65;
    return p;
}

Doubles startDynEqSensitivity() {
    return {DynamicEQBands::DEFAULT_SENSITIVITY.begin(), DynamicEQBands::DEFAULT_SENSITIVITY.end()};
}
Doubles startDynEqRangeDB() { return {DynamicEQBands::DEFAULT_RANGE_DB.begin(), DynamicEQBands::DEFAULT_RANGE_DB.end()}; }
std::vector<DynamicEQResponse> startDynEqResponse() {
    return {DynamicEQBands::DEFAULT_RESPONSE.begin(), DynamicEQBands::DEFAULT_RESPONSE.end()};
}
Doubles startDynEqQ() { return {DynamicEQBands::DEFAULT_Q.begin(), DynamicEQBands::DEFAULT_Q.end()}; }
std::vector<DynamicEQBandType> startDynEqType() {
    return {DynamicEQBands::DEFAULT_TYPES.begin(), DynamicEQBands::DEFAULT_TYPES.end()};
}
std::vector<DynamicEQBandMode> startDynEqMode() {
    return {DynamicEQBands::DEFAULT_MODE.begin(), DynamicEQBands::DEFAULT_MODE.end()};
}
Doubles startDynEqFreq() { return {DynamicEQBands::DEFAULT_FREQS.begin(), DynamicEQBands::DEFAULT_FREQS.end()}; }

std::vector<Prop> settingsWith(uint32_t flag) {
    std::vector<Prop> out;
    for (size_t i = 0; i < kSettingCount; ++i) {
        if ((kSettingFlags[i] & flag) != 0) out.push_back(static_cast<Prop>(i));
    }
    return out;
}

SettingsStore::SettingsStore(QObject* parent) : QObject(parent) {}

void SettingsStore::notify(Prop prop, bool changed) {
    if (changed) Q_EMIT propertyChanged(prop);
    if (hook_) hook_(prop, changed);
}

}  // namespace velmar::settings
