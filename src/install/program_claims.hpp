#pragma once
// One change on disk at a time per program. An install (an update and a
// repair are installs too) and an uninstall of the same program would work on
// the same folder and record, so each takes the program's claim for its whole
// run. What a second change meets:
//   install, then the same install: joins it and answers its outcome;
//   install, then an install with other arguments: refused;
//   install, then uninstall, or uninstall, then install: refused at once;
//   uninstall, then uninstall: joins it (the uninstaller runs once).
// The launcher's own update holds every change back before it ends the
// process.
#include <functional>
#include <string_view>

#include "install/install.hpp"

namespace zandori::install {

// `work` must not throw.
Result<void> install_under_claim(const InstallRequest& request, const std::function<Result<void>()>& work);
Result<void> uninstall_under_claim(std::string_view slug, const std::function<Result<void>()>& work);

// For the launcher's own update: from now on every new change is refused, and
// this returns once the changes running have ended.
void hold_changes_for_update();
// The update was not handed over after all: changes may start again.
void allow_changes_again();
// Whether changes are held for an update now.
bool changes_held_for_update();

}  // namespace zandori::install
