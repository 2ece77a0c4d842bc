#pragma once
// Message boxes of programs under test, found, read and answered the way a
// user would: by their window, their text and their buttons.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace windows_dialogs {

struct Dialog {
    HWND window = nullptr;
    DWORD process = 0;
    std::wstring title;
    std::wstring text;  // every static text of the box, one after the other
};

inline std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The first visible dialog box that `wanted` takes; none when there is none
// right now.
inline std::optional<Dialog> find_dialog(const std::function<bool(const Dialog&)>& wanted) {
    struct Search {
        const std::function<bool(const Dialog&)>& wanted;
        std::optional<Dialog> found;
    } search{wanted, std::nullopt};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            wchar_t type[16];
            GetClassNameW(window, type, 16);
            if (!IsWindowVisible(window) || std::wstring(type) != L"#32770") return TRUE;
            Dialog dialog{window, 0, text_of(window), {}};
            GetWindowThreadProcessId(window, &dialog.process);
            EnumChildWindows(
                window,
                [](HWND child, LPARAM data) -> BOOL {
                    wchar_t type[16];
                    GetClassNameW(child, type, 16);
                    if (std::wstring(type) == L"Static") reinterpret_cast<Dialog*>(data)->text += text_of(child);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&dialog));
            if (!search.wanted(dialog)) return TRUE;
            search.found = std::move(dialog);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits up to a minute for the dialog.
inline std::optional<Dialog> wait_for_dialog(const std::function<bool(const Dialog&)>& wanted) {
    for (int i = 0; i < 600; ++i) {
        if (auto dialog = find_dialog(wanted)) return dialog;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Clicks the box's button `id` (IDOK, IDCANCEL, ...).
inline void press(const Dialog& dialog, int id) {
    PostMessageW(dialog.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog.window, id)));
}

}  // namespace windows_dialogs
