/*
 * Shows lines in a read-only, scrolling text window driven by the GTK main loop. Lines from show
 * are queued as idle callbacks and inserted by the loop, so those sent before run appear once it
 * starts. Closing the window, SIGINT and SIGTERM all lead to gtk_main_quit, which makes run
 * return.
 */
#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "event_view_impl.hpp"

namespace sample {
namespace {

class GtkView final : public EventView {
public:
    explicit GtkView(const std::string& title) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), 460, 320);
        g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget* text = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
        gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
        buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
        gtk_container_add(GTK_CONTAINER(scroller), text);
        gtk_container_add(GTK_CONTAINER(window_), scroller);
        gtk_widget_show_all(window_);
    }

    // Widgets belong to the main thread; other threads hand lines over.
    void show(const std::string& line) override {
        // The callback runs after show has returned, so it gets its own copy of the text and frees
        // it once inserted.
        auto* pending = new Pending{buffer_, line + "\n"};
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* item = static_cast<Pending*>(data);
                GtkTextIter end;
                gtk_text_buffer_get_end_iter(item->buffer, &end);
                gtk_text_buffer_insert(item->buffer, &end, item->text.c_str(), -1);
                delete item;
                // Removes the idle source after one call; kept, it would run again with the
                // deleted item.
                return G_SOURCE_REMOVE;
            },
            pending);
    }

    void run() override {
        auto quit = [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        };
        // GLib calls quit from the main loop rather than inside a signal handler, where GTK calls
        // are not allowed.
        g_unix_signal_add(SIGINT, quit, nullptr);
        g_unix_signal_add(SIGTERM, quit, nullptr);
        gtk_main();
    }

private:
    struct Pending {
        GtkTextBuffer* buffer;
        std::string text;
    };
    GtkWidget* window_ = nullptr;
    // Borrowed: the text view owns the buffer, and gtk_text_view_get_buffer adds no reference.
    GtkTextBuffer* buffer_ = nullptr;
};

}  // namespace

std::unique_ptr<EventView> make_gtk_view(int& argc, char**& argv, const std::string& title) {
    // Returns false instead of ending the process when no display opens, which lets
    // make_event_view fall back to the console.
    if (!gtk_init_check(&argc, &argv)) return nullptr;
    return std::make_unique<GtkView>(title);
}

}  // namespace sample
