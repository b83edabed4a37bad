#include "render/stem_path.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "io/audio_file.h"
#include "plan/plan_option_parsers.h"
#include "render/render_pool.h"
#include "render/render_segments.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

constexpr double STEM_ACTIVE_AMOUNT = 0.005;
constexpr double STEM_COMP_MIN_AMOUNT = 0.01;
constexpr double STEM_COMP_MIN_MIX = 0.001;
constexpr double STEM_DEFAULT_PEAK_DB = -6.0;
constexpr double STEM_DEFAULT_RMS_DB = -20.0;
constexpr double STEM_CREST_GUESS_DB = 14.0;

bool reserved(const std::string& key) {
    return std::any_of(STEM_RESERVED_KEYS.begin(), STEM_RESERVED_KEYS.end(),
                       [&](const char* name) { return key == name; });
}

const text::Json* report_entry(const text::Json& sum_report, const std::string& name) {
    if (!sum_report.is_object()) return nullptr;
    const auto stems = sum_report.find("stems");
    if (stems == sum_report.end() || !stems->is_array()) return nullptr;
    for (const text::Json& entry : *stems) {
        if (!entry.is_object()) continue;
        const auto entry_name = entry.find("name");
        if (entry_name != entry.end() && entry_name->is_string() && entry_name->get<std::string>() == name) return &entry;
    }
    return nullptr;
}

struct StemOutcome {
    bool present = false;          // the stem had scaled audio
    bool processed = false;        // it ran segments 1 and 2
    AudioBuffer audio;             // the processed audio (processed stems only)
};

}  // namespace

void carry_stem_settings(std::vector<RenderStem>& stems, const text::Json& specs, const text::Json& sum_report) {
    for (std::size_t i = 0; i < stems.size(); ++i) {
        RenderStem& stem = stems[i];
        text::Json& settings = stem.settings;
        if (!settings.is_object()) settings = text::Json::object();
        if (specs.is_array() && i < specs.size() && specs[i].is_object()) {
            for (auto it = specs[i].begin(); it != specs[i].end(); ++it) {
                if (!reserved(it.key())) settings[it.key()] = it.value();
            }
        }
        if (text::given_field(settings, "eq") == nullptr) settings["eq"] = text::Json::array();
        settings["comp_amount"] = text::number_field(settings, "comp_amount", 0.0);
        if (settings.find("comp_mode") == settings.end()) settings["comp_mode"] = "glue";
        settings["comp_mix"] = std::clamp(text::number_field(settings, "comp_mix", 1.0), 0.0, 1.0);

        double peak_db = STEM_DEFAULT_PEAK_DB;
        std::optional<double> rms_db;
        if (const text::Json* entry = report_entry(sum_report, stem.name)) {
            if (const auto peak = text::strict_number_field(*entry, "peak_db")) peak_db = *peak;
            rms_db = text::strict_number_field(*entry, "rms_db");
        }
        settings["peak_db"] = peak_db;
        settings["rms_db"] = rms_db ? *rms_db : peak_db - STEM_CREST_GUESS_DB;
    }
}

std::optional<MasterPlan> stem_plan(const text::Json& settings) {
    std::vector<dsp::EqBand> bands = eq_bands_field(settings, "eq");
    const double comp_amount = text::number_field(settings, "comp_amount", 0.0);
    const double comp_mix = text::number_field(settings, "comp_mix", 1.0);
    const double resonance = text::number_field(settings, "resonance", 0.0);
    const double saturation = text::number_field(settings, "saturation", 0.0);
    const bool compression = comp_amount > STEM_COMP_MIN_AMOUNT && comp_mix > STEM_COMP_MIN_MIX;
    if (bands.empty() && !compression && !(resonance > STEM_ACTIVE_AMOUNT) && !(saturation > STEM_ACTIVE_AMOUNT)) {
        return std::nullopt;
    }
    // Only the stem's own processors: the song's clean-up, dynamic EQ, bass control, smoothness
    // and impact stay off (a default plan's amounts are all 0), and so does DC removal.
    MasterPlan plan;
    plan.dc_remove = false;
    plan.eq = std::move(bands);
    PlanStemPart& stem = plan.stem;
    stem.resonance = resonance;
    stem.resonance_threshold_db = text::number_field(settings, "resonance_threshold_db", 6.0);
    stem.resonance_max_reduction_db = text::number_field(settings, "resonance_max_reduction_db", 9.0 * resonance);
    stem.resonance_q = text::number_field(settings, "resonance_q", 2.0);
    stem.resonance_attack_s = text::number_field(settings, "resonance_attack_s", 0.005);
    stem.resonance_release_s = text::number_field(settings, "resonance_release_s", 0.08);
    stem.resonance_low_hz = text::number_field(settings, "resonance_low_hz", 200.0);
    stem.resonance_high_hz = text::number_field(settings, "resonance_high_hz", 8000.0);
    stem.saturation = saturation;
    stem.saturation_character = text::text_field(settings, "saturation_character", "tape");
    stem.saturation_mix = text::number_field(settings, "saturation_mix", 1.0);
    stem.saturation_trim_db = text::number_field(settings, "saturation_trim_db", 0.0);
    stem.saturation_auto_gain = text::flag_field(settings, "saturation_auto_gain", true);
    stem.saturation_drive_2x = text::flag_field(settings, "saturation_drive_2x", false);
    plan.comp_amount = comp_amount;
    plan.comp_mode = text::text_field(settings, "comp_mode", "glue");
    stem.comp_mix = std::clamp(comp_mix, 0.0, 1.0);
    plan.source_peak_db = GivenNumber{text::number_field(settings, "peak_db", STEM_DEFAULT_PEAK_DB), std::nullopt};
    plan.source_rms_db = GivenNumber{text::number_field(settings, "rms_db", STEM_DEFAULT_RMS_DB), std::nullopt};
    return plan;
}

std::string stem_file_name(const std::string& name) {
    std::string cleaned;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool kept = u < 0x80 && (std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == ' ');
        cleaned += kept ? c : '_';
    }
    const std::size_t first = cleaned.find_first_not_of(' ');
    cleaned = first == std::string::npos ? std::string() : cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
    if (cleaned.empty()) cleaned = "stem";
    return cleaned + ".wav";
}

std::optional<AudioBuffer> render_stem_path(const std::vector<RenderStem>& stems, int rate, const MasterPlan& plan,
                                            std::vector<std::string>& notes) {
    const std::string& chain_order = plan.stem_chain_order;
    const std::string& stems_dir = plan.processed_stems_dir;
    std::optional<AudioBuffer> sum;
    std::vector<std::string> processed_names;
    std::vector<std::string> written_names;
    std::set<std::string> used_files;

    // Stems render in waves of one per worker, so at most that many processed copies are held;
    // each wave is summed in stem order before the next starts.
    const std::size_t wave = render_pool().worker_count();
    for (std::size_t first = 0; first < stems.size(); first += wave) {
        const std::size_t count = std::min(wave, stems.size() - first);
        std::vector<StemOutcome> outcomes = render_pool().map(count, [&](std::size_t k) {
            const RenderStem& stem = stems[first + k];
            StemOutcome outcome;
            if (!stem.scaled) return outcome;
            outcome.present = true;
            std::optional<MasterPlan> own_plan = stem_plan(stem.settings);
            if (!own_plan) return outcome;
            own_plan->stem_chain_order = chain_order;
            ChainGains gains;
            AudioBuffer audio = run_segment_1(*stem.scaled, rate, *own_plan, gains);
            outcome.audio = run_segment_2(std::move(audio), rate, *own_plan, gains);
            outcome.processed = true;
            return outcome;
        });
        for (std::size_t k = 0; k < count; ++k) {
            const RenderStem& stem = stems[first + k];
            StemOutcome& outcome = outcomes[k];
            if (!outcome.present) continue;
            const AudioBuffer& audio = outcome.processed ? outcome.audio : *stem.scaled;
            if (!sum) {
                sum = AudioBuffer(audio.channel_count(), audio.frames());
            }
            for (std::size_t c = 0; c < sum->channel_count() && c < audio.channel_count(); ++c) {
                std::vector<double>& dst = (*sum)[c];
                const std::vector<double>& src = audio[c];
                const std::size_t n = std::min(dst.size(), src.size());
                for (std::size_t i = 0; i < n; ++i) dst[i] += src[i];
            }
            if (stem.name.empty()) continue;
            if (outcome.processed) processed_names.push_back(stem.name);
            if (stems_dir.empty()) continue;
            // Every stem that reached the bus, as it went in: a stem without processing of its
            // own as the summing input, so the folder holds the whole mix.
            const std::string file = stem_file_name(stem.name);
            std::string unique = file;
            const std::string base = file.substr(0, file.size() - 4);
            for (int n = 2; used_files.count(unique) != 0; ++n) unique = base + "_" + std::to_string(n) + ".wav";
            used_files.insert(unique);
            io::save_audio(stems_dir + "/" + unique, audio, rate, io::SampleFormat::PCM_24, io::FileType::WAV);
            written_names.push_back(stem.name);
        }
    }

    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
        return text;
    };
    if (!written_names.empty()) notes.push_back("Wrote processed stems: " + joined(written_names) + ".");
    if (!processed_names.empty()) notes.push_back("Per-stem processing on: " + joined(processed_names) + ".");
    return sum;
}

}  // namespace velmar::master
