#pragma once
// uninstall_tool: removes a program's files and its record, in an order that
// a crash cannot turn into a record without files or files without a record.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "install/staged_switch.hpp"

namespace zandori::install {

// Refused while the program is among `running` (the games registered with the
// relay) or being installed; a second uninstall joins the running one. A
// setup-program install whose folder holds an NSIS uninstaller runs it first,
// silently, and waits for it; whatever it leaves goes with the folder. Then the removal intent is written, the folder
// moved aside, the record removed and the folder deleted.
Result<void> uninstall_tool(std::string_view slug, const std::vector<std::string>& running);

// The steps after the intent, each skipped when already done; the intent goes
// last. Recovery at start calls this for an uninstall that was cut short.
Result<void> finish_removal(std::string_view slug, const SwitchFolders& folders);

}  // namespace zandori::install
