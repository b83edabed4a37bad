#include <string>

#include "cli/handlers.h"
#include "cli/print_document.h"
#include "review/master_review.h"
#include "analysis/temporal_damage.h"

namespace velmar::cli {

// Reviews the finished render RENDERED against its source INPUT over the whole song, with the
// trims and fades the render used, and prints the review evidence.
void cmd_review_master(const text::Json& record) {
    const text::Json document = master::review_master(
        record.at("input").get<std::string>(), record.at("rendered").get<std::string>(),
        record.at("trim_start").get<double>(), record.at("trim_end").get<double>(),
        record.at("fade_in").get<double>(), record.at("fade_out").get<double>(), master::smart_temporal_damage);
    print_document("review-master", document);
}

}  // namespace velmar::cli
