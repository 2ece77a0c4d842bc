#pragma once
// Keeps two installs of one program from working on the same folder and setup
// file at once: a second call with the same request joins the running one and
// answers its outcome; a different request is refused.
#include <functional>

#include "install/install.hpp"

namespace zandori::install {

// `work` must not throw.
Result<void> run_once_per_slug(const InstallRequest& request, const std::function<Result<void>()>& work);

// Whether an install of `slug` is running now.
bool install_running(std::string_view slug);

}  // namespace zandori::install
