// The tray on Linux: a status-notifier item through Ayatana AppIndicator,
// which shows itself in an XEmbed tray when no status-notifier host runs.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "logging/log.hpp"
#include "shell/tray.hpp"

namespace zandori::shell {
namespace {

constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// GTK widgets start hidden, so each item is shown here. The menu owns the returned item; an
// insensitive one is greyed out and can't be activated.
GtkWidget* add_item(GtkWidget* menu, const char* label, bool sensitive) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    gtk_widget_set_sensitive(item, sensitive ? TRUE : FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    return item;
}

// Keeps an indicator and its menu in step with the running games, and tracks over the session bus
// whether a host can display them. Menu signals and bus callbacks hold a plain pointer to this
// object and arrive through the GTK main loop.
class GtkTray : public Tray {
public:
    GtkTray(const std::filesystem::path& icon, TrayActions actions) : actions_(std::move(actions)) {
        // The indicator looks its icon up by name in a directory, so the path is split:
        // /opt/app/tray.png gives the name "tray" and the search path /opt/app.
        indicator_ = app_indicator_new("zandori", icon.stem().c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        app_indicator_set_icon_theme_path(indicator_, icon.parent_path().c_str());
        app_indicator_set_icon_full(indicator_, icon.stem().c_str(), "Zandori");
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        // An indicator without a menu isn't displayed, so one is set even before there are games.
        build_menu({});
        // Whether a status-notifier host is there, asked now (the launcher may
        // start hidden in it) and then followed as it comes and goes.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // Without a session bus watcher_present_ stays false, and available() rests on the XEmbed
        // check alone.
        if (!bus_) return;
        // The watch below reports only once the main loop runs, so this blocking call, limited to
        // two seconds, gives available() an answer straight after construction.
        GVariant* owned = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", watcher_name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        // A null reply means the call failed or timed out; the flag then stays false until the
        // watch reports.
        if (owned) {
            gboolean present = FALSE;
            g_variant_get(owned, "(b)", &present);
            watcher_present_ = present;
            g_variant_unref(owned);
        }
        watch_ = g_bus_watch_name_on_connection(
            bus_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
                static_cast<GtkTray*>(self)->watcher_present_ = true;
            },
            [](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<GtkTray*>(self)->watcher_present_ = false;
            },
            this, nullptr);
    }

    ~GtkTray() override {
        // The watch goes first because its callbacks write into this object. An id of 0 means none
        // was set up.
        if (watch_) g_bus_unwatch_name(watch_);
        if (bus_) g_object_unref(bus_);
        g_object_unref(indicator_);
    }

    bool available() const override { return watcher_present_ || xembed_tray_present(); }

    void show_running(const std::vector<std::string>& games) override {
        // The order counts as well: the same games in another order rebuild the menu.
        if (games == games_) return;
        games_ = games;
        app_indicator_set_title(indicator_, tray_tooltip(games).c_str());
        build_menu(games);
    }

    void notify(const std::string& text) override {
        logging::info("zandori::shell", text);
        // The desktop's notification service, when it has one; nothing is
        // waited for.
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus) return;
        // The 0 replaces no earlier notification, the empty builders mean no buttons and no hints,
        // and the last -1 leaves the display time to the service. A service that isn't running is
        // not started for this.
        g_dbus_connection_call(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "Notify",
            g_variant_new("(susssasa{sv}i)", "Zandori", 0u, "zandori", "Zandori", text.c_str(), &actions, &hints, -1),
            nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        // Gives back only the reference taken above; the session connection is shared with bus_.
        g_object_unref(bus);
    }

private:
    // An XEmbed tray owns the screen's system-tray selection.
    static bool xembed_tray_present() {
        GdkDisplay* display = gdk_display_get_default();
        // Under Wayland the display is not an X11 one, and the Xlib calls below would have no
        // valid connection to work on.
        if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
        Display* x = gdk_x11_display_get_xdisplay(display);
        // The selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
        std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
        return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
    }

    // The host reads the menu again whenever it changes; a new one each time
    // keeps the order plain.
    void build_menu(const std::vector<std::string>& games) {
        GtkWidget* menu = gtk_menu_new();
        g_signal_connect(add_item(menu, tray_show_label, true), "activate",
                         G_CALLBACK(+[](GtkMenuItem*, GtkTray* self) { self->actions_.show(); }), this);
        // With games a and b the menu reads Show, separator, a, b, separator, Quit; without games
        // only one separator remains.
        if (!games.empty()) {
            GtkWidget* separator = gtk_separator_menu_item_new();
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
            gtk_widget_show(separator);
            for (const auto& game : games) add_item(menu, game.c_str(), false);
        }
        GtkWidget* separator = gtk_separator_menu_item_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
        gtk_widget_show(separator);
        g_signal_connect(add_item(menu, tray_quit_label, true), "activate",
                         G_CALLBACK(+[](GtkMenuItem*, GtkTray* self) { self->actions_.quit(); }), this);
        // The indicator takes its own reference to the new menu and lets go of the previous one.
        app_indicator_set_menu(indicator_, GTK_MENU(menu));
    }

    TrayActions actions_;
    AppIndicator* indicator_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint watch_ = 0;
    bool watcher_present_ = false;
    // The list the menu and title were last built from.
    std::vector<std::string> games_;
};

}  // namespace

std::unique_ptr<Tray> create_tray(const std::filesystem::path& icon, TrayActions actions) {
    return std::make_unique<GtkTray>(icon, std::move(actions));
}

}  // namespace zandori::shell
