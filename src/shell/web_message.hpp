#pragma once
// The page's calls over a web view whose native side takes plain text
// messages and answers with messages of its own (WebView2's
// chrome.webview.postMessage and PostWebMessageAsString): each call carries
// the document it comes from and a number, and its answer carries both back;
// the answer goes to whichever document is shown, which drops one that is not its own.
#include <optional>
#include <string>
#include <string_view>

namespace zandori::shell {

// `post` for bridge_script.
std::string web_message_post();

// `script` made to run only in the top document of the launcher's origin, for
// a web view that runs its added scripts in every document and frame.
std::string in_own_top_document(std::string_view script);

struct WebCall {
    std::string document;  // the bridge's name of the document that called
    double id = 0;
    std::string text;  // the call as bridge_script sends it: {"name": ..., "args": ...}
};

// The call a message from the page carries; none for a message that is not one.
std::optional<WebCall> read_web_call(std::string_view message);

// The message that answers `call` with `reply` (dispatch's reply_text).
std::string web_answer(const WebCall& call, std::string_view reply);

}  // namespace zandori::shell
