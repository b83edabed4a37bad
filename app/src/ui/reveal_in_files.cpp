#include "ui/reveal_in_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace velmar::ui {

std::string revealFallbackFolder(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return (info.isDir() ? info.absoluteFilePath() : info.absolutePath()).toStdString();
}

void revealInFiles(const std::string& path) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // No file manager answers on the bus: open the folder.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(revealFallbackFolder(path))));
}

}  // namespace velmar::ui
