#pragma once
// Links wait here until the page takes them: one that arrives while the
// launcher starts, or while the page loads again, is opened once the page is
// ready. The page is told with `links-waiting` and asks with window.take_links,
// which answers each link read: {"action": "program"|"launch", "slug"} or
// {"refused": true}. A refused link is logged without its text.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/events.hpp"
#include "commands/command_table.hpp"

namespace zandori::shell {

inline constexpr std::string_view links_waiting_event = "links-waiting";
// Links beyond this many waiting are dropped: a page that never takes them
// must not let them pile up.
inline constexpr std::size_t max_waiting_links = 32;

class LinkInbox {
public:
    // On the window's thread.
    void add(const std::string& link, EventEmitter& events);
    nlohmann::ordered_json take();
    void add_command(commands::CommandTable& table);

private:
    std::vector<nlohmann::ordered_json> waiting_;
};

}  // namespace zandori::shell
