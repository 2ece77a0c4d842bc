// Plays an installed launcher for the end-to-end self-update test: checks the
// given endpoint, and when a newer version is offered downloads, verifies and
// installs it through the same page operations the interface calls, ending
// with exit code 0 once the setup program has been started.
//
//   e2e_launcher --endpoint <template> --pubkey <base64> --version <current> [other arguments...]
//
// Exit codes: 0 handed over, 3 no update offered, 1 a failure (text on stderr).
#include <cstring>
#include <iostream>
#include <string>

#include "commands/command_table.hpp"
#include "commands/updater.hpp"

using namespace zandori;

namespace {

class PrintedEvents : public EventEmitter {
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        std::cout << event << " " << payload.dump() << "\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto settings = update::compiled_settings();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--endpoint") == 0)
            settings.endpoints = {argv[++i]};
        else if (std::strcmp(argv[i], "--pubkey") == 0)
            settings.pubkey = argv[++i];
        else if (std::strcmp(argv[i], "--version") == 0)
            settings.current_version = argv[++i];
    }
    settings.allow_loopback_http = true;

    commands::CommandTable table;
    if (auto registered = commands::register_updater(table, settings); !registered) {
        std::cerr << "Failed to setup app: " << registered.error() << "\n";
        return 1;
    }
    PrintedEvents events;
    SharedState state;
    commands::Context context{events, state};
    auto handle = table.find("updater.check")->handler(nlohmann::json::object(), context);
    if (!handle) {
        std::cerr << handle.error() << "\n";
        return 1;
    }
    if (handle->is_null()) return 3;
    std::cout << "found " << handle->dump() << "\n";
    auto installed =
        table.find("updater.download_and_install")->handler({{"rid", (*handle)["rid"]}, {"onEvent", 1}}, context);
    std::cerr << (installed ? "the install returned instead of ending the process" : installed.error()) << "\n";
    return 1;
}
