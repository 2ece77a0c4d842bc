/*
 * Sorts a start's arguments into links and a decision on showing the window.
 */
#include "shell/later_start.hpp"

#include <algorithm>

#include "base/launcher_link.hpp"
#include "platform/autostart.hpp"

namespace zandori::shell {

LaterStart read_later_start(const std::vector<std::string>& arguments) {
    LaterStart start;
    for (const auto& argument : arguments) {
        if (looks_like_link(argument)) start.links.push_back(argument);
    }
    const bool by_system =
        std::find(arguments.begin(), arguments.end(), platform::started_by_system_argument) != arguments.end();
    // A start by the system stays hidden unless it also carries a link.
    start.show_window = !by_system || !start.links.empty();
    return start;
}

}  // namespace zandori::shell
