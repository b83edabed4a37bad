// The warnings a stem sum gives the user.
#include "model/reports/stem_report.h"

#include "text/decimal_rounding.h"

namespace velmar::model {

namespace {

std::string stemReportQuoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::vector<std::string> StemReport::warnings() const {
    std::vector<std::string> out;
    for (const Duplicate& pair : duplicates) {
        out.push_back(stemReportQuoted(pair.a) + " and " + stemReportQuoted(pair.b) +
                      " are almost identical. Check you have not loaded a full mix alongside its stems.");
    }
    for (const Alignment& offset : alignment) {
        out.push_back(stemReportQuoted(offset.name) + " sits " + text::fixed_text(offset.offsetMs, 1, true) +
                      " ms against the first stem. Not corrected; check it is intentional.");
    }
    for (const Padding& pad : padded) {
        out.push_back(stemReportQuoted(pad.name) + " was " + text::fixed_text(pad.addedSec, 2) +
                      " s shorter and was padded with silence.");
    }
    // A trim that is not a number fails this test and gives no warning.
    if (headroomTrimDB < 0.0) {
        out.push_back("The stems summed to " + text::fixed_text(summedPeakDB, 1, true) + " dBFS, so the bus was trimmed " +
                      text::fixed_text(headroomTrimDB, 1) + " dB before mastering.");
    }
    return out;
}

}  // namespace velmar::model
