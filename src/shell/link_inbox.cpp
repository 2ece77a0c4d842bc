/*
 * Parses each link on arrival and queues only the outcome as JSON. The event is empty: it only
 * prompts the page to call take().
 */
#include "shell/link_inbox.hpp"

#include "base/launcher_link.hpp"
#include "logging/log.hpp"

namespace zandori::shell {

void LinkInbox::add(const std::string& link, EventEmitter& events) {
    // Refused links count too: with 32 waiting, the next is neither parsed nor announced.
    if (waiting_.size() >= max_waiting_links) {
        logging::warn("zandori::links", "link dropped: too many links wait for the page");
        return;
    }
    auto read = parse_launcher_link(link);
    if (!read) {
        logging::warn("zandori::links", read.error());
        waiting_.push_back({{"refused", true}});
    } else {
        logging::info("zandori::links",
                      "link: " + std::string(link_action_name(read->action)) + " \"" + read->slug + "\"");
        waiting_.push_back({{"action", link_action_name(read->action)}, {"slug", read->slug}});
    }
    events.emit(links_waiting_event, nlohmann::ordered_json::object());
}

nlohmann::ordered_json LinkInbox::take() {
    auto taken = nlohmann::ordered_json::array();
    for (auto& link : waiting_) taken.push_back(std::move(link));
    // Moving the entries out leaves empty shells behind, which the next take() would return again.
    waiting_.clear();
    return taken;
}

void LinkInbox::add_command(commands::CommandTable& table) {
    // The handler keeps `this`, so the inbox must outlive its use through the table.
    table.add("window.take_links", commands::RunsOn::main_thread,
              [this](const nlohmann::json&, commands::Context&) -> Result<commands::Answer> { return take(); });
}

}  // namespace zandori::shell
