// The Album / Batch Master window: its words as plain rules (tables of the values a user meets),
// then the window, its settings panel, its footer and the trim and fade editor over a real model
// without an engine (the album's jobs themselves are the document suite's).
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include <sndfile.h>

#include "document/album/album_batch.h"
#include "document/app_model.h"
#include "model/reports/engine_document.h"
#include "ui/album/album_rules.h"
#include "ui/album/album_settings_panel.h"
#include "ui/album/album_track_editor_view.h"
#include "ui/album/album_track_row.h"
#include "ui/album/album_view.h"
#include "ui/kit/fade_envelope_overlay.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/reveal_in_files.h"
#include "unit/bridge/test_support.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::album {
namespace album_view_test {

using document::AlbumProcessor;
using document::AlbumTrack;
using document::AlbumTrackStatus;
using listening_fixture::ListeningViewTest;

const double NaN = std::numeric_limits<double>::quiet_NaN();

AlbumTrack albumTestTrack(AlbumTrackStatus status) {
    AlbumTrack track;
    track.id = model::Uuid::random();
    track.status = std::move(status);
    return track;
}

TEST(AlbumRules, TheStatusLineNamesEachStateWithItsFigures) {
    struct Case {
        AlbumTrack track;
        const char* text;
    };
    auto with = [](AlbumTrackStatus status, auto&& fill) {
        AlbumTrack track = albumTestTrack(std::move(status));
        fill(track);
        return track;
    };
    const auto none = [](AlbumTrack&) {};
    const Case cases[] = {
        {with(AlbumTrackStatus::queued(), none), "Queued"},
        {with(AlbumTrackStatus::analyzing(), none), "Analyzing\u2026"},
        {with(AlbumTrackStatus::mastering(), none), "Mastering\u2026"},
        {with(AlbumTrackStatus::ready(), [](AlbumTrack& t) { t.measuredLUFS = -12.4; }), "Ready"},
        {with(AlbumTrackStatus::ready(), [](AlbumTrack& t) { t.proposedLUFS = -9.0; }), "Ready"},
        {with(AlbumTrackStatus::ready(),
              [](AlbumTrack& t) {
                  t.measuredLUFS = -12.4;
                  t.proposedLUFS = -9.0;
              }),
         "-12.4 \u2192 -9.0 LUFS"},
        {with(AlbumTrackStatus::ready(),
              [](AlbumTrack& t) {
                  t.measuredLUFS = -12.44;
                  t.proposedLUFS = -9.0;
                  t.sourceTruePeakDB = -0.3;
                  t.sourceCrestDB = 11.2;
              }),
         "-12.4 \u2192 -9.0 LUFS \u00B7 TP -0.3 \u00B7 crest 11.2"},
        {with(AlbumTrackStatus::ready(),
              [](AlbumTrack& t) {
                  t.measuredLUFS = -8.0;
                  t.proposedLUFS = -9.0;
                  t.contextLabel = "Ballad";
              }),
         "-8.0 \u2192 -9.0 LUFS \u00B7 Ballad"},
        {with(AlbumTrackStatus::done(), none), "Done"},
        {with(AlbumTrackStatus::done(), [](AlbumTrack& t) { t.renderedLUFS = -9.0; }), "Done \u00B7 -9.0 LUFS"},
        {with(AlbumTrackStatus::done(),
              [](AlbumTrack& t) {
                  t.renderedLUFS = -9.04;
                  t.renderedTruePeakDB = -1.0;
              }),
         "Done \u00B7 -9.0 LUFS \u00B7 -1.0 dBTP"},
        {with(AlbumTrackStatus::failed(""), none), "Failed: "},
        {with(AlbumTrackStatus::failed("render error"), none), "Failed: render error"},
    };
    for (const Case& c : cases) EXPECT_EQ(albumStatusText(c.track), QString::fromUtf8(c.text)) << c.text;
}

TEST(AlbumRules, NotesCountInTheSingularOnlyForOneAndEditsStartAfterAMillisecond) {
    EXPECT_EQ(albumNotesBadgeText(1), QStringLiteral("1 NOTE"));
    EXPECT_EQ(albumNotesBadgeText(3), QStringLiteral("3 NOTES"));
    EXPECT_EQ(albumNotesTip({"Quiet source", "Clipped", "Wide low end"}),
              QStringLiteral("Quiet source \u2022 Clipped \u2022 Wide low end"));
    for (double AlbumTrack::*field : {&AlbumTrack::trimStart, &AlbumTrack::trimEnd, &AlbumTrack::fadeIn, &AlbumTrack::fadeOut}) {
        AlbumTrack track;
        track.*field = 0.001;
        EXPECT_FALSE(albumTrackHasEdits(track)) << "exactly 0.001 s is no edit";
        track.*field = 0.0011;
        EXPECT_TRUE(albumTrackHasEdits(track));
    }
    AlbumTrack curved;
    curved.fadeInShape = 0.7;
    EXPECT_FALSE(albumTrackHasEdits(curved)) << "a curve without a fade edits nothing";
}

TEST(AlbumRules, ThePanelsWordsFollowTheirValues) {
    EXPECT_EQ(albumReadinessText(0), QStringLiteral("All tracks are ready"));
    EXPECT_EQ(albumReadinessText(1), QStringLiteral("1 release note to review"));
    EXPECT_EQ(albumReadinessText(3), QStringLiteral("3 release notes to review"));
    EXPECT_EQ(albumCohesionText(0.375), QStringLiteral("38%"));
    EXPECT_EQ(albumCohesionText(0.0), QStringLiteral("0%"));
    EXPECT_EQ(albumCohesionText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(albumCohesionText(0.6), QStringLiteral("60%"));
    EXPECT_EQ(albumSpreadText(6.0, 2.5), std::optional(QStringLiteral("6.0 \u2192 2.5 LU")));
    EXPECT_EQ(albumSpreadText(std::nullopt, 2.5), std::nullopt);
    EXPECT_EQ(albumSpreadText(6.0, std::nullopt), std::nullopt);
    EXPECT_EQ(albumProfileText(std::nullopt), QStringLiteral("Mixed material"));
    EXPECT_EQ(albumProfileText(std::string("Acoustic")), QStringLiteral("Acoustic"));
    EXPECT_EQ(albumTargetLabel("cd"), QStringLiteral("CD / Loud"));
    EXPECT_EQ(albumTargetLabel("apple"), QStringLiteral("Apple Music"));
    EXPECT_EQ(albumTargetLabel("nowhere"), QStringLiteral("Streaming"));
    EXPECT_EQ(albumProcessingOptions(false).size(), 2u);
    EXPECT_EQ(albumProcessingOptions(true).back(), model::AlbumProcessingMode::currentSettings);
    // The album's folder inside the chosen one, as the batch names it.
    EXPECT_EQ(document::albumbatch::albumFolderName(""), "Mastered Album");
    EXPECT_EQ(document::albumbatch::albumFolderName("  Live  "), "  Live  ") << "kept exactly as typed";
    EXPECT_TRUE(albumAcceptsAudioFile(QStringLiteral("/a/Song.FLAC")));
    EXPECT_TRUE(albumAcceptsAudioFile(QStringLiteral("/a/b.m4a")));
    EXPECT_FALSE(albumAcceptsAudioFile(QStringLiteral("/a/notes.txt")));
}

TEST(AlbumRules, TheEditorsTimesFadesAndCurvesReadAsTheUserExpects) {
    struct Time {
        double seconds;
        const char* text;
    };
    for (const Time& t : {Time{205.4, "3:25.4"}, Time{75.3, "1:15.3"}, Time{5.0, "0:05.0"}, Time{0.1, "0:00.1"},
                          Time{-1.0, "0:00.0"}, Time{NaN, "0:00.0"},
                          // Rounded before the split: the seconds never read 60.0.
                          Time{59.94, "0:59.9"}, Time{59.95, "1:00.0"}, Time{59.99, "1:00.0"},
                          Time{119.97, "2:00.0"}, Time{3599.96, "60:00.0"}}) {
        EXPECT_EQ(albumTimeString(t.seconds), QString::fromLatin1(t.text)) << t.seconds;
    }
    EXPECT_EQ(albumFadeValueText(0.0), QStringLiteral("OFF"));
    EXPECT_EQ(albumFadeValueText(0.04), QStringLiteral("OFF"));
    EXPECT_EQ(albumFadeValueText(0.05), QStringLiteral("0.1 s"));
    EXPECT_EQ(albumFadeValueText(12.0), QStringLiteral("12.0 s"));
    struct Curve {
        double shape;
        const char* name;
    };
    for (const Curve& c : {Curve{-0.7, "Fast"}, Curve{-0.26, "Fast"}, Curve{-0.25, "Smooth"}, Curve{0.0, "Smooth"},
                           Curve{0.25, "Smooth"}, Curve{0.26, "Slow"}, Curve{0.7, "Slow"}}) {
        EXPECT_EQ(albumCurveName(c.shape), QString::fromLatin1(c.name)) << c.shape;
    }
}

TEST(AlbumRules, TrimsKeepATenthOfASecondAndFadesStopAtThirtySeconds) {
    AlbumTrack track;
    EXPECT_DOUBLE_EQ(albumTrimStartRange(10.0, &track).upper, 9.9);
    track.trimStart = 4.0;
    EXPECT_DOUBLE_EQ(albumTrimEndRange(10.0, &track).upper, 5.9);
    track.trimEnd = 5.9;
    EXPECT_EQ(albumTimeString(albumKeptDuration(10.0, &track)), QStringLiteral("0:00.1"));
    // A file shorter than the tenth: nothing can be trimmed, yet the slider keeps room to move.
    const document::AlbumEnvelopeRange tiny = albumTrimStartRange(0.05, nullptr);
    EXPECT_EQ(tiny.upper, 0.0);
    EXPECT_EQ(albumSliderLimit(tiny), 0.1);
    AlbumTrack kept;
    kept.trimEnd = 80.0;
    EXPECT_DOUBLE_EQ(albumFadeRange(100.0, &kept).upper, 20.0);
    kept.trimEnd = 0.0;
    EXPECT_DOUBLE_EQ(albumFadeRange(100.0, &kept).upper, 30.0);
    EXPECT_DOUBLE_EQ(albumKeptDuration(100.0, nullptr), 100.0);
    kept.trimStart = 70.0;
    kept.trimEnd = 50.0;
    EXPECT_EQ(albumKeptDuration(100.0, &kept), 0.0) << "never negative";
}

TEST(AlbumRules, TheFooterWalksThroughTheStagesOfAJob) {
    AlbumProcessor album;
    AlbumFooterLook look = albumFooterLook(album);
    EXPECT_FALSE(look.statusShown);
    EXPECT_TRUE(look.chipShown);
    EXPECT_FALSE(look.chipMasters);
    EXPECT_FALSE(look.chipEnabled);
    EXPECT_EQ(look.chipDisabledReason, std::optional(QStringLiteral("Add tracks to begin.")));
    EXPECT_FALSE(look.cancelShown || look.revealShown || look.retryShown || look.reanalyzeShown);

    album.addFiles({"/music/a.wav"});
    look = albumFooterLook(album);
    EXPECT_TRUE(look.chipEnabled);
    EXPECT_EQ(look.chipDisabledReason, std::nullopt);

    album.setIsAnalyzing(true);
    look = albumFooterLook(album);
    EXPECT_TRUE(look.statusShown && look.cancelShown);
    EXPECT_FALSE(look.chipShown || look.reanalyzeShown || look.revealShown);
    album.setIsAnalyzing(false);

    album.setPreflightReady(true);
    look = albumFooterLook(album);
    EXPECT_TRUE(look.chipMasters && look.chipEnabled && look.reanalyzeShown && look.statusShown);

    album.setCompleted(true);
    album.setDestinationFolder(std::string("/music/out/Mastered Album"));
    look = albumFooterLook(album);
    EXPECT_TRUE(look.revealShown);
    EXPECT_FALSE(look.retryShown) << "no track failed";
    EXPECT_TRUE(look.stageSucceeded);
    album.modifyTracks([](std::vector<AlbumTrack>& tracks) { tracks[0].status = AlbumTrackStatus::failed("render error"); });
    look = albumFooterLook(album);
    EXPECT_TRUE(look.retryShown);
    EXPECT_FALSE(look.stageSucceeded) << "\"Complete with 1 failed.\" is no success";
}

TEST(AlbumRules, TheAnchorStarFollowsTheChosenAndTheResolvedAnchor) {
    AlbumProcessor album;
    album.addFiles({"/music/a.wav", "/music/b.wav"});
    const model::Uuid a = album.tracks()[0].id;
    const model::Uuid b = album.tracks()[1].id;
    album.setResolvedAnchorTrackID(b);
    album.setPreflightReady(true);
    EXPECT_FALSE(albumAnchorLook(album, b).shown) << "not in Smart per track";
    album.setProcessing(model::AlbumProcessingMode::currentSettings);
    EXPECT_FALSE(albumAnchorLook(album, b).shown);
    album.setProcessing(model::AlbumProcessingMode::smartAlbumCohesion);
    AlbumAnchorLook automatic = albumAnchorLook(album, b);
    EXPECT_TRUE(automatic.shown && automatic.inEffect);
    EXPECT_FALSE(automatic.chosen) << "the automatic anchor is filled but dim";
    EXPECT_EQ(automatic.symbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(automatic.tip(), QStringLiteral("Use this track as the tonal, stereo and dynamics anchor for Album Cohesion."));
    EXPECT_EQ(albumAnchorLook(album, a).symbol(), QStringLiteral("star"));
    EXPECT_EQ(albumAnchorAfterClick(album, b), std::optional(b));
    album.setAnchorTrackID(a);
    EXPECT_TRUE(albumAnchorLook(album, a).chosen && albumAnchorLook(album, a).inEffect);
    EXPECT_FALSE(albumAnchorLook(album, b).inEffect) << "a chosen anchor takes the place of the resolved one";
    EXPECT_EQ(albumAnchorAfterClick(album, a), std::nullopt);
    album.setPreflightReady(false);
    EXPECT_FALSE(albumAnchorLook(album, a).shown);
}

TEST(AlbumRules, TheAnchorLabelNamesTheChosenTrackOrTheAutomaticOne) {
    AlbumProcessor album;
    EXPECT_EQ(albumAnchorSelectionLabel(album), QStringLiteral("Automatic (Recommended)"));
    album.addFiles({"/music/Intro.wav", "/music/Outro.wav"});
    const model::Uuid intro = album.tracks()[0].id;
    album.setResolvedAnchorTrackID(intro);
    EXPECT_EQ(albumAnchorSelectionLabel(album), QStringLiteral("Automatic (Recommended)")) << "before the plan is ready";
    album.setPreflightReady(true);
    EXPECT_EQ(albumAnchorSelectionLabel(album), QStringLiteral("Automatic \u00B7 Intro"));
    album.setAnchorTrackID(album.tracks()[1].id);
    album.setPreflightReady(false);
    EXPECT_EQ(albumAnchorSelectionLabel(album), QStringLiteral("Outro"));
    album.setAnchorTrackID(model::Uuid::random());
    EXPECT_EQ(albumAnchorSelectionLabel(album), QStringLiteral("Automatic (Recommended)")) << "a gone anchor is not shown";
}

// ---- The window over a model ----

const std::string ALBUM_VIEW_ANALYSIS =
    R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})"
    "\n";

class AlbumViewTest : public ListeningViewTest {
protected:
    AlbumView& makeView(AlbumPanels panels = {}) {
        return keep(std::make_unique<AlbumView>(*model, std::nullopt, [this] { ++closes; }, std::move(panels)));
    }
    AlbumProcessor& album() { return model->album(); }
    std::string songFile(const std::string& name, double seconds = 1.0) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, long(seconds * 8000),
                                 [](long i, int) { return float(0.25 * std::sin(double(i) * 0.05)); });
        return path;
    }
    // Every queued song analysed (as the pass leaves them), so that re-planning keeps the plan ready.
    void analyseAll() {
        for (const AlbumTrack& track : album().tracks()) {
            album().analysisCache()[track.id] = {
                model::EngineDocument<model::Analysis>::fromText(ALBUM_VIEW_ANALYSIS).record, ALBUM_VIEW_ANALYSIS};
        }
        model->rebuildAlbumPlan();
    }
    int closes = 0;
};

TEST_F(AlbumViewTest, AnEmptyQueueShowsItsCountAndTheEmptyStateUntilTheFirstTrack) {
    AlbumView& view = makeView();
    EXPECT_EQ(view.tracksLabel()->text(), QStringLiteral("TRACKS (0)"));
    ASSERT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyState()->shownExplanation(),
              QStringLiteral("Drop audio files or use Add Tracks. WAV \u00B7 AIFF \u00B7 FLAC \u00B7 MP3 \u00B7 M4A"));
    ASSERT_NE(view.emptyState()->actionChip(), nullptr);
    EXPECT_FALSE(view.activityBadge()->isVisibleTo(&view));
    view.closeButton()->click();
    EXPECT_EQ(closes, 1);

    album().addFiles({"/music/One.wav"});
    settle();
    EXPECT_FALSE(view.showsEmptyState());
    EXPECT_EQ(view.tracksLabel()->text(), QStringLiteral("TRACKS (1)"));
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0]->titleField()->text(), QStringLiteral("One"));
    EXPECT_EQ(view.rows()[0]->numberLabel()->text(), QStringLiteral("01"));
}

TEST_F(AlbumViewTest, RowsShowNotesEditsAndTheirNumbersInListOrder) {
    AlbumView& view = makeView();
    album().addFiles({"/music/a.wav", "/music/b.wav", "/music/c.wav"});
    album().modifyTracks([](std::vector<AlbumTrack>& tracks) {
        tracks[0].warnings = {"Quiet source"};
        tracks[1].warnings = {"One", "Two", "Three"};
        tracks[2].trimStart = 0.001;
        tracks[1].fadeOut = 0.002;
    });
    settle();
    std::vector<AlbumTrackRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->notesBadge()->text(), QStringLiteral("1 NOTE"));
    EXPECT_EQ(rows[1]->notesBadge()->text(), QStringLiteral("3 NOTES"));
    EXPECT_EQ(kit::TipModifier::of(rows[1]->notesBadge())->text(), QStringLiteral("One \u2022 Two \u2022 Three"));
    EXPECT_TRUE(rows[2]->notesBadge()->isHidden());
    EXPECT_EQ(rows[2]->editButton()->symbol(), QStringLiteral("scissors"));
    EXPECT_EQ(rows[1]->editButton()->symbol(), QStringLiteral("scissors.badge.ellipsis"));

    // The third row dragged to the top is number 01.
    const model::Uuid third = album().tracks()[2].id;
    view.moveRows({2}, 0);
    settle();
    rows = view.rows();
    EXPECT_EQ(rows[0]->id(), third);
    EXPECT_EQ(rows[0]->numberLabel()->text(), QStringLiteral("01"));
    EXPECT_EQ(rows[2]->numberLabel()->text(), QStringLiteral("03"));

    rows[0]->removeButton()->click();
    settle();
    EXPECT_EQ(album().tracks().size(), 2u);
    EXPECT_EQ(view.rows().size(), 2u);
}

TEST_F(AlbumViewTest, TheAnchorStarChoosesAndReturnsToTheAutomaticAnchor) {
    AlbumView& view = makeView();
    album().addFiles({"/music/a.wav", "/music/b.wav"});
    analyseAll();
    settle();
    ASSERT_TRUE(album().preflightReady());
    EXPECT_TRUE(view.rows()[0]->anchorButton()->isHidden()) << "no star in Smart per track";
    album().setProcessing(model::AlbumProcessingMode::smartAlbumCohesion);
    model->rebuildAlbumPlan();
    settle();
    const std::optional<model::Uuid> automatic = album().resolvedAnchorTrackID();
    ASSERT_TRUE(automatic.has_value());
    AlbumTrackRow* row = view.rows()[album().tracks()[0].id == *automatic ? 0 : 1];
    EXPECT_FALSE(row->anchorButton()->isHidden());
    EXPECT_EQ(row->anchorButton()->symbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(row->anchorButton()->ink(), kit::Theme::textDim);
    EXPECT_EQ(row->anchorButton()->accessibleValue(), QStringLiteral("Selected"));

    row->anchorButton()->click();
    settle();
    EXPECT_EQ(album().anchorTrackID(), automatic);
    EXPECT_EQ(row->anchorButton()->ink(), (kit::AdaptiveColor{kit::Theme::accent, kit::Theme::accent}));
    row->anchorButton()->click();
    settle();
    EXPECT_EQ(album().anchorTrackID(), std::nullopt);
    EXPECT_EQ(row->anchorButton()->ink(), kit::Theme::textDim);
}

TEST_F(AlbumViewTest, WhileAJobRunsRowsLoseTheirEditsButStillTakeDrops) {
    AlbumView& view = makeView();
    album().addFiles({"/music/a.wav"});
    album().setIsRunning(true);
    settle();
    AlbumTrackRow* row = view.rows()[0];
    EXPECT_TRUE(row->editButton()->isHidden());
    EXPECT_TRUE(row->removeButton()->isHidden());
    EXPECT_FALSE(row->titleField()->isEnabled());
    EXPECT_FALSE(view.addTracksButton()->isEnabled());
    EXPECT_EQ(view.addTracksButton()->disabledReason(),
              std::optional(QStringLiteral("Wait for the album job to finish before adding tracks.")));
    EXPECT_EQ(view.activityLabel()->text(), QStringLiteral("Rendering"));
    EXPECT_FALSE(view.activityBadge()->isHidden());

    EXPECT_TRUE(view.handleDrop({QUrl::fromLocalFile(QStringLiteral("/music/b.wav"))}));
    settle();
    EXPECT_EQ(album().tracks().size(), 2u);

    album().modifyTracks([](std::vector<AlbumTrack>& tracks) { tracks.clear(); });
    settle();
    EXPECT_EQ(view.emptyState()->actionChip(), nullptr) << "the empty state offers no action while a job runs";
    album().setIsRunning(false);
    settle();
    EXPECT_NE(view.emptyState()->actionChip(), nullptr);
}

TEST_F(AlbumViewTest, DroppedFilesArriveOneByOneDuplicatesAndUnreadableItemsSkipped) {
    AlbumView& view = makeView();
    EXPECT_FALSE(view.handleDrop({})) << "a drop without items is refused";
    album().addFiles({"/music/a.wav"});
    const QList<QUrl> drop{QUrl::fromLocalFile(QStringLiteral("/music/a.wav")),
                           QUrl::fromLocalFile(QStringLiteral("/music/b.flac")),
                           QUrl(QStringLiteral("https://example.com/c.wav")),
                           QUrl::fromLocalFile(QStringLiteral("/music/c.mp3")),
                           QUrl::fromLocalFile(QStringLiteral("/music/d.m4a"))};
    EXPECT_TRUE(view.handleDrop(drop));
    EXPECT_EQ(album().tracks().size(), 1u) << "the tracks arrive in tasks of their own";
    settle();
    ASSERT_EQ(album().tracks().size(), 4u);
    EXPECT_EQ(album().tracks()[1].title, "b");
    EXPECT_EQ(album().tracks()[3].title, "d");
}

TEST_F(AlbumViewTest, TheTitleBindingWritesAsTypedAndForgetsAGoneTrack) {
    AlbumView& view = makeView();
    album().addFiles({"/music/a.wav"});
    settle();
    const AlbumTrack track = album().tracks()[0];
    QLineEdit* field = view.rows()[0]->titleField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  Live  "));
    EXPECT_EQ(album().tracks()[0].title, "  Live  ");
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("  Live  "));
    view.setTitle(track.id, QString());
    EXPECT_EQ(album().tracks()[0].title, "") << "an empty title is allowed";
    album().remove(track);
    EXPECT_EQ(view.title(track.id), QString());
    view.setTitle(track.id, QStringLiteral("Ghost"));
    EXPECT_TRUE(album().tracks().empty());
}

TEST_F(AlbumViewTest, TheFooterOffersWhatTheJobAllowsAndCancelsTheRightJob) {
    std::vector<std::string> revealed;
    int folderAsks = 0;
    AlbumPanels panels;
    panels.chooseFolder = [&]() -> std::optional<std::string> {
        ++folderAsks;
        return std::nullopt;
    };
    panels.reveal = [&](const std::string& folder) { revealed.push_back(folder); };
    AlbumView& view = makeView(panels);
    AlbumFooter& footer = *view.footer();
    ASSERT_NE(footer.primaryChip(), nullptr);
    EXPECT_EQ(footer.primaryChip()->title(), QStringLiteral("Analyze Album"));
    EXPECT_FALSE(footer.primaryChip()->isEnabled());
    EXPECT_TRUE(footer.statusColumn()->isHidden());

    album().addFiles({"/music/a.wav"});
    album().setIsAnalyzing(true);
    album().setStage("Analyzing album\u2026");
    settle();
    EXPECT_EQ(footer.primaryChip(), nullptr);
    EXPECT_FALSE(footer.cancelButton()->isHidden());
    EXPECT_EQ(footer.stageLabel()->text(), QStringLiteral("Analyzing album\u2026"));
    footer.cancelButton()->click();
    EXPECT_FALSE(album().isAnalyzing());
    EXPECT_EQ(album().stage(), "Analysis cancelled.");

    album().setPreflightReady(true);
    album().setIsRunning(true);
    settle();
    footer.cancelButton()->click();
    EXPECT_FALSE(album().isRunning());
    EXPECT_EQ(album().stage(), "Cancelled.");

    settle();
    ASSERT_NE(footer.primaryChip(), nullptr);
    EXPECT_EQ(footer.primaryChip()->title(), QStringLiteral("Master Album\u2026"));
    footer.primaryChip()->click();
    EXPECT_EQ(folderAsks, 1) << "a cancelled panel starts nothing";
    EXPECT_FALSE(album().isRunning());

    album().setCompleted(true);
    album().setDestinationFolder(std::string("/music/out/Mastered Album"));
    settle();
    ASSERT_FALSE(footer.revealButton()->isHidden());
    EXPECT_TRUE(footer.retryButton()->isHidden());
    footer.revealButton()->click();
    EXPECT_EQ(revealed, std::vector<std::string>{"/music/out/Mastered Album"});
}

TEST(AlbumReveal, TheFallbackOpensAFolderItselfOrTheFolderOfAFile) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    EXPECT_EQ(revealFallbackFolder(folder), folder);
    EXPECT_EQ(revealFallbackFolder(folder + "/01 Song.flac"), folder);
}

TEST_F(AlbumViewTest, WithoutASongTheLoadedSettingsAreNotOfferedAndLosingTheSongFallsBackOnce) {
    AlbumView& view = makeView();
    AlbumSettingsPanel& panel = *view.settingsPanel();
    int replans = 0;
    panel.setReplan([&] { ++replans; });
    EXPECT_EQ(panel.processingRows().size(), 2u);
    EXPECT_FALSE(panel.loadSongNote()->isHidden());

    loadSong(2);
    settle();
    EXPECT_EQ(panel.processingRows().size(), 3u);
    EXPECT_TRUE(panel.loadSongNote()->isHidden());
    panel.processingRows()[2]->click();
    EXPECT_EQ(album().processing(), model::AlbumProcessingMode::currentSettings);
    EXPECT_EQ(replans, 1);

    model->returnToImportScreen();
    settle();
    EXPECT_EQ(album().processing(), model::AlbumProcessingMode::smartPerTrack);
    EXPECT_EQ(replans, 2) << "one re-plan for the fallback";
    EXPECT_EQ(panel.processingRows().size(), 2u);
    EXPECT_TRUE(panel.processingRows()[0]->selected());
}

TEST_F(AlbumViewTest, TheSettingsRePlanOnlyOnRealChangesAndShowThePreflight) {
    AlbumView& view = makeView();
    AlbumSettingsPanel& panel = *view.settingsPanel();
    int replans = 0;
    panel.setReplan([&] { ++replans; });
    EXPECT_EQ(panel.targetMenu()->text(), QStringLiteral("CD / Loud"));
    EXPECT_EQ(panel.cohesionValue()->text(), QStringLiteral("60%"));
    EXPECT_TRUE(panel.preflight()->isHidden());
    const auto item = [](AlbumMenuButton* menu, const QString& title) -> QAction* {
        for (QAction* action : menu->menu()->actions())
            if (action->text() == title) return action;
        return nullptr;
    };
    item(panel.targetMenu(), QStringLiteral("CD / Loud"))->trigger();
    EXPECT_EQ(replans, 0) << "the target already chosen";
    item(panel.targetMenu(), QStringLiteral("Apple Music"))->trigger();
    item(panel.targetMenu(), QStringLiteral("Apple Music"))->trigger();
    EXPECT_EQ(replans, 1);
    EXPECT_EQ(album().targetID(), "apple");
    item(panel.formatMenu(), QStringLiteral("FLAC (Lossless)"))->trigger();
    EXPECT_EQ(album().format(), model::ExportFormat::flacHigh);
    EXPECT_EQ(replans, 1) << "the format does not change the plan";
    panel.chooseCohesion(0.375);
    settle();
    EXPECT_EQ(panel.cohesionValue()->text(), QStringLiteral("38%"));
    EXPECT_EQ(replans, 2);

    album().addFiles({"/music/Intro.wav", "/music/Two.wav"});
    panel.processingRows()[1]->click();
    EXPECT_EQ(replans, 3);
    album().setResolvedAnchorTrackID(album().tracks()[0].id);
    album().setPreflightReady(true);
    album().setSourceLoudnessSpread(6.0);
    album().setPlannedLoudnessSpread(2.5);
    album().setCohesionNotes({"Warm low end", "Wide chorus"});
    album().modifyTracks([](std::vector<AlbumTrack>& tracks) { tracks[0].warnings = {"Quiet source"}; });
    settle();
    EXPECT_FALSE(panel.cohesionBox()->isHidden());
    EXPECT_EQ(panel.anchorMenu()->text(), QStringLiteral("Automatic \u00B7 Intro"));
    EXPECT_FALSE(panel.preflight()->isHidden());
    EXPECT_EQ(panel.readinessLabel()->text(), QStringLiteral("1 release note to review"));
    EXPECT_EQ(panel.profileLabel()->text(), QStringLiteral("Mixed material"));
    EXPECT_EQ(panel.spreadValue()->text(), QStringLiteral("6.0 \u2192 2.5 LU"));
    ASSERT_EQ(panel.noteLabels().size(), 2u);
    EXPECT_EQ(panel.noteLabels()[1]->text(), QStringLiteral("Wide chorus"));
    album().modifyTracks([](std::vector<AlbumTrack>& tracks) { tracks[1].warnings = {"a", "b"}; });
    settle();
    EXPECT_EQ(panel.readinessLabel()->text(), QStringLiteral("3 release notes to review"));

    // The anchor menu re-plans even when the choice stays.
    item(panel.anchorMenu(), QStringLiteral("Automatic (Recommended)"))->trigger();
    EXPECT_EQ(replans, 4);
    item(panel.anchorMenu(), QStringLiteral("Two"))->trigger();
    EXPECT_EQ(album().anchorTrackID(), album().tracks()[1].id);
    settle();
    EXPECT_EQ(panel.anchorMenu()->text(), QStringLiteral("Two"));
    EXPECT_EQ(item(panel.anchorMenu(), QStringLiteral("Two"))->property("velmarSymbol").toString(), QStringLiteral("checkmark"));

    album().setIsRunning(true);
    settle();
    EXPECT_FALSE(panel.targetMenu()->isEnabledTo(&panel)) << "the panel rests while the album renders";
}

// ---- Track editor ----

TEST_F(AlbumViewTest, TheEditorShowsTheKeptLengthAndClampsTrimsToTheFile) {
    album().addFiles({"/music/Long.wav"});
    const model::Uuid id = album().tracks()[0].id;
    AlbumTrackEditorView& editor = keep(std::make_unique<AlbumTrackEditorView>(*model, album(), id));
    EXPECT_TRUE(editor.loading());
    EXPECT_FALSE(editor.previewStartButton()->isEnabled()) << "no preview before the length is known";
    editor.applyWave({playback::WaveformPeaks::empty, 205.4});
    EXPECT_EQ(editor.keptChip()->text(), QStringLiteral("KEPT  3:25.4"));
    EXPECT_EQ(editor.valueText(&AlbumTrack::fadeIn)->text(), QStringLiteral("OFF"));
    EXPECT_EQ(editor.valueText(&AlbumTrack::fadeOut)->text(), QStringLiteral("OFF"));
    EXPECT_EQ(editor.curveMenu(false)->text(), QStringLiteral("Smooth"));
    EXPECT_EQ(editor.curveMenu(true)->text(), QStringLiteral("Smooth"));
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Long"));

    editor.applyWave({playback::WaveformPeaks::empty, 10.0});
    editor.setEnvelope(&AlbumTrack::trimStart, 50.0);
    EXPECT_DOUBLE_EQ(album().tracks()[0].trimStart, 9.9);
    editor.setEnvelope(&AlbumTrack::trimStart, 4.0);
    editor.slider(&AlbumTrack::trimEnd)->setValue(1.0);
    Q_EMIT editor.slider(&AlbumTrack::trimEnd)->valueEdited(1.0);  // the slider at its right end
    EXPECT_DOUBLE_EQ(album().tracks()[0].trimEnd, 5.9);
    EXPECT_EQ(editor.keptChip()->text(), QStringLiteral("KEPT  0:00.1"));
    EXPECT_EQ(editor.overlay()->envelope().trimEnd, album().tracks()[0].trimEnd);

    editor.setEnvelope(&AlbumTrack::trimStart, 0.0);
    editor.setEnvelope(&AlbumTrack::trimEnd, 0.0);
    editor.setEnvelope(&AlbumTrack::fadeIn, 0.04);
    EXPECT_EQ(editor.valueText(&AlbumTrack::fadeIn)->text(), QStringLiteral("OFF"));
    editor.setEnvelope(&AlbumTrack::fadeIn, 0.05);
    EXPECT_EQ(editor.valueText(&AlbumTrack::fadeIn)->text(), QStringLiteral("0.1 s"));
    for (QAction* action : editor.curveMenu(false)->menu()->actions())
        if (action->text() == QStringLiteral("Fast")) action->trigger();
    EXPECT_DOUBLE_EQ(album().tracks()[0].fadeInShape, -0.7);
    EXPECT_EQ(editor.curveMenu(false)->text(), QStringLiteral("Fast"));

    // Gone from the queue: the editor reads "Track" and every write is ignored.
    album().remove(album().tracks()[0]);
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Track"));
    EXPECT_TRUE(editor.previewStartButton()->isHidden());
    editor.setEnvelope(&AlbumTrack::fadeOut, 2.0);
    EXPECT_EQ(editor.envelopeValue(&AlbumTrack::fadeOut), 0.0);
}

TEST_F(AlbumViewTest, ATrimSendsTheTrackBackToAnalysisAFadeDoesNotAndResetClearsAllSix) {
    album().addFiles({"/music/a.wav"});
    analyseAll();
    ASSERT_EQ(album().tracks()[0].status.kind, AlbumTrackStatus::Case::ready);
    const model::Uuid id = album().tracks()[0].id;
    AlbumTrackEditorView& editor = keep(std::make_unique<AlbumTrackEditorView>(*model, album(), id));
    editor.applyWave({playback::WaveformPeaks::empty, 60.0});
    editor.setEnvelope(&AlbumTrack::fadeOut, 3.0);
    editor.setEnvelope(&AlbumTrack::fadeOutShape, 0.7);
    EXPECT_EQ(album().tracks()[0].status.kind, AlbumTrackStatus::Case::ready) << "a fade keeps the analysis";
    editor.setEnvelope(&AlbumTrack::trimStart, 1.5);
    EXPECT_EQ(album().tracks()[0].status.kind, AlbumTrackStatus::Case::queued);
    EXPECT_EQ(album().analysisCache().count(id), 0u);

    editor.setEnvelope(&AlbumTrack::trimEnd, 2.0);
    editor.setEnvelope(&AlbumTrack::fadeIn, 1.0);
    editor.setEnvelope(&AlbumTrack::fadeInShape, -0.7);
    editor.resetButton()->click();
    ASSERT_NE(editor.resetWarning(), nullptr);
    EXPECT_EQ(editor.resetWarning()->text(), QStringLiteral("Reset trim and fades?"));
    for (QAbstractButton* button : editor.resetWarning()->buttons())
        if (button->text() == QStringLiteral("Reset")) button->click();
    const AlbumTrack& reset = album().tracks()[0];
    EXPECT_EQ(reset.trimStart + reset.trimEnd + reset.fadeIn + reset.fadeOut, 0.0);
    EXPECT_EQ(reset.fadeInShape, 0.0);
    EXPECT_EQ(reset.fadeOutShape, 0.0);
}

TEST_F(AlbumViewTest, TheEditorReadsItsFileAndDoneStopsARunningPreview) {
    const std::string song = songFile("Short.wav", 1.0);
    album().addFiles({song});
    AlbumView& view = makeView();
    view.rows()[0]->editButton()->click();
    AlbumTrackEditorView* editor = view.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view.editorSelection(), std::optional(album().tracks()[0].id));
    ASSERT_TRUE(waitUntil([&] { return !editor->loading(); }));
    EXPECT_DOUBLE_EQ(editor->duration(), 1.0);
    EXPECT_FALSE(editor->wave().left.empty());
    EXPECT_TRUE(editor->stopButton()->isHidden());

    editor->previewStartButton()->click();
    ASSERT_TRUE(editor->preview().isPlaying());
    EXPECT_FALSE(editor->stopButton()->isHidden());
    EXPECT_FALSE(editor->previewEndButton()->isEnabled());
    QPointer<AlbumTrackEditorView> guard(editor);
    bool stopped = false;
    document::AlbumEditPreview& preview = editor->preview();
    QObject::connect(&preview, &document::AlbumEditPreview::isPlayingChanged, &preview,
                     [&stopped, &preview] { stopped = !preview.isPlaying(); });
    editor->doneButton()->click();
    EXPECT_TRUE(stopped) << "Done ends the audition";
    settle();
    EXPECT_EQ(view.editorSelection(), std::nullopt);
    EXPECT_TRUE(guard.isNull());
}

}  // namespace album_view_test
}  // namespace velmar::ui::album
