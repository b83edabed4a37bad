// One engine render of a stem repair draft, as a pass renders it: the draft of a stem, the
// working folder, the engine's recipe for a draft, the render itself and the text a failed
// render shows.
#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr double STEM_RENDER_MIN_SPAN_SEC = 0.02;

// The passage of a draft, (0, 0) for the whole stem.
std::pair<double, double> stemRenderSpan(const model::StemRepair& draft) {
    if (draft.regionStart && draft.regionEnd &&
        std::abs(*draft.regionEnd - *draft.regionStart) > STEM_RENDER_MIN_SPAN_SEC) {
        return {std::min(*draft.regionStart, *draft.regionEnd), std::max(*draft.regionStart, *draft.regionEnd)};
    }
    return {0.0, 0.0};
}

}  // namespace

model::StemRepair StemsJob::freshStemRepair() {
    model::StemRepair draft;
    draft.options = model::StemRepairOptions{};
    return draft;
}

model::StemRepair StemsJob::stemRepair(const model::Stem& stem) const {
    const auto it = stemRepairDraft_.find(stem.id);
    return it == stemRepairDraft_.end() ? freshStemRepair() : it->second;
}

std::string StemsJob::stemRepairDirectory() {
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty()) throw std::runtime_error("The caches folder could not be found.");
    const QString folder = caches + QStringLiteral("/Velmar/StemRepairs");
    if (!QDir().mkpath(folder)) throw std::runtime_error("The stem repair folder could not be created.");
    // Repaired copies of the user's audio are the user's alone; a link in the folder's place
    // would send the copies, and the pruning of the folder, somewhere else.
    const std::string path = folder.toStdString();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::chmod(path.c_str(), 0700) != 0) {
        throw std::runtime_error("The stem repair folder could not be created.");
    }
    return path;
}

model::RepairRenderParams StemsJob::repairParams(const model::StemRepair& draft) {
    model::RepairRenderParams p;
    const auto span = stemRenderSpan(draft);
    if (draft.options) {
        const model::StemRepairOptions options = draft.options->sanitized();
        p.tuning = options.tuning;
        p.stemFidelity = true;
        p.stemEssHz = options.essHz;
        p.stemEssMaxDB = options.essMaxDB;
        p.stemReverbLinked = options.reverbLinked;
        p.stemReverbMaxDB = options.reverbMaxDB;
        p.stemReverbPreserve = options.reverbPreserve;
        p.repairStart = span.first;
        p.repairEnd = span.second;
        p.deClipThresholdDB = options.clipThresholdDB;
        p.deHumHarmonics = options.humHarmonics;
        p.deClickFreqBias = options.clickBias;
        p.deCrackleFreqBias = options.crackleBias;
    } else {
        p.deClipThresholdDB = -0.13;
        p.deHumHarmonics = 8;
        p.deClickFreqBias = 0.5;
        p.deCrackleFreqBias = 0.5;
    }
    p.mainRepair = false;
    p.deClick = draft.deClick;
    p.deCrackle = draft.deCrackle;
    p.deHum = draft.deHum;
    p.deClip = draft.deClip;
    p.deNoise = draft.deNoise;
    p.deEss = draft.deEss;
    p.deReverb = draft.deReverb;
    p.dePlosive = draft.dePlosive;
    p.deWarble = 0.0;
    p.transientReconstruct = 0.0;
    p.unCompress = 0.0;
    p.alignFlipPolarity = false;
    p.alignDelaySamples = 0.0;
    p.deHumBaseHz = draft.humBaseHz;
    p.deWarbleMaxCents = 35.0;
    p.deWarblePreserve = 0.72;
    p.transientMaxLiftDB = 3.0;
    p.transientFocusHz = 120.0;
    p.clipOnly = false;
    p.prerollSec = 0.75;
    p.maxClipSec = 20.0;
    p.previewGainDB = 0.0;
    p.matchLoudness = false;
    return p;
}

void StemsJob::renderStemRepair(const bridge::EngineRunner& engine, const std::string& source,
                                const std::string& output, const model::StemRepair& draft,
                                const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    model::RepairRenderParams params = repairParams(draft);
    // Made anew (never an existing file or link) in this copy's private folder, and removed
    // however the render ends.
    bridge::PrivateTempFile profile;
    if (draft.options) {
        const model::StemRepairOptions options = draft.options->sanitized();
        if (options.noiseProfile) {
            profile = engine.tempFolder().createFile("velmar_stem_profile_", ".json");
            const QByteArray& bytes = *options.noiseProfile;
            qsizetype written = 0;
            while (written < bytes.size()) {
                const ssize_t n = ::write(profile.fd(), bytes.constData() + written,
                                          static_cast<size_t>(bytes.size() - written));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) throw std::runtime_error("The noise profile could not be written.");
                written += n;
            }
            profile.closeFd();
            params.noiseProfilePath = profile.path();
        }
    }
    const auto span = stemRenderSpan(draft);
    engine.repair(source, output, span.first, span.second, params,
                  [handle](const std::shared_ptr<bridge::ChildProcess>& process) {
                      if (handle) handle->set(process);
                  });
}

std::string StemsJob::friendlyEngineMessage(const std::exception& error) {
    std::string text;
    if (const auto* engineError = dynamic_cast<const bridge::EngineError*>(&error)) {
        text = engineError->errorDescription();
    } else {
        text = error.what();
    }
    return text.empty() ? std::string("The repair could not be completed.") : text;
}

}  // namespace velmar::document
