// A small game for the launcher's catalogue: it registers with the webhook
// relay and shows every webhook event it receives.
//
//   <program> [--slug SLUG] [--relay-port PORT] [--headless]
//
// Without --slug the slug is the program's own file name without ".exe", so
// one binary serves as keyjam.exe, crowd-quiz.exe or bin/goo-arena.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "event_view.hpp"
#include "relay_registration.hpp"
#include "webhook_server.hpp"

namespace {

struct Options {
    std::string slug;
    sample::RelayAddress relay;
    bool headless = false;
};

std::string slug_from_program(std::string_view program) {
    const auto slash = program.find_last_of('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    if (program.size() > 4 && program.substr(program.size() - 4) == ".exe") program.remove_suffix(4);
    return std::string(program);
}

bool parse(int argc, char** argv, Options& options) {
    options.slug = slug_from_program(argc > 0 ? argv[0] : "sample-game");
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--slug" && i + 1 < argc) {
            options.slug = argv[++i];
        } else if (arg == "--relay-port" && i + 1 < argc) {
            const long port = std::strtol(argv[++i], nullptr, 10);
            if (port <= 0 || port > 65535) return false;
            options.relay.port = static_cast<std::uint16_t>(port);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--slug SLUG] [--relay-port PORT] [--headless]\n", argv[0]);
        return 2;
    }
    auto view = sample::make_event_view(argc, argv, options.slug + " - webhooks", options.headless);

    sample::WebhookServer server([&view](const sample::Webhook& hook) {
        view->show("event " + hook.event + ": " + (hook.body.empty() ? "(empty body)" : hook.body));
    });
    if (const auto error = server.start(); !error.empty()) {
        std::fprintf(stderr, "cannot listen for webhooks: %s\n", error.c_str());
        return 1;
    }
    view->show("listening for webhooks on 127.0.0.1:" + std::to_string(server.port()));

    sample::RelayRegistration registration(options.relay, options.slug, server.port(),
                                           [&view](const std::string& status) { view->show(status); });
    registration.start();
    view->run();
    registration.stop();
    return 0;
}
