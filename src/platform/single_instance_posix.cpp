// One launcher per user on Linux: flock on a lock file and a Unix socket, both
// in a folder only the user can enter ($XDG_RUNTIME_DIR, else one of ours in
// /tmp). The socket answers only processes of the same user.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/hand_off_inbox.hpp"
#include "platform/hand_off_message.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {

namespace {

namespace fs = std::filesystem;

// A client that sends nothing holds the channel's thread no longer than this.
constexpr int receive_seconds = 2;
// How long a later start waits for the running launcher to take its arguments.
constexpr int answer_seconds = 5;
// The running launcher takes its lock and binds its socket at once; a later
// start that finds the lock taken before the socket exists tries again.
constexpr int connect_attempts = 100;
constexpr std::chrono::milliseconds connect_pause{20};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

Result<fs::path> channel_folder(std::string_view name) {
    fs::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute()) {
        folder = fs::path(runtime) / std::string(name);
    } else {
        folder = fs::path("/tmp") / (std::string(name) + "-" + std::to_string(::getuid()));
    }
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        return fail(folder.string() + ": " + errno_text(errno));
    }
    // In a shared folder such as /tmp the name could have been taken first by
    // someone else: only a folder of ours, closed to others, is used.
    struct stat seen {};
    if (::lstat(folder.c_str(), &seen) != 0) return fail(folder.string() + ": " + errno_text(errno));
    if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::getuid() || (seen.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return fail(folder.string() + " is not a folder private to this user");
    }
    return folder;
}

Result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return fail(path.string() + ": path too long for a socket");
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

void set_receive_limit(int fd, int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

Result<std::vector<std::string>> receive(int fd) {
    HandOffReader reader;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("hand-off refused: " + errno_text(errno));
        if (got == 0) return fail("hand-off refused: the message ended early");
        auto message = reader.add(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (!message) return Error{message.error()};
        if (*message) return std::move(**message);
    }
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

class PosixInstanceGuard final : public InstanceGuard {
public:
    explicit PosixInstanceGuard(Descriptor lock, Descriptor listening)
        : lock_(std::move(lock)), listening_(std::make_shared<Descriptor>(std::move(listening))) {
        // Serves from the start, so that a later start is answered at once;
        // what it hands over waits in the inbox until the launcher listens.
        std::thread([listening = listening_, inbox = inbox_, stopping = stopping_] {
            serve(listening->get(), *inbox, *stopping);
        }).detach();
    }

    // The thread ends once the socket is shut; it closes the socket itself.
    ~PosixInstanceGuard() override {
        *stopping_ = true;
        ::shutdown(listening_->get(), SHUT_RDWR);
    }

    void listen(ArgumentsHandler handler) override { inbox_->listen(std::move(handler)); }

private:
    static void serve(int listening, HandOffInbox& inbox, const std::atomic<bool>& stopping) {
        for (;;) {
            Descriptor client(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
            if (stopping) return;
            if (!client) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                inbox.deliver(fail("the channel stopped: " + errno_text(errno)));
                return;
            }
            if (!same_user(client.get())) {
                inbox.deliver(fail("hand-off refused: another user's process"));
                continue;
            }
            set_receive_limit(client.get(), receive_seconds);
            auto arguments = receive(client.get());
            const bool taken = arguments.ok();
            inbox.deliver(std::move(arguments));
            if (taken) send_all(client.get(), std::string_view(&hand_off_taken, 1));
        }
    }

    Descriptor lock_;
    std::shared_ptr<Descriptor> listening_;
    std::shared_ptr<HandOffInbox> inbox_ = std::make_shared<HandOffInbox>();
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

Result<Descriptor> bind_channel(const fs::path& path) {
    auto address = socket_address(path);
    if (!address) return Error{address.error()};
    // Left by a launcher that ended without removing it: its lock is ours now.
    ::unlink(path.c_str());
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail("channel: " + errno_text(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return fail(path.string() + ": " + errno_text(errno));
    }
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) return fail(path.string() + ": " + errno_text(errno));
    if (::listen(fd.get(), 16) != 0) return fail(path.string() + ": " + errno_text(errno));
    return fd;
}

Result<void> hand_over(const fs::path& path, const std::vector<std::string>& arguments) {
    auto frame = encode_hand_off(arguments);
    if (!frame) return Error{frame.error()};
    auto address = socket_address(path);
    if (!address) return Error{address.error()};
    Descriptor fd;
    for (int attempt = 0;; ++attempt) {
        fd = Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return fail("channel: " + errno_text(errno));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        int error = errno;
        if (attempt + 1 >= connect_attempts || (error != ENOENT && error != ECONNREFUSED)) {
            return fail("the running launcher cannot be reached: " + errno_text(error));
        }
        std::this_thread::sleep_for(connect_pause);
    }
    if (!same_user(fd.get())) return fail("the channel belongs to another user");
    set_receive_limit(fd.get(), answer_seconds);
    if (!send_all(fd.get(), *frame))
        return fail("the running launcher did not take the arguments: " + errno_text(errno));
    char answer = 0;
    ssize_t got = ::recv(fd.get(), &answer, 1, 0);
    if (got != 1 || answer != hand_off_taken) return fail("the running launcher did not take the arguments");
    return {};
}

}  // namespace

Result<InstanceClaim> claim_instance(std::string_view name, const std::vector<std::string>& arguments) {
    auto folder = channel_folder(name);
    if (!folder) return Error{folder.error()};
    const fs::path lock_path = *folder / "instance.lock";
    const fs::path channel_path = *folder / "instance.sock";
    Descriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (!lock) return fail(lock_path.string() + ": " + errno_text(errno));
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        auto listening = bind_channel(channel_path);
        if (!listening) return Error{listening.error()};
        return InstanceClaim(std::make_unique<PosixInstanceGuard>(std::move(lock), std::move(*listening)));
    }
    if (errno != EWOULDBLOCK) return fail(lock_path.string() + ": " + errno_text(errno));
    if (auto handed = hand_over(channel_path, arguments); !handed) return Error{handed.error()};
    return InstanceClaim(HandedOver{});
}

}  // namespace zandori::platform
