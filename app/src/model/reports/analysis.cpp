#include "model/reports/analysis.h"

namespace velmar::model {

std::array<std::pair<std::string_view, double>, 7> SpectralBalance::ordered() const {
    return {{{"Sub", sub}, {"Low", low}, {"LoMid", lowMid}, {"Mid", mid}, {"HiMid", highMid}, {"Pres", presence},
             {"Air", air}}};
}

VELMAR_RECORD_INSTANTIATE(SpectralBalance)
VELMAR_RECORD_INSTANTIATE(BandCorrelations)
VELMAR_RECORD_INSTANTIATE(AnalysisFocus)
VELMAR_RECORD_INSTANTIATE(DecisionSection)
VELMAR_RECORD_INSTANTIATE(TonalPlanBand)
VELMAR_RECORD_INSTANTIATE(TonalPlan)
VELMAR_RECORD_INSTANTIATE(Analysis)

AnalysisFocus analysisFocus(const Analysis& analysis) {
    if (analysis.decisionFocus) return *analysis.decisionFocus;
    AnalysisFocus focus;
    focus.sampleRate = analysis.sampleRate;
    focus.durationSec = analysis.durationSec;
    focus.channels = analysis.channels;
    focus.lufs = analysis.lufs;
    focus.samplePeakDB = analysis.samplePeakDB;
    focus.truePeakDB = analysis.truePeakDB;
    focus.crestFactorDB = analysis.crestFactorDB;
    focus.correlation = analysis.correlation;
    focus.bandCorrelations = analysis.bandCorrelations;
    focus.spectralBalance = analysis.spectralBalance;
    return focus;
}

}  // namespace velmar::model
