// The stored documents, byte for byte: the committed files in app/tests/data/stored_documents/
// (a mastering state, a saved version, custom preset settings with every field and with the
// required fields only, the stored custom preset list and a session document) read and written
// again give the same bytes. The files were written by this program's generator before
// the mastering settings were declared once, so a change of key order, key name, number text or
// presence in any of the records shows here. suggestion.json (a Smart suggestion with every key)
// was written when the suggestion's settings joined that declaration; its key order was checked
// then against the suggestion's earlier field-by-field list.
//
// Generator: VELMAR_WRITE_STORED_DOCUMENTS=1 build/app/tests/velmar_app_model_tests
// --gtest_filter='StoredDocumentsChangeDetector.*' writes the files from records whose every
// field holds a value of its own (unit/model/record_filler.h).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/documents/custom_preset.h"
#include "model/documents/custom_preset_settings.h"
#include "model/documents/mastering_state.h"
#include "model/documents/session_document.h"
#include "model/reports/suggestion.h"
#include "unit/model/record_filler.h"

namespace velmar::model {
namespace stored_documents_test {

using test::filled;
using test::withoutOptionalFields;

const std::string FOLDER = std::string(VELMAR_APP_TEST_DATA) + "/stored_documents/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the document's file when the generator runs; otherwise reads the committed file, reads
// it as T and checks that writing it again gives the same bytes.
template <class T>
void checkDocument(const std::string& name, const T& generated) {
    const std::string path = FOLDER + name;
    if (std::getenv("VELMAR_WRITE_STORED_DOCUMENTS") != nullptr) {
        // Read once before writing: readers that hold a value to its range (a notch's Q and
        // depth) then have nothing left to change.
        std::ofstream(path, std::ios::binary) << encode(decode<T>(encode(generated))) << '\n';
        return;
    }
    std::string text = readFile(path);
    ASSERT_FALSE(text.empty()) << path;
    ASSERT_EQ(text.back(), '\n') << path;
    text.pop_back();
    const T read = decode<T>(text);
    EXPECT_EQ(encode(read), text) << name;
}

TEST(StoredDocumentsChangeDetector, MasteringStateReadsAndWritesTheSameBytes) {
    checkDocument("mastering_state.json", filled<MasteringState>());
    checkDocument("mastering_state_required.json", withoutOptionalFields(filled<MasteringState>()));
}

TEST(StoredDocumentsChangeDetector, SavedVersionReadsAndWritesTheSameBytes) {
    checkDocument("master_snapshot.json", filled<MasterSnapshot>());
}

TEST(StoredDocumentsChangeDetector, CustomPresetSettingsReadAndWriteTheSameBytes) {
    checkDocument("custom_preset_settings.json", filled<CustomPresetSettings>());
    checkDocument("custom_preset_settings_required.json", withoutOptionalFields(filled<CustomPresetSettings>()));
}

TEST(StoredDocumentsChangeDetector, CustomPresetListReadsAndWritesTheSameBytes) {
    std::vector<CustomPreset> presets = filled<std::vector<CustomPreset>>();
    presets[1].settings = withoutOptionalFields(presets[1].settings);
    checkDocument("custom_presets.json", presets);
}

TEST(StoredDocumentsChangeDetector, SessionDocumentReadsAndWritesTheSameBytes) {
    checkDocument("session.json", filled<VelmarSession>());
    VelmarSession minimal = withoutOptionalFields(filled<VelmarSession>());
    minimal.settings = withoutOptionalFields(minimal.settings);
    checkDocument("session_required.json", minimal);
}

TEST(StoredDocumentsChangeDetector, SuggestionReadsAndWritesTheSameBytes) {
    checkDocument("suggestion.json", filled<Suggestion>());
}

}  // namespace stored_documents_test
}  // namespace velmar::model
