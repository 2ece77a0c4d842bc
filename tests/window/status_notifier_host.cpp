// A status-notifier host and notification service of the window tests' own,
// on the session bus the test started: it takes the tray icons that register,
// records the notifications sent, and reads and presses an icon's menu as a
// panel would.
// Lines on stdin:  "menu" answers "menu <JSON of [label, enabled]>" with the
// menu's visible items; "press <label>" presses that item and answers
// "pressed <label>"; "title" answers "title <the icon's title>".
// Lines on stdout: "ready", "registered <bus name> <path>", "notified <body>".
#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// main picks these interfaces by position, the watcher as 0 and the notifications as 1, so their
// order matters. GDBus checks calls against the signatures here before it runs on_call, which can
// therefore unpack arguments without testing their types.
constexpr const char* watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// State shared by the D-Bus handlers and the stdin commands. One item is remembered: a later
// registration replaces it, and an empty item_name means none has come yet.
struct Host {
    GDBusConnection* bus = nullptr;
    std::string item_name;
    std::string item_path;
};

// std::endl flushes, so a test reading through a pipe gets the line at once.
void say(const std::string& line) { std::cout << line << std::endl; }

// Serves both interfaces and tells their calls apart by method name alone. Each branch must answer
// the invocation exactly once, or the caller is left waiting.
void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* host = static_cast<Host*>(data);
    std::string name = method;
    if (name == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        // The & borrows the text from parameters, so Host keeps its own copy.
        g_variant_get(parameters, "(&s)", &service);
        // An item names either its object path (on the caller's connection) or a bus name.
        if (service[0] == '/') {
            // For example, /a/b sent by :1.42 is stored as name :1.42 and path /a/b.
            host->item_name = sender;
            host->item_path = service;
        } else {
            // A bus name comes without a path, so the conventional one is used.
            host->item_name = service;
            host->item_path = "/StatusNotifierItem";
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        say("registered " + host->item_name + " " + host->item_path);
    } else if (name == "RegisterStatusNotifierHost") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
        const gchar* body = nullptr;
        // Counting from 0, argument 4 is the body; the application name, replaced id, icon and
        // summary precede it.
        g_variant_get_child(parameters, 4, "&s", &body);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        say(std::string("notified ") + body);
    } else if (name == "GetCapabilities") {
        const gchar* none[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s.%s", interface,
                                              method);
    }
}

// The last case needs no name test: the XML declares just one other property, and GDBus turns away
// undeclared ones. The returned value passes to GDBus, so it is not released here.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                      gpointer data) {
    auto* host = static_cast<Host*>(data);
    std::string name = property;
    // True from the start, without waiting for RegisterStatusNotifierHost, so an item that checks
    // first finds a host.
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    // Name and path are joined with nothing between, as in :1.42/StatusNotifierItem. Before a
    // registration the array is empty.
    if (!host->item_name.empty()) g_variant_builder_add(&items, "s", (host->item_name + host->item_path).c_str());
    return g_variant_builder_end(&items);
}

// Calls the registered item and blocks for up to 5 seconds; registrations and notifications are
// not handled meanwhile. A reply of another type than `reply` counts as a failure. The caller must
// unref the answer; on null the error line has already been printed.
GVariant* call(Host& host, const std::string& path, const char* interface, const char* method, GVariant* args,
               const char* reply) {
    GError* error = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(host.bus, host.item_name.c_str(), path.c_str(), interface, method, args,
                                    G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!answer) {
        say(std::string("error ") + error->message);
        g_error_free(error);
    }
    return answer;
}

// Get wraps the value in a variant, which is unpacked here. Plain strings and object paths, the
// form a menu's address takes, are returned as text; another type or a failed call gives an empty
// string.
std::string item_property(Host& host, const char* property) {
    GVariant* answer = call(host, host.item_path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), "(v)");
    if (!answer) return "";
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    std::string text =
        g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
            ? g_variant_get_string(value, nullptr)
            : "";
    g_variant_unref(value);
    g_variant_unref(answer);
    return text;
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The menu's visible items: [id, label, enabled], separators left out.
template <typename Visit>
void each_item(Host& host, const std::string& menu, Visit visit) {
    // An empty property list asks for all of them. Parent 0 is the root and depth -1 fetches every
    // level, though the loop below visits only the root's direct children.
    const gchar* all_properties[] = {nullptr};
    GVariant* layout = call(host, menu, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, all_properties), "(u(ia{sv}av))");
    if (!layout) return;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        // Each child sits in its own variant and has to be unboxed before its id and properties
        // can be read.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        g_variant_get_child(child, 0, "i", &id);
        GVariant* properties = g_variant_get_child_value(child, 1);
        const gchar* label = nullptr;
        const gchar* type = nullptr;
        // A menu may leave out properties that have their default value, and g_variant_lookup
        // leaves the variable alone when the key is missing. These initial values are therefore
        // what an unmentioned property means.
        gboolean enabled = TRUE;
        gboolean visible = TRUE;
        g_variant_lookup(properties, "label", "&s", &label);
        g_variant_lookup(properties, "type", "&s", &type);
        g_variant_lookup(properties, "enabled", "b", &enabled);
        g_variant_lookup(properties, "visible", "b", &visible);
        // label points into properties, so the visit has to come before the unref below.
        if (visible && !(type && std::string(type) == "separator")) visit(id, label ? label : "", enabled);
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
}

// Runs from the main loop for a line of input. Returning G_SOURCE_CONTINUE keeps the watch alive
// for the next command.
gboolean on_line(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& host = *static_cast<Host*>(data);
    gchar* raw = nullptr;
    // End of input lands here too, so closing stdin is how a test stops the host.
    if (g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        std::exit(0);
    }
    // g_strchomp trims in place and returns the same pointer, so raw is freed once the text has
    // been copied.
    std::string line = g_strchomp(raw);
    g_free(raw);
    if (host.item_name.empty()) {
        say("error no item registered");
        return G_SOURCE_CONTINUE;
    }
    if (line == "title") {
        say("title " + item_property(host, "Title"));
        return G_SOURCE_CONTINUE;
    }
    // Asked anew for each command, so a menu path that has changed since is picked up.
    std::string menu = item_property(host, "Menu");
    if (line == "menu") {
        std::string items = "[";
        each_item(host, menu, [&](gint32, const std::string& label, bool enabled) {
            // A size above 1 means an item already follows the opening bracket.
            if (items.size() > 1) items += ",";
            items += "[" + json_text(label) + "," + (enabled ? "true" : "false") + "]";
        });
        say("menu " + items + "]");
    } else if (line.rfind("press ", 0) == 0) {
        std::string wanted = line.substr(6);
        // Stays -1 when no label matches. The visit does not stop at a match, so of two items with
        // the same label the later one is pressed. The enabled flag is not consulted.
        gint32 target = -1;
        each_item(host, menu, [&](gint32 id, const std::string& label, bool) {
            if (label == wanted) target = id;
        });
        if (target < 0) {
            say("error no item " + wanted);
        } else {
            // The arguments are the item id, the event name, unused event data and a timestamp of
            // 0. If the call fails, its error line stands in for the pressed line.
            GVariant* done = call(host, menu, "com.canonical.dbusmenu", "Event",
                                  g_variant_new("(isvu)", target, "clicked", g_variant_new_int32(0), 0u), "()");
            if (done) {
                g_variant_unref(done);
                say("pressed " + wanted);
            }
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

// The order matters: the objects are registered before the names are requested, so a client that
// sees a name finds something behind it. "ready" comes last, once both names are owned and stdin
// is watched.
int main() {
    Host host;
    GError* error = nullptr;
    host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!host.bus) {
        std::fprintf(stderr, "status-notifier-host: %s\n", error->message);
        return 2;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
    g_dbus_connection_register_object(host.bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, &host, nullptr,
                                      nullptr);
    g_dbus_connection_register_object(host.bus, "/org/freedesktop/Notifications", node->interfaces[1], &vtable, &host,
                                      nullptr, nullptr);
    for (const char* name : {"org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"}) {
        GVariant* owned = g_dbus_connection_call_sync(
            host.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        guint32 result = 0;
        if (owned) g_variant_get(owned, "(u)", &result);
        // 1 means this connection now owns the name. If another process holds it, the bus answers
        // 3 because queueing is off; a failed call leaves 0. Both end the program with status 2.
        if (result != 1) {
            std::fprintf(stderr, "status-notifier-host: could not own %s\n", name);
            return 2;
        }
        g_variant_unref(owned);
    }
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP wakes on_line when the writing end of the pipe closes, even with no data left.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_line, &host);
    say("ready");
    // Nothing quits this loop; the process ends through on_line, so host outlives the callbacks
    // that point to it.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
