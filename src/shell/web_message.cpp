/*
 * Carries page calls and their answers as JSON text. The script stores each promise's resolver
 * under an id, and web_answer echoes document and id so that the reply finds it.
 */
#include "shell/web_message.hpp"

#include <nlohmann/json.hpp>

#include "shell/shell.hpp"

namespace zandori::shell {

// The script is an expression yielding the post function; documentId must exist in the scope it is
// placed in.
std::string web_message_post() {
    return R"JS((() => {
    const webview = window.chrome.webview;
    const waiting = new Map();
    let last = 0;
    webview.addEventListener('message', (e) => {
      let answer;
      try { answer = JSON.parse(e.data); } catch { return; }
      if (answer?.document !== documentId) return;
      const resolve = waiting.get(answer.id);
      if (!resolve) return;
      waiting.delete(answer.id);
      resolve(answer.text);
    });
    return (text) => new Promise((resolve) => {
      const id = ++last;
      waiting.set(id, resolve);
      webview.postMessage(JSON.stringify({ document: documentId, id, text }));
    });
  })())JS";
}

std::string in_own_top_document(std::string_view script) {
    // Dumping the origin as JSON yields a quoted JavaScript string literal.
    return "if (window === window.top && location.origin === " + nlohmann::json(std::string(origin)).dump() + ") {\n" +
           std::string(script) + "\n}\n";
}

std::optional<WebCall> read_web_call(std::string_view message) {
    // With exceptions off, malformed text gives a discarded value, which fails the object check.
    auto call = nlohmann::json::parse(message, nullptr, false);
    if (!call.is_object()) return std::nullopt;
    auto document = call.find("document");
    auto id = call.find("id");
    auto text = call.find("text");
    if (document == call.end() || !document->is_string() || id == call.end() || !id->is_number() ||
        text == call.end() || !text->is_string()) {
        return std::nullopt;
    }
    return WebCall{document->get<std::string>(), id->get<double>(), text->get<std::string>()};
}

// An id of 7 may return as 7.0, which JavaScript reads as the same key. Invalid UTF-8 in the reply
// is replaced, where dump() would otherwise throw.
std::string web_answer(const WebCall& call, std::string_view reply) {
    return nlohmann::json{{"document", call.document}, {"id", call.id}, {"text", reply}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zandori::shell
