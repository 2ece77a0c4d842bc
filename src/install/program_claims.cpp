#include "install/in_flight.hpp"

#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace zandori::install {
namespace {

struct Running {
    InstallRequest request;
    std::shared_future<Result<void>> outcome;
};

// The installs running now, by slug: the one process-wide table this needs.
std::mutex running_lock;
std::map<std::string, Running, std::less<>> running;

}  // namespace

Result<void> run_once_per_slug(const InstallRequest& request, const std::function<Result<void>()>& work) {
    std::promise<Result<void>> promise;
    std::shared_future<Result<void>> joined;
    {
        std::lock_guard lock(running_lock);
        if (auto it = running.find(request.slug); it != running.end()) {
            if (!(it->second.request == request)) {
                return fail("an install of \"" + request.slug + "\" with other arguments is already running");
            }
            joined = it->second.outcome;
        } else {
            running.emplace(request.slug, Running{request, promise.get_future().share()});
        }
    }
    if (joined.valid()) return joined.get();

    Result<void> outcome = work();
    {
        std::lock_guard lock(running_lock);
        running.erase(request.slug);
    }
    promise.set_value(outcome);
    return outcome;
}

bool install_running(std::string_view slug) {
    std::lock_guard lock(running_lock);
    return running.find(slug) != running.end();
}

}  // namespace zandori::install
