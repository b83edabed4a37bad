#include "settings/setting_operations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/processing/soothe_starting_point.h"

namespace velmar::settings {

namespace {

model::SmoothnessSettings settingOperationsSmoothness(const SettingsStore& store) {
    model::SmoothnessSettings s;
    s.soothe = store.soothe();
    s.sootheMode = store.sootheMode();
    s.sootheResponse = store.sootheResponse();
    s.sootheMaxReductionDB = store.sootheMaxReductionDB();
    s.sootheLowHz = store.sootheLowHz();
    s.sootheHighHz = store.sootheHighHz();
    s.sootheSelectivity = store.sootheSelectivity();
    s.sootheStereo = store.sootheStereo();
    return s;
}

// NaN fails every comparison and so passes a plain clamp: it takes the lower end instead.
double settingOperationsClamp(double value, double lo, double hi) {
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

}  // namespace

void setSaturatorMultiband(SettingsStore& store, bool on, const Checkpoint& checkpoint) {
    if (on == store.saturatorMultiband()) return;
    if (checkpoint) checkpoint();
    if (on && !model::saturatorHasAnyActiveBand(store.saturatorBands())) {
        store.setSaturatorBands(model::saturatorSeeded(store.drive(), store.driveCharacter(), store.colorDrive2x()));
    }
    store.setSaturatorMultiband(on);
}

void withSaturatorBand(SettingsStore& store, int index, const std::function<void(model::SaturatorBandSettings&)>& edit) {
    const auto& bands = store.saturatorBands();
    if (index < 0 || static_cast<size_t>(index) >= bands.size()) return;
    model::SaturatorBandSettings band = bands[static_cast<size_t>(index)];
    if (edit) edit(band);
    band.drive = settingOperationsClamp(band.drive, 0.0, 1.0);
    band.mix = settingOperationsClamp(band.mix, 0.0, 1.0);
    band.trimDB = settingOperationsClamp(band.trimDB, -12.0, 12.0);
    store.editSaturatorBands([&](std::vector<model::SaturatorBandSettings>& list) { list[static_cast<size_t>(index)] = band; });
}

SaturatorBandBinding saturatorBinding(SettingsStore& store, int index, double model::SaturatorBandSettings::*field,
                                      double fallback) {
    SaturatorBandBinding binding;
    binding.get = [&store, index, field, fallback] {
        const auto& bands = store.saturatorBands();
        if (index < 0 || static_cast<size_t>(index) >= bands.size()) return fallback;
        return bands[static_cast<size_t>(index)].*field;
    };
    binding.set = [&store, index, field](double value) {
        withSaturatorBand(store, index, [field, value](model::SaturatorBandSettings& band) { band.*field = value; });
    };
    return binding;
}

std::optional<int> saturatorSoloIndex(const SettingsStore& store) {
    const std::optional<int>& solo = store.saturatorSoloBand();
    if (!store.saturatorMultiband() || !solo || *solo < 0 || *solo > 2) return std::nullopt;
    return solo;
}

void setSaturatorCrossovers(SettingsStore& store, double low, double high) {
    const model::SaturatorCrossovers pair = model::saturatorCrossoverPair(low, high);
    store.setSaturatorXover1(pair.low);
    store.setSaturatorXover2(pair.high);
}

void applySoothePreset(SettingsStore& store, std::string_view id, const Checkpoint& checkpoint) {
    if (checkpoint) checkpoint();
    const model::SmoothnessSettings s = model::applied(model::SootheStartingPoint::named(id), settingOperationsSmoothness(store));
    store.setSootheMode(s.sootheMode);
    store.setSootheResponse(s.sootheResponse);
    store.setSoothe(s.soothe);
    store.setSootheMaxReductionDB(s.sootheMaxReductionDB);
    store.setSootheLowHz(s.sootheLowHz);
    store.setSootheHighHz(s.sootheHighHz);
    store.setSootheSelectivity(s.sootheSelectivity);
    store.setSootheStereo(s.sootheStereo);
}

std::optional<std::string_view> matchingSootheStartingPointId(const SettingsStore& store) {
    return model::matchingSootheStartingPointId(settingOperationsSmoothness(store));
}

SootheFocus sootheFocusPair(double low, double high) {
    double lo = low;
    if (lo <= 80.0) lo = 80.0;
    if (lo > 8000.0) lo = 8000.0;
    double hi = high;
    if (hi <= 1.5 * lo) hi = 1.5 * lo;
    if (hi > 18000.0) hi = 18000.0;
    return {lo, hi};
}

void setSootheFocus(SettingsStore& store, double low, double high) {
    const SootheFocus focus = sootheFocusPair(low, high);
    store.setSootheLowHz(focus.low);
    store.setSootheHighHz(focus.high);
}

}  // namespace velmar::settings
