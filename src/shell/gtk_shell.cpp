// The window shell on Linux: GTK 3 + WebKitGTK 4.1.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/config.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"
#include "shell/bridge_script.hpp"
#include "shell/close_guard.hpp"
#include "shell/close_to_tray.hpp"
#include "shell/dispatch.hpp"
#include "shell/follow_navigation.hpp"
#include "shell/later_start.hpp"
#include "shell/link_inbox.hpp"
#include "shell/page_policy.hpp"
#include "shell/running_workers.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "shell/window_behaviour.hpp"

namespace zandori::shell {
namespace {

using nlohmann::json;

// The same name stands in the private script's messageHandlers call and in the signal detail
// "::zandori" in build_window; all three must change together.
constexpr const char* handler_name = "zandori";
// Native messages are taken only in this script world. Its one script runs in
// the main frame of the launcher's own page; no other frame can post to it.
constexpr const char* native_world = "zandori-native";

// Runs work on the thread that runs the main loop. While the loop runs, a call from a worker is
// queued, but a call from the main thread runs the work at once, before this returns. The heap
// copy belongs to GLib, which deletes it through the last callback.
void post_to_main(std::function<void()> work) {
    auto* task = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removes the source after one run; any other answer would repeat the work.
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// How often the tray learns which games are registered.
constexpr guint running_games_interval = 2;

constexpr const char* not_responding_question = "The launcher is not responding. Close it anyway?";

// The last mouse press on the web view, in root window coordinates. A drag of the window is asked
// for by a later script message that carries no GDK event, so its details are kept here. Button 0
// means no press has been seen.
struct Press {
    gint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = 0;
};

// Holds the window, the web view and all they share. GTK and WebKit callbacks get a bare pointer
// to it, so it has to outlive them. web_view_ also tells whether the window still exists: the
// destroy handler sets it to null, while window_ keeps its old value, so code that may run late
// tests web_view_ before it touches either. Widgets are used on the main thread; emit posts its
// work there.
class GtkShell : public EventEmitter {
public:
    GtkShell(std::span<const embedded::File> files, commands::CommandTable& table)
        : files_(files), table_(table), context_{*this, state_} {}

    // Builds the window, registers the commands, runs setup and then blocks in the event loop
    // until the window is destroyed. The page starts loading before the commands exist, but its
    // messages are delivered by the event loop, so the table is filled by the time gtk_main()
    // hands them out. A failure before the loop returns an error without calling closing.
    Result<Ended> run(const WindowConfig& config, const SetupHook& setup, const ClosingHook& closing,
                      const Options& options) {
        // Unlike gtk_init, this reports a missing display instead of ending the process.
        if (!gtk_init_check(nullptr, nullptr)) return fail("could not open a display");
        start_url_ = std::string(origin) + "/" + config.start_page;
        {
            // The web view's own processes start now and keep cookies and
            // local storage, the signed-in session among them, in files of their own.
            platform::PrivateFileCreation private_files;
            auto web_context = create_web_context(options);
            if (!web_context) return Error{web_context.error()};
            build_window(config, *web_context, options);
            webkit_web_view_load_uri(web_view_, start_url_.c_str());
        }
        add_window_operations();
        // Has to exist before the event loop runs, since on_delete and the timer use behaviour_
        // without testing it.
        behaviour_.emplace(files_, TrayActions{[this] { show_window(); }, [this] { quit_from_tray(); }});
        behaviour_->add_commands(table_);
        // Started with the system, the launcher waits in the tray when the
        // user chose to keep it there.
        if (!(options.started_by_system && behaviour_->closes_to_tray())) show_window();
        g_timeout_add_seconds(running_games_interval, on_running_games_interval, this);
        auto end_run = [this](int exit_code) {
            // Stored before the window goes, because destroying it ends the loop whose exit code
            // run() returns. It is stored even when the window is already gone.
            exit_code_ = exit_code;
            // Ends the event loop; run() then closes in order.
            if (web_view_) gtk_widget_destroy(window_);
        };
        if (auto done = setup(state_, table_, *this, end_run); !done) return Error{done.error()};
        for (const auto& link : options.links) links_.add(link, *this);
        if (options.instance) {
            options.instance->listen([this](Result<std::vector<std::string>> arguments) {
                // Showing the window and passing on links belong to the main thread, so the
                // arguments are moved there whatever thread this callback runs on.
                post_to_main([this, arguments = std::move(arguments)] { on_later_start(arguments); });
            });
        }
        gtk_main();

        closing();
        // The steady clock keeps the deadline right when the system time is changed. Workers that
        // outlast the grace period are not stopped here, only counted in the result.
        std::size_t still_running = workers_.wait_until_idle(std::chrono::steady_clock::now() + worker_grace);
        return Ended{exit_code_, still_running};
    }

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        // The payload is turned into text before posting, so the caller's object need not live
        // until delivery. Invalid UTF-8 is replaced, where dump would otherwise throw.
        auto script = dispatch_event_script(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
        post_to_main([this, script = std::move(script)] {
            // Tested at delivery, not when the event was emitted, since the window may close or
            // the page change in between. In both cases the event is dropped, not kept for later.
            if (!web_view_ || !page_is_ours()) return;
            webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
        });
    }

private:
    // Needs a live web_view_, so callers test that first. The address is null until something has
    // been loaded, and then the answer is false.
    bool page_is_ours() const {
        const char* uri = webkit_web_view_get_uri(web_view_);
        return uri && is_own_page(uri);
    }

    // Sets up storage, the launcher's own scheme and, if asked for, automation. This comes before
    // the web view is made, because the view takes its context at construction. The folders are
    // created before WebKit gets their paths, and the first one that fails ends the start with its
    // reason.
    Result<WebKitWebContext*> create_web_context(const Options& options) {
        // Cookies and local storage live under the launcher's own data folder,
        // so a sign-in and the interface's settings survive a restart.
        auto local = platform::local_data_dir();
        if (!local) return fail("no web view data dir: " + local.error());
        auto base = *local / config::app_identifier / "webview";
        for (const auto& folder : {base / "data", base / "cache"}) {
            if (auto made = platform::create_private_folders(folder); !made) {
                return fail("no web view data dir: " + made.error());
            }
        }
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
        // Cookies need this call of their own: WebKitGTK keeps them in memory by default, even
        // when a base data folder is set.
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                     (base / "cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
        // The web context holds its own reference to the data manager, so only ours is dropped.
        g_object_unref(data);

        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
        // WebKit gives a custom scheme no special standing. These two calls keep its content from
        // counting as insecure and allow CORS requests to it.
        webkit_security_manager_register_uri_scheme_as_secure(security, std::string(scheme).c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(scheme).c_str());
        // Requests for this scheme come to serve() with the shell as user data. The last argument
        // is the function that would free that data; it is null because WebKit does not own the
        // shell.
        webkit_web_context_register_uri_scheme(
            web_context, std::string(scheme).c_str(),
            [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkShell*>(self)->serve(request); }, this,
            nullptr);

        if (options.automation) {
            webkit_web_context_set_automation_allowed(web_context, TRUE);
            g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
        }
        return web_context;
    }

    // Answers one request for an embedded file, either with its bytes or with a not-found error.
    // The query is not part of the GUri path and percent escapes are decoded, so
    // "/img/a%20b.png?v=2" looks up "img/a b.png". An address that cannot be parsed leaves the
    // host empty and so ends as not found.
    void serve(WebKitURISchemeRequest* request) {
        GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
        // The getters return pointers into the GUri, so host and path are copied before it is
        // released.
        std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        std::string path = uri ? g_uri_get_path(uri) : "";
        if (uri) g_uri_unref(uri);
        if (!path.empty() && path.front() == '/') path.erase(0, 1);
        if (path.empty()) path = std::string(config::start_page);

        const embedded::File* file = host == "localhost" ? embedded::find(files_, path) : nullptr;
        auto bytes = file ? embedded::decompress(*file) : std::nullopt;
        // One answer covers a foreign host, an unknown path and a file that does not decompress.
        if (!bytes) {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // Read before the next line moves the string away.
        auto size = static_cast<gint64>(bytes->size());
        // WebKit may read the body after this function has returned, so the bytes move to a heap
        // string that GBytes deletes with its last reference. Nothing is copied.
        auto* kept = new std::string(std::move(*bytes));
        GBytes* body = g_bytes_new_with_free_func(
            kept->data(), kept->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, kept);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
        // The stream now holds the bytes. In the same way the response keeps the stream and the
        // request keeps the response, so each unref here gives up only our own share.
        g_bytes_unref(body);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
        webkit_uri_scheme_response_set_content_type(response, std::string(embedded::mime_type(path)).c_str());
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // Prepares the scripts and the message handler first, because the web view takes its content
    // manager at construction, then puts the view into the window. The window itself stays hidden;
    // only its children are marked as shown.
    void build_window(const WindowConfig& config, WebKitWebContext* web_context, const Options& options) {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // WebKit reads this list up to a null entry, so the second one must stay null. The one
        // pattern keeps both scripts out of pages from other origins.
        const gchar* ours[] = {nullptr, nullptr};
        std::string pattern = std::string(origin) + "/*";
        ours[0] = pattern.c_str();
        auto page_text = bridge_script(cross_world_post());
        WebKitUserScript* page_script =
            webkit_user_script_new(page_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ours, nullptr);
        webkit_user_content_manager_add_script(content, page_script);
        webkit_user_script_unref(page_script);
        // The handler is registered below for native_world alone, so this script can reach
        // messageHandlers.zandori and the page's own scripts cannot. The page's bridge has to pass
        // its calls across to this world.
        auto native_text = private_world_script("window.webkit.messageHandlers.zandori.postMessage(text)");
        WebKitUserScript* native_script =
            webkit_user_script_new_for_world(native_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, native_world, ours, nullptr);
        webkit_user_content_manager_add_script(content, native_script);
        webkit_user_script_unref(native_script);
        // Connected before the handler is registered, so that no message can arrive without a
        // receiver.
        g_signal_connect(content, "script-message-with-reply-received::zandori", G_CALLBACK(on_message), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, native_world);

        // These three properties can only be given at construction, hence g_object_new with all of
        // them at once.
        web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                 "user-content-manager", content, "is-controlled-by-automation",
                                                 options.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        g_signal_connect(web_view_, "button-press-event", G_CALLBACK(on_press), this);
        // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
        // needs.
        g_signal_connect(web_view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event) {
                             if (event == WEBKIT_LOAD_FINISHED) {
                                 logging::info("zandori::shell",
                                               std::string("page loaded: ") + webkit_web_view_get_uri(view));
                             }
                         }),
                         nullptr);
        // The web view sends this when its page closes itself. gtk_widget_destroy raises no
        // delete-event, so neither the tray nor the close guard has a say here.
        g_signal_connect(web_view_, "close",
                         G_CALLBACK(+[](WebKitWebView*, GtkShell* self) { gtk_widget_destroy(self->window_); }), this);
        g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
        g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
        // GTK 3 sizes a window that cannot be resized by what its content requests, not by the
        // default size, so the view asks for the configured size itself.
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), config.width, config.height);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        // An empty title bar keeps GTK's client-side frame, and with it the
        // drop shadow, while the interface draws its own title bar.
        GtkWidget* no_title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, ".titlebar { min-height: 0; padding: 0; border: 0; margin: 0; }", -1,
                                        nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(no_title_bar), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        gtk_window_set_titlebar(GTK_WINDOW(window_), no_title_bar);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
        g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
        // The one place that sets web_view_ to null. Whichever way the window is destroyed, it
        // ends here, and gtk_main_quit lets run() go on to its closing steps.
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, GtkShell* self) {
                             self->web_view_ = nullptr;
                             // Destroyed with the window.
                             self->question_ = nullptr;
                             gtk_main_quit();
                         }),
                         this);
        // Shown by show_window(), unless the launcher starts in the tray.
        gtk_widget_show(no_title_bar);
        gtk_widget_show(GTK_WIDGET(web_view_));
    }

    // Another start of the launcher handed its arguments over.
    void on_later_start(const Result<std::vector<std::string>>& arguments) {
        if (!arguments) {
            logging::warn("zandori::instance", arguments.error());
            return;
        }
        // The handover was posted and may arrive after the window is gone; its links are then
        // dropped as well.
        if (!web_view_) return;
        auto start = read_later_start(*arguments);
        logging::info("zandori::instance",
                      std::string("started again") + (start.show_window ? "; showing the window" : " by the system"));
        if (start.show_window) show_window();
        // Links are passed on even when the start does not bring up the window.
        for (const auto& link : start.links) links_.add(link, *this);
    }

    // Serves the first showing, the return from the tray and a later start alike. Showing a
    // visible window changes nothing, and present then raises it or restores it from being
    // minimized.
    void show_window() {
        if (!web_view_) return;
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

    static gboolean on_running_games_interval(gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        // The timer has no other end: once the window is gone, it removes itself at its next tick.
        if (!self->web_view_) return G_SOURCE_REMOVE;
        // The relay may not be set, in which case the tray is left as it is for this tick.
        if (self->state_.relay) self->behaviour_->show_running(self->state_.relay->registered_slugs());
        return G_SOURCE_CONTINUE;
    }

    // Hands one call from the page to dispatch, which answers through the lambda below, at once or
    // after a worker has finished. Returning TRUE tells WebKit that the reply is taken care of,
    // even if it comes later.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               GtkShell* self) {
        // Only the main frame's private world can post here (its script is
        // injected nowhere else); the page it belongs to must still be ours.
        const char* uri = self->web_view_ ? webkit_web_view_get_uri(self->web_view_) : nullptr;
        if (!answers_calls_from(true, uri ? uri : "")) {
            webkit_script_message_reply_return_error_message(reply, "native access is refused to this page");
            return TRUE;
        }
        char* text = jsc_value_to_string(value);
        std::string message = text ? text : "";
        g_free(text);
        // A worker's answer comes after this function has returned, so the JavaScript context and
        // the reply each get an extra reference. The lambda gives both back, which is right only
        // because dispatch calls it exactly once. Copying the lambda copies bare pointers and
        // leaves the counts alone.
        JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
        webkit_script_message_reply_ref(reply);
        dispatch(
            self->table_, self->context_, message,
            [reply, js](const Result<commands::Answer>& answer) {
                // The page receives a JavaScript string holding JSON text, not an object.
                JSCValue* result = jsc_value_new_string(js, reply_text(answer).c_str());
                webkit_script_message_reply_return_value(reply, result);
                g_object_unref(result);
                webkit_script_message_reply_unref(reply);
                g_object_unref(js);
            },
            post_to_main, self->workers_);
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     GtkShell* self) {
        // A response decision is not a navigation decision, so the cast below would not fit it.
        // FALSE leaves it to WebKit's default handling.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // An ignored decision stops the web view from loading the address; follow() has by then
        // opened it with the system or logged the refusal. TRUE below says that the decision has
        // been made.
        if (self->follow(url, new_window, webkit_navigation_action_is_user_gesture(action))) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    // window.open asks for a new view here, without a policy decision first.
    // There is never a second view: the address is opened with the system or refused.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, GtkShell* self) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The result is not used: returning null denies the new view whatever the policy says.
        self->follow(uri ? uri : "", true, webkit_navigation_action_is_user_gesture(action));
        return nullptr;
    }

    bool follow(const std::string& url, bool new_window, bool user_gesture) {
        return follow_navigation(table_, context_, url, new_window, user_gesture);
    }

    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          GtkShell* self) {
        // The guard learns that its page is gone before the load of a new one begins. That load
        // goes to the start page, not to the address the lost page was at.
        self->close_guard_.page_lost();
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                               : "was ended";
        logging::warn("zandori::shell", std::string("the web process ") + why + "; loading the page again");
        // Not under PrivateFileCreation: installs may be writing now, and the
        // files the web view keeps belong to its network process, which lives on.
        webkit_web_view_load_uri(view, self->start_url_.c_str());
    }

    // Remembers the press for window.start_dragging. FALSE lets the event go on to the web view,
    // which would otherwise never see the click.
    static gboolean on_press(GtkWidget*, GdkEventButton* event, GtkShell* self) {
        self->last_press_ = {static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time};
        return FALSE;
    }

    // FALSE lets GTK destroy the window, which ends the loop; TRUE keeps it. If the web view shows
    // some other page, the guard is told that the page cannot answer.
    static gboolean on_delete(GtkWidget*, GdkEvent*, GtkShell* self) {
        // While the interface guards closing, a close request is its to decide;
        // it answers with window.destroy when the window may go.
        switch (self->behaviour_->decide(self->close_guard_, CloseOrigin::window,
                                         self->web_view_ && self->page_is_ours())) {
            case CloseAction::close:
                return FALSE;
            case CloseAction::hide:
                self->hide_to_tray();
                return TRUE;
            case CloseAction::ask_page:
                self->ask_page_to_close(self->close_guard_.last_request());
                return TRUE;
        }
        // Reached only by a value outside the enumeration; the window then stays.
        return TRUE;
    }

    void hide_to_tray() {
        gtk_widget_hide(window_);
        behaviour_->hidden_to_tray();
    }

    // Quit means to end the launcher: the page is shown, since it may ask first.
    void quit_from_tray() {
        // The tray's Quit can still be chosen after the window is gone.
        if (!web_view_) return;
        switch (behaviour_->decide(close_guard_, CloseOrigin::tray_quit, page_is_ours())) {
            case CloseAction::close:
                // Destroyed directly: gtk_window_close would lead to on_delete, where the request
                // would count as the window's own and could end in the tray.
                gtk_widget_destroy(window_);
                return;
            // decide_close answers hide only for the window's own close, so for a quit there is
            // nothing to do.
            case CloseAction::hide:
                return;
            case CloseAction::ask_page:
                show_window();
                ask_page_to_close(close_guard_.last_request());
                return;
        }
    }

    // Ties a callback to the close request it was made for, so that an answer or deadline is
    // matched to its own number, not to whichever request is the latest. The script callback and
    // the timer each get their own copy, because each frees it at a different time.
    struct CloseAsked {
        GtkShell* shell;
        std::uint64_t request;
    };

    // The page has taken the request once its handlers have run; a page whose
    // scripts no longer run leaves the user to decide after close_answer_time.
    void ask_page_to_close(std::uint64_t request) {
        auto script = dispatch_event_script("close-requested", "{}");
        webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, on_close_taken,
                                            new CloseAsked{this, request});
        // The timer is not cancelled when the page answers. It still fires once, and
        // on_close_deadline asks the guard whether this request is overdue. GLib deletes the
        // second CloseAsked when the timer is removed.
        g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(close_answer_time.count()), on_close_deadline,
                                   new CloseAsked{this, request},
                                   [](gpointer asked) { delete static_cast<CloseAsked*>(asked); });
    }

    static void on_close_taken(GObject* view, GAsyncResult* result, gpointer data) {
        // Frees the request on every way out, the early return included.
        std::unique_ptr<CloseAsked> asked(static_cast<CloseAsked*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error) g_error_free(error);
        // No value means that the script failed or its page went away. The request is not marked
        // as taken, so the deadline still applies to it.
        if (!value) return;
        g_object_unref(value);
        GtkShell* self = asked->shell;
        self->close_guard_.page_took(asked->request);
        // The page has come back and decides after all.
        if (self->question_) {
            logging::info("zandori::shell", "the page answered after all; the question is withdrawn");
            // Destroying a dialog sends no response, so on_question_answered does not run. Its
            // bookkeeping, clearing question_ and telling the guard, has to be done here.
            gtk_widget_destroy(self->question_);
            self->question_ = nullptr;
            self->close_guard_.question_closed();
        }
    }

    static gboolean on_close_deadline(gpointer data) {
        const auto* asked = static_cast<CloseAsked*>(data);
        GtkShell* self = asked->shell;
        // The window may have closed while the timer ran, and the guard may no longer count the
        // request as overdue. In either case no question is shown.
        if (self->web_view_ && self->close_guard_.overdue(asked->request)) self->ask_user_to_close();
        return G_SOURCE_REMOVE;
    }

    void ask_user_to_close() {
        logging::warn("zandori::shell", "the page did not take a close request within " +
                                            std::to_string(close_answer_time.count()) +
                                            " s; asking whether to close anyway");
        // The dialog is destroyed with its parent window, which is why the window's destroy
        // handler clears question_. The "%s" keeps the text from being read as a format string.
        question_ = gtk_message_dialog_new(
            GTK_WINDOW(window_), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", not_responding_question);
        gtk_window_set_title(GTK_WINDOW(question_), std::string(config::product_name).c_str());
        g_signal_connect(question_, "response", G_CALLBACK(on_question_answered), this);
        // Shown without gtk_dialog_run, so this returns at once and on_close_taken can still
        // withdraw the question.
        gtk_widget_show(question_);
    }

    static void on_question_answered(GtkDialog* question, gint response, GtkShell* self) {
        self->question_ = nullptr;
        self->close_guard_.question_closed();
        gtk_widget_destroy(GTK_WIDGET(question));
        // Closing the dialog without choosing a button also counts as waiting on.
        if (response != GTK_RESPONSE_YES) {
            logging::info("zandori::shell", "the user keeps waiting for the page");
            return;
        }
        logging::info("zandori::shell", "the user closes the launcher past a page that does not answer");
        // Destroys the window directly; gtk_window_close would put the request to the same silent
        // page again.
        if (self->web_view_) gtk_widget_destroy(self->window_);
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, GtkShell* self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, std::string(config::product_name).c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // An automation session asks for a web view to drive. It gets the existing one, which
        // build_window marked as controlled by automation, or null once the window is gone.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, GtkShell* s) { return s->web_view_; }), self);
        // The end of the session ends the launcher without asking the page.
        g_signal_connect(session, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, GtkShell* s) {
                             if (s->web_view_) gtk_widget_destroy(s->window_);
                         }),
                         self);
    }

    // Registers the commands that act on the window, then those of the close guard and the link
    // inbox. They run on the main thread because GTK must be used there.
    void add_window_operations() {
        using commands::RunsOn;
        // Wraps an action so that it is skipped once the window is gone. The page gets a null
        // value as its answer either way, not an error.
        auto on_window = [this](auto action) {
            return [this, action](const json&, commands::Context&) -> Result<commands::Answer> {
                if (web_view_) action();
                return commands::Answer(nullptr);
            };
        };
        table_.add("window.minimize", RunsOn::main_thread,
                   on_window([this] { gtk_window_iconify(GTK_WINDOW(window_)); }));
        // Raises a delete-event and so passes through on_delete, which may hide the window or ask
        // the page. window.destroy below skips that step, so a page that has agreed to close is
        // not asked again.
        table_.add("window.close", RunsOn::main_thread, on_window([this] { gtk_window_close(GTK_WINDOW(window_)); }));
        table_.add("window.destroy", RunsOn::main_thread, on_window([this] { gtk_widget_destroy(window_); }));
        table_.add("window.start_dragging", RunsOn::main_thread, on_window([this] {
                       // The window manager needs the button, place and time of the press that
                       // began the drag. Buttons are numbered from 1, so with no press recorded
                       // the 0 becomes 1, and the time 0 is GDK's value for the current time.
                       gtk_window_begin_move_drag(GTK_WINDOW(window_), last_press_.button ? last_press_.button : 1,
                                                  last_press_.x_root, last_press_.y_root, last_press_.time);
                   }));
        close_guard_.add_command(table_);
        links_.add_command(table_);
    }

    // Only a view: the embedded files must outlive the shell.
    std::span<const embedded::File> files_;
    commands::CommandTable& table_;
    // Must stay above context_, which is initialised from it; members are built in the order they
    // are declared.
    SharedState state_;
    commands::Context context_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    Press last_press_;
    CloseGuard close_guard_;
    LinkInbox links_;
    // Empty until run() has built the window.
    std::optional<WindowBehaviour> behaviour_;
    GtkWidget* question_ = nullptr;  // "close anyway?" while it is shown
    std::string start_url_;
    // Detached workers hold a reference to this counter and report their end to it, so it must
    // exist for as long as any of them runs.
    RunningWorkers workers_;
    // Stays 0 unless end_run sets it, so closing the window by hand gives 0.
    int exit_code_ = 0;
};

}  // namespace

// The calling thread runs the GTK loop and is held here until the window is gone and the workers
// have finished or used up their grace period.
Result<Ended> run(const WindowConfig& window, std::span<const embedded::File> files, commands::CommandTable& table,
                  const SetupHook& setup, const ClosingHook& closing, const Options& options) {
    // Lives until the process ends: detached workers may still answer through it.
    auto* shell = new GtkShell(files, table);
    return shell->run(window, setup, closing, options);
}

}  // namespace zandori::shell
