#pragma once
// The main window. Until the main window's own views arrive it shows a plain placeholder: the
// song's name (or an invitation to drop one), the model's status line and its error, takes file
// drops, and loads a waiting import at once (stems through the stem session), with Smart Analysis
// whenever the model can run it, since the import question does not exist yet.
#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

namespace velmar::document {
class AppModel;
}

namespace velmar::shell {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    struct Hooks {
        // Asked when the user closes the window; false keeps it open.
        std::function<bool()> shouldClose;
        // Files dropped on the window, in the order given.
        std::function<void(const std::vector<std::string>&)> openDropped;
        // The open session changed (another song or stems, or none): session-bound tool windows close.
        std::function<void()> sessionChanged;
    };

    MainWindow(document::AppModel& model, Hooks hooks, QWidget* parent = nullptr);

    // Whether a sheet covers the window (none exist yet).
    bool hasAttachedSheet() const { return false; }
    // The status line as shown.
    QString statusText() const;
    QString headline() const;
    // The view that takes drops and shows the status.
    QWidget* contentView() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void loadPendingImport();

    document::AppModel& model_;
    Hooks hooks_;
    class Placeholder;
    Placeholder* placeholder_ = nullptr;
    bool importQueued_ = false;
};

// Local files among dropped URLs, in order; none when any dropped item is not a local file.
std::vector<std::string> droppedLocalFiles(const QList<QUrl>& urls);

}  // namespace velmar::shell
