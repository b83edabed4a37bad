// Editing the stems of a session on the model, on the manual clock: the field and band bindings
// the stem views write through (and the gesture that ties them to one stem), the smooth EQ reset,
// resonance learning with a fake learner, the pruning of the stem repair folder in a scratch
// caches folder, and mute and solo.
#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "document/core/session_recovery_hooks.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace stem_editing_test {

using namespace workflow_fixture;
namespace fs = std::filesystem;

constexpr double kSilent = -std::numeric_limits<double>::infinity();

// Returns `result` with its sensitivity raised by a thousandth per frame of the audio, so that
// each stem's profile tells which audio it was measured from; counts its runs.
struct FakeLearner {
    std::atomic<int> runs{0};
    playback::ResonanceLearnResult result{0.4, 4.25, 0.5, "fast", "deep", 150.0, 9000.0};
};

class EditingModel final : public AppModel {
public:
    EditingModel(AppModelServices services, std::shared_ptr<FakeLearner> learner)
        : AppModel(std::move(services)), learner_(std::move(learner)) {}

protected:
    StemResonanceLearner stemResonanceLearner() const override {
        return [learner = learner_](const playback::AudioData& audio) {
            ++learner->runs;
            playback::ResonanceLearnResult result = learner->result;
            result.sensitivity += 0.001 * static_cast<double>(audio.total);
            return result;
        };
    }

private:
    std::shared_ptr<FakeLearner> learner_;
};

// What a checkpoint being written copies, as the recovery controller names it.
class CopyingRecovery final : public SessionRecoveryHooks {
public:
    explicit CopyingRecovery(std::vector<std::string> files) : files_(std::move(files)) {}
    void requestCheckpoint() override {}
    void endSession() override {}
    void adopted(const model::SessionRecoveryCandidate&) override {}
    std::vector<std::string> filesBeingCopied() const override { return files_; }

private:
    std::vector<std::string> files_;
};

class StemEditingTest : public WorkflowTest {
protected:
    void TearDown() override {
        editing.reset();
        WorkflowTest::TearDown();
    }
    EditingModel& make() {
        editing = std::make_unique<EditingModel>(services(bridge::test::fakeEnginePath()), learner);
        return *editing;
    }
    // A model whose session holds stems named after `names` ("/m/<name>.wav").
    EditingModel& withStems(const std::vector<std::string>& names) {
        EditingModel& m = make();
        std::vector<model::Stem> stems;
        for (const std::string& name : names) stems.push_back(AppModel::newStem("/m/" + name + ".wav"));
        m.setStems(stems);
        return m;
    }
    // The stems loaded into the live engine, the one at position i with 64 x (i + 1) frames.
    static void loadLive(AppModel& m) {
        std::vector<playback::AudioDataPtr> boxes;
        for (size_t i = 0; i < m.stems().size(); ++i) {
            boxes.push_back(playback::AudioData::make(std::vector<float>(64 * (i + 1), 0.0f), 48000.0));
        }
        m.realtimePlayer().installStemBoxes(boxes, std::vector<float>(boxes.size(), 0.0f), 0.0, false);
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    size_t undoStates() const { return editing->history().undoStack().size(); }

    std::shared_ptr<FakeLearner> learner = std::make_shared<FakeLearner>();
    std::unique_ptr<EditingModel> editing;
};

// ---- Bindings ----------------------------------------------------------------------------------

TEST_F(StemEditingTest, FieldBindingsReadTheStemAtTheirPositionAndFallBackPastTheEnd) {
    EditingModel& m = withStems({"Kick", "Snare", "Vox"});
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].gainDB = -4.5; });
    const std::vector<model::Stem> before = m.stems();
    int writes = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&writes](DocProp prop) { writes += prop == DocProp::stems; });

    for (const int outside : {5, 3, -1}) {
        auto binding = m.stemBinding(outside, &model::Stem::gainDB, -7.5);
        EXPECT_EQ(binding.get(), -7.5) << outside;
        binding.set(2.0);
        auto name = m.stemBinding(outside, &model::Stem::name, std::string("none"));
        EXPECT_EQ(name.get(), "none");
        name.set("Other");
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(m.stems(), before);

    auto gain = m.stemBinding(1, &model::Stem::gainDB, -7.5);
    EXPECT_EQ(gain.get(), -4.5);
    gain.set(1.25);
    // The same value again is still a write of the stem list.
    gain.set(1.25);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(m.stems()[1].gainDB, 1.25);
    EXPECT_EQ(m.stems()[0], before[0]);
    EXPECT_EQ(m.stems()[2], before[2]);
    // Bindings never record an undo step.
    EXPECT_EQ(undoStates(), 0u);

    // Once the model is gone a binding reads its fallback and writes nothing.
    editing.reset();
    EXPECT_EQ(gain.get(), -7.5);
    gain.set(3.0);
}

TEST_F(StemEditingTest, AQuantisedBindingStoresStepsHalvesAwayFromZero) {
    EditingModel& m = withStems({"Kick", "Vox"});
    struct Case {
        double quantise;
        double written;
        double stored;
    };
    for (const Case c : {Case{10, 0.34, 0.3}, Case{10, 0.35, 0.4}, Case{10, -0.35, -0.4}, Case{10, -0.34, -0.3},
                         Case{100, 0.125, 0.13}, Case{100, 0.1249, 0.12}, Case{10, 12.0, 12.0}}) {
        auto binding = m.stemBinding(1, &model::Stem::gainDB, 0.0, c.quantise);
        binding.set(c.written);
        EXPECT_DOUBLE_EQ(m.stems()[1].gainDB, c.stored) << c.quantise << " " << c.written;
        // Reading gives the stored value as it is.
        EXPECT_EQ(binding.get(), m.stems()[1].gainDB);
    }
    auto outside = m.stemBinding(4, &model::Stem::gainDB, -1.0, 10.0);
    EXPECT_EQ(outside.get(), -1.0);
}

TEST_F(StemEditingTest, BandBindingsReadTheNeutralBellPastTheEndAndReplaceWholeBands) {
    EditingModel& m = withStems({"Kick", "Snare", "Vox"});
    const std::vector<model::Stem> before = m.stems();
    for (const auto& [stem, band] : std::vector<std::pair<int, int>>{{0, 7}, {0, -1}, {5, 0}}) {
        auto binding = m.stemEQBandBinding(stem, band);
        const model::EQBandParam neutral = binding.get();
        EXPECT_EQ(neutral.id, "");
        EXPECT_EQ(neutral.type, model::EQBandType::bell);
        EXPECT_EQ(neutral.freq, 1000.0);
        EXPECT_EQ(neutral.gain, 0.0);
        EXPECT_FALSE(neutral.enabled);
        EXPECT_FALSE(neutral.q || neutral.placement || neutral.scope || neutral.scopeRouting || neutral.linearPhase ||
                     neutral.phaseMode);
        model::EQBandParam written = before[0].eq[1];
        written.gain = 5.0;
        binding.set(written);
    }
    EXPECT_EQ(m.stems(), before);

    auto binding = m.stemEQBandBinding(2, 3);
    EXPECT_EQ(binding.get(), before[2].eq[3]);
    model::EQBandParam band;
    band.id = "elsewhere-b9";
    band.type = model::EQBandType::highShelf;
    band.freq = 6500.0;
    band.gain = -2.5;
    band.q = 0.9;
    band.enabled = false;
    binding.set(band);
    EXPECT_EQ(m.stems()[2].eq[3], band);
    EXPECT_EQ(m.stems()[2].eq[3].id, "elsewhere-b9");
    EXPECT_EQ(m.stems()[2].eq[2], before[2].eq[2]);
    EXPECT_EQ(m.stems()[1], before[1]);
}

TEST_F(StemEditingTest, AGestureWritesOnlyToTheStemItBeganOn) {
    EditingModel& m = withStems({"Kick", "Snare", "Vox"});
    const std::vector<model::Stem> start = m.stems();
    auto gain = m.stemBinding(1, &model::Stem::gainDB, 0.0);
    auto band = m.stemEQBandBinding(1, 2);

    // A drag on Snare: Snare is removed mid-gesture, Vox moves up to position 1.
    gain.beginGesture();
    band.beginGesture();
    gain.set(-2.0);
    EXPECT_EQ(m.stems()[1].gainDB, -2.0);
    m.modifyStems([](std::vector<model::Stem>& s) { s.erase(s.begin() + 1); });
    gain.set(-3.0);
    model::EQBandParam boosted = start[2].eq[2];
    boosted.gain = 9.0;
    band.set(boosted);
    EXPECT_EQ(m.stems()[1], start[2]);
    gain.endGesture();
    band.endGesture();

    // A gesture on the stem now at position 1 writes to it; a reorder mid-gesture drops the rest.
    gain.beginGesture();
    gain.set(-1.0);
    EXPECT_EQ(m.stems()[1].gainDB, -1.0);
    m.modifyStems([](std::vector<model::Stem>& s) { std::swap(s[0], s[1]); });
    gain.set(-6.0);
    EXPECT_EQ(m.stems()[0].gainDB, -1.0);
    EXPECT_EQ(m.stems()[1].gainDB, 0.0);
    // Outside a gesture the binding follows its position again.
    gain.endGesture();
    gain.set(-6.0);
    EXPECT_EQ(m.stems()[1].gainDB, -6.0);
    EXPECT_EQ(m.stems()[1].id, start[0].id);
}

// A stem edited through a binding leaves the session changed, or a close would not ask to save
// it: a write on its own at once, a gesture's writes when the gesture ends.
TEST_F(StemEditingTest, ABindingsEditMarksTheSessionChanged) {
    EditingModel& m = make();
    const std::string song = scratch.file("Mix.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800, [](long, int) { return 0.0f; });
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().duration() > 0.0; }));
    settle();
    m.setStems({AppModel::newStem("/m/Kick.wav"), AppModel::newStem("/m/Vox.wav")});
    m.markSessionClean();
    ASSERT_FALSE(m.isSessionDirty());
    auto gain = m.stemBinding(1, &model::Stem::gainDB, 0.0);
    gain.set(-2.0);
    EXPECT_TRUE(m.isSessionDirty());

    m.markSessionClean();
    gain.beginGesture();
    gain.set(-3.0);
    gain.set(-4.0);
    gain.endGesture();
    EXPECT_TRUE(m.isSessionDirty());
    m.markSessionClean();
    gain.endGesture();  // no gesture open: nothing to compare
    EXPECT_FALSE(m.isSessionDirty());
}

// ---- Smooth EQ reset ---------------------------------------------------------------------------

TEST_F(StemEditingTest, SevenBandsGlideIn18StepsOf16msAndEndExactlyOnTheDefaultBands) {
    EditingModel& m = withStems({"Kick", "Vox", "Bass"});
    const model::Uuid id = m.stems()[1].id;
    // Band 2 (the 350 Hz bell): +6 dB at 500 Hz with a Q of 2, which the default band lacks.
    m.modifyStems([](std::vector<model::Stem>& s) {
        s[1].eq[2].gain = 6.0;
        s[1].eq[2].freq = 500.0;
        s[1].eq[2].q = 2.0;
    });
    const std::vector<model::Stem> before = m.stems();
    std::vector<std::vector<model::EQBandParam>> writes;
    std::vector<double> times;
    QObject::connect(&m, &AppModel::documentChanged, &m, [&](DocProp prop) {
        if (prop != DocProp::stems) return;
        writes.push_back(m.stems()[1].eq);
        times.push_back(clock.nowMs());
        EXPECT_EQ(m.stems()[0], before[0]);
        EXPECT_EQ(m.stems()[2], before[2]);
    });

    m.resetStemEQSmoothly(1, 0.3);
    EXPECT_EQ(undoStates(), 1u);
    EXPECT_TRUE(writes.empty());
    ASSERT_TRUE(m.work().task(WorkTask::stemEQResetTask));
    clock.advanceMs(400.0);
    // 18 steps 16 ms apart from the next turn, then the exact bands 16 ms after the last step.
    ASSERT_EQ(writes.size(), 19u);
    for (size_t k = 0; k < writes.size(); ++k) EXPECT_DOUBLE_EQ(times[k], 16.0 * static_cast<double>(k)) << k;
    // Gain 6 -> 0 and 500 -> 350 Hz along 1 - (1 - k/18)^3: step 1 is 919/5832 of the way, step 9
    // seven eighths, step 17 all but 1/5832, step 18 the whole way.
    struct Step {
        size_t k;
        double gain;
        double freq;
    };
    for (const Step s : {Step{1, 6.0 * 4913.0 / 5832.0, 500.0 - 150.0 * 919.0 / 5832.0}, Step{9, 0.75, 368.75},
                         Step{17, 6.0 / 5832.0, 350.0 + 150.0 / 5832.0}, Step{18, 0.0, 350.0}}) {
        const model::EQBandParam& band = writes[s.k - 1][2];
        EXPECT_NEAR(band.gain, s.gain, 1e-12) << s.k;
        EXPECT_NEAR(band.freq, s.freq, 1e-9) << s.k;
        // The Q exists on one side only: it stays as it was until the exact bands replace it.
        EXPECT_EQ(band.q, std::optional<double>(2.0)) << s.k;
        EXPECT_EQ(band.id, before[1].eq[2].id);
    }
    EXPECT_EQ(m.stems()[1].eq, model::Stem::defaultEQ(id));
    EXPECT_FALSE(m.stems()[1].eq[2].q);
    EXPECT_FALSE(m.work().task(WorkTask::stemEQResetTask));

    // One undo step for the whole reset brings the bands back as they were before it.
    m.undo();
    EXPECT_EQ(m.stems()[1].eq, before[1].eq);
}

TEST_F(StemEditingTest, AnotherBandCountResetsAtOnceAndTwoStepsIsTheLeast) {
    EditingModel& m = withStems({"Kick", "Vox"});
    m.modifyStems([](std::vector<model::Stem>& s) { s[0].eq.resize(3); });
    m.resetStemEQSmoothly(0, 0.3);
    EXPECT_EQ(m.stems()[0].eq, model::Stem::defaultEQ(m.stems()[0].id));
    EXPECT_FALSE(m.work().task(WorkTask::stemEQResetTask));
    EXPECT_EQ(undoStates(), 1u);
    m.resetStemEQSmoothly(7, 0.3);
    EXPECT_EQ(undoStates(), 1u);

    // 0.03 s asks for 1.8 steps: two steps and the exact write.
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].eq[3].gain = 4.0; });
    int writes = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&writes](DocProp prop) { writes += prop == DocProp::stems; });
    m.resetStemEQSmoothly(1, 0.03);
    clock.advanceMs(100.0);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(m.stems()[1].eq, model::Stem::defaultEQ(m.stems()[1].id));
}

TEST_F(StemEditingTest, ASecondResetStartsWhereTheFirstLeftAndAnEditIsOverwritten) {
    EditingModel& m = withStems({"Kick", "Vox"});
    m.modifyStems([](std::vector<model::Stem>& s) { s[1].eq[3].gain = 6.0; });
    auto band = m.stemEQBandBinding(1, 3);
    m.resetStemEQSmoothly(1, 0.3);
    const scheduling::TaskHandle first = m.work().task(WorkTask::stemEQResetTask);
    clock.advanceMs(16.0 * 8);  // steps 1 to 9
    EXPECT_NEAR(band.get().gain, 0.75, 1e-12);

    m.resetStemEQSmoothly(1, 0.3);
    EXPECT_TRUE(first->cancelled());
    EXPECT_EQ(undoStates(), 2u);
    clock.runDue();
    EXPECT_NEAR(band.get().gain, 0.75 * 4913.0 / 5832.0, 1e-12);

    // An edit between two steps: the next step writes the glide's own value again.
    model::EQBandParam edited = band.get();
    edited.gain = 12.0;
    band.set(edited);
    clock.advanceMs(16.0);
    EXPECT_NEAR(band.get().gain, 0.75 * 4096.0 / 5832.0, 1e-12);  // step 2: (16/18)^3 of the way left
    clock.advanceMs(400.0);
    EXPECT_EQ(m.stems()[1].eq, model::Stem::defaultEQ(m.stems()[1].id));
    // The second reset's undo step holds the EQ as the first glide left it.
    m.undo();
    EXPECT_NEAR(m.stems()[1].eq[3].gain, 0.75, 1e-12);
    m.undo();
    EXPECT_EQ(m.stems()[1].eq[3].gain, 6.0);
}

TEST_F(StemEditingTest, RemovingTheStemEndsTheGlideAndMovingItDoesNot) {
    EditingModel& m = withStems({"Kick", "Vox", "Bass"});
    m.modifyStems([](std::vector<model::Stem>& s) {
        for (auto& stem : s) stem.eq[1].gain = 3.0;
    });
    const std::vector<model::Stem> before = m.stems();

    // Vox moves to the end during its glide and still ends on its default bands there.
    m.resetStemEQSmoothly(1, 0.3);
    clock.advanceMs(32.0);
    m.modifyStems([](std::vector<model::Stem>& s) { std::rotate(s.begin() + 1, s.begin() + 2, s.end()); });
    clock.advanceMs(400.0);
    EXPECT_EQ(m.stems()[2].id, before[1].id);
    EXPECT_EQ(m.stems()[2].eq, model::Stem::defaultEQ(before[1].id));
    EXPECT_EQ(m.stems()[1], before[2]);

    // Kick is removed during its glide: nothing more is written, the other stems keep their EQ.
    m.resetStemEQSmoothly(0, 0.3);
    clock.advanceMs(32.0);
    m.modifyStems([](std::vector<model::Stem>& s) { s.erase(s.begin()); });
    const std::vector<model::Stem> after = m.stems();
    int writes = 0;
    QObject::connect(&m, &AppModel::documentChanged, [&writes](DocProp prop) { writes += prop == DocProp::stems; });
    clock.advanceMs(400.0);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(m.stems(), after);
    EXPECT_FALSE(m.work().task(WorkTask::stemEQResetTask));
}

TEST_F(StemEditingTest, ResettingAnotherStemFinishesTheGlideItReplaces) {
    EditingModel& m = withStems({"Kick", "Vox"});
    m.modifyStems([](std::vector<model::Stem>& s) {
        s[0].eq[4].gain = -5.0;
        s[1].eq[4].gain = 5.0;
    });
    m.resetStemEQSmoothly(0, 0.3);
    clock.advanceMs(48.0);
    ASSERT_NE(m.stems()[0].eq[4].gain, 0.0);
    // Kick jumps to its default bands before Vox's reset records its undo step.
    m.resetStemEQSmoothly(1, 0.3);
    EXPECT_EQ(m.stems()[0].eq, model::Stem::defaultEQ(m.stems()[0].id));
    EXPECT_EQ(m.history().undoStack().back().stems[0].eq, model::Stem::defaultEQ(m.stems()[0].id));
    clock.advanceMs(400.0);
    EXPECT_EQ(m.stems()[1].eq, model::Stem::defaultEQ(m.stems()[1].id));
}

// ---- Resonance learning ------------------------------------------------------------------------

TEST_F(StemEditingTest, LearningSetsTheSevenResonanceControlsAndSaysSoForTheStem) {
    EditingModel& m = withStems({"Kick", "Vox", "Bass"});
    // Not loaded into the live engine yet: nothing happens.
    m.learnStemResonance(1);
    settle();
    EXPECT_TRUE(m.learningResonanceStems().empty());
    EXPECT_EQ(learner->runs.load(), 0);

    loadLive(m);
    const std::vector<model::Stem> before = m.stems();
    ASSERT_EQ(before[1].resonance, 0.0);
    m.learnStemResonance(1);
    m.learnStemResonance(1);
    m.learnStemResonance(3);
    EXPECT_EQ(m.learningResonanceStems(), StemSet{before[1].id});
    settle();
    EXPECT_EQ(learner->runs.load(), 1);
    EXPECT_TRUE(m.learningResonanceStems().empty());
    const model::Stem vox = m.stems()[1];
    // Measured from Vox's own 128 frames: the off suppressor is on at the measured sensitivity.
    EXPECT_DOUBLE_EQ(vox.resonance, 0.528);
    EXPECT_EQ(vox.resonanceMode, "deep");
    EXPECT_EQ(vox.resonanceMaxReductionDB, 4.25);
    EXPECT_EQ(vox.resonanceFocus, 0.5);
    EXPECT_EQ(vox.resonanceResponse, "fast");
    EXPECT_EQ(vox.resonanceLowHz, 150.0);
    EXPECT_EQ(vox.resonanceHighHz, 9000.0);
    model::Stem rest = vox;
    rest.resonance = before[1].resonance;
    rest.resonanceMode = before[1].resonanceMode;
    rest.resonanceMaxReductionDB = before[1].resonanceMaxReductionDB;
    rest.resonanceFocus = before[1].resonanceFocus;
    rest.resonanceResponse = before[1].resonanceResponse;
    rest.resonanceLowHz = before[1].resonanceLowHz;
    rest.resonanceHighHz = before[1].resonanceHighHz;
    EXPECT_EQ(rest, before[1]);
    EXPECT_EQ(m.stems()[0], before[0]);
    EXPECT_EQ(m.stems()[2], before[2]);
    EXPECT_EQ(m.status(), "Detected resonance settings for Vox.");
    clock.advanceMs(3300.0);
    EXPECT_NE(m.status(), "Detected resonance settings for Vox.");

    // One undo step brings the controls back; the message does not return.
    EXPECT_EQ(undoStates(), 1u);
    m.undo();
    EXPECT_EQ(m.stems()[1], before[1]);
    EXPECT_NE(m.status(), "Detected resonance settings for Vox.");
}

TEST_F(StemEditingTest, TwoStemsLearnSideBySideARenamedStemKeepsItsOldNameInTheStatus) {
    EditingModel& m = withStems({"Kick", "Vox", "Bass"});
    loadLive(m);
    const std::vector<model::Stem> before = m.stems();
    m.learnStemResonance(0);
    m.learnStemResonance(2);
    EXPECT_EQ(m.learningResonanceStems(), (StemSet{before[0].id, before[2].id}));
    settle();
    EXPECT_EQ(learner->runs.load(), 2);
    // Each from its own audio (64 and 192 frames), each on its own stem.
    EXPECT_DOUBLE_EQ(m.stems()[0].resonance, 0.464);
    EXPECT_DOUBLE_EQ(m.stems()[2].resonance, 0.592);
    EXPECT_EQ(m.stems()[1], before[1]);

    // Vox is renamed while it is measured: the status names it as it was called.
    m.learnStemResonance(1);
    m.renameStem(1, "Lead Vox");
    settle();
    EXPECT_EQ(m.stems()[1].name, "Lead Vox");
    EXPECT_DOUBLE_EQ(m.stems()[1].resonance, 0.528);
    EXPECT_EQ(m.status(), "Detected resonance settings for Vox.");
    EXPECT_EQ(undoStates(), 4u);  // two learned stems, the rename, the third learned stem
}

TEST_F(StemEditingTest, AResultForAStemThatLeftTheSessionIsDropped) {
    EditingModel& m = withStems({"Kick", "Vox", "Bass"});
    loadLive(m);
    m.learnStemResonance(0);
    m.modifyStems([](std::vector<model::Stem>& s) { s.erase(s.begin()); });
    const std::vector<model::Stem> after = m.stems();
    settle();
    EXPECT_EQ(learner->runs.load(), 1);
    EXPECT_TRUE(m.learningResonanceStems().empty());
    EXPECT_EQ(m.stems(), after);
    EXPECT_EQ(undoStates(), 0u);
    EXPECT_EQ(m.status().find("Detected resonance settings"), std::string::npos);
}

// ---- Repair folder pruning ---------------------------------------------------------------------

class StemRepairPruneTest : public StemEditingTest {
protected:
    // The caches folder is a link to another scratch folder, as a moved home folder can be.
    void SetUp() override {
        StemEditingTest::SetUp();
        fs::create_directories(scratch.file("cache-real"));
        fs::create_symlink(scratch.file("cache-real"), scratch.file("cache-link"));
        cacheLink = std::make_unique<bridge::test::ScopedEnv>("XDG_CACHE_HOME", scratch.file("cache-link"));
    }
    void TearDown() override {
        StemEditingTest::TearDown();
        cacheLink.reset();
    }
    std::string folder() const { return scratch.file("cache-link/Velmar/StemRepairs"); }
    std::string item(const std::string& name) const { return folder() + "/" + name; }
    void touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "audio";
    }
    std::vector<std::string> items() const { return bridge::test::ScratchFolder::entriesOf(folder()); }
    static model::Stem stemOn(const std::string& path) {
        model::Stem stem = AppModel::newStem("/m/original.wav");
        stem.url = QUrl::fromLocalFile(QString::fromStdString(path));
        return stem;
    }

    std::unique_ptr<bridge::test::ScopedEnv> cacheLink;
};

TEST_F(StemRepairPruneTest, AMissingFolderIsMadeTheUsersAloneAndNothingIsDeleted) {
    EditingModel& m = make();
    touch(scratch.file("cache-link/Velmar/other.wav"));
    m.pruneStemRepairCache();
    struct stat info {};
    ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(fs::exists(scratch.file("cache-link/Velmar/other.wav")));
}

TEST_F(StemRepairPruneTest, WhatTheModelReachesStaysAndEverythingElseGoes) {
    EditingModel& m = make();
    for (const char* name : {"current.wav", "undo.wav", "version.wav", "preview.wav", "working.wav", "pass-undo.wav",
                             "checkpoint.wav", "junk.wav", ".hidden", "kept/inside.wav", "sub/deep/x.wav"}) {
        touch(item(name));
    }
    touch(scratch.file("outside/target.wav"));
    fs::create_symlink(scratch.file("outside/target.wav"), item("link.wav"));
    fs::create_symlink(scratch.file("outside"), item("folder-link"));

    // The undo state's stems, then the current ones (neither write re-sums: one side is empty).
    m.setStems({stemOn(item("undo.wav")), stemOn(item("./sub/../kept/inside.wav"))});
    m.checkpoint();
    m.setStems({});
    m.setStems({stemOn(item("current.wav")), stemOn(item("kept/inside.wav"))});
    model::MasterSnapshot version;
    version.state.stems = {stemOn(item("version.wav"))};
    m.setSnapshots({version});
    StemRepairPreview preview;
    preview.stemID = m.stems()[0].id;
    preview.url = item("preview.wav");
    m.setStemRepairPreview(preview);
    m.setStemRepairWorkingURLs({item("working.wav")});
    m.setStemRepairUndoURLs({{m.stems()[0].id, {item("pass-undo.wav")}}});
    // The checkpoint being written names the file with the links resolved.
    m.setRecoveryController(std::make_unique<CopyingRecovery>(std::vector<std::string>{
        (fs::canonical(scratch.file("cache-real")) / "Velmar/StemRepairs/checkpoint.wav").string()}));

    m.pruneStemRepairCache();
    EXPECT_EQ(items(), (std::vector<std::string>{"checkpoint.wav", "current.wav", "kept", "pass-undo.wav",
                                                 "preview.wav", "undo.wav", "version.wav", "working.wav"}));
    EXPECT_TRUE(fs::exists(item("kept/inside.wav")));
    // Links go as links: their targets stay.
    EXPECT_TRUE(fs::exists(scratch.file("outside/target.wav")));

    // The undo state leaves the undo stack after 80 newer states: its copy goes at the next pruning.
    for (int i = 1; i <= 80; ++i) {
        m.checkpoint();
        m.modifyStems([i](std::vector<model::Stem>& s) { s[0].gainDB = -0.1 * i; });
    }
    ASSERT_EQ(undoStates(), 80u);
    m.pruneStemRepairCache();
    EXPECT_FALSE(fs::exists(item("undo.wav")));
    EXPECT_TRUE(fs::exists(item("version.wav")));

    // A state on the redo stack keeps its copy until a new edit clears the redo stack.
    touch(item("redo.wav"));
    model::MasteringState redo = m.currentMasteringState();
    redo.stems[0] = stemOn(item("redo.wav"));
    m.pushRedoState(redo);
    m.pruneStemRepairCache();
    EXPECT_TRUE(fs::exists(item("redo.wav")));
    m.checkpoint();
    m.modifyStems([](std::vector<model::Stem>& s) { s[0].gainDB = 1.0; });
    m.pruneStemRepairCache();
    EXPECT_FALSE(fs::exists(item("redo.wav")));
    // The saved version's copy stays while the version exists.
    m.setSnapshots({});
    m.pruneStemRepairCache();
    EXPECT_FALSE(fs::exists(item("version.wav")));
    EXPECT_TRUE(fs::exists(item("preview.wav")));
}

TEST_F(StemRepairPruneTest, RemovingARepairedStemKeepsItsCopyForTheUndoStepAndEndsItsGlide) {
    EditingModel& m = make();
    touch(item("repaired.wav"));
    touch(item("junk.wav"));
    m.setStems({AppModel::newStem("/m/a.wav"), stemOn(item("repaired.wav")), AppModel::newStem("/m/c.wav")});
    m.resetStemEQSmoothly(1, 0.3);
    const scheduling::TaskHandle glide = m.work().task(WorkTask::stemEQResetTask);
    m.removeStem(1);
    EXPECT_TRUE(glide->cancelled());
    EXPECT_FALSE(m.work().task(WorkTask::stemEQResetTask));
    EXPECT_EQ(items(), std::vector<std::string>{"repaired.wav"});
}

TEST_F(StemRepairPruneTest, AnotherCopyUsingTheFolderStopsThePruning) {
    EditingModel& m = make();
    // The model's start-up engine run ends first: a child being started holds copies of this
    // process's descriptors (the lock below among them) until it runs its program.
    settle();
    touch(item("junk.wav"));
    // Another copy of the application holds the folder's lock while it lives.
    const int other = ::open((folder() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    m.pruneStemRepairCache();
    m.pruneStemRepairCache();
    EXPECT_TRUE(fs::exists(item("junk.wav")));
    // While this model lives it holds the lock too: the other copy cannot have it alone.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    ::close(other);
    m.pruneStemRepairCache();
    EXPECT_FALSE(fs::exists(item("junk.wav")));
}

// ---- Mute and solo -----------------------------------------------------------------------------

TEST_F(StemEditingTest, SoloDecidesWhenAnyStemIsSoloedElseMute) {
    EditingModel& m = withStems({"A", "B", "C"});
    const std::vector<model::Stem> s = m.stems();
    const auto heard = [&m, &s] {
        std::vector<bool> out;
        for (const model::Stem& stem : s) out.push_back(m.isMonitored(stem));
        return out;
    };
    EXPECT_EQ(heard(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(m.monitoredStemCount(), 3);
    EXPECT_FALSE(m.isMonitorAltered());

    struct Step {
        char toggle;  // 'm' mute, 's' solo
        size_t stem;
        std::vector<bool> heard;
        int count;
    };
    const std::vector<Step> steps = {
        {'m', 0, {false, true, true}, 2},  // A muted
        {'s', 1, {false, true, false}, 1},  // B soloed, A still muted
        {'s', 1, {false, true, true}, 2},   // B unsoloed: A silent again
        {'s', 0, {true, false, false}, 1},  // A muted and soloed: heard
        {'s', 2, {true, false, true}, 2},   // two soloed
    };
    for (const Step& step : steps) {
        if (step.toggle == 'm') m.toggleMute(s[step.stem]);
        else m.toggleSolo(s[step.stem]);
        EXPECT_EQ(heard(), step.heard) << step.toggle << step.stem;
        EXPECT_EQ(m.monitoredStemCount(), step.count) << step.toggle << step.stem;
        EXPECT_TRUE(m.isMonitorAltered());
    }
    EXPECT_EQ(m.mutedStems(), std::vector<model::Uuid>{s[0].id});
    EXPECT_EQ(m.soloedStems(), (std::vector<model::Uuid>{s[0].id, s[2].id}));
    // Passage matching does not take playback for the whole mix while any mark is set.
    EXPECT_FALSE(m.passageMatchUsesFullMix());
    m.toggleSolo(s[0]);
    m.toggleSolo(s[2]);
    EXPECT_FALSE(m.passageMatchUsesFullMix());
    m.toggleMute(s[0]);
    EXPECT_TRUE(m.passageMatchUsesFullMix());
    // No stem mix in the live engine: the marks still change, the gains reach nothing.
    EXPECT_FALSE(m.realtimePlayer().stemMix());
}

TEST_F(StemEditingTest, ClearingTheMarksIsNoUndoStepAndAMutedStemsTrimStillCounts) {
    EditingModel& m = withStems({"A", "B", "C"});
    loadLive(m);
    const std::vector<model::Stem> s = m.stems();
    m.checkpoint();
    m.modifyStems([](std::vector<model::Stem>& all) { all[2].gainDB = -1.0; });
    const size_t undo = undoStates();

    m.toggleMute(s[0]);
    m.toggleSolo(s[1]);
    EXPECT_EQ(m.realtimePlayer().stemMix()->gains(), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    // Solo, then mute, each sent to the live mix.
    std::vector<DocProp> order;
    QObject::connect(&m, &AppModel::documentChanged, [&order](DocProp prop) {
        if (prop == DocProp::mutedStems || prop == DocProp::soloedStems) order.push_back(prop);
    });
    m.clearMonitorOverrides();
    EXPECT_EQ(order, (std::vector<DocProp>{DocProp::soloedStems, DocProp::mutedStems}));
    EXPECT_EQ(m.monitoredStemCount(), 3);
    EXPECT_FALSE(m.isMonitorAltered());
    EXPECT_EQ(undoStates(), undo);
    const std::vector<float> gains = m.realtimePlayer().stemMix()->gains();
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_EQ(gains[1], 1.0f);
    EXPECT_FLOAT_EQ(gains[2], static_cast<float>(std::pow(10.0, -1.0 / 20.0)));
    m.undo();
    EXPECT_FALSE(m.isMonitorAltered());

    // A muted stem's trim is the stem's own: the sum and the renders read it, the live mix stays silent.
    m.toggleMute(s[0]);
    const std::optional<std::string> description = m.liveSettings().stems.engineJSON;
    m.stemBinding(0, &model::Stem::gainDB, 0.0, 10.0).set(-3.04);
    EXPECT_EQ(m.stems()[0].gainDB, -3.0);
    EXPECT_NE(m.liveSettings().stems.engineJSON, description);
    EXPECT_EQ(m.stemMonitorGainDB(m.stems()[0]), kSilent);
    EXPECT_EQ(m.realtimePlayer().stemMix()->gains()[0], 0.0f);
}

}  // namespace stem_editing_test
}  // namespace velmar::document
