#pragma once
// Settings of the Clarity processor, with the clamps every user of them applies first.
#include <tuple>

#include "model/records/record.h"

namespace velmar::model {

struct ClaritySettings {
    bool enabled = false;
    double amount = 0.3;       // 0..1
    double tilt = 0.25;        // -1..1
    double maxBoostDB = 1.5;   // 0..3 dB
    double maxCutDB = 3.0;     // 0..6 dB
    double lowHz = 300.0;      // lower edge of the Clarity band, 300..10000 Hz
    double highHz = 20000.0;   // upper edge, 375..20000 Hz and at least 1.25 x lowHz

    // Every field in range; a value that is not finite takes its default.
    ClaritySettings sanitized() const;

    static constexpr auto fields() {
        return FieldList{
            stored("enabled", &ClaritySettings::enabled),
            stored("amount", &ClaritySettings::amount),
            stored("tilt", &ClaritySettings::tilt),
            stored("maxBoostDB", &ClaritySettings::maxBoostDB),
            stored("maxCutDB", &ClaritySettings::maxCutDB),
            stored("lowHz", &ClaritySettings::lowHz),
            stored("highHz", &ClaritySettings::highHz),
        };
    }
    VELMAR_RECORD_EQUALITY(ClaritySettings)
};

// Codecs compiled once, in clarity_settings.cpp.
VELMAR_RECORD_EXTERN(ClaritySettings)

}  // namespace velmar::model
