#pragma once
// Scripted stand-ins for the shell's questions, panels and desktop theme: nothing modal ever runs
// in a test, and every question asked is kept for the test to read.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_appearance.h"
#include "shell/prompter.h"

namespace velmar::shell::shell_fakes {

class ScriptedPrompter final : public Prompter {
public:
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        // What happens while the alert waits for its answer (the application's event loop runs on).
        if (whileShown) whileShown(alert);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected alert: " << alert.message;
            return -1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beep() override { ++beeps; }
    void showAbout(const AboutInfo& info) override { about = info; }

    std::deque<int> answers;
    std::vector<Alert> asked;
    std::function<void(const Alert&)> whileShown;
    int beeps = 0;
    std::optional<AboutInfo> about;
};

class ScriptedPanels final : public FilePanels {
public:
    std::vector<std::string> openAudio(const OpenPanel& panel) override {
        opened.push_back(panel);
        if (openAnswers.empty()) return {};
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> saveSession(const SavePanel& panel) override {
        saved.push_back(panel);
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    std::optional<std::string> openSession(const OpenPanel& panel) override {
        sessionPanels.push_back(panel);
        if (sessionAnswers.empty()) return std::nullopt;
        auto answer = sessionAnswers.front();
        sessionAnswers.pop_front();
        return answer;
    }

    std::optional<std::string> saveExport(const ExportSavePanel& panel) override {
        exportPanels.push_back(panel);
        if (exportAnswers.empty()) return std::nullopt;
        auto answer = exportAnswers.front();
        exportAnswers.pop_front();
        return answer;
    }

    std::optional<std::string> chooseFolder(const FolderPanel& panel) override {
        folderPanels.push_back(panel);
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }

    std::optional<std::string> openRoomResponse(const OpenPanel& panel) override {
        roomPanels.push_back(panel);
        if (roomAnswers.empty()) return std::nullopt;
        auto answer = roomAnswers.front();
        roomAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> openHeadphoneProfile(const OpenPanel& panel) override {
        profilePanels.push_back(panel);
        if (profileAnswers.empty()) return std::nullopt;
        auto answer = profileAnswers.front();
        profileAnswers.pop_front();
        return answer;
    }

    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> sessionAnswers;
    std::vector<OpenPanel> opened;
    std::vector<SavePanel> saved;
    std::vector<OpenPanel> sessionPanels;
    std::deque<std::optional<std::string>> exportAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    std::deque<std::optional<std::string>> roomAnswers;
    std::vector<OpenPanel> profilePanels;
    std::deque<std::optional<std::string>> profileAnswers;
    std::vector<ExportSavePanel> exportPanels;
    std::vector<FolderPanel> folderPanels;
    std::vector<OpenPanel> roomPanels;
};

// The desktop's dark or light choice, switched by the test.
class FakeSystemTheme final : public SystemThemeSource {
public:
    bool systemIsDark() const override { return dark; }
    void switchTo(bool isDark) {
        dark = isDark;
        Q_EMIT themeChanged();
    }
    bool dark = false;
};

}  // namespace velmar::shell::shell_fakes
