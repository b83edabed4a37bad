#include "model/master_plan.h"

#include "text/json_text.h"

namespace velmar::model {

std::string EQBand::id() const { return kind + "-" + text::float_repr(freq); }

}  // namespace velmar::model
