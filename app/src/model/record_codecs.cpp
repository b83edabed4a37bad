// The codecs of the records whose headers have no source file of their own.
#include "model/custom_preset_settings.h"
#include "model/export_quality.h"
#include "model/listening_note.h"
#include "model/master_report.h"
#include "model/master_review_evidence.h"
#include "model/mastering_state.h"
#include "model/repair_scan_report.h"
#include "model/repair_workbench.h"
#include "model/session_document.h"
#include "model/smart_context.h"
#include "model/smart_genre_guidance.h"
#include "model/smart_verification_report.h"
#include "model/stem_report.h"

namespace velmar::model {

VELMAR_RECORD_INSTANTIATE(CustomPresetSettings)
VELMAR_RECORD_INSTANTIATE(ExportQualityHotspot)
VELMAR_RECORD_INSTANTIATE(ExportQualityMeasurement)
VELMAR_RECORD_INSTANTIATE(ListeningNote)
VELMAR_RECORD_INSTANTIATE(MasterReport)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence::Window)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence::Finding)
VELMAR_RECORD_INSTANTIATE(MasterReviewEvidence)
VELMAR_RECORD_INSTANTIATE(MasteringState)
VELMAR_RECORD_INSTANTIATE(MasterSnapshot)
VELMAR_RECORD_INSTANTIATE(RepairFinding)
VELMAR_RECORD_INSTANTIATE(RepairScanReport)
VELMAR_RECORD_INSTANTIATE(SavedRepairWorkbench)
VELMAR_RECORD_INSTANTIATE(SavedStem)
VELMAR_RECORD_INSTANTIATE(SavedMasterVersion)
VELMAR_RECORD_INSTANTIATE(VelmarSession)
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
