#include "shell/instance_handoff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "bridge/private_temp_folder.h"
#include "model/records/file_url.h"

namespace velmar::shell {

namespace {

constexpr const char* INSTANCE_SOCKET_NAME = "velmar-instance.socket";
constexpr const char* INSTANCE_LOCK_NAME = "velmar-instance.lock";
constexpr const char* INSTANCE_ACK = "ok\n";
// A message larger than this is not a list of files.
constexpr qsizetype INSTANCE_MESSAGE_LIMIT = 1 << 20;

bool instanceFolderIsPrivate(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool instanceWriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Connects to the running copy's socket; -1 when nothing listens there.
int instanceConnect(const std::string& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer of a connected local socket runs as this user.
bool instancePeerIsThisUser(qintptr descriptor) {
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

}  // namespace

std::string instanceFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        if (instanceFolderIsPrivate(runtime)) return runtime;
    }
    try {
        return bridge::PrivateTempFolder::forCurrentUser().path();
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> absoluteDocumentPaths(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        std::string path = argument;
        if (argument.rfind("file:", 0) == 0) {
            const QUrl url(QString::fromStdString(argument));
            if (!url.isLocalFile()) continue;
            path = model::localFilePath(url);
        } else if (const size_t scheme = argument.find("://"); scheme != std::string::npos && scheme > 1 &&
                                                                argument.find('/') > scheme) {
            continue;  // another scheme's address names no file here
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        paths.push_back(error ? path : absolute.lexically_normal().string());
    }
    return paths;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::string& folder, bool& heldElsewhere) {
    heldElsewhere = false;
    const std::string path = folder + "/" + INSTANCE_LOCK_NAME;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string instanceMessage(const std::vector<std::string>& paths) {
    std::string message;
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\0') != std::string::npos) continue;
        message += path;
        message.push_back('\0');
    }
    message.push_back('\0');
    return message;
}

// Sends the message over the connected `fd` (closed here) and waits until `deadline` for the
// answer; true when it was "ok".
bool instanceSendAndConfirm(int fd, const std::string& message, std::chrono::steady_clock::time_point deadline) {
    bool confirmed = false;
    if (instanceWriteAll(fd, message)) {
        std::string answer;
        char buffer[16];
        while (answer.size() < std::strlen(INSTANCE_ACK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd waiting {fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        confirmed = answer == INSTANCE_ACK;
    }
    ::close(fd);
    return confirmed;
}

constexpr auto INSTANCE_RETRY_PAUSE = std::chrono::milliseconds(50);

}  // namespace

bool handOverToRunningInstance(const std::string& folder, const std::vector<std::string>& paths, int timeoutMs) {
    const std::string message = instanceMessage(paths);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string socket = InstanceServer::socketPath(folder);
    int fd = -1;
    // The running copy may still be starting: it holds the lock before it listens.
    while ((fd = instanceConnect(socket)) < 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(INSTANCE_RETRY_PAUSE);
    }
    return instanceSendAndConfirm(fd, message, deadline);
}

InstanceStart handOverOrTakeOver(const std::string& folder, const std::vector<std::string>& paths, int timeoutMs,
                                 const std::function<void()>& pause) {
    const std::string message = instanceMessage(paths);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string socket = InstanceServer::socketPath(folder);
    for (;;) {
        // Nobody listening: the copy is still starting (it holds the lock before it listens) or
        // quitting. Connected without an "ok": it is quitting. Either way the lock tells.
        if (const int fd = instanceConnect(socket); fd >= 0 && instanceSendAndConfirm(fd, message, deadline)) {
            return {true, std::nullopt};
        }
        bool heldElsewhere = false;
        if (std::optional<InstanceLock> lock = InstanceLock::acquire(folder, heldElsewhere)) return {false, std::move(lock)};
        if (!heldElsewhere || std::chrono::steady_clock::now() >= deadline) return {};
        if (pause) {
            pause();
        } else {
            std::this_thread::sleep_for(INSTANCE_RETRY_PAUSE);
        }
    }
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() = default;

std::string InstanceServer::socketPath(const std::string& folder) { return folder + "/" + INSTANCE_SOCKET_NAME; }

void InstanceServer::setAccepting(std::function<bool()> accepting) { accepting_ = std::move(accepting); }

void InstanceServer::close() {
    // QLocalServer::close removes the socket file it made.
    if (server_ != nullptr) server_->close();
}

bool InstanceServer::listen(const std::string& folder) {
    const QString path = QString::fromStdString(socketPath(folder));
    // The lock is ours: a socket file left there belongs to a copy that has ended.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnection);
    return true;
}

void InstanceServer::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!instancePeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > INSTANCE_MESSAGE_LIMIT) {
                socket->abort();
                return;
            }
            // The message ends with an empty entry: a NUL at its start or right after another.
            const qsizetype end = buffer->startsWith('\0') ? 0 : buffer->indexOf(QByteArray("\0\0", 2));
            if (end < 0) return;
            if (accepting_ && !accepting_()) {
                // A copy that is quitting would drop the files: the start that sent them takes
                // over once this copy has ended, and nobody else connects meanwhile.
                socket->abort();
                close();
                return;
            }
            std::vector<std::string> paths;
            for (const QByteArray& part : buffer->left(end).split('\0')) {
                if (!part.isEmpty()) paths.push_back(part.toStdString());
            }
            socket->write(INSTANCE_ACK);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT filesReceived(paths);
        });
    }
}

}  // namespace velmar::shell
