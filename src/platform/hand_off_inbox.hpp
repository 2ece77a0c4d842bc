#pragma once
// Where the channel's thread puts what later starts handed over: kept until
// the launcher is ready to hear it, then passed on as it comes.
#include <mutex>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace zandori::platform {

class HandOffInbox {
public:
    void deliver(Result<std::vector<std::string>> arguments);
    void listen(ArgumentsHandler handler);

private:
    std::mutex mutex_;
    ArgumentsHandler handler_;
    std::vector<Result<std::vector<std::string>>> kept_;
};

}  // namespace zandori::platform
