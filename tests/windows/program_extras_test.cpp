// What a program started from the launcher gets on Windows: its launch
// options as the C run time splits its command line, and a desktop shortcut
// made through the shell's own link interface.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "commands/launch_options.hpp"
#include "commands/launcher_commands.hpp"
#include "commands/shortcut_commands.hpp"
#include "fixtures.hpp"
#include "install/uninstall.hpp"
#include "no_events.hpp"
#include "platform/autostart.hpp"
#include "platform/desktop_shortcut.hpp"
#include "temp_app_data.hpp"

using namespace zandori;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The first call has no output buffer and only returns the length needed; the second fills a
// string of that size. The byte count is passed explicitly, so no terminator is counted or copied
// into the result. Empty input gives a length of 0 and so an empty string.
std::wstring wide(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// The arguments after the program's name, as the program's own run time reads its line.
std::vector<std::wstring> arguments_of(const std::wstring& line) {
    int count = 0;
    // The shell returns the pointers and their text in one block, so one LocalFree releases them
    // all. The strings are copied into args first, and parts + 1 leaves out the program's own
    // name.
    LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> args(parts + 1, parts + count);
    LocalFree(parts);
    return args;
}

}  // namespace

class ProgramExtras : public TempAppData {
protected:
    fixtures::NoEvents events_;
    SharedState state_;
};

TEST_F(ProgramExtras, LaunchOptionsReachTheProgramArgumentForArgument) {
    // The tool is set up by hand as an installed one: a registry record, its folder, and
    // record_start.exe copied in under the entrypoint's name.
    write(registry_file(), R"({"goo-arena": {"version": "1.0.0", "entrypoint": "run.exe", "archive_type": "zip"}})");
    fs::create_directories(tool_dir("goo-arena"));
    fs::copy_file(windows_fixtures::built("record_start.exe"), tool_dir("goo-arena") / "run.exe");
    // Spaces, quotes, backslashes before a quote and at the end, an empty
    // argument and letters beyond ASCII.
    ASSERT_TRUE(commands::store_launch_options(
                    "goo-arena", R"(--name "Ann \"Lee\"" 'a\"b' "C:\My Games\\" "" tail\\\" Zo)" "\xc3\xab")
                    .ok());
    commands::Context context{events_, state_};
    auto launched = commands::launch_tool(json{{"slug", "goo-arena"}}, context);
    ASSERT_TRUE(launched.ok()) << launched.error();

    // The report has the working folder on its first line and the command line on its second. The
    // search gives npos when there is no line break, and adding 1 wraps that to 0, so the check
    // for more than 0 catches a report without a second line.
    auto report = windows_fixtures::wait_for_report(tool_dir("goo-arena") / "started.txt");
    auto line_start = report.find('\n') + 1;
    ASSERT_GT(line_start, 0u) << report;
    auto line = report.substr(line_start, report.find('\n', line_start) - line_start);
    const std::vector<std::wstring> expected = {L"--name",          L"Ann \"Lee\"", L"a\\\"b", L"C:\\My Games\\",
                                                L"",                L"tail\\\"",    L"Zo\u00eb"};
    EXPECT_EQ(arguments_of(wide(line)), expected) << line;
}

TEST_F(ProgramExtras, ADesktopLinkStartsTheLauncherWithTheLaunchLinkAndGoesWithTheProgram) {
    write(registry_file(), R"({"goo-arena": {"version": "1.0.0", "entrypoint": "run.exe", "archive_type": "zip"}})");
    write(tool_dir("goo-arena") / "run.exe", "MZ");
    commands::CommandTable table;
    // A 1 x 1 PNG's first bytes: enough for an icon file to be made from it.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01rest", 28);
    // The icon source is a lambda that answers every request with the same bytes, so the result
    // can be compared exactly further down.
    commands::register_shortcut_commands(table, [&](std::string_view) { return std::optional<std::string>(png); });
    commands::Context context{events_, state_};
    auto made = table.find("create_desktop_shortcut")->handler(json{{"slug", "goo-arena"}, {"name", "Goo: Arena"}}, context);
    ASSERT_TRUE(made.ok()) << made.error();
    // Twice: the second replaces the first.
    ASSERT_TRUE(table.find("create_desktop_shortcut")->handler(json{{"slug", "goo-arena"}, {"name", "Goo: Arena"}}, context).ok());

    auto desktop = platform::desktop_folder();
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    // The name given was "Goo: Arena"; a colon cannot stand in a Windows file name, so the link's
    // file goes without it.
    const auto link_file = *desktop / "Goo Arena.lnk";
    ASSERT_TRUE(fs::exists(link_file));

    // COM has to be started on this thread before the link object can be created, and ended only
    // after both interfaces are released.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    // This is a second interface of the same object: what Load reads from the file is what link
    // then answers with.
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    ASSERT_TRUE(SUCCEEDED(file->Load(link_file.c_str(), STGM_READ)));
    wchar_t text[MAX_PATH * 2] = {};
    ASSERT_TRUE(SUCCEEDED(link->GetArguments(text, MAX_PATH * 2)));
    EXPECT_EQ(std::wstring(text), L"zandori://launch/goo-arena");
    // The text buffer is used again for each answer, so each one is checked before the next call
    // overwrites it. The raw path is the one stored in the link, and fs::equivalent compares the
    // files themselves, so a different spelling of the same path still passes.
    ASSERT_TRUE(SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH)));
    auto launcher = platform::lasting_executable_path(*platform::own_executable());
    EXPECT_TRUE(fs::equivalent(fs::path(text), launcher)) << fs::path(text).string();
    int icon_index = -1;
    ASSERT_TRUE(SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 2, &icon_index)));
    const auto icon = app_dir() / "icons" / "goo-arena.ico";
    EXPECT_TRUE(fs::equivalent(fs::path(text), icon)) << fs::path(text).string();
    // An icon file starts with a 6-byte header and one 16-byte directory entry for each image.
    // With a single image the picture starts at byte 22, and the PNG must follow there unchanged.
    EXPECT_EQ(read(icon).substr(22), png);
    file->Release();
    link->Release();
    CoUninitialize();

    // Uninstalling the tool must also take away the desktop link and the icon file, which both lie
    // outside the tool's folder.
    ASSERT_TRUE(install::uninstall_tool("goo-arena", {}).ok());
    EXPECT_FALSE(fs::exists(link_file));
    EXPECT_FALSE(fs::exists(icon));
}
