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
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/install.hpp"

namespace zandori::install {

// `work` must not throw.
Result<void> install_under_claim(const InstallRequest& request, const std::function<Result<void>()>& work);
Result<void> uninstall_under_claim(std::string_view slug, const std::function<Result<void>()>& work);

enum class ChangeKind { install, uninstall };

struct HeldClaim {
    std::string slug;
    ChangeKind kind;
    // The call that runs the change and those that joined it.
    std::size_t callers;
};

// The claims held now, by slug.
std::vector<HeldClaim> held_claims();

// For the launcher's own update: every new change is refused from now on.
void hold_changes_for_update();
// Returns once no change runs; fails with "the update stopped waiting for
// program changes" when stop_waiting_for_changes ends the wait first.
Result<void> wait_for_changes_to_end();
// Ends the wait of the update held now (the user chose not to wait, or the
// launcher is closing); a later hold waits again.
void stop_waiting_for_changes();
// The launcher is closing: the wait of an update ends now, and any later one at once.
void stop_waiting_for_changes_for_good();
// The update was not handed over after all: changes may start again.
void allow_changes_again();
// Whether changes are held for an update now.
bool changes_held_for_update();

}  // namespace zandori::install
