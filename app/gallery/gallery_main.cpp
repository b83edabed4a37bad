// velmar-gallery FOLDER: renders contact sheets of the interface's views to PNG files in FOLDER
// for review (each kit view in the dark, light and high-contrast appearances; enabled, disabled,
// focused and compact), offscreen, with animations off. Prints each file written; exits 1 when
// a sheet could not be written, 2 on a wrong command line.
#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QThreadPool>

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
#include "stem_repair_tab_sheets.h"
#include "stems_sheets.h"
#include "stem_tab_sheets.h"
#include "loudness_sheets.h"
#include "precision_sheets.h"
#include "tone_sheets.h"
#include "ui/kit/theme_state.h"
#include "ui/viz/gl_programs.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: velmar-gallery FOLDER [SHARD SHARDS]\n");
        return 2;
    }
    // With a shard, only every SHARDS-th group of sheets from the SHARD-th on: the groups can be
    // rendered by several processes side by side.
    const int shard = argc == 4 ? std::atoi(argv[2]) : 0;
    const int shards = argc == 4 ? std::atoi(argv[3]) : 1;
    if (shards < 1 || shard < 0 || shard >= shards) {
        std::fprintf(stderr, "velmar-gallery: no shard %s of %s\n", argv[2], argv[3]);
        return 2;
    }
    // The sheets need no display; pixel ratio 1 so that sheets compare across machines.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_SCALE_FACTOR", "1", 1);
    QApplication application(argc, argv);
    // Sheets are pictures of the QPainter paths, the same on every machine.
    velmar::ui::viz::setGpuDrawingAllowed(false);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The raster engine spreads each large antialiased fill over the global thread pool and
    // waits for it: with a thread per core, every such fill wakes a dozen threads for a few rows
    // each. Two threads draw the same pixels at a fraction of the wake-ups, and leave background
    // work its concurrency.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    velmar::ui::kit::ThemeState::instance().setAnimationsEnabled(false);
    velmar::ui::kit::ThemeState::instance().applyPalette();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "velmar-gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    // Each group writes its sheets and says how many it owes.
    struct SheetGroup {
        QStringList (*write)(const QString&);
        qsizetype (*count)();
    };
    const SheetGroup groups[] = {
        {velmar::gallery::writeKitSheets, [] { return qsizetype(velmar::gallery::kitSheetCount()); }},
        {velmar::gallery::writeKnobSheets, [] { return qsizetype(velmar::gallery::knobSheetCount()); }},
        {velmar::gallery::writeWaveformSheets, [] { return qsizetype(velmar::gallery::waveformSheetCount()); }},
        {velmar::gallery::writeMeterSheets, [] { return qsizetype(velmar::gallery::meterSheetCount()); }},
        {velmar::gallery::writeListeningSheets, [] { return qsizetype(velmar::gallery::listeningSheetCount()); }},
        {velmar::gallery::writeScopeSheets, [] { return qsizetype(velmar::gallery::scopeSheetCount()); }},
        {velmar::gallery::writeShellSheets, [] { return qsizetype(velmar::gallery::shellSheetCount()); }},
        {velmar::gallery::writeExportSheets, [] { return qsizetype(velmar::gallery::exportSheetCount()); }},
        {velmar::gallery::writeRootSheets, [] { return qsizetype(velmar::gallery::rootSheetCount()); }},
        {velmar::gallery::writeChromeSheets, [] { return qsizetype(velmar::gallery::chromeSheetCount()); }},
        {velmar::gallery::writeGuidedSheets, [] { return qsizetype(velmar::gallery::guidedSheetCount()); }},
        {velmar::gallery::writeGuidedListeningSheets, [] { return qsizetype(velmar::gallery::guidedListeningSheetCount()); }},
        {velmar::gallery::writeStudioSheets, [] { return qsizetype(velmar::gallery::studioSheetCount()); }},
        {velmar::gallery::writeToneSheets, [] { return qsizetype(velmar::gallery::toneSheetCount()); }},
        {velmar::gallery::writePrecisionSheets, [] { return qsizetype(velmar::gallery::precisionSheetCount()); }},
        {velmar::gallery::writeDirectionSheets, [] { return qsizetype(velmar::gallery::directionSheetCount()); }},
        {velmar::gallery::writeStereoSheets, [] { return qsizetype(velmar::gallery::stereoSheetCount()); }},
        {velmar::gallery::writeColorSheets, [] { return qsizetype(velmar::gallery::colorSheetCount()); }},
        {velmar::gallery::writeDynamicsSheets, [] { return qsizetype(velmar::gallery::dynamicsSheetCount()); }},
        {velmar::gallery::writeStemsSheets, [] { return qsizetype(velmar::gallery::stemsSheetCount()); }},
        {velmar::gallery::writeStemRepairSheets, [] { return qsizetype(velmar::gallery::stemRepairSheetCount()); }},
        {velmar::gallery::writeStemTabSheets, [] { return qsizetype(velmar::gallery::stemTabSheetCount()); }},
        {velmar::gallery::writeCharacterSheets, [] { return qsizetype(velmar::gallery::characterSheetCount()); }},
        {velmar::gallery::writeLoudnessSheets, [] { return qsizetype(velmar::gallery::loudnessSheetCount()); }},
        {velmar::gallery::writeHomeSheets, [] { return qsizetype(velmar::gallery::homeSheetCount()); }},
        {velmar::gallery::writeHelpSheets, [] { return qsizetype(velmar::gallery::helpSheetCount()); }},
        {velmar::gallery::writeHeadphoneSheets, [] { return qsizetype(velmar::gallery::headphoneSheetCount()); }},
        {velmar::gallery::writeReferenceSheets, [] { return qsizetype(velmar::gallery::referenceSheetCount()); }},
        {velmar::gallery::writeAlbumSheets, [] { return qsizetype(velmar::gallery::albumSheetCount()); }},
        {velmar::gallery::writeRepairSheets, [] { return qsizetype(velmar::gallery::repairSheetCount()); }},
        {velmar::gallery::writeRepairHistorySheets, [] { return qsizetype(velmar::gallery::repairHistorySheetCount()); }},
        {velmar::gallery::writeReviewSheets, [] { return qsizetype(velmar::gallery::reviewSheetCount()); }},
        // Last, at index 32: the third shard, the lightest.
        {velmar::gallery::writeStemRepairTabSheets, [] { return qsizetype(velmar::gallery::stemRepairTabSheetCount()); }}};
    bool complete = true;
    int index = 0;
    for (const SheetGroup& group : groups) {
        if (index++ % shards != shard) continue;
        const QStringList written = group.write(folder);
        for (const QString& name : written) std::printf("%s\n", qPrintable(QDir(folder).filePath(name)));
        complete = complete && written.size() == group.count();
    }
    return complete ? 0 : 1;
}
