#pragma once
// The launcher's icon in the desktop's tray, with a menu to bring the window
// back, the running games for information, and Quit. tray_gtk.cpp (Linux: the
// status-notifier area through Ayatana AppIndicator, which falls back to the
// XEmbed tray by itself) and tray_win32.cpp (the notification area) make it;
// the texts are portable.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zandori::shell {

struct TrayActions {
    std::function<void()> show;
    std::function<void()> quit;  // goes through the close guard like the window's close button
};

class Tray {
public:
    virtual ~Tray() = default;
    // Whether the desktop has a tray to show the icon in right now.
    virtual bool available() const = 0;
    virtual void show_running(const std::vector<std::string>& games) = 0;
    // A system notification, where the desktop has a way to show one.
    virtual void notify(const std::string& text) = 0;
};

// On the window's thread. `icon` is the launcher's icon as a file (Linux;
// Windows takes the executable's own icon).
std::unique_ptr<Tray> create_tray(const std::filesystem::path& icon, TrayActions actions);

inline constexpr const char* tray_show_label = "Show Zandori";
inline constexpr const char* tray_quit_label = "Quit";
inline constexpr const char* hidden_to_tray_text =
    "Zandori keeps running in the tray and keeps relaying webhooks. Open it again from the tray icon.";

// "Zandori", or "Zandori - running: a, b" while games are registered.
std::string tray_tooltip(const std::vector<std::string>& games);

}  // namespace zandori::shell
