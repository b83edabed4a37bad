#pragma once
// The one thing that most deserves the listener's attention before delivery, and where to go for
// it: an open delivery check, then a moment of the full-song review to audition, then a setting
// the Smart check is concerned about, then a refinement the Smart check found. Plain values; the
// model is read on the main thread.
#include <optional>
#include <string>

#include "model/reports/smart_verification_report.h"

namespace velmar::document {

class AppModel;

struct GuidedAttention {
    enum class Destination { details, song, delivery };

    std::string title;
    Destination destination = Destination::details;

    // The first rule that applies decides: delivery issues, listening moments, settings concerns
    // (each with its count, "1 delivery check to review", "3 moments to audition"…), then "A
    // refinement to compare"; none when nothing applies.
    // A loudness target the current render missed (its shortfall in LU) names itself instead of
    // the count: "Loudness target missed by 1.5 LU".
    static std::optional<GuidedAttention> make(int deliveryIssues, int listeningMoments, int settingsConcerns,
                                               bool hasRefinement, std::optional<double> targetShortfallLU = {});
    // The four inputs gathered from the model: open release checks of a current render with a
    // report, findings of a current full-song review's baseline, concerns of a current Smart
    // check report and whether that report offers exactly one checked change.
    static std::optional<GuidedAttention> current(const AppModel& model);
    // A Smart check report offers a refinement: "checked" over at least one passage, at least two
    // alternatives tested and exactly one setting patched.
    static bool offersRefinement(const model::SmartVerificationReport& report);

    friend bool operator==(const GuidedAttention&, const GuidedAttention&) = default;
};

}  // namespace velmar::document
