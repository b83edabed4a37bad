#pragma once
// The repair workbench as a session stores it: the shared tuning, the editable repair
// operations and the companion file holding the audio they start from.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"
#include "model/source/repair_operation.h"

namespace velmar::model {

struct SavedRepairWorkbench {
    RepairTuning tuning;
    std::vector<RepairOperation> operations;
    std::optional<std::string> baselineFileName;  // a plain name inside the session package

    static constexpr auto fields() {
        return FieldList{
            stored("tuning", &SavedRepairWorkbench::tuning),
            stored("operations", &SavedRepairWorkbench::operations),
            stored("baselineFileName", &SavedRepairWorkbench::baselineFileName),
        };
    }
    VELMAR_RECORD_EQUALITY(SavedRepairWorkbench)
};

// Codecs compiled once, in source_codecs.cpp.
VELMAR_RECORD_EXTERN(SavedRepairWorkbench)

}  // namespace velmar::model
