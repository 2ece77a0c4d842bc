#include "log_line.hpp"

#include <cstdio>
#include <string>

namespace webhook_relay {

void log_to_stderr(std::string_view line) {
    // One write per line, so lines from different threads do not interleave.
    std::string whole(line);
    whole += '\n';
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

}  // namespace webhook_relay
