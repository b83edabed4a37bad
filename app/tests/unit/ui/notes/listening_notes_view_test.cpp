// The Listening Notes window over a real model (the open count, the empty states, the filter, a
// resolved selected note, typing past the limit, a new note centred and focused) and the note
// markers' places, names and silence while the reference plays.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/main/content_view.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/listening_note_markers.h"
#include "ui/main/main_screen.h"
#include "ui/main/waveform_canvas.h"
#include "ui/main/waveform_card.h"
#include "ui/notes/listening_notes_view.h"
#include "unit/ui/guided/listening_fixture.h"

namespace velmar::ui::notes {
namespace listening_notes_view_test {

using listening_fixture::ListeningViewTest;
using main::ListeningNoteMarkers;
using model::ListeningNote;

ListeningNote noteAt(double seconds, bool resolved = false, const std::string& text = "Listen here") {
    return {model::Uuid::random(), seconds, text, resolved};
}

TEST(ListeningNoteMarkersPlace, MarkersStayInsideTheWaveformAndKeepToItsTop) {
    const ListeningNoteMarkers::Window whole{0.0, 1.0};
    EXPECT_DOUBLE_EQ(ListeningNoteMarkers::markerX(0.0, whole, 600), 11.0);
    EXPECT_DOUBLE_EQ(ListeningNoteMarkers::markerX(1.0, whole, 600), 589.0);
    EXPECT_DOUBLE_EQ(ListeningNoteMarkers::markerX(0.5, whole, 600), 300.0);
    for (double f : {0.0, 0.5, 1.0}) EXPECT_DOUBLE_EQ(ListeningNoteMarkers::markerX(f, whole, 20), 11.0) << f;
    // A window of the song: its own ends are the edges.
    EXPECT_DOUBLE_EQ(ListeningNoteMarkers::markerX(0.5, {0.25, 0.75}, 600), 300.0);

    const std::vector<ListeningNote> notes{noteAt(0.0), noteAt(100.0, true), noteAt(200.0), noteAt(250.0)};
    const auto placed = ListeningNoteMarkers::place(notes, 200.0, false, whole, 600);
    ASSERT_EQ(placed.size(), 3u);  // the note after the end has no marker
    EXPECT_DOUBLE_EQ(placed[0].x, 11.0);
    EXPECT_DOUBLE_EQ(placed[1].x, 300.0);
    EXPECT_DOUBLE_EQ(placed[2].x, 589.0);
    EXPECT_TRUE(ListeningNoteMarkers::place(notes, 200.0, true, whole, 600).empty()) << "the reference plays";
    EXPECT_TRUE(ListeningNoteMarkers::place(notes, 0.0, false, whole, 600).empty()) << "no song";
}

TEST(ListeningNoteMarkersPlace, NamesAndHelpSayTheTimeAndTheText) {
    EXPECT_EQ(ListeningNoteMarkers::accessibleText(noteAt(100.0)), QStringLiteral("Listening note at 1:40: Listen here"));
    EXPECT_EQ(ListeningNoteMarkers::accessibleText(noteAt(100.0, true)), QStringLiteral("Resolved note at 1:40: Listen here"));
    EXPECT_EQ(ListeningNoteMarkers::helpText(noteAt(100.0)), QStringLiteral("1:40 \u00B7 Listen here"));
}

TEST(ListeningNotesViewRules, TheOpenCountAndTheListedNotes) {
    EXPECT_EQ(ListeningNotesView::openCountText(0), QStringLiteral("0 OPEN NOTES"));
    EXPECT_EQ(ListeningNotesView::openCountText(1), QStringLiteral("1 OPEN NOTE"));
    EXPECT_EQ(ListeningNotesView::openCountText(12), QStringLiteral("12 OPEN NOTES"));
    const std::vector<ListeningNote> notes{noteAt(1.0, true), noteAt(2.0), noteAt(3.0, true)};
    EXPECT_EQ(ListeningNotesView::visibleNotes(notes, false, std::nullopt).size(), 1u);
    EXPECT_EQ(ListeningNotesView::visibleNotes(notes, true, std::nullopt).size(), 3u);
    EXPECT_EQ(ListeningNotesView::visibleNotes(notes, false, notes[2].id).size(), 2u);
}

class ListeningNotesViewTest : public ListeningViewTest {
protected:
    ListeningNotesView& view() {
        auto& made = keep(std::make_unique<ListeningNotesView>(*model, nullptr));
        show(made, QSize(720, 640));
        QApplication::setActiveWindow(&made);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&made));
        settle();
        return made;
    }
};

TEST_F(ListeningNotesViewTest, NoNotesAndAllResolvedShowTheirEmptyStates) {
    ListeningNotesView& v = view();
    EXPECT_EQ(v.openCountLabel(), QStringLiteral("0 OPEN NOTES"));
    EXPECT_EQ(v.emptyTitle(), QStringLiteral("Hear something to revisit?"));
    EXPECT_FALSE(v.addButton()->isEnabled());  // no song
    model->settings().setListeningNotes({noteAt(1.0, true), noteAt(2.0, true), noteAt(3.0, true)});
    EXPECT_EQ(v.openCountLabel(), QStringLiteral("0 OPEN NOTES"));
    EXPECT_EQ(v.emptyTitle(), QStringLiteral("All notes resolved."));
    EXPECT_TRUE(v.rows().empty());
    v.showResolvedToggle()->setChecked(true);
    EXPECT_EQ(v.rows().size(), 3u);
    EXPECT_EQ(v.emptyTitle(), std::nullopt);
    auto notes = model->settings().listeningNotes();
    notes[1].resolved = false;
    model->settings().setListeningNotes(notes);
    EXPECT_EQ(v.openCountLabel(), QStringLiteral("1 OPEN NOTE"));
}

TEST_F(ListeningNotesViewTest, ResolvingTheSelectedNoteRemovesItsRowAtOnce) {
    ListeningNotesView& v = view();
    const ListeningNote open = noteAt(5.0);
    const ListeningNote resolved = noteAt(6.0, true);
    model->settings().setListeningNotes({open, resolved});
    model->settings().setSelectedListeningNoteID(resolved.id);
    // A selected resolved note stays listed with the filter off.
    ASSERT_EQ(v.rows().size(), 2u);
    model->settings().setSelectedListeningNoteID(open.id);
    ASSERT_EQ(v.rows().size(), 1u);
    ASSERT_NE(v.row(open.id), nullptr);
    v.row(open.id)->resolveButton()->click();
    EXPECT_EQ(model->settings().selectedListeningNoteID(), std::nullopt);
    EXPECT_TRUE(model->settings().listeningNotes()[0].resolved);
    EXPECT_TRUE(v.rows().empty());
    EXPECT_EQ(v.emptyTitle(), QStringLiteral("All notes resolved."));
}

TEST_F(ListeningNotesViewTest, TypingKeepsTheFirst500CharactersAndEveryKeystrokeIsStored) {
    ListeningNotesView& v = view();
    const ListeningNote note = noteAt(5.0, false, "");
    model->settings().setListeningNotes({note});
    ListeningNoteRow* row = v.row(note.id);
    ASSERT_NE(row, nullptr);
    row->textField()->setFocus();
    QTest::keyClicks(row->textField(), QStringLiteral("abc"));
    EXPECT_EQ(model->settings().listeningNotes()[0].text, "abc");
    row->textField()->insertPlainText(QString(597, QLatin1Char('x')));
    EXPECT_EQ(model->settings().listeningNotes()[0].text.size(), 500u);
    EXPECT_EQ(row->textField()->toPlainText().size(), 500);
    EXPECT_EQ(model->settings().listeningNotes()[0].text.substr(0, 4), "abcx");
    // The row kept its field while the list was stored back.
    EXPECT_EQ(v.row(note.id), row);
    // Deleting from the actions menu removes the note.
    row->deleteNote();
    EXPECT_TRUE(model->settings().listeningNotes().empty());
}

TEST_F(ListeningNotesViewTest, AddingANoteCentresItsRowAndFocusesItsText) {
    loadSong(20);
    ListeningNotesView& v = view();
    std::vector<ListeningNote> notes;
    for (int i = 0; i < 30; ++i) notes.push_back(noteAt(double(i)));
    model->settings().setListeningNotes(notes);
    settle();
    ASSERT_TRUE(v.addButton()->isEnabled());
    model->realtimePlayer().seek(0.95);  // at 19 s: between the rows
    v.addButton()->click();
    settle();
    const auto selected = model->settings().selectedListeningNoteID();
    ASSERT_TRUE(selected);
    ListeningNoteRow* row = v.row(*selected);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->textField()->hasFocus());
    EXPECT_TRUE(row->selected());
    QScrollBar* bar = v.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int rowMiddle = row->geometry().center().y() - bar->value();
    const int viewMiddle = v.list()->viewport()->height() / 2;
    // Centred unless the list ends first: the last row sits as low as the scroll allows.
    EXPECT_TRUE(std::abs(rowMiddle - viewMiddle) <= 1 || bar->value() == bar->maximum())
        << rowMiddle << " " << viewMiddle;
    // A second note moves focus to the new one.
    model->realtimePlayer().seek(0.05);
    v.addButton()->click();
    settle();
    const auto second = model->settings().selectedListeningNoteID();
    ASSERT_TRUE(second);
    ASSERT_NE(*second, *selected);
    EXPECT_TRUE(v.row(*second)->textField()->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"))
        << " visible " << v.row(*second)->isVisible();
    const int secondMiddle = v.row(*second)->geometry().center().y() - bar->value();
    EXPECT_TRUE(std::abs(secondMiddle - viewMiddle) <= 1 || bar->value() == bar->minimum());
}

TEST_F(ListeningNotesViewTest, RowsAreBuiltAsTheListIsScrolledTowardThem) {
    ListeningNotesView& v = view();
    std::vector<ListeningNote> notes;
    for (int i = 0; i < 120; ++i) notes.push_back(noteAt(double(i)));
    model->settings().setListeningNotes(notes);
    settle();
    const size_t batch = size_t(ListeningNotesView::ROW_BATCH);
    EXPECT_EQ(v.listedCount(), 120);
    ASSERT_EQ(v.rows().size(), batch);
    EXPECT_NE(v.row(notes[batch - 1].id), nullptr);
    EXPECT_EQ(v.row(notes[batch].id), nullptr);
    // Scrolled to the end of what is built: the next batch.
    QScrollBar* bar = v.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), v.list()->viewport()->height()) << "the first batch fills more than two screens";
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(v.rows().size(), 2 * batch);
    // A note selected further down is built through, centred and focused.
    model->settings().setSelectedListeningNoteID(notes[99].id);
    settle();
    ListeningNoteRow* far = v.row(notes[99].id);
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->textField()->hasFocus());
    const int middle = far->geometry().center().y() - bar->value();
    EXPECT_LE(std::abs(middle - v.list()->viewport()->height() / 2), 1);
    const auto rows = v.rows();
    ASSERT_GE(rows.size(), 100u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->id(), notes[i].id) << i;
    // A typed edit keeps every built row.
    far->textField()->insertPlainText(QStringLiteral("kick"));
    EXPECT_EQ(v.rows().size(), rows.size());
    EXPECT_EQ(model->settings().listeningNotes()[99].text, "kickListen here");
}

TEST_F(ListeningNotesViewTest, AMarkerPlaysItsNoteAndTheRestOfTheWaveformKeepsThePointer) {
    loadSong(20);
    ListeningNotesView& v = view();
    const ListeningNote note = noteAt(10.0);
    model->settings().setListeningNotes({note});
    settle();
    const auto markers = v.markers()->markers();
    ASSERT_EQ(markers.size(), 1u);
    main::ListeningNoteMarker* marker = markers[0];
    EXPECT_EQ(marker->accessibleName(), QStringLiteral("Listening note at 0:10: Listen here"));
    EXPECT_EQ(marker->symbol(), QStringLiteral("bookmark.fill"));
    EXPECT_EQ(marker->geometry().top(), 0);
    // Centred on the middle of the waveform: half way through the song.
    EXPECT_NEAR(marker->geometry().left() + 11.0, v.markers()->width() / 2.0, 0.5);
    // Only the marker takes the pointer.
    EXPECT_TRUE(v.markers()->mask().contains(marker->geometry().center()));
    EXPECT_FALSE(v.markers()->mask().contains(QPoint(5, 40)));
    marker->click();
    EXPECT_EQ(model->settings().selectedListeningNoteID(), note.id);
    EXPECT_NEAR(model->realtimePlayer().progress(), 0.5, 1e-6);
    // Resolved, it keeps its place with the other symbol.
    auto notes = model->settings().listeningNotes();
    notes[0].resolved = true;
    model->settings().setListeningNotes(notes);
    EXPECT_EQ(v.markers()->markers()[0]->symbol(), QStringLiteral("checkmark.circle.fill"));
}

TEST_F(ListeningNotesViewTest, TheStudioWaveformsCarryTheMarkersToo) {
    auto& root = keep(std::make_unique<main::ContentView>(*model, nullptr, false));
    show(root, QSize(1280, 880));
    loadSong(20);
    root.flush();
    model->settings().setListeningNotes({noteAt(5.0), noteAt(15.0, true)});
    settle();
    main::MainScreen* screen = root.mainScreen();
    ASSERT_NE(screen->waveformCard(), nullptr);
    EXPECT_EQ(screen->waveformCard()->canvas()->notesLayer()->markers().size(), 2u);
    EXPECT_EQ(screen->listeningConsole()->canvas()->notesLayer()->markers().size(), 2u);
    EXPECT_EQ(screen->waveformCard()->canvas()->notesLayer()->objectName(), QStringLiteral("listeningNoteMarkers"));
}

}  // namespace listening_notes_view_test
}  // namespace velmar::ui::notes
