// Runs one zip install, to be cut short by the interrupted-install test:
//   install_crash_helper URL SLUG VERSION ENTRYPOINT
// With ZANDORI_KILL_AT_RENAME=before:K or after:K the process kills itself
// with SIGKILL just before or just after its K-th rename, the steps that
// switch versions. Without it, the install runs to its end and the number of
// renames it made is printed.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/install.hpp"

namespace {

int renames_made = 0;
int kill_at = 0;
bool kill_before = false;

class NoEvents : public zandori::EventEmitter {
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace

// Takes the place of the C library's rename for this program and the
// libraries it loads (std::filesystem's included).
extern "C" int rename(const char* from, const char* to) noexcept {
    ++renames_made;
    if (renames_made == kill_at && kill_before) raise(SIGKILL);
    int result = renameat(AT_FDCWD, from, AT_FDCWD, to);
    if (renames_made == kill_at && !kill_before) raise(SIGKILL);
    return result;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: install_crash_helper URL SLUG VERSION ENTRYPOINT\n");
        return 2;
    }
    if (const char* at = std::getenv("ZANDORI_KILL_AT_RENAME")) {
        std::string moment = at;
        kill_before = moment.starts_with("before:");
        kill_at = std::atoi(moment.substr(moment.find(':') + 1).c_str());
    }
    NoEvents events;
    auto done = zandori::install::install_tool({argv[2], argv[3], argv[1], argv[4], "zip"}, events,
                                               [] { return std::chrono::steady_clock::now(); });
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }
    std::printf("%d\n", renames_made);
    return 0;
}
