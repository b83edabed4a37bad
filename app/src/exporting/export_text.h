#pragma once
// Text rules shared by the tag writers of the encoders.
#include <string>
#include <string_view>

namespace velmar::exporting {

// `text` without leading and trailing white space and line breaks (Unicode's, as Qt knows them).
std::string trimmedTag(std::string_view text);

}  // namespace velmar::exporting
