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
    // try, which could not finish before the process ends.
    void end_retries();
    bool retries_ended() const;

    // Blocks while paused; the state that ended the wait.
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
// `slug` is downloading.
Result<void> pause_download(std::string_view slug);
Result<void> resume_download(std::string_view slug);
Result<void> cancel_download(std::string_view slug);

// Ends the retries of every download running now (the launcher is closing).
void end_retries_of_running_downloads();

}  // namespace zandori::install
