/*
 * Loads WebView2Loader.dll from the program's own folder, builds the options a web view
 * environment starts with, and words the message for a missing Runtime. The shell's run() needs
 * the loader first, to ask for the Runtime's version; create_web_view then passes the options to
 * the loader's create function. The web view reads the options through getters, while the setters
 * answer E_NOTIMPL, so the values stay as they were at construction. Strings and lists given out
 * are allocated with CoTaskMemAlloc, for the web view to free.
 */
#include "shell/win_webview_environment.hpp"

#include <filesystem>

#include "base/config.hpp"
#include "shell/shell.hpp"

namespace zandori::shell::win32 {

namespace {

using platform::win32::wide;

constexpr const char* runtime_address = "https://developer.microsoft.com/microsoft-edge/webview2/";

// Describes the page's scheme to the web view. WebView2 takes custom schemes only from the options
// an environment is created with, so this cannot be added later.
class SchemeRegistration final : public ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
public:
    explicit SchemeRegistration(std::wstring name)
        : ComObject(IID_ICoreWebView2CustomSchemeRegistration), name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return give(name_, name); }
    // TRUE makes pages of this scheme a secure context, as https pages are, which a number of web
    // APIs require.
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

// Counts its references by hand because ComObject covers a single interface and this class has
// two. Each base brings its own IUnknown, and the one AddRef and Release here serve both.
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
        // COM compares objects by their IUnknown pointer, so the same base must be returned each
        // time; the two bases lie at different addresses.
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
    // Each call hands out a fresh copy. The automation argument has 28 characters, so give
    // allocates 29 with the ending zero, 58 bytes.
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
        // The web view frees this array of one pointer and releases the object in it.
        auto** list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (!list) return E_OUTOFMEMORY;
        list[0] = scheme_.get();
        // This is the reference the web view releases; scheme_ keeps its own, so the registration
        // outlives that release.
        list[0]->AddRef();
        *count = 1;
        *out = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }

private:
    // Starts at 1 for the reference that environment_options puts into its Com.
    std::atomic<ULONG> references_{1};
    std::wstring browser_arguments_;
    std::wstring target_version_;
    Com<ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

// The module stays loaded on success, because the two pointers returned lead into it.
Result<Loader> load_loader() {
    wchar_t self[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    // A full path keeps Windows from searching other folders: for C:\Games\app.exe it is
    // C:\Games\WebView2Loader.dll.
    auto path = std::filesystem::path(std::wstring(self, length)).parent_path() / L"WebView2Loader.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return fail("could not load " + utf8(path.wstring()) + " (error " + std::to_string(GetLastError()) + ")");
    // GetProcAddress gives null for a name the DLL does not export, and the casts keep it null for
    // the check below.
    Loader loader{reinterpret_cast<CreateEnvironment>(
                      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"))),
                  reinterpret_cast<AvailableVersion>(
                      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")))};
    if (!loader.create_environment || !loader.available_version) {
        return fail(utf8(path.wstring()) + " is not the WebView2 loader");
    }
    return loader;
}

// The caller owns the only reference and has to hold it until create_environment has been called.
Com<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments, std::wstring target_version) {
    return Com<ICoreWebView2EnvironmentOptions>(
        new EnvironmentOptions(std::move(browser_arguments), std::move(target_version)));
}

std::string missing_runtime_text() {
    return std::string(config::product_name) +
           " needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
           "Microsoft offers it at " +
           runtime_address + "\n\nInstall it, then start " + std::string(config::product_name) + " again.";
}

}  // namespace zandori::shell::win32
