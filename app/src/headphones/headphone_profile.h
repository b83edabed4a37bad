#pragma once
// A headphone correction: a preamp and up to twelve parametric bands, with the facts of where the
// measurement came from. The built-in shapes, the validity rule every consumer applies before a
// profile may drive the live chain, the stored form, and the response arithmetic shared by the
// live correction, the calibration and the correction-curve display. All pure values.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing/eq_band.h"
#include "model/records/json_io.h"

namespace velmar::model {
VELMAR_WORD_ENUM(HeadphoneProfileSource, true, generic, autoEq);
// Also the order in which the form factors are listed.
VELMAR_WORD_ENUM(HeadphoneFormFactor, true, overEar, inEar, earbud);
}  // namespace velmar::model

namespace velmar::headphones {

using model::EQBandType;
using FormFactor = model::HeadphoneFormFactor;
using ProfileSource = model::HeadphoneProfileSource;

// The shelf Q of the built-ins and the default Q of an imported filter: this decimal value.
inline constexpr double HEADPHONE_SHELF_Q = 0.70710678;
inline constexpr int HEADPHONE_MAX_BANDS = 12;

struct HeadphoneProfile {
    struct Band {
        EQBandType type = EQBandType::bell;
        double frequency = 1000.0;  // Hz
        double gainDB = 0.0;
        double q = HEADPHONE_SHELF_Q;
        bool operator==(const Band&) const = default;
    };

    std::string id = "none";
    std::string name = "No calibration";
    ProfileSource source = ProfileSource::generic;
    double preampDB = 0.0;
    std::vector<Band> bands;
    std::string measurementSource;
    std::string measurementRig;
    FormFactor formFactor = FormFactor::overEar;

    bool operator==(const HeadphoneProfile&) const = default;

    // The profile that corrects nothing, and the three built-ins ("none" first).
    static const HeadphoneProfile& none();
    static const std::vector<HeadphoneProfile>& builtIns();

    // An id of 1 to 512 and a name of 1 to 256 characters, a finite preamp within -48..+12 dB,
    // at most 12 bands, each finite, 10..22000 Hz, |gain| <= 24 dB, Q 0.05..30, and a bell or shelf.
    bool isValidForMonitoring() const;

    // The magnitude response in dB of `band`'s live filter (32-bit coefficients) at `frequency`.
    static double bandResponseDB(const Band& band, double frequency, double sampleRate);
    // The largest summed boost of all bands over the sweep 20 Hz..20 kHz (80 points a decade,
    // ending below 0.49 x the rate), never below 0.
    double peakBoostDB(double sampleRate) const;
    // The lower of the preamp and minus the peak boost at 48 kHz.
    double safePreampDB() const;

    // ---- The AutoEq catalogue among the resources (read once) and its search ----
    static const std::vector<HeadphoneProfile>& catalogue();
    // At most `limit` profiles of the catalogue, best match first.
    static std::vector<HeadphoneProfile> search(std::string_view query, std::optional<FormFactor> formFactor,
                                                int limit);
};

// The stored form: an object with every key required; a band type outside the five, or a source
// or form factor that is not one of its words, fails the read (model::DecodeError).
model::Json headphoneProfileToJson(const HeadphoneProfile& profile);
HeadphoneProfile headphoneProfileFromJson(const model::Json& json);

// Catalogue rows (five tab-separated fields) into profiles, in file order; malformed rows and
// band entries are skipped one by one.
std::vector<HeadphoneProfile> parseHeadphoneCatalogue(std::string_view text);
// The catalogue file under the first resource root that holds it; empty when none does or it is
// not UTF-8 text.
std::vector<HeadphoneProfile> loadHeadphoneCatalogue(const std::vector<std::string>& resourceRoots);
// The search over any pool in catalogue order (the catalogue's search runs this over it).
std::vector<HeadphoneProfile> searchHeadphoneProfiles(const std::vector<HeadphoneProfile>& pool,
                                                      std::string_view query,
                                                      std::optional<FormFactor> formFactor, int limit);

// Where the application's resources lie: `<program folder>/../share/velmar` (installed), then
// `<program folder>/resources` (the build tree). The catalogue is "Resources/AutoEq/catalogue.tsv"
// under one of them.
std::vector<std::string> headphoneResourceRoots();
inline constexpr const char* HEADPHONE_CATALOGUE_PATH = "Resources/AutoEq/catalogue.tsv";

// ---- AutoEq ParametricEQ text ----
class ImportError : public std::runtime_error {
public:
    enum class Kind { tooManyBands, unreadable, noBands };
    ImportError(Kind kind, int found = 0, int limit = HEADPHONE_MAX_BANDS);
    Kind kind() const noexcept { return kind_; }
    int found() const noexcept { return found_; }
    int limit() const noexcept { return limit_; }
    // The text shown to the user (also what()).
    std::string errorDescription() const { return what(); }

private:
    Kind kind_;
    int found_;
    int limit_;
};

struct AutoEqParse {
    HeadphoneProfile profile;
    // Set when more than 12 filters were accepted: the 12 largest were kept (tooManyBands).
    std::optional<ImportError> notice;
};

// The first number in `text`: digits, full stops and a leading minus, read in C-locale notation.
std::optional<double> firstNumber(std::string_view text);
// Parses an AutoEq ParametricEQ text; throws ImportError(noBands) when no filter was accepted.
AutoEqParse parseAutoEq(std::string_view text, std::string_view name);

// The import action's steps after the safe read: strict UTF-8, parse, the "imported-" id and
// the imported measurement texts, and the validity check (ImportError unreadable). The file's
// name is given without its extension.
inline constexpr std::int64_t AUTOEQ_FILE_LIMIT = 262144;
inline constexpr const char* AUTOEQ_FILE_UNREADABLE = "Choose a regular AutoEq text file smaller than 256 KB.";
inline constexpr const char* AUTOEQ_PANEL_MESSAGE = "Choose an AutoEq ParametricEQ.txt file";
AutoEqParse importAutoEqText(const std::string& bytes, std::string_view name);
// Reads the file safely (at most 256 KiB, regular, no link) and imports it; a failed read throws
// ImportFileError with AUTOEQ_FILE_UNREADABLE.
class ImportFileError : public std::runtime_error {
public:
    ImportFileError() : std::runtime_error(AUTOEQ_FILE_UNREADABLE) {}
};
AutoEqParse importAutoEqFile(const std::string& path);

}  // namespace velmar::headphones
