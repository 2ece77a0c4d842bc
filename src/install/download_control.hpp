#pragma once
// What the page can do to a package download that is running: pause it,
// resume it, cancel the install. The download asks its control between
// pieces and while it waits; a pause ends the connection, and a resume
// reconnects from the byte reached, the way a dropped connection does.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::install {

class DownloadControl {
public:
    enum class State { running, paused, cancelled };

    State state() const;
    void pause();   // no effect once cancelled
    void resume();  // no effect once cancelled
    void cancel();
    // The launcher is closing: a break ends the download instead of another
    // try, which could not finish before the process ends, and a paused
    // download, which nobody can resume any more, ends as if cancelled.
    void end_retries();
    bool retries_ended() const;

    // Blocks while paused; the state that ended the wait (cancelled when the
    // retries ended during a pause).
    State wait_while_paused();
    // Sleeps for `duration` or until the state changes, whichever comes first;
    // the state then.
    State sleep_for(std::chrono::steady_clock::duration duration);

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    State state_ = State::running;
    bool retries_ended_ = false;
};

// The control of `slug`'s download, listed for the commands while it lives.
class ListedDownload {
public:
    // Fails when `slug` has a download listed already.
    static Result<ListedDownload> list(std::string slug);
    ListedDownload(ListedDownload&& other) noexcept;
    ListedDownload& operator=(ListedDownload&&) = delete;
    ~ListedDownload();

    DownloadControl& control() { return *control_; }

private:
    ListedDownload(std::string slug, std::shared_ptr<DownloadControl> control);
    std::string slug_;
    std::shared_ptr<DownloadControl> control_;
};

// Each fails with "no download of \"<slug>\" is running" when nothing of
// `slug` is downloading; a pause also fails while the downloads are held for
// the launcher's update.
Result<void> pause_download(std::string_view slug);
Result<void> resume_download(std::string_view slug);
Result<void> cancel_download(std::string_view slug);

// Ends the retries of every download running now (the launcher is closing).
void end_retries_of_running_downloads();

struct RunningDownload {
    std::string slug;
    DownloadControl::State state;
};

// The downloads listed now, by slug.
std::vector<RunningDownload> running_downloads();

// What the launcher's update does to the downloads of programs: it never
// waits for a paused one, so while it holds them none may be paused; and
// when it does not wait, every one is cancelled, also one listed later.
enum class UpdateHold { refuse_pauses, cancel_all };

// Holds the downloads for the update; answers those listed at that moment,
// in the state they were in before the hold.
std::vector<RunningDownload> hold_downloads_for_update(UpdateHold hold);
// The update was not handed over: downloads may be paused again.
void release_downloads_from_update();

}  // namespace zandori::install
