// Installs one zip package the way install_tool does, checking its SHA-256
// when one is given, and prints the wall time in seconds and the process's
// peak resident memory in KiB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "install/install.hpp"

namespace {

class NoEvents : public zandori::EventEmitter {
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

long peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: install_bench URL ENTRYPOINT [SHA256] (XDG_DATA_HOME picks the data folder)\n");
        return 2;
    }
    std::optional<std::string> sha256;
    if (argc == 4) sha256 = argv[3];
    NoEvents events;
    auto start = std::chrono::steady_clock::now();
    auto done = zandori::install::install_tool({"bench-package", "1.0.0", argv[1], argv[2], "zip", sha256}, events,
                                               [] { return std::chrono::steady_clock::now(); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }
    std::printf("%.3f %ld\n", seconds, peak_kib());
    return 0;
}
