#include <optional>
#include <string>

#include "cli/handlers.h"
#include "cli/print_document.h"
#include "review/export_measurement.h"

namespace velmar::cli {

// Measures the finished delivery file INPUT and prints its export measurement; `--ceiling-db`
// (absent = null) enables the true-peak hotspots.
void cmd_verify_export(const text::Json& record) {
    const text::Json& ceiling = record.at("ceiling_db");
    const std::optional<double> ceiling_dbtp =
        ceiling.is_null() ? std::nullopt : std::optional<double>(ceiling.get<double>());
    const text::Json document = master::measure_export_file(record.at("input").get<std::string>(), ceiling_dbtp);
    print_document("verify-export", document);
}

}  // namespace velmar::cli
