// The Smart check: its options and analysis text, the run on a worker thread with its
// generation token and cancel handle, the currency of its report, and applying the one change
// the report proposes.
#include "document/smart/smart_verification.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/master_render_request.h"
#include "document/app_model.h"
#include "model/processing/dynamic_eq.h"
#include "model/records/json_io.h"
#include "model/records/record.h"
#include "settings/analysis_assists.h"
#include "text/decimal_rounding.h"
#include "text/float_text.h"

namespace velmar::document {

namespace {

constexpr double SMART_VERIFICATION_STATUS_SEC = 3.2;
constexpr double SMART_VERIFICATION_MAX_DEPTH = 0.25;
constexpr double SMART_VERIFICATION_MAX_RANGE_DB = 2.0;
constexpr double SMART_VERIFICATION_FALLBACK_RANGE_DB = 1.5;
constexpr double SMART_VERIFICATION_LOWEST_VALUE = -1.0;
constexpr double SMART_VERIFICATION_HIGHEST_VALUE = 2.0;
constexpr double SMART_VERIFICATION_CLARITY_AMOUNT = 0.08;
constexpr double SMART_VERIFICATION_MAX_PUSH_DB = 6.0;

// A value as two-decimal text read back, or none when the text does not read.
std::optional<double> smartVerificationTwoDecimals(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return text::parse_float_text(text::fixed_text(value, 2));
}

template <class T, std::size_t N>
model::Json smartVerificationList(const std::array<T, N>& values) {
    model::Json list = model::Json::array();
    for (const T& value : values) {
        if constexpr (std::is_enum_v<T>) {
            list.push_back(std::string(model::word(value)));
        } else {
            list.push_back(value);
        }
    }
    return list;
}

model::Json smartVerificationList(const std::vector<double>& values) {
    model::Json list = model::Json::array();
    for (const double value : values) list.push_back(value);
    return list;
}

}  // namespace

settings::SmartCheckAdaptiveProposal smartCheckProposal(const model::AdaptiveBalancePlan& plan) {
    settings::SmartCheckAdaptiveProposal proposal;
    for (std::size_t band = 0; band < plan.amounts.size(); ++band) {
        const auto depth = smartVerificationTwoDecimals(std::min(plan.amounts[band] * 0.5, SMART_VERIFICATION_MAX_DEPTH));
        const auto range = smartVerificationTwoDecimals(std::min(plan.rangesDB[band], SMART_VERIFICATION_MAX_RANGE_DB));
        proposal.depths.push_back(depth.value_or(0.0));
        proposal.ranges.push_back(range.value_or(SMART_VERIFICATION_FALLBACK_RANGE_DB));
    }
    return proposal;
}

bridge::SmartVerificationOptions makeSmartVerificationOptions(const AppModel& model) {
    namespace Bands = model::DynamicEQBands;
    const settings::SettingsStore& store = model.settings();
    const model::SmartAnalysisPermissions permissions = model.smartAnalysisPermissions();
    bridge::SmartVerificationOptions options;
    const bool tone = permissions.tone && store.toneEnabled();
    if (tone) options.allowed.emplace_back("tone");
    if (permissions.character && store.characterEnabled()) options.allowed.emplace_back("character");
    if (permissions.stereo && store.stereoEnabled()) options.allowed.emplace_back("stereo");
    if (permissions.dynamics && store.dynamicsEnabled()) options.allowed.emplace_back("dynamics");
    if (permissions.loudness && store.loudnessEnabled()) options.allowed.emplace_back("loudness");

    const std::optional<model::Analysis>& analysis = store.analysis();
    const std::vector<double> amounts = model.currentDynamicEQProfile().amounts;
    // A value that is not a number counts as a Dynamic EQ in use.
    const bool idle = std::all_of(amounts.begin(), amounts.end(), [](double amount) {
        return amount <= settings::ADAPTIVE_BALANCE_IDLE_AMOUNT;
    });
    if (tone && analysis && idle) {
        settings::SmartCheckAdaptiveProposal proposal = smartCheckProposal(settings::adaptiveBalancePlan(*analysis));
        options.adaptiveDepths = std::move(proposal.depths);
        options.adaptiveRanges = std::move(proposal.ranges);
    }

    model::Json plan = model::Json::object();
    plan["depths"] = smartVerificationList(options.adaptiveDepths);
    plan["ranges"] = smartVerificationList(options.adaptiveRanges);
    plan["frequencies"] = smartVerificationList(Bands::DEFAULT_FREQS);
    plan["q"] = smartVerificationList(Bands::DEFAULT_Q);
    plan["types"] = smartVerificationList(Bands::DEFAULT_TYPES);
    plan["sensitivity"] = smartVerificationList(Bands::DEFAULT_SENSITIVITY);
    try {
        options.adaptiveJSON = model::writeJson(plan, model::WriteOptions{.escapeSlash = false});
    } catch (const model::EncodeError&) {
        options.adaptiveJSON.clear();
    }
    return options;
}

std::string enrichedSmartAnalysisJSON(const std::string& raw, const std::optional<model::Analysis>& analysis) {
    if (!analysis) return raw;
    model::Json object;
    try {
        object = model::parseJson(raw);
    } catch (const model::DecodeError&) {
        return raw;
    }
    if (!object.is_object()) return raw;
    model::Json encoded;
    try {
        encoded = model::toJson(*analysis);
        // A number that is not finite anywhere in the analysis fails its encoding as a whole.
        (void)model::writeJson(encoded);
    } catch (const std::exception&) {
        return raw;
    }
    for (const char* key : {"tone_target", "tonal_plan", "suggestion", "music_context"}) {
        if (encoded.contains(key)) {
            object[key] = encoded[key];
        } else {
            object.erase(key);
        }
    }
    try {
        return model::writeJson(object, model::WriteOptions{.sortedKeys = true, .escapeSlash = false});
    } catch (const model::EncodeError&) {
        return raw;
    }
}

// ---- The controller ----

struct SmartVerificationController::Outcome {
    std::optional<model::SmartVerificationReport> report;
    std::string failure;
};

SmartVerificationController::SmartVerificationController(QSettings& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    deepReview_ = preferences_.value(SMART_DEEP_REVIEW_KEY, false).toBool();
}

SmartVerificationController::~SmartVerificationController() { life_.reset(); }

void SmartVerificationController::setDeepReview(bool on) {
    const bool differed = deepReview_ != on;
    deepReview_ = on;
    preferences_.setValue(SMART_DEEP_REVIEW_KEY, on);
    if (differed) Q_EMIT changed(SmartVerificationProp::deepReview);
}

void SmartVerificationController::setWorking(bool value) {
    if (working_ == value) return;
    working_ = value;
    Q_EMIT changed(SmartVerificationProp::working);
}

void SmartVerificationController::setReport(std::optional<model::SmartVerificationReport> value) {
    report_ = std::move(value);
    Q_EMIT changed(SmartVerificationProp::report);
}

void SmartVerificationController::setError(std::optional<std::string> value) {
    if (error_ == value) return;
    error_ = std::move(value);
    Q_EMIT changed(SmartVerificationProp::error);
}

void SmartVerificationController::setIdentity(std::optional<std::string> value) {
    if (identity_ == value) return;
    identity_ = std::move(value);
    Q_EMIT changed(SmartVerificationProp::identity);
}

void SmartVerificationController::setSession(uint64_t value) {
    if (session_ == value) return;
    session_ = value;
    Q_EMIT changed(SmartVerificationProp::session);
}

void SmartVerificationController::setOptions(std::optional<bridge::SmartVerificationOptions> value) {
    options_ = std::move(value);
    Q_EMIT changed(SmartVerificationProp::options);
}

void SmartVerificationController::start(AppModel& model) {
    cancel();
    if (!model.canReviewFullSong() || model.fullSongReviewWorking()) return;
    const std::optional<std::string> input = model.effectiveInputURL();
    const std::shared_ptr<const bridge::EngineRunner> modelRunner = model.engine();
    std::optional<std::string> identity = model.fullSongReviewIdentity();
    std::optional<std::string> render = model.currentRenderFingerprintData();
    if (!input || !modelRunner || !identity || !render) return;
    // The check runs behind the user's work, five nice steps below it.
    const auto runner = std::make_shared<const bridge::EngineRunner>(modelRunner->inBackground());
    const model::Uuid token = generation_;

    bridge::SmartVerificationOptions options = makeSmartVerificationOptions(model);
    const std::string output = (std::filesystem::path(runner->tempFolder().path()) / SMART_CHECK_UNUSED_OUTPUT).string();
    bridge::MasterRenderRequest request =
        bridge::makeMasterRenderRequest(model.liveSettings(), *input, output, 0, 0.0, std::nullopt);
    request.analysisJSON = enrichedSmartAnalysisJSON(request.analysisJSON, model.settings().analysis());

    setIdentity(std::move(identity));
    identityRender_ = std::move(render);
    setSession(model.sessionGeneration());
    setOptions(options);

    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    process_ = handle;
    setWorking(true);
    auto task = std::make_shared<scheduling::TaskControl>();
    task_ = task;

    std::weak_ptr<SmartVerificationController*> weak = life_;
    QPointer<AppModel> owner(&model);
    QThreadPool::globalInstance()->start(
        [weak, owner, token, task, handle, runner, request = std::move(request), options = std::move(options)] {
            Outcome outcome;
            try {
                outcome.report = runner->verifySmart(
                    request, options,
                    [handle](const std::shared_ptr<bridge::ChildProcess>& process) { handle->set(process); });
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            }
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr) return;
            QMetaObject::invokeMethod(
                application,
                [weak, owner, token, task, outcome = std::move(outcome)]() mutable {
                    const auto life = weak.lock();
                    if (!life) return;
                    (**life).land(owner.data(), token, task, std::move(outcome));
                },
                Qt::QueuedConnection);
        });
}

void SmartVerificationController::land(AppModel* model, const model::Uuid& token, const scheduling::TaskHandle& task,
                                       Outcome outcome) {
    // A run that was cancelled or replaced changes nothing.
    if (generation_ != token) return;
    // A cancelled task continues as a cancellation, whatever the engine answered.
    const bool cancelled = task && task->cancelled();
    if (outcome.report && !cancelled) {
        if (model == nullptr) return;
        setWorking(false);
        process_.reset();
        task_.reset();
        if (isCurrent(*model)) {
            setReport(std::move(outcome.report));
            if (deepReview_ && model->canReviewFullSong()) model->startFullSongReview();
        } else {
            setIdentity(std::nullopt);
        }
        return;
    }
    setWorking(false);
    process_.reset();
    task_.reset();
    if (cancelled) return;
    if (model != nullptr && isCurrent(*model)) setError(std::string(SMART_CHECK_FAILURE_TEXT));
}

void SmartVerificationController::cancel() {
    generation_ = model::Uuid::random();
    if (task_) task_->cancel();
    task_.reset();
    if (process_) process_->terminate();
    process_.reset();
    setWorking(false);
    setReport(std::nullopt);
    setError(std::nullopt);
    setIdentity(std::nullopt);
    identityRender_.reset();
    setOptions(std::nullopt);
}

bool SmartVerificationController::isCurrent(const AppModel& model) const {
    if (!identity_) return false;
    if (session_ != model.sessionGeneration()) return false;
    // The identity carries the render fingerprint whole, so a fingerprint that moved already
    // answers no; that spares writing every setting out while a control is being dragged.
    const std::optional<std::string> render = model.currentRenderFingerprintData();
    if (!render || !identityRender_ || *render != *identityRender_) return false;
    const std::optional<std::string> current = model.fullSongReviewIdentity();
    return current && *current == *identity_;
}

bool SmartVerificationController::permits(const std::string& key, double value,
                                          const bridge::SmartVerificationOptions& options) {
    if (!std::isfinite(value)) return false;
    const settings::SmartCheckChangeKind* kind = settings::smartCheckChangeKind(key);
    if (kind == nullptr) return false;
    if (std::find(options.allowed.begin(), options.allowed.end(), kind->section) == options.allowed.end()) return false;
    if (key == "adaptive") {
        return value == 1.0 && options.adaptiveDepths.size() == model::DynamicEQBands::BAND_COUNT &&
               options.adaptiveRanges.size() == model::DynamicEQBands::BAND_COUNT;
    }
    if (key == "clarity_amount") return value == SMART_VERIFICATION_CLARITY_AMOUNT;
    if (key == "limiter_push_db") return value >= 0.0 && value <= SMART_VERIFICATION_MAX_PUSH_DB;
    return value >= 0.0 && value <= 1.0;
}

bool SmartVerificationController::apply(AppModel& model) {
    if (working_ || !model.canReviewFullSong() || !isCurrent(model)) return false;
    if (!report_ || report_->status != "checked" || report_->passages < 1 || report_->tested < 2) return false;
    if (report_->patch.size() != 1 || !options_) return false;
    const auto& [key, value] = *report_->patch.begin();
    if (!std::isfinite(value) || !permits(key, value, *options_)) return false;
    const settings::SmartCheckValues values = report_->values.value_or(settings::SmartCheckValues{});
    const settings::SmartCheckChangeKind* kind = settings::smartCheckChangeKind(key);
    for (std::size_t i = 0; i < kind->valueCount; ++i) {
        const auto found = values.find(std::string(kind->values[i]));
        if (found == values.end() || !std::isfinite(found->second) || found->second < SMART_VERIFICATION_LOWEST_VALUE ||
            found->second > SMART_VERIFICATION_HIGHEST_VALUE) {
            return false;
        }
    }
    const settings::SmartCheckAdaptiveProposal proposal{options_->adaptiveDepths, options_->adaptiveRanges};
    if (!model.applySmartCheckChange(key, value, values, proposal, report_->title)) return false;
    cancel();
    return true;
}

// ---- The model's side ----

bool SmartJob::canReviewFullSong() const {
    return effectiveInputURL().has_value() && store_.analysis().has_value() && !isAnalyzing_ && !isInitialProcessing_ &&
           !isExporting_ && !isRepairing_ && !isSummingStems_ && !isWorking_ && !smartVerification_->working();
}

bool SmartJob::applySmartCheckChange(const std::string& key, double value, const settings::SmartCheckValues& values,
                                     const settings::SmartCheckAdaptiveProposal& proposal, const std::string& title) {
    // Refused before anything changes: a key the settings do not take, or a balance that corrects nothing.
    if (settings::smartCheckChangeKind(key) == nullptr) return false;
    if (key == "adaptive" && !settings::smartCheckProposalCorrects(proposal)) return false;
    cancelFullSongReview();
    checkpoint();
    settings::applySmartCheckChange(store_, key, value, values, proposal);
    updateSessionDirtyState();
    // The drawn master follows the new settings until the next render.
    model().refreshMasteredWavePreview(true);
    const std::string lowered = QString::fromStdString(title).toLower().toStdString();
    setTransientStatus("Applied " + lowered + ". Undo restores your previous settings.", SMART_VERIFICATION_STATUS_SEC);
    return true;
}

void SmartJob::cancelReviewAndSmartCheck() {
    cancelFullSongReview();
    smartVerification_->cancel();
}

void SmartJob::startSmartCheck() { smartVerification_->start(model()); }

void OwnedPartDeleter::operator()(SmartVerificationController* part) const { delete part; }

OwnedPart<SmartVerificationController> makeSmartVerification(QSettings& preferences) {
    return OwnedPart<SmartVerificationController>(new SmartVerificationController(preferences));
}

}  // namespace velmar::document
