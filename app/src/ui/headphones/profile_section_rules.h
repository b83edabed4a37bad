#pragma once
// What the Setup page's calibration block says about the profile in use: its symbol and ink, the
// detail line, whether "Clear profile" shows, and the texts of a finished or failed import.
// Pure values; any thread.
#include <QString>

#include <optional>

#include "headphones/headphone_profile.h"

namespace velmar::ui::headphones {

using velmar::headphones::FormFactor;
using velmar::headphones::HeadphoneProfile;

// "Over-ear", "In-ear", "Earbud".
QString formFactorLabel(FormFactor formFactor);
// "checkmark.seal.fill" for a measured (AutoEq) profile, else "slider.horizontal.3".
QString profileSymbol(const HeadphoneProfile& profile);
// A measured profile: "<form factor> · <source> · preamp %+.1f dB" with the safe preamp; a
// generic one: "Generic target shape - not a measured correction".
QString profileDetailText(const HeadphoneProfile& profile);
// Not the empty profile.
bool showsClearProfile(const HeadphoneProfile& profile);

inline constexpr const char* GENERIC_PROFILE_DETAIL = "Generic target shape - not a measured correction";

}  // namespace velmar::ui::headphones
