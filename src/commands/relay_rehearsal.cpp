// The Activity page's rehearsal (a test webhook, one sent again from its kept
// body, and the kept bodies themselves) and the delivery of webhooks that
// arrived at the streamer's address on the backend. Whatever the page asks, a
// webhook goes only to the relay's own loopback route, for a game that is
// running now, under names the relay's plain rules allow.
#include <algorithm>
#include <string>

#include <webhook_relay/relay.hpp>

#include "base/args.hpp"
#include "commands/launcher_commands.hpp"

namespace zandori::commands {

namespace {

using webhook_relay::RelayHandle;
using webhook_relay::TestSend;
using webhook_relay::TestSendOutcome;

enum class Mark { test, cloud };

Result<const RelayHandle*> running_relay(const Context& context) {
    if (!context.state.relay) return fail("the relay is not running");
    return &*context.state.relay;
}

Result<void> check_addressable(const RelayHandle& relay, const std::string& slug, const std::string& event_path) {
    // The path is not repeated: a replayed one came from a stream tool and
    // may name a viewer, and the page logs what it is refused.
    if (!webhook_relay::is_plain_event_path(event_path)) {
        return fail("not an event the relay sends: letters, digits, '-', '_' and '.', names joined by '/'");
    }
    const auto running = relay.registered_slugs();
    if (!webhook_relay::is_plain_slug(slug) || std::ranges::find(running, slug) == running.end()) {
        return fail("no running game \"" + slug + "\"");
    }
    return {};
}

Result<Answer> send(const RelayHandle& relay, const std::string& slug, const std::string& event_path,
                    const std::string& body, Mark mark = Mark::test) {
    if (auto addressable = check_addressable(relay, slug, event_path); !addressable) return Error{addressable.error()};
    const TestSend sent =
        mark == Mark::cloud ? relay.send_cloud(slug, event_path, body) : relay.send_test(slug, event_path, body);
    switch (sent.outcome) {
        case TestSendOutcome::answered:
            return Answer{{"answered", sent.answered}, {"tookMs", static_cast<double>(sent.took.count()) / 1000.0}};
        case TestSendOutcome::bad_slug:
        case TestSendOutcome::bad_event:
            return fail("the relay refused the address");
        case TestSendOutcome::relay_down:
            return fail("the relay is not listening");
        case TestSendOutcome::no_answer:
            break;
    }
    return fail("the relay gave no answer");
}

Result<Answer> send_checked_body(std::string_view command, const nlohmann::json& args, Context& context, Mark mark) {
    const Args decoded(command, args);
    auto slug = decoded.required_string("slug");
    if (!slug) return Error{slug.error()};
    auto event = decoded.required_string("event");
    if (!event) return Error{event.error()};
    auto body = decoded.required_string("body");
    if (!body) return Error{body.error()};
    auto relay = running_relay(context);
    if (!relay) return Error{relay.error()};

    if (body->size() > webhook_relay::KEPT_BODY_LIMIT) {
        return fail("the body is larger than " + std::to_string(webhook_relay::KEPT_BODY_LIMIT) + " bytes");
    }
    if (!nlohmann::json::accept(*body)) return fail("the body is not JSON");
    return send(**relay, *slug, *event, *body, mark);
}

}  // namespace

Result<Answer> relay_send_test(const nlohmann::json& args, Context& context) {
    return send_checked_body("relay_send_test", args, context, Mark::test);
}

Result<Answer> deliver_cloud_webhook(const nlohmann::json& args, Context& context) {
    return send_checked_body("deliver_cloud_webhook", args, context, Mark::cloud);
}

namespace {

Result<webhook_relay::KeptWebhook> kept_by_id(std::string_view command, const nlohmann::json& args,
                                              const Context& context) {
    auto id = Args(command, args).required_u64("id");
    if (!id) return Error{id.error()};
    auto relay = running_relay(context);
    if (!relay) return Error{relay.error()};
    auto kept = (*relay)->kept_webhook(*id);
    if (!kept) return fail("the body of webhook " + std::to_string(*id) + " is no longer kept");
    return std::move(*kept);
}

}  // namespace

Result<Answer> relay_replay(const nlohmann::json& args, Context& context) {
    auto kept = kept_by_id("relay_replay", args, context);
    if (!kept) return Error{kept.error()};
    return send(*context.state.relay, kept->slug, kept->event_path, kept->body);
}

Result<Answer> relay_kept_body(const nlohmann::json& args, Context& context) {
    auto kept = kept_by_id("relay_kept_body", args, context);
    if (!kept) return Error{kept.error()};
    return Answer{{"slug", kept->slug}, {"eventPath", kept->event_path}, {"body", kept->body}};
}

Result<Answer> relay_forget_bodies(const nlohmann::json&, Context& context) {
    if (const auto& relay = context.state.relay) relay->forget_kept_bodies();
    return Answer();
}

}  // namespace zandori::commands
