#pragma once
// The open panel of sessions. A saved session is a folder ending in ".velmar" (older ones are a
// single file): choosing such a folder, by double-click or with the accept button, takes it as the
// session instead of browsing into it.
#include <QFileDialog>
#include <QString>

#include <optional>

namespace velmar::shell {

class SessionOpenDialog final : public QFileDialog {
public:
    SessionOpenDialog(QWidget* parent, const QString& message, const QString& prompt);
    // The session chosen when the dialog was accepted.
    std::optional<QString> chosen() const { return chosen_; }
    // Whether a path names a session package: a folder whose name ends in ".velmar" (any case).
    static bool isSessionPackage(const QString& path);

    void accept() override;

private:
    std::optional<QString> chosen_;
};

}  // namespace velmar::shell
