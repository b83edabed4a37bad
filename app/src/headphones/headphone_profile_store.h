#pragma once
// The user's imported headphone profiles, the most recent profiles and the default profile, kept
// in the preferences, and the way from a profile id back to a profile. Nothing is cached: every
// call reads the preferences afresh. Used from the main thread.
#include <optional>
#include <string>
#include <vector>

#include "headphones/headphone_profile.h"

class QSettings;

namespace velmar::headphones {

class HeadphoneProfileStore {
public:
    static constexpr const char* IMPORTED_KEY = "velmar.headphone.importedProfiles.v1";
    static constexpr const char* RECENT_KEY = "velmar.headphone.recentProfileIDs";
    static constexpr const char* DEFAULT_KEY = "velmar.headphone.defaultProfileID";
    // Where a stored value that cannot be read is kept before a save replaces it.
    static constexpr const char* UNREADABLE_SUFFIX = ".unreadable";
    static constexpr int MAX_IMPORTS = 64;
    static constexpr int MAX_RECENTS = 8;
    static constexpr qsizetype MAX_IMPORTED_BYTES = 524288;

    // `catalogue` null: the application's catalogue.
    explicit HeadphoneProfileStore(QSettings& defaults, const std::vector<HeadphoneProfile>* catalogue = nullptr);

    // The stored imports valid for monitoring, newest first, at most 64; none when the stored
    // value is missing, larger than 512 KiB or not readable as a whole.
    std::vector<HeadphoneProfile> imports() const;
    // Stores a valid profile as the newest import (an import with its id is replaced). Nothing
    // when it is stored (or, invalid, ignored); otherwise why not, in the user's words without
    // a full stop ("the disk is full").
    std::optional<std::string> saveImported(const HeadphoneProfile& profile);
    // The built-in, then the import, then the catalogue profile with exactly this id.
    std::optional<HeadphoneProfile> resolve(const std::string& id) const;
    // Moves the profile's id to the front of the recent list ("none" is never remembered). The
    // result as for `saveImported`.
    std::optional<std::string> remember(const HeadphoneProfile& profile);
    // The recent ids that still resolve, most recent first.
    std::vector<HeadphoneProfile> recents() const;
    // Sets the default, or removes it for no profile or "none". The result as for `saveImported`.
    std::optional<std::string> setDefault(const std::optional<HeadphoneProfile>& profile);
    // The stored default id, if any.
    std::optional<std::string> defaultProfileID() const;
    // The default profile as the live engine starts with it: "none" when absent or unresolved.
    HeadphoneProfile startingProfile() const;

private:
    struct StoredImports {
        std::vector<HeadphoneProfile> profiles;
        bool unreadable = false;  // a value is stored but cannot be read
    };
    StoredImports readImports() const;
    std::optional<std::vector<std::string>> readRecentIDs() const;
    const std::vector<HeadphoneProfile>& catalogue() const;

    QSettings& defaults_;
    const std::vector<HeadphoneProfile>* catalogue_;
};

}  // namespace velmar::headphones
