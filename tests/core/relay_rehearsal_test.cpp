// What the Activity page's rehearsal commands refuse, whatever the page sends.
#include <gtest/gtest.h>

#include <string>

#include <webhook_relay/relay.hpp>

#include "commands/launcher_commands.hpp"
#include "no_events.hpp"

using namespace zandori;
using nlohmann::json;

namespace {

using Handler = Result<commands::Answer> (*)(const json&, commands::Context&);

// The command is a plain function pointer, so one table can mix several commands.
struct Refusal {
    const char* name;
    Handler command;
    json args;
    // The whole text is compared, so a row also fixes which of several checks answers first.
    std::string error;
};

// Runs the rows in turn against the same state and expects a refusal from each. An assertion that
// fails returns from this helper alone, so the caller goes on and can still stop its relay.
void expect_refusals(const SharedState& state, std::initializer_list<Refusal> rows) {
    fixtures::NoEvents events;
    commands::Context context{events, state};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = row.command(row.args, context);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), row.error);
    }
}

// The relay runs, but no game is registered with it and no webhook was kept, so well-formed calls
// fail on the lookup of `goo-arena` or of id 7.
TEST(RelayRehearsal, RefusesWhatTheRelayMustNotSend) {
    SharedState state;
    // Port 0 lets the system pick a free port, so the test does not collide with a relay already
    // running on the machine.
    state.relay = webhook_relay::start_relay({.port = 0, .on_activity = {}});
    // Shared by the rows with a bad event. They expect this text and not `no running game`, so the
    // event is checked before the game is looked up.
    const std::string not_event =
        "not an event the relay sends: letters, digits, '-', '_' and '.', names joined by '/'";
    // One byte over the limit of 65536, the smallest body that must be refused. Spaces alone are
    // not JSON either, so the expected size message shows that the length is checked before the
    // parsing.
    const std::string big(webhook_relay::KEPT_BODY_LIMIT + 1, ' ');
    // A line end in an event could start a new header in an HTTP request, and `@` could turn the
    // text before it into a user name, so neither may pass. `../register` is made of permitted
    // characters and fails for its climbing part. `{} {}` begins with valid JSON and still fails,
    // so the whole body has to parse.
    expect_refusals(
        state,
        {
            {"no such running game",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food"}, {"body", "{}"}},
             "no running game \"goo-arena\""},
            {"slug that is not a plain name",
             commands::relay_send_test,
             {{"slug", "../x"}, {"event", "food"}, {"body", "{}"}},
             "no running game \"../x\""},
            {"event with a line end",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food\r\nHost: a"}, {"body", "{}"}},
             not_event},
            {"event naming another host",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "@example.com:80/x"}, {"body", "{}"}},
             not_event},
            {"event climbing",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "../register"}, {"body", "{}"}},
             not_event},
            {"empty event",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", ""}, {"body", "{}"}},
             not_event},
            {"body not JSON",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food"}, {"body", "{food: 1}"}},
             "the body is not JSON"},
            {"body of two values",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food"}, {"body", "{} {}"}},
             "the body is not JSON"},
            {"body too large",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food"}, {"body", big}},
             "the body is larger than 65536 bytes"},
            {"body missing",
             commands::relay_send_test,
             {{"slug", "goo-arena"}, {"event", "food"}},
             "invalid args `body` for command `relay_send_test`: command relay_send_test missing required key body"},
            {"cloud delivery for a game not running",
             commands::deliver_cloud_webhook,
             {{"slug", "goo-arena"}, {"event", "tip"}, {"body", "{}"}},
             "no running game \"goo-arena\""},
            {"cloud delivery of an event the relay does not send",
             commands::deliver_cloud_webhook,
             {{"slug", "goo-arena"}, {"event", "../register"}, {"body", "{}"}},
             not_event},
            {"cloud delivery of a body that is not JSON",
             commands::deliver_cloud_webhook,
             {{"slug", "goo-arena"}, {"event", "tip"}, {"body", "tip"}},
             "the body is not JSON"},
            {"cloud delivery without a slug",
             commands::deliver_cloud_webhook,
             {{"event", "tip"}, {"body", "{}"}},
             "invalid args `slug` for command `deliver_cloud_webhook`: command deliver_cloud_webhook missing required "
             "key "
             "slug"},
            {"replay of a body never kept",
             commands::relay_replay,
             {{"id", 7}},
             "the body of webhook 7 is no longer kept"},
            {"kept body never kept", commands::relay_kept_body, {{"id", 7}}, "the body of webhook 7 is no longer kept"},
        });
    state.relay->stop();
}

// The arguments are well-formed, so the missing relay is the sole reason left to refuse. Replaying
// id 1 must report that too, instead of a body no longer kept.
TEST(RelayRehearsal, RefusesEverythingWithoutARelay) {
    const SharedState no_relay;
    expect_refusals(no_relay, {
                                  {"send",
                                   commands::relay_send_test,
                                   {{"slug", "goo-arena"}, {"event", "food"}, {"body", "{}"}},
                                   "the relay is not running"},
                                  {"replay", commands::relay_replay, {{"id", 1}}, "the relay is not running"},
                                  {"cloud delivery",
                                   commands::deliver_cloud_webhook,
                                   {{"slug", "goo-arena"}, {"event", "tip"}, {"body", "{}"}},
                                   "the relay is not running"},
                              });
}

}  // namespace
