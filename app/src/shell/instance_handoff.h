#pragma once
// One Velmar per user: the first start holds a lock in the user's runtime folder and listens on a
// local socket there that only this user can reach; a later start hands its files to it and ends.
//
// The lock decides who is first (a socket alone would race when two start at once); the later
// start then connects, retrying while the first is still coming up. The message is the files as
// absolute paths, each ended by a NUL byte, and one more NUL; the answer is "ok\n" once the
// running copy has taken them. The client side is plain POSIX, since it runs before any Qt
// application object exists.
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;

namespace velmar::shell {

// $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else can enter; else this
// user's private temporary folder. Empty when neither can be had.
std::string instanceFolder();

// Files named on a command line, as absolute paths (file: URLs become their local paths;
// relative paths are taken from the current folder).
std::vector<std::string> absoluteDocumentPaths(const std::vector<std::string>& arguments);

class InstanceLock {
public:
    // The lock when no other start holds it; none when another does (`heldElsewhere` true) or
    // when the lock file cannot be opened (`heldElsewhere` false).
    static std::optional<InstanceLock> acquire(const std::string& folder, bool& heldElsewhere);
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Hands `paths` to the running copy; true once it confirmed them within `timeoutMs`.
bool handOverToRunningInstance(const std::string& folder, const std::vector<std::string>& paths, int timeoutMs);

// What a start that found the lock held ends with: the running copy took its files, or the copy
// that held the lock ended meanwhile and this start holds the lock now, or neither in time.
struct InstanceStart {
    bool handedOver = false;
    std::optional<InstanceLock> lock;
};

// Hands `paths` to the running copy, as above; but a copy that is quitting takes no files (its
// socket is closed, or it answers no "ok"), and its lock goes with it: then this start takes the
// lock and runs itself. Tries until `timeoutMs` has passed, with `pause` between two tries
// (50 ms when none is given).
InstanceStart handOverOrTakeOver(const std::string& folder, const std::vector<std::string>& paths, int timeoutMs,
                                 const std::function<void()>& pause = {});

// The running copy's side. Main thread.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;
    // Listens in `folder` (call only while holding the lock): false when it cannot.
    bool listen(const std::string& folder);
    static std::string socketPath(const std::string& folder);
    // Whether the files of a message are taken (answered "ok" and announced); a message that
    // comes while this says no gets no answer, and the server closes. Taken when none is set.
    void setAccepting(std::function<bool()> accepting);
    // Stops listening and removes the socket: a later start then finds nobody to hand over to.
    void close();

Q_SIGNALS:
    // Another start's files (possibly none: it only asked for the window).
    void filesReceived(const std::vector<std::string>& paths);

private:
    void acceptConnection();

    QLocalServer* server_ = nullptr;
    std::function<bool()> accepting_;
};

}  // namespace velmar::shell
