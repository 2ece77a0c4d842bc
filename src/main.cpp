#include <string_view>

#include "app/startup.hpp"

int main(int argc, char** argv) {
    zandori::shell::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    }
    return zandori::app::start(options);
}
