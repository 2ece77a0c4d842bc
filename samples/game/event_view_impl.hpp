#pragma once
#include "event_view.hpp"

namespace sample {

std::unique_ptr<EventView> make_console_view();
// Nothing when there is no display to open.
std::unique_ptr<EventView> make_gtk_view(int& argc, char**& argv, const std::string& title);

}  // namespace sample
