#pragma once
// What a start of the launcher asks of the launcher that already runs (or of
// itself, for the links it was started with): show the window, open links.
#include <string>
#include <vector>

namespace zandori::shell {

struct LaterStart {
    // The system starting the launcher at sign-in changes nothing visible.
    bool show_window = true;
    // As given, to be read (and refused or not) by the link inbox.
    std::vector<std::string> links;
};

LaterStart read_later_start(const std::vector<std::string>& arguments);

}  // namespace zandori::shell
