/*
 * Reads the install mode from its settings text and maps it to command-line switches, separately
 * for the setup program and for msiexec.
 */
#include "update/install_mode.hpp"

namespace zandori::update {

InstallMode parse_install_mode(std::string_view text) {
    if (text == "quiet") return InstallMode::quiet;
    if (text == "basicUi") return InstallMode::basic_ui;
    // The comparison is exact, so "Quiet" or an empty text ends here as well.
    return InstallMode::passive;
}

std::vector<std::string> setup_mode_switches(InstallMode mode) {
    switch (mode) {
        case InstallMode::passive:
            return {"/P", "/R"};
        case InstallMode::quiet:
            return {"/S", "/R"};
        case InstallMode::basic_ui:
            return {};
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string msiexec_ui_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::passive:
            return "/passive";
        case InstallMode::quiet:
            return "/quiet";
        case InstallMode::basic_ui:
            return "/qb+";
    }
    return "/passive";
}

}  // namespace zandori::update
