/*
 * Carries out the platform calls with Linux system calls, /proc and environment variables, turning
 * failed calls into error text. Programs start through spawn() in two ways: run_and_wait keeps the
 * child and collects its exit status, which the setup and uninstaller calls build on, while
 * spawn_detached puts a short-lived process in between and serves shell_open, open_url and
 * reveal_in_folder. restart_self uses neither, as it replaces the running image. The umask changed
 * by PrivateFileCreation belongs to the whole process, so it also affects files that other threads
 * create meanwhile.
 */
#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/platform.hpp"

extern char** environ;

namespace zandori::platform {
namespace fs = std::filesystem;

namespace {

Result<fs::path> xdg_data_home() {
    // An empty or relative value counts as unset, and HOME decides instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg);
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fail("neither XDG_DATA_HOME nor HOME is set");
    return fs::path(home) / ".local" / "share";
}

// The returned pointers lead into `storage`, which must outlive them and stay unchanged until the
// program has started.
std::vector<char*> argv_of(const fs::path& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Taken only after the last insertion, since a growing vector would move the strings and leave
    // earlier pointers dangling.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts a child through posix_spawn, whose exec failure comes back as an error
// number instead of a child that dies silently. Answers 0 or that number.
int spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path* working_dir, bool new_session,
          pid_t& pid) {
    std::vector<std::string> storage;
    auto argv = argv_of(program, args, storage);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own cuts the child off from the launcher's terminal and its signals.
    if (new_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Takes effect before the exec, so a relative `program` is looked up from the new folder.
    if (working_dir) posix_spawn_file_actions_addchdir_np(&actions, working_dir->c_str());
    // Descriptors not opened close-on-exec (the relay's listening socket among
    // them) would otherwise live on in games and setup programs, keeping the
    // relay's port taken after the launcher ends.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

Result<fs::path> roaming_data_dir() { return xdg_data_home(); }

Result<fs::path> local_data_dir() { return xdg_data_home(); }

fs::path temp_dir() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return fs::path(tmp);
    return "/tmp";
}

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r may return a fixed string and leave the buffer untouched, so only its
    // return value is used.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error) { return os_error_text(error.value()); }

std::string errno_text(int error) { return os_error_text(error); }

// Walks up to the nearest existing folder, then creates downwards: for /a/b/c with only /a
// present, `missing` holds /a/b/c and /a/b, and the reverse pass makes /a/b first.
Result<void> create_private_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code ec;
        if (fs::exists(at, ec)) break;
        missing.push_back(at);
        // The root is its own parent, so without this the walk would not end there.
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is no failure: another process may have made the folder since the check.
        if (::mkdir(it->c_str(), S_IRWXU) != 0 && errno != EEXIST) return fail(os_error_text(errno));
    }
    return {};
}

Result<std::size_t> make_private_tree(const fs::path& root, const std::vector<std::string>& keep) {
    std::size_t changed = 0;
    // lstat looks at a link itself, and links are skipped because chmod would change their target.
    // An entry already without group and other bits is neither touched nor counted.
    auto tighten = [&](const fs::path& path) -> Result<void> {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return fail(path.string() + ": " + os_error_text(errno));
        if (S_ISLNK(info.st_mode) || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
        // Keeps the owner's bits alone: 0755 becomes 0700 and 0644 becomes 0600.
        if (::chmod(path.c_str(), info.st_mode & S_IRWXU) != 0)
            return fail(path.string() + ": " + os_error_text(errno));
        ++changed;
        return {};
    };
    std::error_code ec;
    // A root that is missing, a link or not a folder leaves nothing to do and answers 0.
    if (!fs::is_directory(fs::symlink_status(root, ec))) return changed;
    if (auto done = tighten(root); !done) return Error{done.error()};
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return fail(root.string() + ": " + os_error_text(ec));
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(ec)) {
        if (ec) return fail(root.string() + ": " + os_error_text(ec));
        const fs::path& path = walk->path();
        if (auto done = tighten(path); !done) return Error{done.error()};
        // A kept entry has been tightened itself by now; only the descent into it is called off.
        // Depth 0 means directly under `root`, so the same name deeper down is not spared.
        if (walk.depth() == 0 && std::find(keep.begin(), keep.end(), path.filename().string()) != keep.end()) {
            walk.disable_recursion_pending();
        }
    }
    return changed;
}

// umask returns the mask it replaces, which the destructor puts back; nested objects must
// therefore end in reverse order.
PrivateFileCreation::PrivateFileCreation() : previous_(::umask(S_IRWXG | S_IRWXO)) {}

PrivateFileCreation::~PrivateFileCreation() { ::umask(static_cast<mode_t>(previous_)); }

std::FILE* open_for_append(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        // close may change errno, which the caller reads after a null result.
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

Result<void> spawn_detached(const fs::path& program, const std::vector<std::string>& args,
                            const fs::path& working_dir) {
    // An intermediate child spawns the program and exits at once; the program is
    // re-parented to init, so it outlives us and never lingers as our zombie.
    int report[2];
    // The pipe carries the spawn result back. Close-on-exec keeps its ends out of the started
    // program.
    if (pipe2(report, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    pid_t middle = fork();
    if (middle < 0) {
        int err = errno;
        close(report[0]);
        close(report[1]);
        return fail(os_error_text(err));
    }
    if (middle == 0) {
        close(report[0]);
        pid_t child = 0;
        // Runs in the forked copy, with a new session so that the program is detached from the
        // launcher's.
        int err = spawn(program, args, &working_dir, true, child);
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        // _exit skips exit handlers and stream flushing, which would otherwise repeat the parent's
        // buffered output.
        _exit(0);
    }
    // Must come before the read: with this end open, a middle process that died without reporting
    // would leave the read waiting forever.
    close(report[1]);
    int err = 0;
    ssize_t got = read(report[0], &err, sizeof err);
    close(report[0]);
    int status = 0;
    // Collects the middle process, which ends right after its report, so this wait does not last
    // as long as the program.
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    // No complete report means the middle process failed before it could tell how the spawn went.
    if (got != sizeof err) return fail(os_error_text(ECHILD));
    if (err != 0) return fail(os_error_text(err));
    return {};
}

Result<std::uint32_t> run_and_wait(const fs::path& program, const std::vector<std::string>& args) {
    pid_t pid = 0;
    if (int err = spawn(program, args, nullptr, false, pid); err != 0) return fail(os_error_text(err));
    int status = 0;
    // A signal can interrupt the wait; only other errors end it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(os_error_text(errno));
    }
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    // Killed by a signal: report it the way a shell does, 128 + signal.
    return static_cast<std::uint32_t>(128 + WTERMSIG(status));
}

Result<std::uint32_t> run_setup_program(const fs::path& setup, const fs::path& install_dir) {
    // Each option is one argv entry, so a folder with spaces needs no quotes.
    return run_and_wait(setup, {"/S", "/NS", "/D=" + install_dir.string()});
}

Result<std::uint32_t> run_uninstaller(const fs::path& uninstaller, const fs::path& install_dir) {
    // `_?=` makes the uninstaller work in place instead of from a temporary copy, so the wait
    // covers the actual removal.
    return run_and_wait(uninstaller, {"/S", "_?=" + install_dir.string()});
}

Result<void> shell_open(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
    return spawn_detached(program, args, working_dir);
}

fs::path system_root() { return "/"; }

// The URL is passed as an argument of its own, with no shell to interpret it. Success means
// xdg-open started, not that a page opened.
Result<void> open_url(const std::string& url) { return spawn_detached("/usr/bin/xdg-open", {url}, temp_dir()); }

Result<void> reveal_in_folder(const fs::path& file) {
    // Opens the containing folder; the file itself is not selected.
    return spawn_detached("/usr/bin/xdg-open", {file.parent_path().string()}, temp_dir());
}

Result<void> restart_self() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> parts;
    // The kernel separates the arguments with NUL bytes, so empty arguments and those with spaces
    // or newlines survive unchanged.
    for (std::string part; std::getline(cmdline, part, '\0');) parts.push_back(part);
    std::vector<char*> argv;
    for (auto& p : parts) argv.push_back(p.data());
    argv.push_back(nullptr);
    // The fresh start opens its own relay socket, log files and web view; the
    // ones held now must not survive into it.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // On success this never returns. The descriptors were only marked for closing, so after a
    // failure they are still open and the launcher can carry on.
    execv("/proc/self/exe", argv.data());
    return fail(os_error_text(errno));
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // pthread calls return their error number instead of setting errno, hence the checks on rc.
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    if (rc == 0) {
        rc = pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
                (*static_cast<const std::function<void()>*>(arg))();
                return nullptr;
            },
            const_cast<std::function<void()>*>(&work));
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    // The thread uses `work` by address, so the caller must stay here until it has finished.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace zandori::platform
