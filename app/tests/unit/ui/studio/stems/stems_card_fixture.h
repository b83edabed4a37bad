#pragma once
// The Stems tab in the real main window over a real model without an engine, shared by the card's
// tests and the stem editor's: a quarter-second song, three stems set directly, the Stems tab
// selected, and the fake file panel that records what it was asked.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "settings/settings_store.h"
#include "shell/studio_views.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/studio/stems/stem_compression_section.h"
#include "ui/studio/stems/stem_editor_chips.h"
#include "ui/studio/stems/stem_editor_panel.h"
#include "ui/studio/stems/stem_eq_section.h"
#include "ui/studio/stems/stem_saturation_section.h"
#include "ui/studio/stems/stems_card.h"
#include "ui/studio/tone/band_handle.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/studio/stems/stems_rules.h"
#include "view_test.h"

namespace velmar::ui::studio::stems {
namespace stems_card_test {


// A quarter second of a quiet tone: the song the window shows while the stems are set directly.
inline void writeSong(const QString& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(2 * 11025));
    for (size_t i = 0; i < frames.size() / 2; ++i) frames[2 * i] = frames[2 * i + 1] = 0.2f * float(std::sin(double(i) * 0.0157));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / 2));
    sf_close(file);
}

inline model::Stem stem(const std::string& name, double gain = 0.0) {
    model::Stem s;
    s.id = model::Uuid::random();
    s.name = name;
    s.gainDB = gain;
    s.url = QUrl::fromLocalFile(QStringLiteral("/tmp/%1.wav").arg(QString::fromStdString(name)));
    s.sourceURL = s.url;
    s.eq = model::Stem::defaultEQ(s.id);
    return s;
}

inline std::vector<model::Stem> stems(int count) {
    std::vector<model::Stem> out;
    for (int i = 0; i < count; ++i) out.push_back(stem("Stem " + std::to_string(i + 1)));
    return out;
}

class StemsCardTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories([this](const StemFilePanel& panel) {
            panels.push_back(panel);
            return std::vector<std::string>{};
        });
        auto made = std::make_unique<main::ContentView>(*model, nullptr, false, main::ContentController::Actions{},
                                                        std::move(hooks));
        view = made.get();
        widget = std::move(made);
        show(*view, QSize(1280, 900));
        const QString path = dir.filePath("Song.wav");
        writeSong(path);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        model->setStems(stems(3));
        view->state().setSelectedProcessingTab(main::ProcessingTab::stems);
        settle();
    }
    void TearDown() override {
        widget.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            view->flush();
            view->mainScreen()->flush();
            if (auto* c = view->mainScreen()->findChild<StemsCard*>()) c->flush();
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    StemsCard& card() const {
        auto* found = view->mainScreen()->findChild<StemsCard*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    StemRow& row(int i) const { return *card().rows().at(size_t(i)); }
    main::MainWindowState& state() const { return view->state(); }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    void setGains(const std::vector<double>& gains) {
        auto all = model->stems();
        for (size_t i = 0; i < gains.size(); ++i) all[i].gainDB = gains[i];
        model->setStems(all);
        settle();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<QWidget> widget;
    main::ContentView* view = nullptr;
    std::vector<StemFilePanel> panels;
};

}  // namespace stems_card_test
}  // namespace velmar::ui::studio::stems
