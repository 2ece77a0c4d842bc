/*
 * Builds the text naming the running games, which the trays use as title or tooltip.
 */
#include "base/config.hpp"
#include "shell/tray.hpp"

namespace zandori::shell {

std::string tray_tooltip(const std::vector<std::string>& games) {
    std::string text(config::product_name);
    for (std::size_t i = 0; i < games.size(); ++i) text += (i == 0 ? " - running: " : ", ") + games[i];
    return text;
}

}  // namespace zandori::shell
