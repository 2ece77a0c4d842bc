/*
 * Turns the command line into start options and hands them, with the raw arguments, to the
 * application, whose result becomes the exit code. Arguments not recognised here are passed on
 * unchanged.
 */
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.hpp"
#include "platform/autostart.hpp"
#include "shell/later_start.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    zandori::shell::Options options;
    for (const auto& argument : arguments) {
        if (argument == "--automation") options.automation = true;
        if (argument == zandori::platform::started_by_system_argument) options.started_by_system = true;
    }
    options.links = zandori::shell::read_later_start(arguments).links;
    return zandori::app::start(options, arguments);
}
