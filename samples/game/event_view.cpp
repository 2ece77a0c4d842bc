/*
 * Picks the GTK window when it is compiled in, wanted and able to start, and the console view in
 * every other case.
 */
#include "event_view_impl.hpp"

namespace sample {

std::unique_ptr<EventView> make_event_view(int& argc, char**& argv, const std::string& title, bool headless) {
#ifdef ZANDORI_SAMPLE_GTK
    if (!headless) {
        if (auto view = make_gtk_view(argc, argv, title)) return view;
    }
#else
    (void)argc;
    (void)argv;
    (void)title;
    (void)headless;
#endif
    return make_console_view();
}

}  // namespace sample
