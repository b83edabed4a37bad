#pragma once
// Local personalization: how the user tends to correct Smart's recommendations, learned on this
// machine. Each export after the user changed Smart's settings stores one example (the song's
// scaled feature signature with the clamped differences between what Smart recommended and what
// was exported); a new song's nearest examples are averaged into a small, bounded correction of
// its suggestion. The examples live in one JSON file, `SmartPreferences.json`, and nothing leaves
// the machine.
//
// Threads: every use of the file happens under `lock()`, one process-wide, non-recursive mutex.
// `record` and `clear` take it themselves; `recommendation`, `loadUnlocked` and `saveUnlocked`
// never do and must only be called by a holder. `apply`, `normalizedSignature` and `isEnabled`
// need no lock. Every failure is silent: an unusable file reads as no examples, a failed write
// leaves the previous file as it was.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QString>

#include "model/reports/analysis.h"
#include "model/records/record.h"
#include "model/records/value_types.h"
#include "smart/advisor_features.h"

namespace velmar::smart {

// One learned example, as stored (every key required when reading).
struct SmartPreferenceExample {
    int schema = SmartAIAnalysisFeatures::SCHEMA;  // feature layout of the signature
    std::vector<double> featureSignature;         // the scaled signature, 35 entries
    std::map<std::string, double> controlDeltas;  // personalization key -> clamped difference
    std::map<std::string, double> eqGainDeltas;   // EQ band id -> clamped difference in dB
    model::Date learnedAt;                        // seconds since 2001-01-01 UTC

    static constexpr auto fields() {
        using R = SmartPreferenceExample;
        return model::FieldList{
            model::stored("schema", &R::schema),
            model::stored("featureSignature", &R::featureSignature),
            model::stored("controlDeltas", &R::controlDeltas),
            model::stored("eqGainDeltas", &R::eqGainDeltas),
            model::stored("learnedAt", &R::learnedAt),
        };
    }
    VELMAR_RECORD_EQUALITY(SmartPreferenceExample)
};

// One side of a comparison handed to `record`: control values by personalization key and EQ gains
// in dB by band id.
struct SmartPersonalizationSnapshot {
    std::map<std::string, double> controls;
    std::map<std::string, double> eqGains;
};

// A correction for one song.
struct SmartPersonalizationRecommendation {
    std::map<std::string, double> controlDeltas;
    std::map<std::string, double> eqGainDeltas;  // band id -> dB
    double strength = 0.0;                        // 0.28...0.82
};

class SmartPersonalizationStore {
public:
    static constexpr std::size_t MAX_EXAMPLES = 48;
    // The preference that switches learning and applying; on when absent.
    static inline const QString ENABLED_KEY = QStringLiteral("velmar.smartPersonalization.enabled");

    // `preferences` holds the switch: the store reads its file afresh on every question, through a
    // settings object of its own (QSettings is reentrant, not thread-safe, and `record` runs on a
    // background thread). `fileName` is where the examples live; the application uses `storageURL()`.
    explicit SmartPersonalizationStore(const QSettings& preferences, QString fileName = storageURL());

    // The lock around every use of the file, shared by every store of the process.
    static std::mutex& lock();

    // `SmartPreferences.json` in the folder `Velmar` of the user's generic data folder.
    static QString storageURL();

    const QString& fileName() const { return fileName_; }
    // Where a file that no longer decodes is kept before a save replaces it.
    QString unreadableCopyFileName() const;

    bool isEnabled() const;

    // The stored examples of the current layout (schema 2, 35-value signature), in file order; none
    // when the file is missing, unreadable or does not decode as a whole.
    std::vector<SmartPreferenceExample> loadUnlocked() const;

    // Replaces the file with these examples (sorted keys, compact), atomically and owner-only. A file
    // that no longer decodes is first copied to `unreadableCopyFileName()`; when that copy, the folder,
    // the encoding or the write fails, nothing changes. True when the file was written.
    bool saveUnlocked(const std::vector<SmartPreferenceExample>& examples) const;

    // Learns one example from what Smart recommended (`baseline`) and what the user exported
    // (`final`); takes the lock. Nothing happens while switched off, for features of another length,
    // or when no control moved by 0.004 and no EQ gain by 0.08 dB. The same song again (signature
    // RMS distance below 0.005) replaces its example; at most the newest 48 are kept.
    void record(const SmartAIAnalysisFeatures& features, const SmartPersonalizationSnapshot& baseline,
                const SmartPersonalizationSnapshot& final) const;

    // The weighted mean correction of the up to five stored examples nearest to `signature` (the
    // scaled signature) within an RMS distance of 1.45; none with fewer than three such neighbours,
    // a strength below 0.28 or nothing the neighbours agree on. The caller holds the lock.
    std::optional<SmartPersonalizationRecommendation> recommendation(const std::vector<double>& signature) const;

    // The analysis with the correction applied to its suggestion and to its tonal plan's bands
    // (filters keep their gain; other bands move by their delta, within -4.8...4.8 dB).
    static model::Analysis apply(const SmartPersonalizationRecommendation& recommendation, model::Analysis analysis);

    // Forgets every example: deletes the file; takes the lock.
    void clear() const;

    // The features scaled by the typical size of each value, over the shorter of the two lists.
    static std::vector<double> normalizedSignature(const SmartAIAnalysisFeatures& features);

    // The largest difference recorded, and the largest correction applied, per personalization key.
    // "dynMid" and "dynPresence" are absent from both: they are never learned.
    static const std::map<std::string, double>& controlRecordLimits();
    static const std::map<std::string, double>& controlApplyLimits();
    // The same for EQ gains in dB, under the single key "*".
    static const std::map<std::string, double>& eqRecordLimits();
    static const std::map<std::string, double>& eqApplyLimits();

private:
    QString settingsFile_;
    QSettings::Format settingsFormat_;
    QString fileName_;
};

}  // namespace velmar::smart

namespace velmar::model {
// Codec compiled once, in personalization_store.cpp.
VELMAR_RECORD_EXTERN(smart::SmartPreferenceExample)
}  // namespace velmar::model
