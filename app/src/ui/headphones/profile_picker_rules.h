#pragma once
// The headphone profile picker's lists and words as pure functions: which imported and catalogue
// profiles a query and a form factor show and in which order, the recently used profiles that
// pass the filter, the brand sections of the unsearched list, and the texts of the header, the
// chips, the rows, the stars and the empty result.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "headphones/headphone_profile.h"
#include "ui/headphones/profile_section_rules.h"

namespace velmar::ui::headphones {

using velmar::headphones::FormFactor;
using velmar::headphones::HeadphoneProfile;

inline constexpr int PICKER_SEARCH_LIMIT = 400;
inline constexpr const char* PICKER_TITLE = "HEADPHONE MODEL";
inline constexpr const char* PICKER_ALL = "All";
inline constexpr const char* PICKER_RECENTS = "RECENTLY USED";
inline constexpr const char* PICKER_PLACEHOLDER = "Search headphones\u2026";
inline constexpr const char* PICKER_EMPTY_HINT = "Try the brand on its own, or switch form factor.";
inline constexpr const char* PICKER_CLEAR_SEARCH = "Clear search";
inline constexpr const char* PICKER_CREDIT =
    "Bundled entries are generic target shapes, not measurements. Import an AutoEq ParametricEQ.txt for your model.";
inline constexpr const char* STAR_DEFAULT_TIP = "Your default. New sessions start with this.";
inline constexpr const char* STAR_MAKE_DEFAULT_TIP = "Make this the default for new sessions.";

struct PickerSection {
    std::string brand;
    std::vector<HeadphoneProfile> items;
    bool operator==(const PickerSection&) const = default;
};

// The chips' labels are formFactorLabel's ("Over-ear", "In-ear", "Earbud").
// No filter passes everything; otherwise the profile's own form factor must match.
bool passesFormFactor(const HeadphoneProfile& profile, std::optional<FormFactor> formFactor);
// The imports that pass the filter and whose names contain the query as typed (no trim, letter
// case ignored), then the catalogue's search of the query (limit 400). No duplicate is removed.
std::vector<HeadphoneProfile> pickerResults(const std::vector<HeadphoneProfile>& imports,
                                            const std::vector<HeadphoneProfile>& catalogue, const QString& query,
                                            std::optional<FormFactor> formFactor);
// The recently used profiles that pass the filter, in the store's order.
std::vector<HeadphoneProfile> pickerRecents(const std::vector<HeadphoneProfile>& recents,
                                            std::optional<FormFactor> formFactor);
// The first space-separated word of a name; a name of nothing but spaces is its own brand.
std::string profileBrand(const std::string& name);
// One section per exact brand, its profiles by name (byte order, stable), the sections by their
// lower-cased brand (stable).
std::vector<PickerSection> pickerSections(const std::vector<HeadphoneProfile>& results);

// "653 profiles"; "Catalogue not installed" for none.
QString profileCountText(std::size_t count);
// "Nothing matches “…”" with the query as typed.
QString emptyResultText(const QString& query);
// The safe preamp as "%+.1f dB".
QString safePreampText(double dB);
// "<name>, measured by <source>".
QString rowAccessibleName(const HeadphoneProfile& profile);
// "<source> · <rig>".
QString rowDetailText(const HeadphoneProfile& profile);
QString starTip(bool isDefault);
// "Remove <name> as default" / "Set <name> as default".
QString starAccessibleName(const HeadphoneProfile& profile, bool isDefault);

}  // namespace velmar::ui::headphones
