#include "exporting/export_error.h"

#include <system_error>

#include "bridge/export_container.h"

namespace velmar::exporting {

std::string formatLabel(model::ExportFormat format) { return bridge::ExportQualityAssessment::formatName(format); }

ExportError exportError(model::ExportFormat format, const std::exception& underlying) {
    int code = 1;
    std::string description;
    if (const auto* exportFailure = dynamic_cast<const ExportError*>(&underlying)) {
        code = exportFailure->code();
        description = exportFailure->description();
    } else if (dynamic_cast<const bridge::ExportContainerError*>(&underlying) != nullptr) {
        code = bridge::ExportContainerError::CODE;
        description = underlying.what();
    } else if (dynamic_cast<const bridge::ExportVerificationError*>(&underlying) != nullptr) {
        code = bridge::ExportVerificationError::CODE;
        description = underlying.what();
    } else {
        if (const auto* systemFailure = dynamic_cast<const std::system_error*>(&underlying)) {
            code = systemFailure->code().value();
        }
        description = underlying.what();
    }
    return ExportError(code, formatLabel(format) + " export failed: " + description);
}

}  // namespace velmar::exporting
