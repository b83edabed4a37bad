// The codecs of the report records whose headers have no source file of their own.
#include "model/reports/export_quality.h"
#include "model/reports/master_report.h"
#include "model/reports/master_review_evidence.h"
#include "model/reports/smart_context.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/smart_verification_report.h"
#include "model/reports/stem_report.h"

namespace velmar::model {

VELMAR_RECORD_INSTANTIATE(ExportQualityHotspot)
VELMAR_RECORD_INSTANTIATE(ExportQualityMeasurement)
VELMAR_RECORD_INSTANTIATE(MasterReport)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence::Window)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence::Finding)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence)
VELMAR_RECORD_INSTANTIATE(SmartAIAdvisory)
VELMAR_RECORD_INSTANTIATE(MusicNNContext)
VELMAR_RECORD_INSTANTIATE(MusicContext)
VELMAR_RECORD_INSTANTIATE(SmartGenreGuidance)
VELMAR_RECORD_INSTANTIATE(SmartVerificationReport)
VELMAR_RECORD_INSTANTIATE(StemReport::Padding)
VELMAR_RECORD_INSTANTIATE(StemReport::Alignment)
VELMAR_RECORD_INSTANTIATE(StemReport::Duplicate)
VELMAR_RECORD_INSTANTIATE(StemReport::Contribution)
VELMAR_RECORD_INSTANTIATE(StemReport::BandShare)
VELMAR_RECORD_INSTANTIATE(StemReport::BandContribution)
VELMAR_RECORD_INSTANTIATE(StemReport)

}  // namespace velmar::model
