#pragma once
// The shell's alerts over QMessageBox and its panels over QFileDialog, parented to the main window
// when there is one.
#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "shell/prompter.h"

namespace velmar::shell {

// The message box of an alert, its buttons in order and its pop-up list (null without choices);
// the gallery draws it as the application shows it.
struct AlertBox {
    std::unique_ptr<QMessageBox> box;
    std::vector<QAbstractButton*> buttons;
    QComboBox* choices = nullptr;
};
AlertBox makeAlertBox(const Alert& alert, QWidget* parent);

class QtPrompter final : public Prompter {
public:
    void setParentWindow(QWidget* window) { parent_ = window; }
    int ask(const Alert& alert) override;
    int askChoosing(const Alert& alert, int& chosen) override;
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
    std::optional<std::string> openRoomResponse(const OpenPanel& panel) override;
    std::optional<std::string> openHeadphoneProfile(const OpenPanel& panel) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace velmar::shell
