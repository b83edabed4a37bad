#include "shell/update_manifest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "text/json_text.h"

namespace velmar::shell {

namespace {

constexpr const char* UPDATE_MANIFEST_KEYS[] = {"version", "build", "downloadURL", "releaseNotes",
                                                "publishedAt", "minimumMacOS", "sha256"};

std::string updateManifestLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string updateManifestText(const text::Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) throw UpdateManifestError(std::string("The update information has no \"") + key + "\".");
    if (!found->is_string()) {
        throw UpdateManifestError(std::string("The update information's \"") + key + "\" is not a text.");
    }
    return found->get<std::string>();
}

std::optional<std::vector<unsigned long long>> updateManifestVersionParts(const std::string& version) {
    std::vector<unsigned long long> parts;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(version.find('.', start), version.size());
        const char* first = version.data() + start;
        const char* last = version.data() + end;
        unsigned long long value = 0;
        const auto [stop, error] = std::from_chars(first, last, value);
        if (first == last || error != std::errc() || stop != last) return std::nullopt;
        parts.push_back(value);
        if (end == version.size()) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

UpdateManifest UpdateManifest::decode(const std::string& text) {
    text::Json record;
    try {
        record = text::parse_json(text);
    } catch (const std::exception&) {
        throw UpdateManifestError("The update information is not valid JSON.");
    }
    if (!record.is_object()) throw UpdateManifestError("The update information is not a JSON object.");
    UpdateManifest manifest;
    manifest.version = updateManifestText(record, "version");
    manifest.build = updateManifestText(record, "build");
    const std::string download = updateManifestText(record, "downloadURL");
    manifest.downloadURL = QUrl(QString::fromStdString(download), QUrl::StrictMode);
    if (download.empty() || !manifest.downloadURL.isValid() || manifest.downloadURL.isRelative()) {
        throw UpdateManifestError("The update information's \"downloadURL\" is not an address.");
    }
    manifest.releaseNotes = updateManifestText(record, "releaseNotes");
    manifest.publishedAt = updateManifestText(record, "publishedAt");
    manifest.minimumMacOS = updateManifestText(record, "minimumMacOS");
    manifest.sha256 = updateManifestText(record, "sha256");
    return manifest;
}

std::string UpdateManifest::encode() const {
    text::Json record = text::Json::object();
    const std::string values[] = {version,     build,        downloadURL.toString(QUrl::FullyEncoded).toStdString(),
                                  releaseNotes, publishedAt, minimumMacOS,
                                  sha256};
    for (size_t i = 0; i < std::size(UPDATE_MANIFEST_KEYS); ++i) record[UPDATE_MANIFEST_KEYS[i]] = values[i];
    return text::dump_json(record, text::NonFinitePolicy::Refuse);
}

bool isTrustedManifestURL(const QUrl& url, const std::vector<std::string>& hosts) {
    if (url.scheme().isEmpty() || url.scheme().toLower() != QLatin1String("https")) return false;
    const std::string host = updateManifestLower(url.host().toStdString());
    const bool known = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& allowed) {
        return !allowed.empty() && updateManifestLower(allowed) == host;
    });
    if (!known) return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return false;
    if (url.port() != -1 && url.port() != 443) return false;
    if (url.hasQuery() || url.hasFragment()) return false;
    return url.path(QUrl::FullyEncoded) == QLatin1String(UPDATE_MANIFEST_PATH);
}

std::optional<int> compareVersions(const std::string& a, const std::string& b) {
    const auto left = updateManifestVersionParts(a);
    const auto right = updateManifestVersionParts(b);
    if (!left || !right) return std::nullopt;
    const size_t count = std::max(left->size(), right->size());
    for (size_t i = 0; i < count; ++i) {
        const unsigned long long x = i < left->size() ? (*left)[i] : 0;
        const unsigned long long y = i < right->size() ? (*right)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::vector<std::string> updateHostList(const std::string& setting) {
    std::vector<std::string> hosts;
    std::string current;
    for (const char c : setting + ",") {
        if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) hosts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return hosts;
}

}  // namespace velmar::shell
