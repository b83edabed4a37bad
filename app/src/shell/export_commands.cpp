#include "shell/export_commands.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "document/app_model.h"
#include "exporting/export_placement.h"

namespace velmar::shell {

ExportFormatPanel exportFormatPanel(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::wav24: return {"24-bit WAV", "wav", "*.wav"};
    case model::ExportFormat::wav16: return {"16-bit WAV", "wav", "*.wav"};
    case model::ExportFormat::mp3High: return {"High Quality MP3", "mp3", "*.mp3"};
    case model::ExportFormat::aacHigh: return {"High Quality AAC", "m4a", "*.m4a"};
    case model::ExportFormat::flacHigh: return {"FLAC (Lossless)", "flac", "*.flac"};
    }
    return {"24-bit WAV", "wav", "*.wav"};
}

ExportCommands::ExportCommands(document::AppModel& model, FilePanels& panels) : model_(model), panels_(panels) {}

void ExportCommands::exportMaster(model::ExportFormat format) {
    const ExportFormatPanel panel = exportFormatPanel(format);
    const std::string base = model_.documentFileBaseName();
    const auto chosen = panels_.saveExport(ExportSavePanel{std::string("Export ") + panel.name, "Export", "",
                                                           base + "_master." + panel.extension, {panel.pattern}});
    if (!chosen || chosen->empty()) return;
    model_.exportTo(*chosen, format);
}

void ExportCommands::exportAllFormats() {
    const std::string base = model_.documentFileBaseName();
    const auto chosen = panels_.saveExport(
        ExportSavePanel{"Export All Formats", "Export ZIP", EXPORT_ALL_MESSAGE, base + "_master_exports.zip", {"*.zip"}});
    if (!chosen || chosen->empty()) return;
    using model::ExportFormat;
    model_.exportAll(*chosen, base + "_master",
                     {ExportFormat::wav24, ExportFormat::wav16, ExportFormat::flacHigh, ExportFormat::mp3High,
                      ExportFormat::aacHigh});
}

void ExportCommands::exportStemSum() {
    const std::optional<std::string> sum = model_.stemSumURL();
    if (model_.stems().empty() || !sum) return;
    const std::string base = model_.documentFileBaseName();
    const auto chosen = panels_.saveExport(
        ExportSavePanel{"", "", "Save the summed stems, before any mastering", base + " (summed).wav", {"*.wav"}});
    if (!chosen || chosen->empty()) return;
    try {
        // A work file beside the destination, renamed over it once whole: a failure leaves the
        // file that was there untouched.
        exporting::copyExportAtomically(*sum, *chosen, "wav");
    } catch (const std::exception& error) {
        model_.setStatus(std::string("Could not save the summed stems: ") + error.what());
        return;
    }
    model_.setStatus("Saved the summed stems to " + std::filesystem::path(*chosen).filename().string() + ".");
}

void ExportCommands::exportProcessedStems() {
    const auto chosen =
        panels_.chooseFolder(FolderPanel{"Choose a folder for the processed stems and the stereo master", "Export"});
    if (!chosen || chosen->empty()) return;
    model_.exportProcessedStems(*chosen);
}

void ExportCommands::handleFileExportCommand(const QString& command) {
    if (!model_.inputURL()) return;
    if (model_.isAnalyzing() || model_.isInitialProcessing() || model_.isSummingStems() || model_.isExporting()) return;
    if (const auto format = model::fromWord<model::ExportFormat>(command.toStdString())) {
        exportMaster(*format);
        return;
    }
    ui::main::ContentController* controller = controller_;
    if (command == QLatin1String("options")) {
        if (controller) controller->state().setShowingExportOptions(true);
    } else if (command == QLatin1String("metadata")) {
        if (controller) controller->state().setShowingExportMetadata(true);
    } else if (command == QLatin1String("qualityPreview")) {
        if (controller) controller->presentReview(ui::tools::ReviewPage::sound);
    } else if (command == QLatin1String("codecPreview")) {
        if (controller) controller->presentReview(ui::tools::ReviewPage::codec);
    } else if (command == QLatin1String("allFormats")) {
        exportAllFormats();
    } else if (command == QLatin1String("stemSum")) {
        if (!model_.stems().empty()) exportStemSum();
    } else if (command == QLatin1String("processedStems")) {
        if (!model_.stems().empty()) exportProcessedStems();
    }
}

ui::main::SheetActions ExportCommands::sheetActions() {
    ui::main::SheetActions actions;
    actions.exportMaster = [this](model::ExportFormat format) { exportMaster(format); };
    actions.exportAllFormats = [this] { exportAllFormats(); };
    actions.exportStemSum = [this] { exportStemSum(); };
    actions.exportProcessedStems = [this] { exportProcessedStems(); };
    return actions;
}

}  // namespace velmar::shell
