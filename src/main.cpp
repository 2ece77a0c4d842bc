#include <string_view>

#include "app/startup.hpp"
#include "platform/autostart.hpp"

int main(int argc, char** argv) {
    zandori::shell::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
        if (argv[i] == zandori::platform::started_by_system_argument) options.started_by_system = true;
    }
    return zandori::app::start(options);
}
