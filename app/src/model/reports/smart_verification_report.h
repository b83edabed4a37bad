#pragma once
// What `smart-verify` found when it tested the resolved Smart settings against small
// alternatives on the song's own passages: whether it could check, the patch it proposes, how
// sure it is per candidate, and its concerns.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct SmartVerificationReport {
    std::string status;  // "checked", or "unavailable" without suitable passages
    std::int64_t passages = 0;
    std::int64_t tested = 0;
    std::string title;
    std::map<std::string, double> patch;
    std::map<std::string, double> confidence;
    std::vector<std::string> concerns;
    std::optional<std::map<std::string, double>> values;

    static constexpr auto fields() {
        using R = SmartVerificationReport;
        return FieldList{stored("status", &R::status),         stored("passages", &R::passages),
                          stored("tested", &R::tested),         stored("title", &R::title),
                          stored("patch", &R::patch),           stored("confidence", &R::confidence),
                          stored("concerns", &R::concerns),     stored("values", &R::values)};
    }
    VELMAR_RECORD_EQUALITY(SmartVerificationReport)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(SmartVerificationReport)

}  // namespace velmar::model
