#pragma once
#include "commands/command_table.hpp"

namespace zandori::shell {

// Whether the page guards closing. While it does, the window turns a close
// request into a "close-requested" event and the page decides, answering
// with window.destroy when the window may go. Used on the main thread only.
class CloseGuard {
public:
    bool guards() const { return guarded_; }

    // A page that is gone cannot answer a close request: the window stays
    // closable until the page, loaded again, guards closing again.
    void page_lost() { guarded_ = false; }

    // window.set_close_guard {enabled}; the guard outlives the table's use of it.
    void add_command(commands::CommandTable& table);

private:
    bool guarded_ = false;
};

}  // namespace zandori::shell
