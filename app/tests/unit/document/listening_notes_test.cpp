// Listening notes on the model: when a note can be added, adding one at the playhead, and playing
// a note's moment (from the reference on the master, past the end at the end); the notes mark the
// session as changed and stay out of the undo history.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/documents/listening_note.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace listening_notes_test {

using namespace workflow_fixture;
using model::ListeningNote;

class ListeningNotesTest : public WorkflowTest {
protected:
    // A 20 s song (silent mono at 8 kHz, small) loaded without analysis.
    WorkflowModel& makeWithSong() {
        // Played at the song's own rate: nothing to convert.
        AppModelServices s = services(scratch.file("nowhere/velmar-engine"));
        s.playerOptions.outputSampleRate = 8000.0;
        model = std::make_unique<WorkflowModel>(std::move(s), hooks);
        WorkflowModel& m = *model;
        const std::string song = scratch.file("Song.wav");
        bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 20 * 8000,
                                 [](long, int) { return 0.0f; });
        m.load(song, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return std::abs(m.realtimePlayer().duration() - 20.0) < 1e-6; }));
        settle();
        return m;
    }
    void loadReference(WorkflowModel& m) {
        const std::string reference = scratch.file("Reference.wav");
        bridge::test::writeAudio(reference, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 8000 * 10,
                                 [](long, int) { return 0.0f; });
        m.realtimePlayer().loadReference(reference);
        ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().referencePlayer() != nullptr; }));
    }
    static std::vector<ListeningNote> notesAt(const std::vector<double>& seconds) {
        std::vector<ListeningNote> notes;
        for (double s : seconds) notes.push_back({model::Uuid::random(), s, "note", false});
        return notes;
    }
};

TEST_F(ListeningNotesTest, NothingCanBeAddedWithoutASong) {
    WorkflowModel& m = make(true);
    EXPECT_FALSE(m.canAddListeningNote());
    m.addListeningNote();
    EXPECT_TRUE(m.settings().listeningNotes().empty());
    EXPECT_FALSE(m.settings().selectedListeningNoteID());
    // Seeking without a song length does nothing, not even select.
    const ListeningNote note{model::Uuid::random(), 10.0, "x", false};
    m.seekToListeningNote(note);
    EXPECT_FALSE(m.settings().selectedListeningNoteID());
}

TEST_F(ListeningNotesTest, ANoteLandsAtThePlayheadSaysListenHereAndIsSelected) {
    WorkflowModel& m = makeWithSong();
    ASSERT_TRUE(m.canAddListeningNote());
    m.realtimePlayer().seek(0.5);
    m.addListeningNote();
    const auto notes = m.settings().listeningNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_DOUBLE_EQ(notes[0].seconds, 10.0);
    EXPECT_EQ(notes[0].text, "Listen here");
    EXPECT_FALSE(notes[0].resolved);
    EXPECT_EQ(m.settings().selectedListeningNoteID(), notes[0].id);
}

// A note never lies past the song: at the end it is at its last frame, and so it is after a seek past
// the end.
TEST_F(ListeningNotesTest, ANoteAtOrPastTheEndLiesAtTheSongsLength) {
    WorkflowModel& m = makeWithSong();
    for (const double fraction : {0.0, 1.0, 1.5}) {
        m.settings().setListeningNotes({});
        m.realtimePlayer().seek(fraction);
        m.addListeningNote();
        const auto notes = m.settings().listeningNotes();
        ASSERT_EQ(notes.size(), 1u) << fraction;
        // The player stops on the song's last frame, one 8 kHz frame short of the end.
        EXPECT_NEAR(notes[0].seconds, std::min(fraction, 1.0) * 20.0, 1.5 / 8000.0) << fraction;
        EXPECT_LE(notes[0].seconds, 20.0) << fraction;
    }
}

TEST_F(ListeningNotesTest, ANoteAtAnExistingTimeIsListedAfterIt) {
    WorkflowModel& m = makeWithSong();
    auto existing = notesAt({10.0, 15.0});
    m.settings().setListeningNotes(existing);
    m.realtimePlayer().seek(0.5);
    m.addListeningNote();
    const auto notes = m.settings().listeningNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].id, existing[0].id);
    EXPECT_EQ(notes[1].id, *m.settings().selectedListeningNoteID());
    EXPECT_EQ(notes[2].id, existing[1].id);
}

TEST_F(ListeningNotesTest, The500thNoteIsTheLast) {
    WorkflowModel& m = makeWithSong();
    std::vector<double> times(499, 5.0);
    m.settings().setListeningNotes(notesAt(times));
    ASSERT_TRUE(m.canAddListeningNote());
    m.addListeningNote();
    EXPECT_EQ(m.settings().listeningNotes().size(), 500u);
    EXPECT_FALSE(m.canAddListeningNote());
    const auto selected = m.settings().selectedListeningNoteID();
    m.settings().setSelectedListeningNoteID(std::nullopt);
    m.addListeningNote();
    EXPECT_EQ(m.settings().listeningNotes().size(), 500u);
    EXPECT_FALSE(m.settings().selectedListeningNoteID());
    EXPECT_TRUE(selected);
}

TEST_F(ListeningNotesTest, BusyStatesAndTheReferenceAsSourceForbidAdding) {
    WorkflowModel& m = makeWithSong();
    ASSERT_TRUE(m.canAddListeningNote());
    m.setIsAnalyzing(true);
    EXPECT_FALSE(m.canAddListeningNote());
    m.setIsAnalyzing(false);
    m.setIsSummingStems(true);
    EXPECT_FALSE(m.canAddListeningNote());
    m.setIsSummingStems(false);
    m.setIsInitialProcessing(true);
    EXPECT_FALSE(m.canAddListeningNote());
    m.setIsInitialProcessing(false);
    m.setRepairPreviewActive(true);
    EXPECT_FALSE(m.canAddListeningNote());
    m.setRepairPreviewActive(false);
    ASSERT_TRUE(m.canAddListeningNote());
    loadReference(m);
    m.realtimePlayer().switchToReference();
    ASSERT_TRUE(m.realtimePlayer().playingReference());
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    EXPECT_FALSE(m.canAddListeningNote());
    m.addListeningNote();
    EXPECT_TRUE(m.settings().listeningNotes().empty());
}

TEST_F(ListeningNotesTest, SeekingFromTheStoppedReferenceGoesToTheMasterAndStaysStopped) {
    WorkflowModel& m = makeWithSong();
    loadReference(m);
    m.realtimePlayer().switchToReference();
    ASSERT_TRUE(m.realtimePlayer().playingReference());
    const ListeningNote note{model::Uuid::random(), 5.0, "kick", false};
    m.seekToListeningNote(note);
    EXPECT_FALSE(m.realtimePlayer().playingReference());
    EXPECT_TRUE(m.realtimePlayer().playingMastered());
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    EXPECT_DOUBLE_EQ(m.realtimePlayer().progress(), 0.25);
    EXPECT_EQ(m.settings().selectedListeningNoteID(), note.id);
}

TEST_F(ListeningNotesTest, SeekingFromThePlayingReferencePlaysOnOnTheMaster) {
    WorkflowModel& m = makeWithSong();
    loadReference(m);
    m.realtimePlayer().switchToReference();
    m.realtimePlayer().play();
    ASSERT_TRUE(m.realtimePlayer().isPlaying());
    const ListeningNote note{model::Uuid::random(), 5.0, "kick", false};
    m.seekToListeningNote(note);
    EXPECT_FALSE(m.realtimePlayer().playingReference());
    EXPECT_TRUE(m.realtimePlayer().playingMastered());
    EXPECT_EQ(m.settings().selectedListeningNoteID(), note.id);
    // The live master starts playing once its stream runs.
    EXPECT_TRUE(waitUntil([&] { return m.realtimePlayer().isPlaying(); }, 3000));
    m.realtimePlayer().stop();
}

TEST_F(ListeningNotesTest, ANoteBeyondTheEndSeeksToTheEnd) {
    WorkflowModel& m = makeWithSong();
    m.seekToListeningNote({model::Uuid::random(), 25.0, "late", false});
    // The last frame of the song (20 s at 8 kHz).
    EXPECT_NEAR(m.realtimePlayer().progress(), 1.0, 1.0 / 160000.0 + 1e-12);
    // Nothing else is paused or switched from the song's own sides.
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
}

TEST_F(ListeningNotesTest, ATextEditMarksTheSessionChangedAndUndoLeavesTheNotesAlone) {
    WorkflowModel& m = makeWithSong();
    m.addListeningNote();
    m.markSessionClean();
    settle();
    ASSERT_FALSE(m.isSessionDirty());
    auto notes = m.settings().listeningNotes();
    notes[0].text = "snare too loud";
    m.settings().setListeningNotes(notes);
    EXPECT_TRUE(m.isSessionDirty());

    m.checkpoint();
    m.settings().setIntensity(m.settings().intensity() + 0.2);
    settle();
    m.realtimePlayer().seek(0.1);
    m.addListeningNote();
    const auto before = m.settings().listeningNotes();
    ASSERT_EQ(before.size(), 2u);
    m.undo();
    settle();
    EXPECT_EQ(m.settings().listeningNotes(), before);
}

}  // namespace listening_notes_test
}  // namespace velmar::document
