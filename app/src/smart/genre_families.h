#pragma once
// The genre families Smart Analysis reasons about and the user's Sound Context around them:
// display labels, the families a user can choose, and the canonical form of a Sound Context
// that every genre computation works from. The stored forms live in the model.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/enum_words.h"
#include "model/reports/smart_genre_guidance.h"

namespace velmar::smart {

using model::MusicGenreFamily;
using model::SmartGenreGuidance;

// Every family in declaration order: the order of the advisor features and of every walk over
// a probability map.
inline constexpr std::array<MusicGenreFamily, 10> ALL_FAMILIES = model::allCases<MusicGenreFamily>();

// The nine families a user can choose: every family but `unknown`.
std::array<MusicGenreFamily, 9> selectableCases();

// The display label, e.g. "Hip-Hop / R&B"; `unknown` reads "Hybrid / Other".
std::string_view label(MusicGenreFamily family);

// The guidance as the genre computations use it. Without a primary, or with `unknown` as the
// primary, it is Auto Detect: no families and weight 0.5. Otherwise the secondary is dropped
// when it is `unknown` or the primary itself, and the weight is limited to 0.2...0.8 (a weight
// that is not a number reads 0.5).
SmartGenreGuidance normalized(const SmartGenreGuidance& guidance);

// Display text of the guidance as stored (not normalised): "Auto Detect" without a primary, the
// primary's label alone without a secondary, else both labels joined by " + ".
std::string summary(const SmartGenreGuidance& guidance);

// The stored primary and secondary, in that order, leaving out absent ones (not normalised).
std::vector<MusicGenreFamily> selectedFamilies(const SmartGenreGuidance& guidance);

}  // namespace velmar::smart
