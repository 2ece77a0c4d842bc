// One launcher per user on Windows: a mutex in the session's own namespace,
// named with the user's SID, and a named pipe that only the user may open.
// The pipe carries text; each side checks that the other runs as the same user.
#include "platform/single_instance.hpp"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/hand_off_inbox.hpp"
#include "platform/hand_off_message.hpp"
#include "platform/platform.hpp"
#include "platform/win32_text.hpp"

namespace zandori::platform {

namespace {

using win32::wide;

// A client that sends nothing holds the channel's thread no longer than this.
constexpr DWORD receive_ms = 2000;
// How long a later start waits for the running launcher to take its arguments.
constexpr DWORD answer_ms = 5000;
// The running launcher takes its mutex and creates its pipe at once; a later
// start that finds the mutex taken before the pipe exists tries again.
constexpr int connect_attempts = 100;
constexpr std::chrono::milliseconds connect_pause{20};

std::string last_error() { return os_error_text(static_cast<int>(GetLastError())); }

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            if (handle_) CloseHandle(handle_);
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// The user a process runs as, as its token tells.
std::unique_ptr<BYTE[]> token_user(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return nullptr;
    Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) return nullptr;
    return buffer;
}

PSID sid_of(const std::unique_ptr<BYTE[]>& user) { return reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid; }

bool process_is_same_user(ULONG pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    auto theirs = token_user(process.get());
    auto ours = token_user(GetCurrentProcess());
    return theirs && ours && EqualSid(sid_of(theirs), sid_of(ours));
}

Result<std::wstring> own_sid_text() {
    auto user = token_user(GetCurrentProcess());
    if (!user) return fail("the user's identity cannot be read: " + last_error());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid_of(user), &text))
        return fail("the user's identity cannot be read: " + last_error());
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// Waits for an overlapped read or write to end, for at most `limit` ms.
bool finish(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD limit, DWORD& moved) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped.hEvent, limit) != WAIT_OBJECT_0) {
        CancelIo(handle);
        GetOverlappedResult(handle, &overlapped, &moved, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &moved, FALSE) != 0;
}

bool write_all(HANDLE pipe, std::string_view bytes, DWORD limit) {
    while (!bytes.empty()) {
        Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        DWORD moved = 0;
        BOOL started = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
        if (!finish(pipe, overlapped, started, limit, moved) || moved == 0) return false;
        bytes.remove_prefix(moved);
    }
    return true;
}

// One read of up to `size` bytes; 0 when the time ran out or the pipe closed.
DWORD read_some(HANDLE pipe, char* buffer, DWORD size, DWORD limit) {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD moved = 0;
    BOOL started = ReadFile(pipe, buffer, size, nullptr, &overlapped);
    return finish(pipe, overlapped, started, limit, moved) ? moved : 0;
}

Result<std::vector<std::string>> receive(HANDLE pipe) {
    HandOffReader reader;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(receive_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("hand-off refused: the message did not come in time");
        DWORD got = read_some(pipe, buffer, sizeof buffer, static_cast<DWORD>(left.count()));
        if (got == 0) return fail("hand-off refused: the message ended early");
        auto message = reader.add(std::string_view(buffer, got));
        if (!message) return Error{message.error()};
        if (*message) return std::move(**message);
    }
}

class WinInstanceGuard final : public InstanceGuard {
public:
    // Serves from the start, so that a later start is answered at once;
    // what it hands over waits in the inbox until the launcher listens.
    WinInstanceGuard(Handle mutex, Handle pipe)
        : mutex_(std::move(mutex)),
          pipe_(std::move(pipe)),
          server_([this] { serve(pipe_.get(), stop_.get(), *inbox_); }) {}

    // On the thread that took the mutex: only it may release it. The pipe is
    // closed before: a launcher started right after finds its name free.
    ~WinInstanceGuard() override {
        SetEvent(stop_.get());
        server_.join();
        pipe_ = Handle();
        ReleaseMutex(mutex_.get());
    }

    void listen(ArgumentsHandler handler) override { inbox_->listen(std::move(handler)); }

private:
    static void serve(HANDLE pipe, HANDLE stop, HandOffInbox& inbox) {
        Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        for (;;) {
            OVERLAPPED overlapped{};
            ResetEvent(connected.get());
            overlapped.hEvent = connected.get();
            if (!ConnectNamedPipe(pipe, &overlapped)) {
                DWORD error = GetLastError();
                if (error == ERROR_IO_PENDING) {
                    HANDLE waits[] = {connected.get(), stop};
                    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                        CancelIo(pipe);
                        return;
                    }
                    DWORD ignored = 0;
                    if (!GetOverlappedResult(pipe, &overlapped, &ignored, FALSE)) {
                        DisconnectNamedPipe(pipe);
                        continue;
                    }
                } else if (error != ERROR_PIPE_CONNECTED) {
                    inbox.deliver(fail("the channel stopped: " + last_error()));
                    return;
                }
            }
            ULONG client = 0;
            if (!GetNamedPipeClientProcessId(pipe, &client) || !process_is_same_user(client)) {
                inbox.deliver(fail("hand-off refused: another user's process"));
            } else {
                auto arguments = receive(pipe);
                const bool taken = arguments.ok();
                inbox.deliver(std::move(arguments));
                if (taken) {
                    write_all(pipe, std::string_view(&hand_off_taken, 1), receive_ms);
                    FlushFileBuffers(pipe);
                }
            }
            DisconnectNamedPipe(pipe);
        }
    }

    Handle mutex_;
    Handle pipe_;
    Handle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::shared_ptr<HandOffInbox> inbox_ = std::make_shared<HandOffInbox>();
    std::thread server_;
};

Result<Handle> create_channel(const std::wstring& path, const std::wstring& sid) {
    // Only this user, and nobody else (not even administrators), may open it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return fail("channel: " + last_error());
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    // The first instance of the name, or none: a pipe someone else made
    // under this name is never served.
    Handle pipe(CreateNamedPipeW(path.c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 max_hand_off_bytes, max_hand_off_bytes, 0, &security));
    DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!pipe) return fail("channel: " + os_error_text(static_cast<int>(error)));
    return pipe;
}

Result<void> hand_over(const std::wstring& path, const std::vector<std::string>& arguments) {
    auto frame = encode_hand_off(arguments);
    if (!frame) return Error{frame.error()};
    Handle pipe;
    for (int attempt = 0;; ++attempt) {
        pipe = Handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe) break;
        DWORD error = GetLastError();
        if (attempt + 1 >= connect_attempts || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY)) {
            return fail("the running launcher cannot be reached: " + os_error_text(static_cast<int>(error)));
        }
        if (error == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(path.c_str(), static_cast<DWORD>(connect_pause.count()));
        } else {
            std::this_thread::sleep_for(connect_pause);
        }
    }
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe.get(), &server) || !process_is_same_user(server)) {
        return fail("the channel belongs to another user");
    }
    if (!write_all(pipe.get(), *frame, answer_ms)) return fail("the running launcher did not take the arguments");
    char answer = 0;
    if (read_some(pipe.get(), &answer, 1, answer_ms) != 1 || answer != hand_off_taken) {
        return fail("the running launcher did not take the arguments");
    }
    return {};
}

}  // namespace

Result<InstanceClaim> claim_instance(std::string_view name, const std::vector<std::string>& arguments) {
    auto sid = own_sid_text();
    if (!sid) return Error{sid.error()};
    const std::wstring base = wide(name) + L"-" + *sid;
    // Local\: this session's namespace, so another user signed in on the same
    // machine has launchers of their own.
    Handle mutex(CreateMutexW(nullptr, FALSE, (L"Local\\" + base).c_str()));
    if (!mutex) return fail("instance lock: " + last_error());
    // WAIT_ABANDONED: the launcher that held it ended without letting go.
    DWORD waited = WaitForSingleObject(mutex.get(), 0);
    const std::wstring pipe_path = L"\\\\.\\pipe\\" + base;
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        auto pipe = create_channel(pipe_path, *sid);
        if (!pipe) {
            ReleaseMutex(mutex.get());
            return Error{pipe.error()};
        }
        return InstanceClaim(std::make_unique<WinInstanceGuard>(std::move(mutex), std::move(*pipe)));
    }
    if (waited != WAIT_TIMEOUT) return fail("instance lock: " + last_error());
    if (auto handed = hand_over(pipe_path, arguments); !handed) return Error{handed.error()};
    return InstanceClaim(HandedOver{});
}

}  // namespace zandori::platform
