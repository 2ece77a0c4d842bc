// A later start as the launcher makes it: claims the instance named by its
// first argument and hands the rest over. Exit 0 once handed over, 3 when it
// found no launcher running (it then holds the lock itself), 1 on an error.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "platform/single_instance.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::vector<std::string> arguments(argv + 2, argv + argc);
    auto claim = zandori::platform::claim_instance(argv[1], arguments);
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().c_str());
        return 1;
    }
    return std::holds_alternative<zandori::platform::HandedOver>(*claim) ? 0 : 3;
}
