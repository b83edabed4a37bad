// The live master's level between renders. The live output gain is target - (source loudness +
// input gain) + the chain's loudness change; a render measures that change exactly, and while no
// render is current an offline copy of the live chain measures it (playback/engine/
// chain_loudness_probe.h) once the settings have rested, so that the correction follows every
// edit instead of holding a stale render's figure or none. Also what the model redoes when the
// live engine installs a song: the settings converted with the song's own level, and the status
// line's "Live monitoring ready." once there is a live master to hear.
#include <memory>
#include <string_view>

#include "document/app_model.h"
#include "document/core/app_model_settings_host.h"
#include "settings/live_parameter_mapping.h"
#include "settings/live_parameter_sync.h"

namespace velmar::document {

namespace {

// The settings rest this long before a measurement starts: a drag of a knob costs one.
constexpr double CHAIN_ESTIMATE_SETTLE_SEC = 0.25;
constexpr std::string_view LIVE_READY_SENTENCE = "Live monitoring ready.";

// The live engine as the sync drives it, except that it never switches the heard side.
class SideKeepingChain final : public settings::LiveChain {
public:
    explicit SideKeepingChain(playback::RealtimeEngine& engine) : inner_(engine) {}
    live::LiveDSPProperties& dsp() override { return inner_.dsp(); }
    double sampleRate() const override { return inner_.sampleRate(); }
    float sourceRMSDB() const override { return inner_.sourceRMSDB(); }
    bool deferProcessingRevisionChange(int revision, std::function<void()> apply) override {
        return inner_.deferProcessingRevisionChange(revision, std::move(apply));
    }
    void scheduleBassControlPrimeMeasurement() override { inner_.scheduleBassControlPrimeMeasurement(); }
    void keepPlayPositionInBounds() override { inner_.keepPlayPositionInBounds(); }
    void publishSaturatorKernels(double lowerHz, double upperHz) override {
        inner_.publishSaturatorKernels(lowerHz, upperHz);
    }
    void publishWithGainMatch() override { inner_.publishWithGainMatch(); }
    void configureLiveEQ(const std::vector<model::EQBandParam>& bands, float intensity, double sampleRate) override {
        inner_.configureLiveEQ(bands, intensity, sampleRate);
    }
    bool playingOriginal() const override { return false; }
    void switchToMastered() override {}
    void announceObservedValues() override { inner_.announceObservedValues(); }

private:
    settings::RealtimeEngineChain inner_;
};

}  // namespace

void ModelCore::publishLiveParameters() {
    SideKeepingChain chain(*player_);
    settings::syncRTParams(store_, chain, *settingsHost_);
}

bool ModelCore::chainLoudnessEstimatePending() const {
    return chainEstimateTimer_.has_value() || (chainProbe_ && chainProbe_->running());
}

void ModelCore::cancelChainLoudnessEstimate() {
    ++chainEstimateGeneration_;
    if (chainEstimateTimer_) services_.scheduler->cancel(*chainEstimateTimer_);
    chainEstimateTimer_.reset();
    if (chainProbe_) chainProbe_->cancel();
}

void ModelCore::releaseChainLoudnessProbe() {
    cancelChainLoudnessEstimate();
    chainProbe_.reset();
}

void ModelCore::scheduleChainLoudnessEstimate() {
    cancelChainLoudnessEstimate();
    // A current render's correction is exact; with loudness off the correction is not heard. The
    // correction then stays as it is.
    if (!inputURL_ || isExportCurrent_ || !store_.loudnessEnabled() || !player_->audioBox()) return;
    std::weak_ptr<AppModel*> weak = life_;
    chainEstimateTimer_ = services_.scheduler->schedule(CHAIN_ESTIMATE_SETTLE_SEC, [weak] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        m.chainEstimateTimer_.reset();
        m.startChainLoudnessEstimate();
    });
}

void ModelCore::startChainLoudnessEstimate() {
    const playback::AudioDataPtr song = player_->audioBox();
    if (!inputURL_ || isExportCurrent_ || !store_.loudnessEnabled() || !song) return;
    if (!chainProbe_) chainProbe_ = std::make_unique<playback::ChainLoudnessProbe>(services_.playerOptions);
    playback::RealtimeEngine& chain = chainProbe_->chain();
    chain.adoptOfflineAudio(song);
    chain.adoptBassControlPrime(player_->bassControlPrimeLevel(), player_->bassControlPrimeFrequency());

    // The live chain's settings as the export hears them: the engine's facts of the song from the
    // live engine, every setting mapped anew with no listening toggle (a solo or a delta is never
    // exported) and no correction (the output stage's gain is what is searched for).
    const model::LiveSettings s = liveSettings();
    settings::LiveSyncContext context;
    context.sampleRate = player_->sampleRate();
    context.sourceRMSDB = player_->sourceRMSDB();
    context.sourceLoudnessLUFS = settingsHost_->sourceLoudnessLUFS();
    context.chainLoudnessDeltaDB = 0.0;
    chain.dsp() = player_->dsp();
    settings::writeLiveParameters(chain.dsp(), s, settings::LiveListening{}, context);
    chain.publishSaturatorKernels(s.saturatorXover1, s.saturatorXover2);
    std::vector<model::EQBandParam> bands = s.eqBands;
    if (!s.toneEnabled) {
        for (model::EQBandParam& band : bands) band.enabled = false;
    }
    chain.configureLiveEQ(bands, 1.0f, context.sampleRate);
    holdStemMix(chain);

    // The simple estimate the correction is added to, of these settings.
    const double simple = settings::liveLoudnessGainDB(s, context.sourceLoudnessLUFS, 0.0);
    const uint64_t generation = chainEstimateGeneration_;
    std::weak_ptr<AppModel*> weak = life_;
    chainProbe_->start(song, s.target.lufs, s.inputGainDB, [weak, generation, simple](std::optional<playback::ChainLoudnessEstimate> e) {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        if (generation != m.chainEstimateGeneration_ || !e || m.isExportCurrent_) return;
        const double delta = e->makeupDB - simple;
        if (delta == m.chainLoudnessDeltaDB_ && e->postLimiterDB == m.postLimiterLoweringDB_ &&
            e->ceilingLoweringDB == m.limiterCeilingLoweringDB_) {
            return;
        }
        m.chainLoudnessDeltaDB_ = delta;
        m.postLimiterLoweringDB_ = e->postLimiterDB;
        m.limiterCeilingLoweringDB_ = e->ceilingLoweringDB;
        m.publishLiveParameters();
    });
}

void ModelCore::holdStemMix(playback::RealtimeEngine& chain) {
    // A stem session, or a song with a stereo stem EQ, plays its stem mix: the offline chain holds
    // the same mix as the export renders it, every stem at its own gain (mute and solo are
    // monitoring, never rendered) and each stem's processing referenced as the live one's.
    const std::shared_ptr<const playback::StemMix> mix = player_->stemMix();
    const double rate = player_->outputSampleRate() > 8000.0 ? player_->outputSampleRate() : 48000.0;
    if (mix && !stems_.empty()) {
        std::vector<double> gains;
        gains.reserve(stems_.size());
        for (const model::Stem& stem : stems_) gains.push_back(stem.gainDB);
        chain.adoptStemMix(mix, gains, stemHeadroomDB_);
        chain.updateStemEQ(stems_, rate, (**life_).stemReferenceLevelsDB(), {}, false);
    } else if (mix && store_.stereoStemEQ()) {
        chain.adoptStemMix(mix, {}, std::nullopt);
        chain.updateStemEQ(store_.stereoStemEQ()->processingSources(), rate, {}, {}, true);
    } else {
        chain.adoptStemMix(nullptr, {}, std::nullopt);
    }
}

void ModelCore::liveSongInstalled() {
    // The installed song's level is what the compressors' thresholds are set against.
    if (inputURL_) publishLiveParameters();
    scheduleChainLoudnessEstimate();
}

void ModelCore::setStatusWhenLiveReady(const std::string& text) {
    pendingLiveReadyStatus_.reset();
    const bool loaded = player_->masteredReady() || player_->renderedMasterPlayer() != nullptr;
    if (loaded || !std::string_view(text).ends_with(LIVE_READY_SENTENCE)) {
        setStatus(text);
        return;
    }
    std::string shortText = text.substr(0, text.size() - LIVE_READY_SENTENCE.size());
    while (!shortText.empty() && shortText.back() == ' ') shortText.pop_back();
    setStatus(shortText);
    pendingLiveReadyStatus_ = std::make_pair(shortText, text);
}

void ModelCore::finishLiveReadyStatus() {
    if (!pendingLiveReadyStatus_) return;
    const auto [shortText, text] = *pendingLiveReadyStatus_;
    pendingLiveReadyStatus_.reset();
    if (status_ == shortText) setStatus(text);
}

}  // namespace velmar::document
