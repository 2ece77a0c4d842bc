/*
 * Sends each close request either to the page or straight through. Requests put to the page are
 * numbered from 1, so a last_taken_ of 0 means none was taken.
 */
#include "shell/close_guard.hpp"

#include "base/args.hpp"
#include "logging/log.hpp"

namespace zandori::shell {

CloseRequest CloseGuard::request_close(bool page_can_answer) {
    if (guarded_ && page_can_answer) {
        ++last_request_;
        return CloseRequest::ask_page;
    }
    // Nothing in this class withdraws the permission once given.
    close_allowed_ = true;
    return CloseRequest::close;
}

void CloseGuard::page_took(std::uint64_t request) {
    // Keeping the highest number means a late report for request 1 cannot undo one for request 2.
    if (request > last_taken_) last_taken_ = request;
}

bool CloseGuard::overdue(std::uint64_t request) {
    if (last_taken_ >= request || question_open_) return false;
    // Marked open before the caller shows anything, so a second overdue request gets false until
    // question_closed() runs.
    question_open_ = true;
    return true;
}

void CloseGuard::add_command(commands::CommandTable& table) {
    table.add("window.set_close_guard", commands::RunsOn::main_thread,
              [this](const nlohmann::json& args, commands::Context&) -> Result<commands::Answer> {
                  auto guarded = commands::Args("window.set_close_guard", args).required_flag("enabled");
                  if (!guarded) return Error{guarded.error()};
                  if (guarded_ != *guarded) {
                      guarded_ = *guarded;
                      logging::info("zandori::shell",
                                    guarded_ ? "the page guards closing" : "the page no longer guards closing");
                  }
                  return commands::Answer(nullptr);
              });
}

}  // namespace zandori::shell
