// The codecs of the source records whose headers have no source file of their own.
#include "model/source/repair_scan_report.h"
#include "model/source/repair_workbench.h"

namespace velmar::model {

VELMAR_RECORD_INSTANTIATE(RepairFinding)
VELMAR_RECORD_INSTANTIATE(RepairScanReport)
VELMAR_RECORD_INSTANTIATE(SavedRepairWorkbench)

}  // namespace velmar::model
