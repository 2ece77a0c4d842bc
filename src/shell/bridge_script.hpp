#pragma once
#include <string>
#include <string_view>

namespace zandori::shell {

// The script each page of the launcher's origin gets before its own scripts:
// window.__zandori.invoke(name, args) -> Promise, window.__zandori.listen(event,
// handler) -> unlisten, and the click handler that opens external links with
// the system. `post` is the platform's function expression, evaluated once, that
// sends a JSON text to the native side and returns a Promise of the reply text;
// it may use `documentId`, a random name of the document it runs in, to tell
// its own answers from those meant for an earlier document.
std::string bridge_script(std::string_view post);

// For a web view that takes native messages only in a private script world
// (WebKitGTK): `post` for bridge_script, which hands each call to that world
// as a DOM event on the page's own window, and the script the private world
// of the main frame gets, which posts it with `native_post` (an expression of
// `text`) and hands the answer back the same way. A
// frame of another origin can dispatch no event on this window, and the
// private world of every other frame has no script at all.
std::string cross_world_post();
std::string private_world_script(std::string_view native_post);

// The call that hands an event to the page's listeners.
std::string dispatch_event_script(std::string_view event, const std::string& payload_json);

}  // namespace zandori::shell
