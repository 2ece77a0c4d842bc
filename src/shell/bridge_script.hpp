#pragma once
#include <string>
#include <string_view>

namespace zandori::shell {

// The script each page of the launcher's origin gets before its own scripts:
// window.__zandori.invoke(name, args) -> Promise, window.__zandori.listen(event,
// handler) -> unlisten, and the click handler that opens external links with
// the system. `post` is the platform's expression that sends a JSON text to the
// native side and returns a Promise of the reply text.
std::string bridge_script(std::string_view post);

// The call that hands an event to the page's listeners.
std::string dispatch_event_script(std::string_view event, const std::string& payload_json);

}  // namespace zandori::shell
