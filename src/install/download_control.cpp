/*
 * Lets other threads steer a download through a state under a mutex, and finds that state by slug
 * in a shared table. The downloading thread polls it and sleeps on the condition variable, which
 * the steering calls wake. A ListedDownload stands for an entry of the table, and its destructor
 * takes the entry out. Code that needs both locks takes the table's first and the control's
 * second; the control's own methods do not touch the table, so the order cannot turn round.
 */
#include "install/download_control.hpp"

#include <map>
#include <optional>
#include <utility>

namespace zandori::install {
namespace {

// The downloads running now, by slug, and how the launcher's update holds
// them: the one table the commands reach them through.
std::mutex listed_lock;
std::map<std::string, std::shared_ptr<DownloadControl>, std::less<>> listed;
std::optional<UpdateHold> update_hold;

// Acts under the table's lock, so that a pause and the update's hold cannot cross.
Result<void> with_listed(std::string_view slug, void (DownloadControl::*act)()) {
    std::lock_guard lock(listed_lock);
    // Either kind of hold refuses a pause, while resume and cancel still go through.
    if (update_hold && act == &DownloadControl::pause) {
        return fail("the launcher is being updated; downloads cannot be paused now");
    }
    auto it = listed.find(slug);
    if (it == listed.end()) return fail("no download of \"" + std::string(slug) + "\" is running");
    ((*it->second).*act)();
    return {};
}

}  // namespace

DownloadControl::State DownloadControl::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

void DownloadControl::pause() {
    {
        std::lock_guard lock(lock_);
        // Cancelled is final: a late pause or resume leaves it as it is.
        if (state_ == State::cancelled) return;
        state_ = State::paused;
    }
    changed_.notify_all();
}

void DownloadControl::resume() {
    {
        std::lock_guard lock(lock_);
        if (state_ == State::cancelled) return;
        state_ = State::running;
    }
    changed_.notify_all();
}

void DownloadControl::cancel() {
    {
        std::lock_guard lock(lock_);
        state_ = State::cancelled;
    }
    changed_.notify_all();
}

void DownloadControl::end_retries() {
    {
        std::lock_guard lock(lock_);
        retries_ended_ = true;
    }
    changed_.notify_all();
}

bool DownloadControl::retries_ended() const {
    std::lock_guard lock(lock_);
    return retries_ended_;
}

DownloadControl::State DownloadControl::wait_while_paused() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return state_ != State::paused || retries_ended_; });
    // Still paused here means the retries were ended: the pause becomes a cancel, so the waiting
    // download ends instead of sleeping on.
    if (state_ == State::paused) state_ = State::cancelled;
    return state_;
}

DownloadControl::State DownloadControl::sleep_for(std::chrono::steady_clock::duration duration) {
    std::unique_lock lock(lock_);
    const State before = state_;
    // Compared with the state at the start, so a pause cuts a 16 s retry wait short; once the
    // retries are ended it returns at once.
    changed_.wait_for(lock, duration, [&] { return state_ != before || retries_ended_; });
    return state_;
}

Result<ListedDownload> ListedDownload::list(std::string slug) {
    auto control = std::make_shared<DownloadControl>();
    std::lock_guard lock(listed_lock);
    if (!listed.emplace(slug, control).second) {
        return fail("a download of \"" + slug + "\" is running already");
    }
    // Read under the same lock the hold is set under, so a download listed after a cancel-all
    // starts out cancelled rather than slipping past it.
    if (update_hold == UpdateHold::cancel_all) control->cancel();
    return ListedDownload(std::move(slug), std::move(control));
}

ListedDownload::ListedDownload(std::string slug, std::shared_ptr<DownloadControl> control)
    : slug_(std::move(slug)), control_(std::move(control)) {}

ListedDownload::ListedDownload(ListedDownload&& other) noexcept
    : slug_(std::move(other.slug_)), control_(std::move(other.control_)) {}

ListedDownload::~ListedDownload() {
    // A moved-from object holds no control and must leave the entry to its new owner.
    if (!control_) return;
    std::lock_guard lock(listed_lock);
    auto it = listed.find(slug_);
    if (it != listed.end() && it->second == control_) listed.erase(it);
}

Result<void> pause_download(std::string_view slug) { return with_listed(slug, &DownloadControl::pause); }
Result<void> resume_download(std::string_view slug) { return with_listed(slug, &DownloadControl::resume); }
Result<void> cancel_download(std::string_view slug) { return with_listed(slug, &DownloadControl::cancel); }

void end_retries_of_running_downloads() {
    std::lock_guard lock(listed_lock);
    for (auto& [slug, control] : listed) control->end_retries();
}

std::vector<RunningDownload> running_downloads() {
    std::lock_guard lock(listed_lock);
    std::vector<RunningDownload> running;
    for (const auto& [slug, control] : listed) running.push_back({slug, control->state()});
    return running;
}

std::vector<RunningDownload> hold_downloads_for_update(UpdateHold hold) {
    std::lock_guard lock(listed_lock);
    update_hold = hold;
    std::vector<RunningDownload> held;
    for (const auto& [slug, control] : listed) {
        // The state is noted before the cancel, so the caller learns which downloads were running
        // or paused.
        held.push_back({slug, control->state()});
        if (hold == UpdateHold::cancel_all) control->cancel();
    }
    return held;
}

void release_downloads_from_update() {
    std::lock_guard lock(listed_lock);
    // Only lifts the hold; controls it cancelled stay cancelled.
    update_hold.reset();
}

}  // namespace zandori::install
