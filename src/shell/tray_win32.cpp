// The tray on Windows: an icon in the notification area, owned by a hidden
// window of its own that takes the icon's clicks and menu.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "logging/log.hpp"
#include "platform/win32_text.hpp"
#include "shell/tray.hpp"

namespace zandori::shell {
namespace {

constexpr UINT icon_message = WM_APP + 20;
constexpr UINT show_command = 1;
constexpr UINT quit_command = 2;
constexpr const wchar_t* tray_window_class = L"ZandoriTray";

// The notification area copies at most this many characters of a tooltip.
void copy_text(wchar_t* into, std::size_t capacity, const std::string& text) {
    auto wide_text = platform::win32::wide(text);
    wide_text.resize(std::min(wide_text.size(), capacity - 1));
    std::copy(wide_text.begin(), wide_text.end(), into);
    into[wide_text.size()] = L'\0';
}

class WinTray : public Tray {
public:
    explicit WinTray(TrayActions actions) : actions_(std::move(actions)) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = &WinTray::procedure;
        type.hInstance = instance;
        type.lpszClassName = tray_window_class;
        RegisterClassExW(&type);
        // Never shown: a top-level window, unlike a message-only one, also
        // hears that a restarted Explorer wants its icons again.
        window_ =
            CreateWindowExW(0, tray_window_class, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, this);
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        // The executable's own icon; the system's application icon when it carries none.
        icon_ = LoadIconW(instance, MAKEINTRESOURCEW(1));
        if (!icon_) icon_ = LoadIconW(nullptr, IDI_APPLICATION);
        add_icon();
    }

    ~WinTray() override {
        NOTIFYICONDATAW data = base_data();
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (window_) DestroyWindow(window_);
    }

    bool available() const override { return shown_; }

    void show_running(const std::vector<std::string>& games) override {
        if (games == games_) return;
        games_ = games;
        NOTIFYICONDATAW data = base_data();
        data.uFlags = NIF_TIP | NIF_SHOWTIP;
        copy_text(data.szTip, std::size(data.szTip), tray_tooltip(games_));
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

    void notify(const std::string& text) override {
        logging::info("zandori::shell", text);
        NOTIFYICONDATAW data = base_data();
        data.uFlags = NIF_INFO;
        data.dwInfoFlags = NIIF_INFO;
        copy_text(data.szInfoTitle, std::size(data.szInfoTitle), "Zandori");
        copy_text(data.szInfo, std::size(data.szInfo), text);
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

private:
    NOTIFYICONDATAW base_data() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = 1;
        return data;
    }

    void add_icon() {
        NOTIFYICONDATAW data = base_data();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = icon_message;
        data.hIcon = icon_;
        copy_text(data.szTip, std::size(data.szTip), tray_tooltip(games_));
        shown_ = window_ && Shell_NotifyIconW(NIM_ADD, &data);
        if (!shown_) {
            logging::warn("zandori::shell", "the notification area took no icon");
            return;
        }
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }

    void open_menu() {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, show_command, platform::win32::wide(tray_show_label).c_str());
        if (!games_.empty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            for (const auto& game : games_)
                AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, platform::win32::wide(game).c_str());
        }
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, quit_command, platform::win32::wide(tray_quit_label).c_str());
        POINT cursor;
        GetCursorPos(&cursor);
        // Without it the menu stays open when the user clicks elsewhere.
        SetForegroundWindow(window_);
        UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, cursor.x, cursor.y, 0,
                                     window_, nullptr);
        DestroyMenu(menu);
        if (chosen == show_command) actions_.show();
        if (chosen == quit_command) actions_.quit();
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WinTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wparam, lparam);
        if (message == self->taskbar_created_) {
            self->add_icon();
            return 0;
        }
        if (message == WM_CLOSE) {
            // Another program's close request (taskkill without /F sends one
            // to every top-level window, an uninstaller sends one here). The
            // default would destroy this window and take the icon with it while
            // the launcher ran on hidden; instead the request goes the way of
            // the menu's Quit, through the close guard.
            self->actions_.quit();
            return 0;
        }
        if (message == icon_message) {
            // Version 4: the event is in the low word of lparam.
            switch (LOWORD(lparam)) {
                case NIN_SELECT:
                case NIN_KEYSELECT:
                case WM_LBUTTONDBLCLK:
                    self->actions_.show();
                    return 0;
                case WM_CONTEXTMENU:
                    self->open_menu();
                    return 0;
            }
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    TrayActions actions_;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbar_created_ = 0;
    bool shown_ = false;
    std::vector<std::string> games_;
};

}  // namespace

std::unique_ptr<Tray> create_tray(const std::filesystem::path&, TrayActions actions) {
    return std::make_unique<WinTray>(std::move(actions));
}

}  // namespace zandori::shell
