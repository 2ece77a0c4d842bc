#pragma once
// The self-updater's page operations, registered in the setup step.
//
//   "updater.check"        {headers?: [[name, value], ...] | {name: value}, timeout?: ms}
//                          -> null | {rid, currentVersion, version, date, body, rawJson}
//   "updater.download"     {rid, onEvent, headers?, timeout?} -> null
//                          fetches and verifies; the package is kept for "updater.install"
//   "updater.program_changes" {} -> [{slug, change: "install" | "uninstall", paused}, ...]
//                          the program changes an install would wait for now
//   "updater.install"      {rid, downloads?: "wait" | "cancel"} -> never answers on
//                          success: the setup program has been started and the
//                          launcher has ended (exit code 0). Program downloads
//                          running are waited for ("wait", the default; refused
//                          when one is paused) or cancelled ("cancel"); the
//                          installs past their download and uninstalls are
//                          waited for either way
//   "updater.stop_waiting" {} -> null; an install waiting for program changes
//                          fails with "the update stopped waiting for program changes"
//   "updater.download_and_install" {rid, onEvent, headers?, timeout?, downloads?}
//                          -> both of the above; never answers on success
//
// `headers` and `timeout` of a download replace those of the check that made
// the rid. `onEvent` is the page's channel id (integer or [A-Za-z0-9_-]+); the
// download's messages are emitted on the event "updater-channel-<onEvent>", in order:
//   {"event": "Started", "data": {"contentLength": <integer or null>}}   with the first piece
//   {"event": "Progress", "data": {"chunkLength": <integer>}}            for every piece
//   {"event": "Finished"}                                                after the last piece
// An empty package sends only Finished. Every failure is an error text.
#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "update/hand_off.hpp"
#include "update/settings.hpp"

namespace zandori::commands {

// Fails with the cause when the public key cannot be decoded; start-up turns
// that into "Failed to setup app: " + cause.
Result<void> register_updater(CommandTable& table, const update::UpdaterSettings& settings,
                              update::HandOffSteps steps = update::real_hand_off_steps());

}  // namespace zandori::commands
