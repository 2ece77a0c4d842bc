/*
 * Acts on the page policy's verdict for an address and tells the web view whether to load it. Only
 * a load verdict gives true; an address handed to the system gives false even when opening fails,
 * which is merely logged.
 */
#include "shell/follow_navigation.hpp"

#include "logging/log.hpp"
#include "shell/page_policy.hpp"

namespace zandori::shell {
namespace {

void open_with_system(const commands::CommandTable& table, commands::Context& context, const std::string& url) {
    const commands::Command* opener = table.find("opener.open_url");
    // Without a registered opener command the address is dropped silently.
    if (!opener) return;
    if (auto opened = opener->handler(nlohmann::json{{"url", url}}, context); !opened) {
        logging::warn("zandori::shell", "could not open " + url + ": " + opened.error());
    }
}

}  // namespace

bool follow_navigation(const commands::CommandTable& table, commands::Context& context, const std::string& url,
                       bool new_window, bool user_gesture) {
    switch (decide_navigation(url, new_window, user_gesture)) {
        case Navigation::load:
            return true;
        case Navigation::open_externally:
            open_with_system(table, context, url);
            return false;
        case Navigation::refuse:
            logging::warn("zandori::shell", "refused to navigate to " + url);
            return false;
    }
    return false;
}

}  // namespace zandori::shell
