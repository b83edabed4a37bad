#pragma once
// What the release feed says about the newest version, the rule that decides whether a feed
// location (or a redirect towards one) may be trusted, and the comparison of version texts.
// Pure: any thread.
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::shell {

// A manifest that could not be read: its text says why.
class UpdateManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The release manifest: one JSON object whose keys are the field names. All seven keys are
// required and must be texts; unknown keys are ignored.
struct UpdateManifest {
    std::string version;
    std::string build;
    QUrl downloadURL;  // written as a text
    std::string releaseNotes;
    std::string publishedAt;
    std::string minimumMacOS;
    std::string sha256;

    // Throws UpdateManifestError for anything but such an object.
    static UpdateManifest decode(const std::string& text);
    // Every key, in the order above.
    std::string encode() const;

    friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

// The only path a manifest lives at.
inline constexpr const char* UPDATE_MANIFEST_PATH = "/releases/latest.json";

// Whether `url` may be fetched as the manifest: scheme "https" (any case), a host on `hosts`
// (any case), no user or password, port absent or 443, no query or fragment, and the path
// exactly UPDATE_MANIFEST_PATH. With no hosts nothing is trusted.
bool isTrustedManifestURL(const QUrl& url, const std::vector<std::string>& hosts);

// Compares dotted version texts of whole numbers ("1.22.0"); missing parts count as 0. None
// when either is not such a text.
std::optional<int> compareVersions(const std::string& a, const std::string& b);

// The host names of a build setting: separated by commas, semicolons or blanks.
std::vector<std::string> updateHostList(const std::string& setting);

}  // namespace velmar::shell
