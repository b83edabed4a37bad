#pragma once
// What the shell asks of the main window's views: the menu's forwarded commands. The shell emits;
// the views connect and the shell never waits for them.
#include <QObject>
#include <QString>

namespace velmar::shell {

class AppEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void showHelp();
    void showAlbum();
    void quickFind();
    void showSmartBoundaries();
    // One of "wav24", "wav16", "flacHigh", "mp3High", "aacHigh", "metadata", "qualityPreview",
    // "codecPreview", "allFormats", "stemSum", "processedStems"; emitted one event-loop turn after
    // the command.
    void exportCommand(const QString& command);
    // A tool's identifier; the tool-window store opens it once it exists.
    void showToolWindow(const QString& identifier);
};

}  // namespace velmar::shell
