/*
 * Passes arguments, or the error in their place, straight to the handler once one is set, and
 * queues them in order until then.
 */
#include "platform/hand_off_inbox.hpp"

namespace zandori::platform {

void HandOffInbox::deliver(Result<std::vector<std::string>> arguments) {
    std::lock_guard lock(mutex_);
    if (handler_) {
        // Runs with the mutex held, so the handler must not call back into this inbox.
        handler_(std::move(arguments));
    } else {
        kept_.push_back(std::move(arguments));
    }
}

void HandOffInbox::listen(ArgumentsHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    for (auto& arguments : kept_) handler_(std::move(arguments));
    kept_.clear();
}

}  // namespace zandori::platform
