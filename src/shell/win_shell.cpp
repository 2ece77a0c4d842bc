// The window shell on Windows: Win32 + WebView2.
#include <windows.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/config.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"
#include "platform/win32_text.hpp"
#include "shell/bridge_script.hpp"
#include "shell/close_guard.hpp"
#include "shell/close_to_tray.hpp"
#include "shell/dispatch.hpp"
#include "shell/follow_navigation.hpp"
#include "shell/embedded_response.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/page_policy.hpp"
#include "shell/running_workers.hpp"
#include "shell/shell.hpp"
#include "shell/web_message.hpp"
#include "shell/window_behaviour.hpp"
#include "shell/window_geometry.hpp"

namespace zandori::shell {
namespace {

using nlohmann::json;
using platform::win32::utf8;
using platform::win32::wide;

constexpr const wchar_t* window_class = L"ZandoriMainWindow";
// Both messages carry nothing and can be posted by any program on the
// desktop: the first only makes the window's thread run what its own queue
// holds, the second destroys the window only if the close guard agreed.
constexpr UINT wake_message = WM_APP + 1;
// Destroys the window once the web view's callback that asked for it has
// returned: the web view is closed outside its own callbacks.
constexpr UINT destroy_message = WM_APP + 2;
// How often the tray learns which games are registered.
constexpr UINT_PTR running_games_timer = 1;
constexpr UINT running_games_interval_ms = 2000;
// Where a WebDriver for Edge attaches (ms:edgeOptions debuggerAddress) when
// the launcher runs with --automation.
constexpr int automation_port = 9222;
constexpr const char* runtime_address = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string missing_runtime_text() {
    return std::string(config::product_name) +
           " needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
           "Microsoft offers it at " +
           runtime_address + "\n\nInstall it, then start " + std::string(config::product_name) + " again.";
}

// Copies a string the web view allocated and frees it.
std::string take(LPWSTR text) {
    if (!text) return {};
    std::string copy = utf8(text);
    CoTaskMemFree(text);
    return copy;
}

// A string handed to the web view, which frees it.
HRESULT give(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

template <typename T>
class Com {
public:
    Com() = default;
    explicit Com(T* owned) : p_(owned) {}
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Keeps a reference of its own to `shared`, which its caller still holds.
    void share(T* shared) {
        if (shared) shared->AddRef();
        reset();
        p_ = shared;
    }
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// IUnknown for an object of ours that implements one COM interface:
// counted references, and answers for IUnknown and that interface alone.
template <typename Derived, typename Interface>
class ComObject : public Interface {
public:
    explicit ComObject(REFIID iid) : iid_(iid) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> references_{1};
    const IID& iid_;
};

// One COM object for one callback of the web view: the completion and event
// handler interfaces all have a single Invoke.
template <typename Interface, typename Function, typename... Args>
class Handler final : public ComObject<Handler<Interface, Function, Args...>, Interface> {
public:
    Handler(REFIID iid, Function function) : ComObject<Handler, Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    Function function_;
};

template <typename Interface, typename Function, typename Method>
struct HandlerFor;
template <typename Interface, typename Function, typename Class, typename... Args>
struct HandlerFor<Interface, Function, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> {
    using type = Handler<Interface, Function, Args...>;
};

// The handler as the one reference its caller owns.
template <typename Interface, typename Function>
Com<Interface> handler(REFIID iid, Function function) {
    using Type = typename HandlerFor<Interface, Function, decltype(&Interface::Invoke)>::type;
    return Com<Interface>(new Type(iid, std::move(function)));
}

class SchemeRegistration final : public ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
public:
    explicit SchemeRegistration(std::wstring name)
        : ComObject(IID_ICoreWebView2CustomSchemeRegistration), name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give(name_, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        *secure = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
    // Only the launcher's own origin asks for its files.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        *count = 0;
        *origins = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
    // zandori://localhost/...: the host makes it an origin as on Linux.
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
        *has = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

private:
    std::wstring name_;
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
public:
    EnvironmentOptions(std::wstring browser_arguments, std::wstring target_version)
        : browser_arguments_(std::move(browser_arguments)),
          target_version_(std::move(target_version)),
          scheme_(new SchemeRegistration(wide(scheme))) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return give(browser_arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(L"", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return give(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                           ICoreWebView2CustomSchemeRegistration*** out) override {
        auto** list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        list[0] = scheme_.get();
        list[0]->AddRef();
        *count = 1;
        *out = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }

private:
    std::atomic<ULONG> references_{1};
    std::wstring browser_arguments_;
    std::wstring target_version_;
    Com<ICoreWebView2CustomSchemeRegistration> scheme_;
};

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The loader the setup installs beside the launcher; it finds the runtime.
struct Loader {
    CreateEnvironment create_environment = nullptr;
    AvailableVersion available_version = nullptr;
};

Result<Loader> load_loader() {
    wchar_t self[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    auto path = std::filesystem::path(std::wstring(self, length)).parent_path() / L"WebView2Loader.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return fail("could not load " + utf8(path.wstring()) + " (error " + std::to_string(GetLastError()) + ")");
    Loader loader{reinterpret_cast<CreateEnvironment>(
                      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"))),
                  reinterpret_cast<AvailableVersion>(
                      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")))};
    if (!loader.create_environment || !loader.available_version) {
        return fail(utf8(path.wstring()) + " is not the WebView2 loader");
    }
    return loader;
}

// Shown and logged, so that a start without a window is never silent.
Error stop_with_message(const std::string& text) {
    logging::error("zandori::shell", text);
    MessageBoxW(nullptr, wide(text).c_str(), wide(config::product_name).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return fail(text);
}

class WinShell : public EventEmitter {
public:
    WinShell(std::span<const embedded::File> files, commands::CommandTable& table)
        : files_(files), table_(table), context_{*this, state_} {}

    Result<Ended> run(const WindowConfig& config, const SetupHook& setup, const ClosingHook& closing,
                      const Options& options) {
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        logging::info("zandori::shell", "started as: " + utf8(GetCommandLineW()));
        auto loader = load_loader();
        if (!loader) {
            return stop_with_message(std::string(config::product_name) +
                                     " cannot start: a file of its own is missing or damaged (" + loader.error() +
                                     "). Install " + std::string(config::product_name) + " again.");
        }
        LPWSTR version = nullptr;
        if (FAILED(loader->available_version(nullptr, &version)) || !version)
            return stop_with_message(missing_runtime_text());
        logging::info("zandori::shell", "WebView2 Runtime " + take(version));

        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("could not initialise COM");
        start_url_ = std::string(origin) + "/" + config.start_page;
        if (auto built = build_window(config); !built) return Error{built.error()};
        if (auto started = create_web_view(*loader, options); !started) {
            destroy_at_once();
            return Error{started.error()};
        }
        add_window_operations();
        behaviour_.emplace(files_, TrayActions{[this] { show_window(); }, [this] { quit_from_tray(); }});
        behaviour_->add_commands(table_);
        // Started with the system, the launcher waits in the tray when the
        // user chose to keep it there.
        if (!(options.started_by_system && behaviour_->closes_to_tray())) show_window();
        SetTimer(hwnd_.load(), running_games_timer, running_games_interval_ms, nullptr);
        auto end_run = [this](int exit_code) {
            exit_code_ = exit_code;
            // Ends the event loop; run() then closes in order.
            close_later();
        };
        if (auto done = setup(state_, table_, *this, end_run); !done) {
            destroy_at_once();
            return Error{done.error()};
        }
        MSG message;
        for (;;) {
            BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == -1) break;
            // A quit only the window's end posts; another program can post
            // one too, and that one is not a way past the close guard.
            if (got == 0) {
                if (!hwnd_.load()) break;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (failure_)
            return stop_with_message(std::string(config::product_name) + " could not open its window: " + *failure_);

        closing();
        std::size_t still_running = workers_.wait_until_idle(std::chrono::steady_clock::now() + worker_grace);
        return Ended{exit_code_, still_running};
    }

    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        auto script = dispatch_event_script(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
        post_to_main([this, script = std::move(script)] {
            if (!web_view_ || !page_is_ours()) return;
            web_view_->ExecuteScript(wide(script).c_str(), nullptr);
        });
    }

private:
    // Work posted once the window is gone is dropped: nothing would run it.
    void post_to_main(std::function<void()> work) {
        HWND window = hwnd_.load();
        if (!window) return;
        main_thread_work_.post(std::move(work));
        PostMessageW(window, wake_message, 0, 0);
    }

    PostToMain poster() {
        return [this](std::function<void()> work) { post_to_main(std::move(work)); };
    }

    bool page_is_ours() const {
        LPWSTR uri = nullptr;
        if (!web_view_ || FAILED(web_view_->get_Source(&uri))) return false;
        return is_own_page(take(uri));
    }

    Result<void> build_window(const WindowConfig& config) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = &WinShell::window_procedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        type.lpszClassName = window_class;
        if (!RegisterClassExW(&type)) return fail("could not register the window class");

        HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(monitor, &info);
        UINT dpi_x = 96, dpi_y = 96;
        if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = 96;
        const Rect work{info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                        info.rcWork.bottom - info.rcWork.top};
        const Rect place = centred_window(config.width, config.height, dpi_x, work);
        logical_width_ = config.width;
        logical_height_ = config.height;

        // A caption style without a frame (WM_NCCALCSIZE below gives the whole
        // window to the page): the system keeps its shadow, its minimise
        // animation and its task bar button; the page draws the title bar.
        HWND window = CreateWindowExW(WS_EX_APPWINDOW, window_class, wide(config.title).c_str(),
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                      place.width, place.height, nullptr, nullptr, instance, this);
        if (!window) return fail("could not create the window (error " + std::to_string(GetLastError()) + ")");
        hwnd_ = window;
        const MARGINS shadow{0, 0, 0, 1};
        DwmExtendFrameIntoClientArea(window, &shadow);
        return {};
    }

    void show_window() {
        HWND window = hwnd_.load();
        if (!window) return;
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOWNORMAL);
        UpdateWindow(window);
        SetForegroundWindow(window);
    }

    // Quit means to end the launcher: the page is shown, since it may ask first.
    void quit_from_tray() {
        switch (behaviour_->decide(close_guard_, CloseOrigin::tray_quit, web_view_ && page_is_ours())) {
            case CloseAction::close:
                destroy_later();
                return;
            case CloseAction::hide:
                return;
            case CloseAction::ask_page:
                show_window();
                emit("close-requested", nlohmann::ordered_json::object());
                return;
        }
    }

    Result<void> create_web_view(const Loader& loader, const Options& options) {
        // Cookies and local storage live under the launcher's own data folder,
        // so a sign-in and the interface's settings survive a restart.
        auto local = platform::local_data_dir();
        if (!local) return fail("no web view data dir: " + local.error());
        auto data = *local / config::app_identifier / "webview";
        if (auto made = platform::create_private_folders(data); !made) {
            return fail("no web view data dir: " + made.error());
        }
        std::wstring arguments;
        if (options.automation) arguments = L"--remote-debugging-port=" + std::to_wstring(automation_port);
        Com<ICoreWebView2EnvironmentOptions> environment_options(
            new EnvironmentOptions(arguments, wide(ZANDORI_WEBVIEW2_TARGET_VERSION)));
        dev_tools_ = options.automation;
#ifndef NDEBUG
        dev_tools_ = true;
#endif
        auto created = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                if (FAILED(result) || !environment) return give_up("could not start the web view", result);
                environment_.share(environment);
                auto controller_created = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                    [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                        if (FAILED(result) || !controller) return give_up("could not create the web view", result);
                        if (!hwnd_.load()) return S_OK;
                        controller_.share(controller);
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
            HRESULT started =
                loader.create_environment(nullptr, data.c_str(), environment_options.get(), created.get());
            if (FAILED(started)) return fail("could not start the web view (HRESULT " + hex(started) + ")");
        }
        return {};
    }

    static std::string hex(HRESULT result) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
        return text;
    }

    // The web view could not be made: the window goes, and run() fails.
    HRESULT give_up(const std::string& what, HRESULT result) {
        failure_ = what + " (HRESULT " + hex(result) + ")";
        close_later();
        return S_OK;
    }

    // The launcher ends on its own, or the page agreed: the window goes once
    // the current callback has returned.
    void close_later() {
        close_guard_.allow_close();
        destroy_later();
    }

    // Asks for the window's end; it comes only if the close guard agreed.
    void destroy_later() {
        if (HWND window = hwnd_.load()) PostMessageW(window, destroy_message, 0, 0);
    }

    // Start-up failed before the event loop ran.
    void destroy_at_once() {
        close_guard_.allow_close();
        if (HWND window = hwnd_.load()) DestroyWindow(window);
    }

    void set_up_web_view() {
        resize_web_view();
        Com<ICoreWebView2Settings> settings;
        web_view_->get_Settings(settings.put());
        settings->put_AreDevToolsEnabled(dev_tools_);
        settings->put_AreDefaultContextMenusEnabled(dev_tools_);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_IsWebMessageEnabled(TRUE);
        // A reload (F5, Ctrl+R) or a step back would start the page again
        // under running installs; only a debug build keeps the browser's keys.
        Com<ICoreWebView2Settings3> keys;
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.put())))) {
#ifdef NDEBUG
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
#else
            keys->put_AreBrowserAcceleratorKeysEnabled(TRUE);
#endif
        }

        web_view_->AddScriptToExecuteOnDocumentCreated(
            wide(in_own_top_document(bridge_script(web_message_post()))).c_str(), nullptr);
        web_view_->AddWebResourceRequestedFilter((wide(origin) + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

        EventRegistrationToken token;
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

    HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
        Com<ICoreWebView2WebResourceRequest> request;
        args->get_Request(request.put());
        LPWSTR uri = nullptr;
        if (!request || FAILED(request->get_Uri(&uri))) return S_OK;
        auto found = embedded_response(files_, take(uri));
        Com<ICoreWebView2WebResourceResponse> response;
        if (found) {
            Com<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(found->body.data()),
                                                static_cast<UINT>(found->body.size())));
            auto headers = wide("Content-Type: " + std::string(found->content_type));
            environment_->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(), response.put());
        } else {
            environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
        }
        return args->put_Response(response.get());
    }

    HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr;
        LPWSTR text = nullptr;
        args->get_Source(&source);
        std::string from = take(source);
        if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
        auto call = read_web_call(take(text));
        if (!call) return S_OK;
        // Messages of this event come from the top document only (frames have
        // events of their own, never listened to); it must still be ours.
        if (!answers_calls_from(true, from)) {
            answer(*call, fail("native access is refused to this page"));
            return S_OK;
        }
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
    void answer(const WebCall& call, const Result<commands::Answer>& result) {
        if (!web_view_) return;
        web_view_->PostWebMessageAsString(wide(web_answer(call, reply_text(result))).c_str());
    }

    HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        BOOL user = FALSE;
        args->get_Uri(&uri);
        args->get_IsUserInitiated(&user);
        if (!follow(take(uri), false, user)) args->put_Cancel(TRUE);
        return S_OK;
    }

    bool follow(const std::string& url, bool new_window, bool user_gesture) {
        return follow_navigation(table_, context_, url, new_window, user_gesture);
    }

    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        args->get_ProcessFailedKind(&kind);
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            // Every web view process is gone with it: nothing is left to load a page again.
            exit_code_ = 1;
            logging::error("zandori::shell", "the web view's browser process ended; closing");
            close_later();
            return S_OK;
        }
        if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
            kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
            logging::warn("zandori::shell", "a web view helper process failed (kind " + std::to_string(kind) + ")");
            return S_OK;
        }
        close_guard_.page_lost();
        logging::warn("zandori::shell", kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                            ? "the web process ended; loading the page again"
                                            : "the web process stopped answering; loading the page again");
        web_view_->Navigate(wide(start_url_).c_str());
        return S_OK;
    }

    void resize_web_view() {
        HWND window = hwnd_.load();
        if (!controller_ || !window) return;
        RECT bounds;
        GetClientRect(window, &bounds);
        controller_->put_Bounds(bounds);
    }

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WinShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wparam, lparam);
        return self->handle(window, message, wparam, lparam);
    }

    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case wake_message:
                main_thread_work_.drain();
                return 0;
            case destroy_message:
                if (close_guard_.may_destroy()) DestroyWindow(window);
                return 0;
            case WM_NCCALCSIZE:
                // No frame: the page fills the window.
                if (wparam) return 0;
                break;
            case WM_NCHITTEST:
                // Moving goes through the page's drag region; nothing resizes.
                return HTCLIENT;
            case WM_SIZE:
                if (controller_) {
                    controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
                    resize_web_view();
                }
                return 0;
            case WM_MOVE:
                if (controller_) controller_->NotifyParentWindowPositionChanged();
                return 0;
            case WM_SETFOCUS:
                if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                return 0;
            case WM_DPICHANGED: {
                // The logical size stays; the system suggests where it goes.
                const auto* suggested = reinterpret_cast<const RECT*>(lparam);
                const UINT dpi = HIWORD(wparam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top, physical_pixels(logical_width_, dpi),
                             physical_pixels(logical_height_, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_CLOSE:
                // Not shown before the behaviour exists; the system asks again.
                if (!behaviour_) return 0;
                // While the interface guards closing, a close request is its to
                // decide; it answers with window.destroy when the window may go.
                switch (behaviour_->decide(close_guard_, CloseOrigin::window, web_view_ && page_is_ours())) {
                    case CloseAction::ask_page:
                        emit("close-requested", nlohmann::ordered_json::object());
                        break;
                    case CloseAction::hide:
                        ShowWindow(window, SW_HIDE);
                        behaviour_->hidden_to_tray();
                        break;
                    case CloseAction::close:
                        destroy_later();
                        break;
                }
                return 0;
            case WM_TIMER:
                if (wparam == running_games_timer && state_.relay) {
                    behaviour_->show_running(state_.relay->registered_slugs());
                }
                return 0;
            case WM_DESTROY:
                // DestroyWindow sends it only after the guard agreed; the same
                // message sent by another program ends nothing.
                if (!close_guard_.may_destroy()) return 0;
                if (controller_) controller_->Close();
                web_view_.reset();
                controller_.reset();
                hwnd_ = nullptr;
                PostQuitMessage(0);
                return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void add_window_operations() {
        using commands::RunsOn;
        auto on_window = [this](auto action) {
            return [this, action](const json&, commands::Context&) -> Result<commands::Answer> {
                if (HWND window = hwnd_.load()) action(window);
                return commands::Answer(nullptr);
            };
        };
        table_.add("window.minimize", RunsOn::main_thread,
                   on_window([](HWND window) { ShowWindow(window, SW_MINIMIZE); }));
        table_.add("window.close", RunsOn::main_thread,
                   on_window([](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }));
        table_.add("window.destroy", RunsOn::main_thread, on_window([this](HWND) { close_later(); }));
        // The page asks while its mouse button is down: the move loop takes
        // over as if the press had been on a title bar. Posted, so the loop
        // does not run inside the web view's message callback.
        table_.add("window.start_dragging", RunsOn::main_thread, on_window([](HWND window) {
                       POINT cursor;
                       GetCursorPos(&cursor);
                       ReleaseCapture();
                       PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
                   }));
        close_guard_.add_command(table_);
    }

    std::span<const embedded::File> files_;
    commands::CommandTable& table_;
    SharedState state_;
    commands::Context context_;
    std::atomic<HWND> hwnd_{nullptr};
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> web_view_;
    int logical_width_ = 0;
    int logical_height_ = 0;
    bool dev_tools_ = false;
    CloseGuard close_guard_;
    std::optional<WindowBehaviour> behaviour_;
    MainThreadQueue main_thread_work_;
    std::string start_url_;
    std::optional<std::string> failure_;
    RunningWorkers workers_;
    int exit_code_ = 0;
};

}  // namespace

Result<Ended> run(const WindowConfig& window, std::span<const embedded::File> files, commands::CommandTable& table,
                  const SetupHook& setup, const ClosingHook& closing, const Options& options) {
    // Lives until the process ends: detached workers may still answer through it.
    auto* shell = new WinShell(files, table);
    return shell->run(window, setup, closing, options);
}

}  // namespace zandori::shell
