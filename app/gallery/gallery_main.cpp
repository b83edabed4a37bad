// velmar-gallery FOLDER: renders contact sheets of the interface's views to PNG files in FOLDER
// for review (each kit view in the dark, light and high-contrast appearances; enabled, disabled,
// focused and compact), offscreen, with animations off. Prints each file written; exits 1 when
// a sheet could not be written, 2 on a wrong command line.
#include <QApplication>
#include <QDir>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

#include "album_sheets.h"
#include "chrome_sheets.h"
#include "export_sheets.h"
#include "home_sheets.h"
#include "guided_listening_sheets.h"
#include "headphone_sheets.h"
#include "help_sheets.h"
#include "guided_sheets.h"
#include "studio_sheets.h"
#include "kit_sheets.h"
#include "knob_sheets.h"
#include "listening_sheets.h"
#include "meter_sheets.h"
#include "scope_sheets.h"
#include "waveform_sheets.h"
#include "reference_sheets.h"
#include "repair_history_sheets.h"
#include "repair_sheets.h"
#include "review_sheets.h"
#include "root_sheets.h"
#include "shell_sheets.h"
#include "direction_sheets.h"
#include "stereo_sheets.h"
#include "character_sheets.h"
#include "color_sheets.h"
#include "dynamics_sheets.h"
#include "stem_repair_sheets.h"
#include "stems_sheets.h"
#include "stem_tab_sheets.h"
#include "loudness_sheets.h"
#include "precision_sheets.h"
#include "tone_sheets.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/gl_programs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmar-gallery FOLDER\n");
        return 2;
    }
    // The sheets need no display; pixel ratio 1 so that sheets compare across machines.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication application(argc, argv);
    // Sheets are pictures of the QPainter paths, the same on every machine.
    velmar::ui::viz::setGpuDrawingAllowed(false);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    velmar::ui::kit::ThemeState::instance().setAnimationsEnabled(false);
    velmar::ui::kit::ThemeState::instance().applyPalette();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "velmar-gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    const QStringList written = velmar::gallery::writeKitSheets(folder);
    for (const QString& name : written) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList knobs = velmar::gallery::writeKnobSheets(folder);
    for (const QString& name : knobs) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList waveforms = velmar::gallery::writeWaveformSheets(folder);
    for (const QString& name : waveforms) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList meters = velmar::gallery::writeMeterSheets(folder);
    for (const QString& name : meters) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList listening = velmar::gallery::writeListeningSheets(folder);
    for (const QString& name : listening) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList scopes = velmar::gallery::writeScopeSheets(folder);
    for (const QString& name : scopes) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList shell = velmar::gallery::writeShellSheets(folder);
    for (const QString& name : shell) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList exports = velmar::gallery::writeExportSheets(folder);
    for (const QString& name : exports) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList root = velmar::gallery::writeRootSheets(folder);
    for (const QString& name : root) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList chrome = velmar::gallery::writeChromeSheets(folder);
    for (const QString& name : chrome) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList guided = velmar::gallery::writeGuidedSheets(folder);
    for (const QString& name : guided) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList guidedListening = velmar::gallery::writeGuidedListeningSheets(folder);
    for (const QString& name : guidedListening) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList studio = velmar::gallery::writeStudioSheets(folder);
    for (const QString& name : studio) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList tone = velmar::gallery::writeToneSheets(folder);
    for (const QString& name : tone) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList precision = velmar::gallery::writePrecisionSheets(folder);
    for (const QString& name : precision) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList direction = velmar::gallery::writeDirectionSheets(folder);
    for (const QString& name : direction) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList stereo = velmar::gallery::writeStereoSheets(folder);
    for (const QString& name : stereo) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList color = velmar::gallery::writeColorSheets(folder);
    for (const QString& name : color) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList dynamics = velmar::gallery::writeDynamicsSheets(folder);
    for (const QString& name : dynamics) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList stemsCard = velmar::gallery::writeStemsSheets(folder);
    for (const QString& name : stemsCard) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList stemRepair = velmar::gallery::writeStemRepairSheets(folder);
    for (const QString& name : stemRepair) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList stemTabs = velmar::gallery::writeStemTabSheets(folder);
    for (const QString& name : stemTabs) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList character = velmar::gallery::writeCharacterSheets(folder);
    for (const QString& name : character) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList loudness = velmar::gallery::writeLoudnessSheets(folder);
    for (const QString& name : loudness) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList home = velmar::gallery::writeHomeSheets(folder);
    for (const QString& name : home) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList help = velmar::gallery::writeHelpSheets(folder);
    for (const QString& name : help) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList headphones = velmar::gallery::writeHeadphoneSheets(folder);
    for (const QString& name : headphones) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList reference = velmar::gallery::writeReferenceSheets(folder);
    for (const QString& name : reference) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList album = velmar::gallery::writeAlbumSheets(folder);
    for (const QString& name : album) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList repair = velmar::gallery::writeRepairSheets(folder);
    for (const QString& name : repair) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList repairHistory = velmar::gallery::writeRepairHistorySheets(folder);
    for (const QString& name : repairHistory) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    const QStringList review = velmar::gallery::writeReviewSheets(folder);
    for (const QString& name : review) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
    return written.size() == velmar::gallery::kitSheetCount() && knobs.size() == velmar::gallery::knobSheetCount() &&
                   waveforms.size() == velmar::gallery::waveformSheetCount() &&
                   meters.size() == velmar::gallery::meterSheetCount() &&
                   listening.size() == velmar::gallery::listeningSheetCount() &&
                   scopes.size() == velmar::gallery::scopeSheetCount() &&
                   shell.size() == velmar::gallery::shellSheetCount() &&
                   exports.size() == velmar::gallery::exportSheetCount() &&
                   root.size() == velmar::gallery::rootSheetCount() &&
                   chrome.size() == velmar::gallery::chromeSheetCount() &&
                   guided.size() == velmar::gallery::guidedSheetCount() &&
                   guidedListening.size() == velmar::gallery::guidedListeningSheetCount() &&
                   studio.size() == velmar::gallery::studioSheetCount() &&
                   tone.size() == velmar::gallery::toneSheetCount() &&
                   precision.size() == velmar::gallery::precisionSheetCount() &&
                   direction.size() == velmar::gallery::directionSheetCount() &&
                   stereo.size() == velmar::gallery::stereoSheetCount() &&
                   color.size() == velmar::gallery::colorSheetCount() &&
                   dynamics.size() == velmar::gallery::dynamicsSheetCount() &&
                   stemsCard.size() == velmar::gallery::stemsSheetCount() &&
                   stemRepair.size() == velmar::gallery::stemRepairSheetCount() &&
                   stemTabs.size() == velmar::gallery::stemTabSheetCount() &&
                   character.size() == velmar::gallery::characterSheetCount() &&
                   loudness.size() == velmar::gallery::loudnessSheetCount() &&
                   home.size() == velmar::gallery::homeSheetCount() &&
                   help.size() == velmar::gallery::helpSheetCount() &&
                   headphones.size() == velmar::gallery::headphoneSheetCount() &&
                   reference.size() == velmar::gallery::referenceSheetCount() &&
                   album.size() == velmar::gallery::albumSheetCount() &&
                   repair.size() == velmar::gallery::repairSheetCount() &&
                   repairHistory.size() == velmar::gallery::repairHistorySheetCount() &&
                   review.size() == velmar::gallery::reviewSheetCount()
               ? 0
               : 1;
}
