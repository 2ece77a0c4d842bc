/*
 * Makes a .lnk through the shell's COM objects and puts it on the user's desktop.
 * write_desktop_shortcut finds the folder, has save_link write a partial file there and moves that
 * over the final name, deleting it if either step fails. Two small guards tie COM itself and each
 * interface to a scope, so early returns release them.
 */
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/desktop_shortcut.hpp"
#include "platform/platform.hpp"
#include "platform/win32_text.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;
using win32::wide;

namespace {

std::string hresult_text(HRESULT hr) { return os_error_text(static_cast<int>(hr)); }

// Releases a COM interface when it goes.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    // A copy would release the same reference twice.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface** out() { return &pointer_; }
    // For calls that return an interface through a void pointer. Use it only while the reference
    // is empty, because an earlier pointer would be overwritten without being released.
    void** out_void() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// COM for the calling thread for as long as it lives; a thread that has it
// already (the window's) keeps its own apartment.
class ComScope {
public:
    // COM counts successful calls for each thread, including the one that reports it was already
    // started, and each needs its own CoUninitialize. A thread in a different kind of apartment
    // gets a failure here, which must not be balanced.
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

Result<void> save_link(const ShortcutTarget& target, const fs::path& file) {
    // Declared before the interfaces so that it is destroyed after them: they must be released
    // while COM is still running.
    ComScope com;
    ComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out_void());
    if (FAILED(hr)) return fail(hresult_text(hr));
    const std::wstring arguments = wide(launch_link(target.slug));
    const std::wstring description = wide(target.name);
    // The chain stops at the first failing call, and `hr` then holds that call's code for the
    // message. The icon is set only when a path was given.
    if (FAILED(hr = link->SetPath(target.launcher.c_str())) ||
        FAILED(hr = link->SetArguments(arguments.c_str())) ||
        FAILED(hr = link->SetWorkingDirectory(target.launcher.parent_path().c_str())) ||
        FAILED(hr = link->SetDescription(description.c_str())) ||
        (!target.icon.empty() && FAILED(hr = link->SetIconLocation(target.icon.c_str(), 0)))) {
        return fail(hresult_text(hr));
    }
    // The link object writes itself to disk through this second interface, which holds its own
    // reference.
    ComRef<IPersistFile> persist;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, persist.out_void()))) return fail(hresult_text(hr));
    if (FAILED(hr = persist->Save(file.c_str(), TRUE))) return fail(hresult_text(hr));
    return {};
}

}  // namespace

std::optional<IconFile> shortcut_icon_file(std::string_view slug, std::string_view png) {
    auto ico = ico_holding_png(png);
    if (!ico) return std::nullopt;
    return IconFile{std::string(slug) + ".ico", std::move(*ico)};
}

Result<fs::path> desktop_folder() {
    PWSTR raw = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &raw);
    if (FAILED(hr)) {
        // The shell requires the buffer to be freed even when the call fails; freeing null does
        // nothing.
        CoTaskMemFree(raw);
        return fail("no desktop folder: " + hresult_text(hr));
    }
    // The path copies the text, so the shell's buffer can be freed right after.
    fs::path path(raw);
    CoTaskMemFree(raw);
    return path;
}

Result<fs::path> write_desktop_shortcut(const ShortcutTarget& target) {
    auto folder = desktop_folder();
    if (!folder) return folder;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return fail(folder->string() + ": " + os_error_text(ec));
    // The visible name comes from the program's name, so two programs with the same usable name
    // share one file and the later shortcut replaces the earlier.
    const auto path = *folder / fs::path(wide(shortcut_file_stem(target.name, target.slug) + ".lnk"));
    // Saved whole beside it and moved over it: Explorer never shows half a link.
    const auto partial = *folder / fs::path(L".zandori-" + wide(target.slug) + L".lnk." +
                                            std::to_wstring(GetCurrentProcessId()));
    if (auto saved = save_link(target, partial); !saved) {
        DeleteFileW(partial.c_str());
        return fail(path.string() + ": " + saved.error());
    }
    if (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read before the deletion, which could change the thread's last error.
        auto error = os_error_text(static_cast<int>(GetLastError()));
        DeleteFileW(partial.c_str());
        return fail(path.string() + ": " + error);
    }
    return path;
}

}  // namespace zandori::platform
