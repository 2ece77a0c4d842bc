/*
 * Runs updaters against a loopback server through a 204, a 500, a malformed answer and a download
 * with a wrong signature, then searches the log text those runs produced. A sink installed in the
 * process-wide logger appends each line to one shared string under a mutex. The sink has to be in
 * place before the first updater runs, so the test begins by calling captured().
 */
#include <gtest/gtest.h>

#include "logging/log.hpp"
#include "loopback_server.hpp"
#include "signing_key.hpp"
#include "update/updater.hpp"
#include "update_temp_dir.hpp"

using namespace zandori;
using namespace zandori::update;

namespace {

struct Lines {
    std::mutex lock;
    std::string text;
};

// Holds only a reference: the logger takes ownership of the sink, while the text has to stay
// readable from the test.
class Capture : public logging::Sink {
public:
    explicit Capture(Lines& lines) : lines_(lines) {}
    void write(std::string_view line) override {
        std::lock_guard guard(lines_.lock);
        lines_.text += line;
    }

private:
    Lines& lines_;
};

// The process-wide logging facility is set up once per process, as at start-up.
Lines& captured() {
    // The lambda runs on the first call only; later calls return the same object, with the text
    // gathered so far still in it. It is never deleted, so the installed sink's reference stays
    // valid until the process ends.
    static Lines* lines = [] {
        auto* l = new Lines;
        std::vector<std::unique_ptr<logging::Sink>> sinks;
        sinks.push_back(std::make_unique<Capture>(*l));
        logging::install(std::make_unique<logging::Logger>([] { return std::chrono::system_clock::time_point{}; },
                                                           std::move(sinks)));
        return l;
    }();
    return *lines;
}

}  // namespace

class UpdateLog : public UpdateTempDir {};

TEST_F(UpdateLog, DiagnosticsAtEveryLevelButNeverTheAuthorizationHeader) {
    Lines& lines = captured();
    LoopbackServer server;
    SigningKey key(root_ / "key");
    const std::string package = "#!/bin/sh\n";
    server.route("/none", Reply{204, "", {}});
    server.route("/broken", Reply{500, "", {}});
    server.route("/malformed", Reply{200, "{}", {}});
    server.route("/pkg", Reply{200, package, {}});
    // The signature covers "other bytes" instead of the package, so check() succeeds with this
    // offer and the failure comes only in download().
    server.route(
        "/offer",
        Reply{200,
              nlohmann::json{{"version", "9.0.0"}, {"url", server.url("/pkg")}, {"signature", key.sign("other bytes")}}
                  .dump(),
              {}});

    UpdaterSettings settings;
    settings.current_version = "1.0.0";
    settings.target_os = "linux";
    settings.arch = "x86_64";
    settings.allow_loopback_http = true;
    const RequestOptions secret{{{"Authorization", "Bearer s3cret-t0ken"}}, std::nullopt};
    HandOffSteps never{[](auto&, auto&, auto&) -> Result<void> { return fail("not expected"); },
                       [] { return std::vector<std::string>{}; }, [](int) {}};
    auto updater_for = [&](const std::string& target) {
        settings.endpoints = {server.url(target)};
        return std::make_unique<Updater>(settings, *minisign::decode_public_key(key.pubkey()), never);
    };

    ASSERT_TRUE(updater_for("/none")->check(secret).ok());
    ASSERT_FALSE(updater_for("/broken")->check(secret).ok());
    ASSERT_FALSE(updater_for("/malformed")->check(secret).ok());
    // Kept in a variable, unlike the updaters above, because download() is called on the same
    // updater whose check() returned the rid.
    auto offering = updater_for("/offer");
    auto handle = offering->check(secret);
    ASSERT_TRUE(handle.ok()) << handle.error();
    ASSERT_FALSE(offering->download((*handle)["rid"], [](const nlohmann::ordered_json&) {}, std::nullopt).ok());

    std::lock_guard guard(lines.lock);
    const std::string& log = lines.text;
    // The plain literals are wrapped in std::string because the type of a braced list is deduced
    // only if its elements all have the same type.
    for (const std::string expected : {
             "[zandori::update][DEBUG] checking for updates at " + server.url("/none") + "\n",
             std::string("[zandori::update][DEBUG] update endpoint returned 204 No Content\n"),
             std::string("[zandori::update][ERROR] update endpoint did not respond with a successful status code\n"),
             std::string("[zandori::update][ERROR] failed to deserialize update response: missing field `version`\n"),
             "[zandori::update][DEBUG] downloading the update from " + server.url("/pkg") + "\n",
             std::string("[zandori::update][ERROR] update signature rejected: The signature verification failed\n"),
         }) {
        SCOPED_TRACE(expected);
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("s3cret-t0ken"), std::string::npos) << log;
}
