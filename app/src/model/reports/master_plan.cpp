#include "model/reports/master_plan.h"

#include "text/json_text.h"

namespace velmar::model {

std::string EQBand::id() const { return kind + "-" + text::float_repr(freq); }

VELMAR_RECORD_INSTANTIATE(EQBand)
VELMAR_RECORD_INSTANTIATE(MasterPlan)

}  // namespace velmar::model
