#pragma once
// What the Windows window needs before it has a web view: the WebView2 loader
// the setup installs beside the launcher, the environment's options (the
// launcher's own scheme among them), and the text shown when the runtime is missing.
#include <windows.h>

#include <WebView2.h>

#include <string>

#include "base/result.hpp"
#include "shell/win_com.hpp"

namespace zandori::shell::win32 {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The loader the setup installs beside the launcher; it finds the runtime.
struct Loader {
    CreateEnvironment create_environment = nullptr;
    AvailableVersion available_version = nullptr;
};

Result<Loader> load_loader();

// The launcher's scheme registered as secure with an authority, and the
// browser arguments and oldest runtime version asked for.
Com<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments, std::wstring target_version);

std::string missing_runtime_text();

}  // namespace zandori::shell::win32
