// A program that tells how it was started: it writes its working folder and
// its whole command line, one per line in UTF-8, to started.txt beside itself.
// Used as an installed tool and as the launcher inside its setup program.
#include <windows.h>

#include <fstream>
#include <string>

// Two builds differ only in this mark, so that a replaced program can be told apart.
#ifndef BUILD_MARK
#define BUILD_MARK "1"
#endif
extern "C" __attribute__((used)) const char build_mark[] = BUILD_MARK;

namespace {

std::string utf8(const std::wstring& wide) {
    int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

int main() {
    wchar_t self[MAX_PATH + 1], cwd[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L'\\'));
    DWORD cwd_length = GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    // Written under another name and renamed, so a reader never sees half of it.
    std::wstring partial = folder + L"\\started.partial", done = folder + L"\\started.txt";
    {
        std::ofstream out(partial.c_str(), std::ios::binary);
        out << utf8(std::wstring(cwd, cwd_length)) << "\n" << utf8(GetCommandLineW()) << "\n";
    }
    MoveFileExW(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}
