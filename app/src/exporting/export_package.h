#pragma once
// The pure rules of the all-formats ZIP package: the name its folder and entries take, the
// progress and stage texts of its formats, and the names inside the archive.
#include <cstddef>
#include <string>
#include <string_view>

#include "model/processing/setting_enums.h"

namespace velmar::exporting {

// The private work folder of one package: prefix + a fresh upper-case UUID.
inline constexpr std::string_view PACKAGE_FOLDER_PREFIX = "velmar_export_package_";
// The archive's one top folder: base name + this suffix.
inline constexpr std::string_view PACKAGE_EXPORTS_SUFFIX = "_exports";
inline constexpr const char* PACKAGE_ZIP_STAGE = "Creating ZIP package\u2026";
inline constexpr double PACKAGE_ZIP_PROGRESS = 0.92;

// A base name typed by the user (a stem session's name), made safe to name a folder and the
// entries of an archive: "/", NUL and control characters (C0, DEL and the UTF-8 C1 range)
// become "_" and leading dots are dropped, so no entry can leave its folder or hide.
std::string packageBaseName(std::string_view typed);

// "<n> formats ZIP".
std::string packageFormatLabel(std::size_t formatCount);

// Progress before format `index` (from 0) of `count`: index / count x 0.21 + 0.70; with
// index == count, the value after the last format.
double packageFormatProgress(std::size_t index, std::size_t count);

// The glide after each format: 420 ms for one format, 210 ms for two, 180 ms for more.
int packageGlideMs(std::size_t formatCount);

// "Encoding and checking <label> (<index + 1>/<count>)…", the stage of one format.
std::string packageFormatStage(model::ExportFormat format, std::size_t index, std::size_t count);
// "Encoding and checking <label>…", its status line.
std::string packageFormatStatus(model::ExportFormat format);

// The archive's path of a file: "<exports folder>/<file>".
std::string packageEntryName(std::string_view exportsFolder, std::string_view fileName);

}  // namespace velmar::exporting
