// The receipt of a Guided choice over a model whose Smart Analysis is a fake that only registers
// a running analysis: a choice that changes nothing, a strength choice whose analysis is
// cancelled, an unrelated edit after a choice, and a receipt of an older session.
#include "document/guided/guided_change_receipt.h"

#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace guided_change_receipt_test {

using namespace workflow_fixture;

class GuidedReceiptTest : public WorkflowTest {
protected:
    // An analysed song is open, so a new strength re-analyses it.
    WorkflowModel& analysed() {
        WorkflowModel& m = make(true);
        m.setInputURL(scratch.file("song.wav"));
        m.settings().setAnalysis(model::Analysis{});
        m.setAnalysisCompletedAt(model::Date{100.0});
        return m;
    }
};

TEST_F(GuidedReceiptTest, AChoiceThatChangesNothingCompletesAndIsCurrentButOffersNoUndo) {
    WorkflowModel& m = analysed();
    const GuidedChangeReceipt receipt("Streaming", m);
    m.checkpoint();
    m.settings().setTarget(*model::MasterTarget::withID("streaming"));  // the target already set
    const std::optional<GuidedChangeReceipt> done = receipt.completed(m, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->id, receipt.id);
    EXPECT_TRUE(done->isCurrent(m));
    EXPECT_FALSE(done->canUndo(m));
    // Without `after` a receipt is never current.
    EXPECT_FALSE(receipt.isCurrent(m));
}

TEST_F(GuidedReceiptTest, AChoiceThatChangedSomethingIsUndoneInOneStepUntilTheModelWorks) {
    WorkflowModel& m = analysed();
    const GuidedChangeReceipt receipt("Warm", m);
    m.checkpoint();
    m.applyGuidedStyle("warm", false);
    const std::optional<GuidedChangeReceipt> done = receipt.completed(m, false);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isCurrent(m));
    EXPECT_TRUE(done->canUndo(m));
    m.setIsExporting(true);
    EXPECT_FALSE(done->canUndo(m));
    m.setIsExporting(false);
    m.setRepairPreviewActive(true);
    EXPECT_FALSE(done->canUndo(m));
    m.setRepairPreviewActive(false);
    m.undo();
    EXPECT_EQ(m.selectedPresetID(), "universal");
    EXPECT_FALSE(done->isCurrent(m));
}

TEST_F(GuidedReceiptTest, ACancelledStrengthRunLeavesThePreviousStrengthNoUndoEntryAndTheRedoHistory) {
    WorkflowModel& m = analysed();
    // A redo step to keep: an edit, then its undo.
    m.checkpoint();
    m.settings().setDrive(m.settings().drive() + 0.25);
    m.undo();
    ASSERT_TRUE(m.canRedo());
    const size_t undoBefore = m.history().undoStack().size();
    const std::vector<model::MasteringState> redoBefore = m.history().redoStack();
    ASSERT_EQ(redoBefore.size(), 1u);

    const GuidedChangeReceipt receipt("Bold", m);
    m.checkpoint();
    m.setSmartIntent(model::SmartIntent::competitive, std::nullopt, m.settings().target());
    ASSERT_TRUE(m.isAnalyzing());
    EXPECT_FALSE(receipt.completed(m, true));  // still analysing
    m.cancelAnalyze(true);
    EXPECT_FALSE(receipt.completed(m, true));  // no new result
    receipt.cancelUncommittedChoice(m);
    EXPECT_EQ(m.smartIntent(), model::SmartIntent::balanced);
    EXPECT_EQ(m.history().undoStack().size(), undoBefore);
    EXPECT_TRUE(m.history().redoStack() == redoBefore);
    EXPECT_TRUE(m.canRedo());
    EXPECT_FALSE(m.isAnalyzing());
}

TEST_F(GuidedReceiptTest, ANewAnalysisResultCompletesTheRunAndCancelsNothing) {
    WorkflowModel& m = analysed();
    const GuidedChangeReceipt receipt("Bold", m);
    m.checkpoint();
    m.setSmartIntent(model::SmartIntent::competitive, std::nullopt, m.settings().target());
    ASSERT_TRUE(m.isAnalyzing());
    m.setAnalysisCompletedAt(model::Date{200.0});
    m.finishAnalyze();
    const std::optional<GuidedChangeReceipt> done = receipt.completed(m, true);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isCurrent(m));
    receipt.cancelUncommittedChoice(m);  // a result arrived: nothing to roll back
    EXPECT_EQ(m.smartIntent(), model::SmartIntent::competitive);
}

TEST_F(GuidedReceiptTest, AnUnrelatedCheckpointAfterTheChoiceRemovesTheUndoOffer) {
    WorkflowModel& m = analysed();
    const GuidedChangeReceipt receipt("Club", m);
    m.checkpoint();
    m.settings().setTarget(*model::MasterTarget::withID("club"));
    const std::optional<GuidedChangeReceipt> done = receipt.completed(m, false);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->canUndo(m));
    // Another edit's checkpoint: the next undo step is no longer this choice's.
    m.checkpoint();
    EXPECT_TRUE(done->isCurrent(m));
    EXPECT_FALSE(done->canUndo(m));
}

TEST_F(GuidedReceiptTest, AReceiptOfAnOlderSessionIsNeitherCurrentNorUndoableAndCompletesToNothing) {
    WorkflowModel& m = analysed();
    const GuidedChangeReceipt receipt("Warm", m);
    m.checkpoint();
    m.applyGuidedStyle("warm", false);
    const std::optional<GuidedChangeReceipt> done = receipt.completed(m, false);
    ASSERT_TRUE(done);
    m.setSessionGeneration(m.sessionGeneration() + 1);
    EXPECT_FALSE(done->isCurrent(m));
    EXPECT_FALSE(done->canUndo(m));
    EXPECT_FALSE(receipt.completed(m, false));
    const size_t undo = m.history().undoStack().size();
    receipt.cancelUncommittedChoice(m);
    EXPECT_EQ(m.history().undoStack().size(), undo);
}

}  // namespace guided_change_receipt_test
}  // namespace velmar::document
