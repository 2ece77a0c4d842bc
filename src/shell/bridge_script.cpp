/*
 * Generates the JavaScript that joins a page to the native side. bridge_script builds the page's
 * API around a transport expression, and cross_world_post supplies one such expression, with
 * private_world_script as its partner. With that pair, a call leaves as a zandori:call event, is
 * posted natively and returns as a zandori:answer event matched by document and id. Native events
 * take the opposite path, through the text made by dispatch_event_script.
 */
#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace zandori::shell {

// A reply is JSON holding either "error", which invoke throws, or "value", which it returns.
// Dispatch walks a copy of the handlers, so one may unsubscribe during the call, and catches
// errors so that the others still run. The click handler leaves ordinary same-window links alone
// and acts on _blank targets or clicks with Ctrl or Shift.
std::string bridge_script(std::string_view post) {
    std::string script = R"JS((() => {
  // Names this document in each call. Call numbers start again in every
  // document, so an answer meant for the document before a reload would
  // otherwise settle a call of this one.
  const documentId = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16).padStart(8, '0')).join('');
  const post = POST;
  const listeners = new Map();
  const invoke = (name, args) =>
    post(JSON.stringify({ name, args: args ?? {} })).then((text) => {
      const answer = JSON.parse(text);
      if ('error' in answer) throw answer.error;
      return answer.value;
    });
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => handler({ event, payload });
    listeners.get(event).add(entry);
    return () => listeners.get(event)?.delete(entry);
  };
  Object.defineProperty(window, '__zandori', { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__zandori_dispatch', {
    value: (event, payload) => {
      for (const handler of [...(listeners.get(event) ?? [])]) {
        try { handler(payload); } catch (error) { console.error(error); }
      }
    },
  });
  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    const url = new URL(link.href, location.href);
    if (!external.has(url.protocol)) return;
    e.preventDefault();
    invoke('opener.open_url', { url: url.href }).catch((error) => console.error(error));
  });
})();
)JS";
    // Only the first uppercase POST is replaced, so that word must not appear earlier in the
    // script. The placeholder stands after documentId, which lets the inserted expression use it.
    script.replace(script.find("POST"), 4, post);
    return script;
}

// The outer function runs once, so all calls share one map and one answer listener. Ids count up
// from 1, and an entry is deleted before its promise settles, so a repeated answer finds nothing
// and is ignored.
std::string cross_world_post() {
    return R"JS((() => {
    const waiting = new Map();
    let last = 0;
    window.addEventListener('zandori:answer', (e) => {
      const answer = JSON.parse(e.detail);
      if (answer.document !== documentId) return;
      const call = waiting.get(answer.id);
      if (!call) return;
      waiting.delete(answer.id);
      if ('error' in answer) call.reject(new Error(answer.error));
      else call.resolve(answer.text);
    });
    return (text) => new Promise((resolve, reject) => {
      const id = ++last;
      waiting.set(id, { resolve, reject });
      window.dispatchEvent(new CustomEvent('zandori:call', { detail: JSON.stringify({ document: documentId, id, text }) }));
    });
  })())JS";
}

// The expression is placed inside an arrow function, so it runs anew for each call with text bound
// to that call's message. The document and id go back unchanged, and a failure is reduced to a
// string because the reply travels as JSON.
std::string private_world_script(std::string_view native_post) {
    std::string script = R"JS((() => {
  const post = (text) => POST;
  const answer = (reply) => window.dispatchEvent(new CustomEvent('zandori:answer', { detail: JSON.stringify(reply) }));
  window.addEventListener('zandori:call', (e) => {
    let call;
    try { call = JSON.parse(e.detail); } catch { return; }
    if (typeof call?.text !== 'string') return;
    const to = { document: call.document, id: call.id };
    post(call.text).then(
      (text) => answer({ ...to, text }),
      (error) => answer({ ...to, error: String(error?.message ?? error) }));
  });
})();
)JS";
    script.replace(script.find("POST"), 4, native_post);
    return script;
}

// The name is encoded as a string literal, but the payload is inserted as it stands and must
// already be valid JSON. Event "a" with payload {"n":1} gives window.__zandori_dispatch("a",
// {"n":1});
std::string dispatch_event_script(std::string_view event, const std::string& payload_json) {
    return "window.__zandori_dispatch(" + nlohmann::json(std::string(event)).dump() + ", " + payload_json + ");";
}

}  // namespace zandori::shell
