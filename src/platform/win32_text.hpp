#pragma once
// UTF-8 <-> UTF-16 for the Win32 files of this folder. The C++ library's own
// narrow path conversions follow the ANSI code page, not UTF-8.
#include <string>
#include <string_view>

namespace zandori::platform::win32 {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

}  // namespace zandori::platform::win32
