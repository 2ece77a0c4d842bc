/*
 * Answers the ZANDORI_VERSION macro as the launcher's version text.
 */
#include "base/config.hpp"

namespace zandori::config {

std::string_view app_version() { return ZANDORI_VERSION; }

}  // namespace zandori::config
