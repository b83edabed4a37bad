#pragma once
// The shell's alerts over QMessageBox and its panels over QFileDialog, parented to the main window
// when there is one.
#include <QPointer>
#include <QWidget>

#include "shell/prompter.h"

namespace velmar::shell {

class QtPrompter final : public Prompter {
public:
    void setParentWindow(QWidget* window) { parent_ = window; }
    int ask(const Alert& alert) override;
    void beep() override;
    void showAbout(const AboutInfo& about) override;

private:
    QPointer<QWidget> parent_;
};

class QtFilePanels final : public FilePanels {
public:
    void setParentWindow(QWidget* window) { parent_ = window; }
    std::vector<std::string> openAudio(const OpenPanel& panel) override;
    std::optional<std::string> saveSession(const SavePanel& panel) override;
    std::optional<std::string> openSession(const OpenPanel& panel) override;
    std::optional<std::string> saveExport(const ExportSavePanel& panel) override;
    std::optional<std::string> chooseFolder(const FolderPanel& panel) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace velmar::shell
