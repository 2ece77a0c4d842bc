#pragma once
#include <string>

#include "commands/command_table.hpp"

namespace zandori::shell {

// Carries out the page policy for a navigation or window.open the web view
// asks about; true when the web view may load `url` itself. An address for the
// system browser goes through the opener command, so that the window and the
// page's click handler share one allow-list and one log line.
bool follow_navigation(const commands::CommandTable& table, commands::Context& context, const std::string& url,
                       bool new_window, bool user_gesture);

}  // namespace zandori::shell
