// The Windows window shell's web view: its environment and settings, the
// page's files served from memory, the page's calls, navigation and a
// web process that fails.
#include "shell/win_shell.hpp"

#include <shlwapi.h>

#include "base/config.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"
#include "platform/win32_text.hpp"
#include "shell/bridge_script.hpp"
#include "shell/embedded_response.hpp"
#include "shell/follow_navigation.hpp"
#include "shell/page_policy.hpp"

namespace zandori::shell::win32 {

using nlohmann::json;
using platform::win32::utf8;
using platform::win32::wide;

// Asked at the moment a queued script is about to run, so emit checks the document shown by then
// and not the one shown when the event was raised. No web view yet, or a failed get_Source, counts
// as not ours.
bool WinShell::page_is_ours() const {
    LPWSTR uri = nullptr;
    if (!web_view_ || FAILED(web_view_->get_Source(&uri))) return false;
    return is_own_page(take(uri));
}

// Only starts the work: a success here means the request was accepted, not that a web view exists.
// The two completion handlers run later from the event loop, first the environment, then the
// controller, then set_up_web_view. A failure in them can no longer be returned, so it goes
// through give_up and run() reports it after the loop.
Result<void> WinShell::create_web_view(const Loader& loader, const Options& options) {
    // Cookies and local storage live under the launcher's own data folder,
    // so a sign-in and the interface's settings survive a restart.
    auto local = platform::local_data_dir();
    if (!local) return fail("no web view data dir: " + local.error());
    auto data = *local / config::app_identifier / "webview";
    if (auto made = platform::create_private_folders(data); !made) {
        return fail("no web view data dir: " + made.error());
    }
    std::wstring arguments;
    // With automation on, this gives --remote-debugging-port=9222; otherwise the arguments stay
    // empty.
    if (options.automation) arguments = L"--remote-debugging-port=" + std::to_wstring(automation_port);
    auto options_for_environment = win32::environment_options(arguments, wide(ZANDORI_WEBVIEW2_TARGET_VERSION));
    dev_tools_ = options.automation;
#ifndef NDEBUG
    dev_tools_ = true;
#endif
    auto created = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            // give_up only posts the window's end, so nothing is destroyed inside this callback.
            if (FAILED(result) || !environment) return give_up("could not start the web view", result);
            // The pointer is the web view's and is lent for the callback alone; share adds the
            // reference that keeps the environment for serve, which builds its responses with it.
            environment_.share(environment);
            auto controller_created = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                    if (FAILED(result) || !controller) return give_up("could not create the web view", result);
                    // The window can go while the controller is being made. Leaving before share
                    // keeps web_view_ empty, and emit and answer then do nothing.
                    if (!hwnd_.load()) return S_OK;
                    controller_.share(controller);
                    // This getter hands over a reference that is already counted, hence put() here
                    // and share() above.
                    controller_->get_CoreWebView2(web_view_.put());
                    set_up_web_view();
                    return S_OK;
                });
            return environment_->CreateCoreWebView2Controller(hwnd_.load(), controller_created.get());
        });
    {
        // The web view's own processes start now and keep cookies and
        // local storage, the signed-in session among them, in files of their own.
        platform::PrivateFileCreation private_files;
        // The null first argument selects the installed Runtime instead of a folder of our own. A
        // failure returned here goes straight back to run(), which destroys the window before its
        // event loop starts.
        HRESULT started =
            loader.create_environment(nullptr, data.c_str(), options_for_environment.get(), created.get());
        if (FAILED(started)) return fail("could not start the web view (HRESULT " + hex(started) + ")");
    }
    return {};
}

// Everything is registered before the Navigate at the end. Were the page loaded first, its
// document could start without the bridge script and its requests could pass before a handler
// answers them.
void WinShell::set_up_web_view() {
    // resize_web_view does nothing while controller_ is empty, so the view gets its first size
    // here.
    resize_web_view();
    Com<ICoreWebView2Settings> settings;
    web_view_->get_Settings(settings.put());
    settings->put_AreDevToolsEnabled(dev_tools_);
    settings->put_AreDefaultContextMenusEnabled(dev_tools_);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    // on_message depends on this: with web messages off, the page's calls would not arrive.
    settings->put_IsWebMessageEnabled(TRUE);
    // A reload (F5, Ctrl+R) or a step back would start the page again
    // under running installs; only a debug build keeps the browser's keys.
    Com<ICoreWebView2Settings3> keys;
    // Settings3 came after the first settings interface, so a Runtime may lack it. The browser
    // keys then keep their default and set-up goes on.
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.put())))) {
#ifdef NDEBUG
        keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
#else
        keys->put_AreBrowserAcceleratorKeysEnabled(TRUE);
#endif
    }

    // The web view runs this in each new document before the page's own scripts, so the bridge is
    // back after on_process_failed loads the page again.
    web_view_->AddScriptToExecuteOnDocumentCreated(wide(in_own_top_document(bridge_script(web_message_post()))).c_str(),
                                                   nullptr);
    // WebResourceRequested is raised only for addresses that match a filter; without this line
    // serve would never be called.
    web_view_->AddWebResourceRequestedFilter((wide(origin) + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

    // One token is overwritten by each registration, since no handler is ever removed. The
    // handlers hold a bare `this`, which stays valid because the shell object is never deleted.
    EventRegistrationToken token;
    // The handler is a temporary that drops its reference at the end of the statement; the web
    // view holds one of its own from then on. The registrations below work the same way.
    web_view_->add_WebResourceRequested(
        handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
            .get(),
        &token);
    web_view_->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_message(args); })
            .get(),
        &token);
    web_view_->add_NavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation(args); })
            .get(),
        &token);
    // Frames share on_navigation with the top document, so an embedded page cannot go to an
    // address that follow refuses.
    web_view_->add_FrameNavigationStarting(
        handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation(args); })
            .get(),
        &token);
    // There is never a second view: the address is opened with the system or refused.
    web_view_->add_NewWindowRequested(
        handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                // Marked as handled whatever follow decides, or the web view would open a window
                // of its own. The result of follow is not needed, as no navigation is left to
                // cancel.
                args->put_Handled(TRUE);
                LPWSTR uri = nullptr;
                BOOL user = FALSE;
                args->get_Uri(&uri);
                args->get_IsUserInitiated(&user);
                follow(take(uri), true, user);
                return S_OK;
            })
            .get(),
        &token);
    web_view_->add_NavigationCompleted(
        handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [](ICoreWebView2* view, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                BOOL succeeded = FALSE;
                args->get_IsSuccess(&succeeded);
                LPWSTR uri = nullptr;
                view->get_Source(&uri);
                // The address must be freed on both paths: take does it while copying, the other
                // branch does it directly.
                if (succeeded)
                    logging::info("zandori::shell", "page loaded: " + take(uri));
                else
                    CoTaskMemFree(uri);
                return S_OK;
            })
            .get(),
        &token);
    web_view_->add_ProcessFailed(
        handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); })
            .get(),
        &token);
    web_view_->Navigate(wide(start_url_).c_str());
}

// Answers from files_ in memory. An unknown address gets a 404 made here, because a request left
// without a response would go on to the web view's own loading.
HRESULT WinShell::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Com<ICoreWebView2WebResourceRequest> request;
    args->get_Request(request.put());
    LPWSTR uri = nullptr;
    if (!request || FAILED(request->get_Uri(&uri))) return S_OK;
    auto found = embedded_response(files_, take(uri));
    Com<ICoreWebView2WebResourceResponse> response;
    if (found) {
        // SHCreateMemStream copies the bytes and returns one reference, which body owns and
        // releases at the end of this block; the response keeps the stream alive for itself.
        Com<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(found->body.data()),
                                            static_cast<UINT>(found->body.size())));
        auto headers = wide("Content-Type: " + std::string(found->content_type));
        environment_->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(), response.put());
    } else {
        environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
    }
    return args->put_Response(response.get());
}

// The path of a call: read the sender, parse the message, check the origin, then dispatch. The
// sender comes from the event and not from web_view_, which may show another document by now.
HRESULT WinShell::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    LPWSTR text = nullptr;
    args->get_Source(&source);
    std::string from = take(source);
    // This fails when the page posted something other than a string. Such a message, like one that
    // read_web_call rejects, has no document or number to answer to, so it is dropped.
    if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
    auto call = read_web_call(take(text));
    if (!call) return S_OK;
    // Messages of this event come from the top document only (frames have
    // events of their own, never listened to); it must still be ours.
    if (!answers_calls_from(true, from)) {
        // The refusal is sent as an answer, so the caller gets an error for its number instead of
        // waiting.
        answer(*call, fail("native access is refused to this page"));
        return S_OK;
    }
    // Only the document and number are kept for the answer, not the call's text. poster() gives
    // dispatch a way back to the window's thread, the one on which the web view may be used.
    dispatch(
        table_, context_, call->text,
        [this, to = WebCall{call->document, call->id, {}}](const Result<commands::Answer>& result) {
            answer(to, result);
        },
        poster(), workers_);
    return S_OK;
}

// Goes to whichever document is shown by now; one that is not the
// caller's drops it.
void WinShell::answer(const WebCall& call, const Result<commands::Answer>& result) {
    if (!web_view_) return;
    web_view_->PostWebMessageAsString(wide(web_answer(call, reply_text(result))).c_str());
}

// The shell's own Navigate calls raise this event too, so follow has to accept start_url_ or the
// page would never load.
HRESULT WinShell::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    BOOL user = FALSE;
    args->get_Uri(&uri);
    args->get_IsUserInitiated(&user);
    if (!follow(take(uri), false, user)) args->put_Cancel(TRUE);
    return S_OK;
}

bool WinShell::follow(const std::string& url, bool new_window, bool user_gesture) {
    return follow_navigation(table_, context_, url, new_window, user_gesture);
}

HRESULT WinShell::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    args->get_ProcessFailedKind(&kind);
    // exit_code_ is set but failure_ is not: run() shows no message, still calls closing() and
    // returns 1 as the exit code.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        // Every web view process is gone with it: nothing is left to load a page again.
        exit_code_ = 1;
        logging::error("zandori::shell", "the web view's browser process ended; closing");
        close_later();
        return S_OK;
    }
    // Other kinds, such as the GPU process, leave the page in place, so they are logged and
    // nothing is reloaded.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        logging::warn("zandori::shell", "a web view helper process failed (kind " + std::to_string(kind) + ")");
        return S_OK;
    }
    // The guard hears of the loss before the new load begins. Answers still due to the lost
    // document will reach the new one, which drops them because they name another document.
    close_guard_.page_lost();
    logging::warn("zandori::shell", kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                        ? "the web process ended; loading the page again"
                                        : "the web process stopped answering; loading the page again");
    web_view_->Navigate(wide(start_url_).c_str());
    return S_OK;
}

// The client area starts at 0,0, so a window with 1280 by 720 pixels inside gives the bounds 0, 0,
// 1280, 720.
void WinShell::resize_web_view() {
    HWND window = hwnd_.load();
    if (!controller_ || !window) return;
    RECT bounds;
    GetClientRect(window, &bounds);
    controller_->put_Bounds(bounds);
}

}  // namespace zandori::shell::win32
