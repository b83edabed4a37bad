#pragma once
// What a finished export reports: each checked file with its verdict, and the export as a
// whole, as the receipt and the delivery review show them.
#include <optional>
#include <string>
#include <vector>

#include "bridge/export_container.h"
#include "model/reports/export_quality.h"
#include "model/processing/setting_enums.h"
#include "model/records/value_types.h"

namespace velmar::exporting {

// The identity of a flagged moment: its kind, "-", and its time in the shortest text that
// reads back as the same double ("click-12.5", "click-3.0").
std::string hotspotIdentity(const model::ExportQualityHotspot& hotspot);

// One checked file.
struct FinishedExportReview {
    model::Uuid id = model::Uuid::random();
    std::string name;                             // the file's name (last path component)
    std::optional<std::string> fileURL;           // where it stands; none inside a ZIP
    bridge::ExportQualityAssessment assessment;
    std::optional<std::string> archiveURL;        // the ZIP package that holds it
    std::optional<std::string> archiveEntryName;  // "<archive's top folder>/<name>"
    std::optional<model::ExportFormat> format;
};

// One finished export (a single file or a ZIP package).
struct ExportCompletion {
    model::Uuid id = model::Uuid::random();
    std::string destination;                   // the file or ZIP written
    std::vector<FinishedExportReview> files;   // in the order they were checked
    // What the master itself warns of, whatever the file: a loudness target the render missed.
    std::vector<std::string> masterNotes;

    // The master's notes, then every warning of every file, file by file. With two or more
    // files each file warning reads "<name>: <warning>"; with one it is given unchanged.
    std::vector<std::string> warnings() const;
    // The flagged moments of all files together.
    std::size_t momentCount() const;
};

}  // namespace velmar::exporting
