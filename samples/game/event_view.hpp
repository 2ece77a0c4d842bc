#pragma once
// Where the game shows what it received: a small GTK window, or standard
// output when there is no display (or --headless).
#include <memory>
#include <string>

namespace sample {

class EventView {
public:
    virtual ~EventView() = default;
    // Safe from any thread.
    virtual void show(const std::string& line) = 0;
    // Runs until the window closes or SIGINT/SIGTERM arrives.
    virtual void run() = 0;
};

// Must be called before any thread starts: the console view blocks the
// termination signals so that only its own wait receives them.
std::unique_ptr<EventView> make_event_view(int& argc, char**& argv, const std::string& title, bool headless);

}  // namespace sample
