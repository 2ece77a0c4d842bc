#pragma once
#include <chrono>
#include <cstdint>

#include "commands/command_table.hpp"

namespace zandori::shell {

// How long a page that guards closing has to take a close request (its
// handlers have run) before the user is asked natively whether to close
// anyway: a hung page must not keep the window open for good.
inline constexpr std::chrono::seconds close_answer_time{5};

enum class CloseRequest {
    ask_page,  // the page decides; it answers with window.destroy when the window may go
    close,     // the window goes
};

// The one way to closing the window. While the page guards closing, a close
// request is the page's to decide; the window is destroyed only once a close
// request was let through, the page agreed, or the launcher ends on its own.
// Used on the window's thread only.
class CloseGuard {
public:
    bool guards() const { return guarded_; }

    // A page that is gone cannot answer a close request: the window stays
    // closable until the page, loaded again, guards closing again.
    void page_lost() { guarded_ = false; }

    // A close request (the window's close button, window.close, the system).
    // `page_can_answer`: the launcher's own page is shown. When the page is
    // asked, the request's number is last_request().
    CloseRequest request_close(bool page_can_answer);
    std::uint64_t last_request() const { return last_request_; }

    // The page agreed (window.destroy), the user chose to close a hung page,
    // or the launcher ends on its own (process.exit, a window that could not be made).
    void allow_close() { close_allowed_ = true; }

    // Whether the window may be destroyed now; a destroy asked for any other
    // way is refused.
    bool may_destroy() const { return close_allowed_; }

    // The page ran its handlers for close request `request`: it is alive and
    // decides. A later request taken covers the earlier ones.
    void page_took(std::uint64_t request);

    // At close_answer_time after request `request`: whether to ask the user
    // now. Only when the page has taken neither it nor a later one, and no
    // question is open already.
    bool overdue(std::uint64_t request);
    bool question_open() const { return question_open_; }
    // The user answered (or the question was taken away): the next overdue
    // request may ask again.
    void question_closed() { question_open_ = false; }

    // window.set_close_guard {enabled}; the guard outlives the table's use of it.
    void add_command(commands::CommandTable& table);

private:
    bool guarded_ = false;
    bool close_allowed_ = false;
    std::uint64_t last_request_ = 0;
    std::uint64_t last_taken_ = 0;
    bool question_open_ = false;
};

}  // namespace zandori::shell
