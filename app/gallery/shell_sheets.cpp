#include "shell_sheets.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "shell/app_delegate.h"
#include "shell/app_icon.h"
#include "shell/main_window.h"
#include "shell/qt_prompter.h"
#include "shell/tool_window_controller.h"
#include "ui/kit/motion.h"
#include "ui/kit/theme_state.h"
#include "ui/tools/tool_layouts.h"
#include "ui/viz/spectrum_analyzer_view.h"

namespace velmar::gallery {

namespace {

// The desktop's theme as the sheet's column has it.
class ShellSheetTheme final : public shell::SystemThemeSource {
public:
    bool systemIsDark() const override { return ui::kit::ThemeState::instance().scheme() == ui::kit::ColorScheme::dark; }
};

}  // namespace

int shellSheetCount() { return 5; }

QStringList writeShellSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    shell::QtPrompter prompter;
    shell::QtFilePanels panels;
    ShellSheetTheme theme;
    std::vector<std::unique_ptr<shell::AppDelegate>> delegates;

    WidgetSheet sheet;
    sheet.fileName = QStringLiteral("shell-main-window.png");
    sheet.title = QStringLiteral("Main window at launch (placeholder)");
    sheet.states = {QStringLiteral("no song"), QStringLiteral("song loaded")};
    sheet.cell = QSize(1280, 805);
    sheet.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        // The window follows the column's scheme as the "system" choice.
        preferences.setValue(QStringLiteral("velmar.appearance"), QStringLiteral("system"));
        shell::ShellServices services;
        services.preferences = &preferences;
        services.prompter = &prompter;
        services.filePanels = &panels;
        services.systemTheme = &theme;
        services.recoveryRoot = scratch.filePath(QStringLiteral("recovery")).toStdString();
        services.makeOutputDeviceProvider = [] { return nullptr; };
        services.personalizationFile = scratch.filePath(QStringLiteral("SmartPreferences.json"));
        services.quitApplication = [] {};
        services.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        services.makeModel = [&]() -> std::unique_ptr<document::AppModel> {
            document::AppModelServices m = sheetModelServices(preferences, scratch, &prompter);
            return std::make_unique<document::AppModel>(std::move(m));
        };
        auto delegate = std::make_unique<shell::AppDelegate>(services);
        if (!delegate->applicationDidFinishLaunching()) return std::make_unique<QWidget>();
        if (state == QStringLiteral("song loaded")) {
            delegate->model()->setInputURL("/home/user/Music/Night Drive (mix 7).wav");
            delegate->model()->setStatus("Loaded without Smart Analysis. Live monitoring ready.");
        }
        std::unique_ptr<QWidget> window(delegate->window());
        delegates.push_back(std::move(delegate));
        return window;
    };

    QStringList written;
    if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);

    // Every tool window's content with a song loaded, a vocal solo heard through the Stem EQ.
    std::unique_ptr<QWidget> launched = sheet.build(QStringLiteral("song loaded"));
    shell::AppDelegate& app = *delegates.back();
    app.model()->setStereoStemEQSolo(model::StereoStemTarget::vocals);
    // The first Repair Workbench window switches repair mode on; the sheet shows the workbench so.
    app.toolWindows()->show(ui::tools::ToolWindow::repair);
    app.toolWindows()->close(ui::tools::ToolWindow::repair);
    WidgetSheet tools;
    tools.fileName = QStringLiteral("shell-tool-windows.png");
    tools.title = QStringLiteral("Tool windows (content; the tools' own views arrive with their owners)");
    for (const shell::ToolWindowInfo& info : ui::tools::toolWindows()) {
        tools.states.append(QString::fromUtf8(info.title.data(), qsizetype(info.title.size())));
    }
    tools.cell = QSize(940, 640);
    tools.build = [&app](const QString& state) -> std::unique_ptr<QWidget> {
        for (const shell::ToolWindowInfo& info : ui::tools::toolWindows()) {
            if (QString::fromUtf8(info.title.data(), qsizetype(info.title.size())) == state) {
                return std::make_unique<shell::ToolWindowContent>(info.tool, *app.toolWindows());
            }
        }
        return std::make_unique<QWidget>();
    };
    if (saveSheetImage(renderWidgetSheet(tools), QDir(folder).filePath(tools.fileName))) written.append(tools.fileName);

    // The meters window whole, at its opening size: its loudness meter, the spectrum after the
    // tonal EQ (stopped, and with one analyzer frame of a music-like spectrum) and the stereo field.
    WidgetSheet meters;
    meters.fileName = QStringLiteral("shell-meters-window.png");
    meters.title = QStringLiteral("Meters & Analyzers");
    meters.states = {QStringLiteral("stopped"), QStringLiteral("one analyzer frame")};
    meters.cell = QSize(940, 850);
    meters.build = [&app](const QString& state) -> std::unique_ptr<QWidget> {
        auto content = std::make_unique<shell::ToolWindowContent>(ui::tools::ToolWindow::meters, *app.toolWindows());
        auto* view = qobject_cast<ui::tools::DetachedMetersView*>(content->toolView());
        if (view != nullptr && state != QStringLiteral("stopped")) {
            std::vector<float> pre(160), post(160);
            for (size_t j = 0; j < pre.size(); ++j) {
                const double x = double(j) / 159.0;
                // The window's plot tops out at 36 dB.
                const double level = 16.0 - 30.0 * x + 8.0 * std::exp(-std::pow((x - 0.12) / 0.06, 2)) +
                                     5.0 * std::exp(-std::pow((x - 0.62) / 0.05, 2));
                pre[j] = float(level);
                post[j] = float(level + 3.0 * (x - 0.4));
            }
            view->spectrumAnalyzer()->sink()->spectrumTraceDidUpdate(pre, post, 1.0);
        }
        return content;
    };
    if (saveSheetImage(renderWidgetSheet(meters), QDir(folder).filePath(meters.fileName))) written.append(meters.fileName);
    launched.reset();
    delegates.clear();

    // The application icon at the sizes a desktop asks for, on each appearance's window.
    WidgetSheet icon;
    icon.fileName = QStringLiteral("shell-app-icon.png");
    icon.title = QStringLiteral("Application icon (16, 32, 64 and 256 pixels)");
    icon.states = {QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("256")};
    icon.cell = QSize(300, 280);
    icon.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        const int side = state.toInt();
        auto label = std::make_unique<QLabel>();
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(shell::applicationIcon().pixmap(side, side));
        return label;
    };
    if (saveSheetImage(renderWidgetSheet(icon), QDir(folder).filePath(icon.fileName))) written.append(icon.fileName);

    // The interrupted-session offer as launch shows it: one copy, and three copies to pick from.
    WidgetSheet offer;
    offer.fileName = QStringLiteral("shell-recovery-offer.png");
    offer.title = QStringLiteral("Restore an interrupted session");
    offer.states = {QStringLiteral("one checkpoint"), QStringLiteral("three checkpoints")};
    offer.cell = QSize(640, 220);
    offer.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        // 2026-11-14 14:32 UTC and two earlier copies, as seconds since 2001.
        const double latest = 816359520.0;
        std::vector<model::SessionRecoveryRecord> records = {
            {model::Uuid::random(), model::Uuid::random(), "Demo Song", model::Date{latest}, std::nullopt}};
        if (state != QStringLiteral("one checkpoint")) {
            records.push_back({model::Uuid::random(), model::Uuid::random(), "Night Drive (mix 7)",
                               model::Date{latest - 5400.0}, std::nullopt});
            records.push_back({model::Uuid::random(), model::Uuid::random(), "Album Stems", model::Date{latest - 90000.0},
                               std::nullopt});
        }
        shell::AlertBox made = shell::makeAlertBox(shell::recoveryOfferAlert(records), nullptr);
        made.box->setWindowFlags(Qt::Widget);
        return std::unique_ptr<QWidget>(made.box.release());
    };
    if (saveSheetImage(renderWidgetSheet(offer), QDir(folder).filePath(offer.fileName))) written.append(offer.fileName);
    return written;
}

}  // namespace velmar::gallery
