#pragma once
// The settings that change together: the colour saturator's single/multiband switch, band
// edits, solo band and crossover pair, and the Smoothness starting points and focus pair. Each
// operation clamps and orders its assignments through the store's setters (an equal value
// notifies nobody). The switch and a starting point are one undo step each, taken through the
// given checkpoint; band edits, crossovers and focus take none of their own. Main thread.
#include <functional>
#include <optional>
#include <string_view>

#include "model/processing/saturator_band_settings.h"
#include "settings/settings_store.h"

namespace velmar::settings {

// The undo history's step before an edit.
using Checkpoint = std::function<void()>;

// Switches between single-band colour and the three-band saturator. Nothing when already so;
// otherwise one checkpoint, and switching on while no band colours the sound seeds the mid band
// from the single-band drive, character and doubled drive. Switching off keeps the bands.
void setSaturatorMultiband(SettingsStore& store, bool on, const Checkpoint& checkpoint);

// Applies `edit` to a copy of band `index`, holds drive and mix to 0..1 and the trim to
// -12..12 dB, and writes the band back as one change. An index outside the list does nothing.
void withSaturatorBand(SettingsStore& store, int index, const std::function<void(model::SaturatorBandSettings&)>& edit);

// A control's two-way binding to one numeric field of a band: reading gives the field, or the
// fallback when there is no such band; writing is a band edit of that field.
struct SaturatorBandBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};
SaturatorBandBinding saturatorBinding(SettingsStore& store, int index, double model::SaturatorBandSettings::*field,
                                      double fallback);

// The soloed band while the multiband saturator is on and the solo names band 0..2.
std::optional<int> saturatorSoloIndex(const SettingsStore& store);

// Sets the crossover pair as saturatorCrossoverPair holds it, the low one first.
void setSaturatorCrossovers(SettingsStore& store, double low, double high);

// One checkpoint, then the starting point `id` (the "full" one for an id the catalogue lacks):
// mode, response, depth raised to its floor, largest reduction, focus, selectivity, stereo.
void applySoothePreset(SettingsStore& store, std::string_view id, const Checkpoint& checkpoint);

// The first starting point the Smoothness settings match, none when they match none.
std::optional<std::string_view> matchingSootheStartingPointId(const SettingsStore& store);

// The Smoothness focus as a pair: the low edge held to 80..8000 Hz, the high one to at least
// 1.5 x the low edge and at most 18000 Hz.
struct SootheFocus {
    double low = 2000.0;
    double high = 16000.0;
};
SootheFocus sootheFocusPair(double low, double high);
// Sets the focus as sootheFocusPair holds it, the low edge first.
void setSootheFocus(SettingsStore& store, double low, double high);

}  // namespace velmar::settings
