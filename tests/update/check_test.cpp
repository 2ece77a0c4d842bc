/*
 * Runs update checks against a local HTTP server and compares the answer, or the exact error text,
 * with what each manifest should lead to. Each test sets a route, points an updater's endpoint at
 * it and calls `check`, which gives null for no update or a JSON handle for a newer version. The
 * tables share one server across their rows. No package is fetched here, so the key and the
 * hand-off steps are fillers.
 */
#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "signing_key.hpp"
#include "update/endpoint.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"
#include "update_temp_dir.hpp"

using namespace zandori;
using namespace zandori::update;
using nlohmann::ordered_json;

namespace {

// These values fix what a check looks for: with Linux, x86_64 and "setup" the platform keys are
// `linux-x86_64-setup` first and then plain `linux-x86_64`. Plain HTTP on loopback has to be
// allowed, because the test server's URLs use it.
UpdaterSettings settings_for(const std::string& endpoint, const std::string& current) {
    UpdaterSettings settings;
    settings.endpoints = {endpoint};
    settings.current_version = current;
    settings.target_os = "linux";
    settings.arch = "x86_64";
    settings.package_kind = "setup";
    settings.allow_loopback_http = true;
    return settings;
}

// The first step fails with a text of its own, so a check that went on to install something would
// be noticed. The others do nothing.
HandOffSteps no_hand_off() {
    return {[](auto&, auto&, auto&) -> Result<void> { return fail("not expected"); },
            [] { return std::vector<std::string>{}; }, [](int) {}};
}

// Any valid key: a check never verifies anything.
minisign::PublicKey any_key() { return minisign::PublicKey{}; }

}  // namespace

TEST(UpdateCheck, ManifestAnswersHaveTheirResults) {
    LoopbackServer server;
    // Spliced in either beside the version, as a manifest for one platform, or inside an entry of
    // `platforms`.
    const std::string pkg = R"("url": "https://example.test/zandori-setup", "signature": "c2ln")";
    struct Row {
        const char* name;
        int status;
        std::string body;
        const char* current;
        const char* expected;  // handle version, "null", or the error text ("!" + prefix = starts with)
    };
    // Versions compare by semantic version rules: 1.0.0 is above 1.0.0-rc.2, and rc.10 is above
    // rc.9 because the parts compare as numbers. The version is judged before the package is
    // looked up, so 0.1.0 without a Linux package is simply no update, while 0.3.0 without one is
    // an error.
    const Row rows[] = {
        {"204 means no update", 204, "", "0.2.0", "null"},
        {"equal version", 200, R"({"version": "0.2.0", )" + pkg + "}", "0.2.0", "null"},
        {"older version without a package for us is not searched", 200,
         R"({"version": "0.1.0", "platforms": {"windows-x86_64": {)" + pkg + "}}}", "0.2.0", "null"},
        {"newer version without a package for us", 200,
         R"({"version": "0.3.0", "platforms": {"windows-x86_64": {)" + pkg + "}}}", "0.2.0",
         "None of the fallback platforms `[\"linux-x86_64-setup\", \"linux-x86_64\"]` were found in the response "
         "`platforms` object"},
        {"leading v dropped", 200, R"({"version": "v0.3.0", )" + pkg + "}", "0.2.0", "0.3.0"},
        {"several leading v dropped", 200, R"({"version": "vv0.3.0", )" + pkg + "}", "0.2.0", "0.3.0"},
        {"name instead of version", 200, R"({"name": "v0.3.0", )" + pkg + "}", "0.2.0", "0.3.0"},
        {"release above its pre-release", 200, R"({"version": "1.0.0", )" + pkg + "}", "1.0.0-rc.2", "1.0.0"},
        {"pre-release above the previous release", 200, R"({"version": "1.1.0-beta.1", )" + pkg + "}", "1.0.0",
         "1.1.0-beta.1"},
        {"later pre-release", 200, R"({"version": "1.0.0-rc.10", )" + pkg + "}", "1.0.0-rc.9", "1.0.0-rc.10"},
        {"plain key when the kind is not listed", 200,
         R"({"version": "0.3.0", "platforms": {"linux-x86_64": {)" + pkg + "}}}", "0.2.0", "0.3.0"},
        {"server error", 500, "oops", "0.2.0", "Could not fetch a valid release JSON from the remote"},
        {"not found", 404, "", "0.2.0", "Could not fetch a valid release JSON from the remote"},
        {"body not JSON", 200, "<html>", "0.2.0", "!error decoding response body: "},
        {"empty body", 200, "", "0.2.0", "!error decoding response body: "},
        {"not an object", 200, "[1]", "0.2.0", "invalid type: sequence, expected an update manifest object"},
        {"no version", 200, "{" + pkg + "}", "0.2.0", "missing field `version`"},
        {"version and name both", 200, R"({"version": "1.0.0", "name": "1.0.0", )" + pkg + "}", "0.2.0",
         "duplicate field `version`"},
        {"version not a string", 200, R"({"version": 3, )" + pkg + "}", "0.2.0",
         "invalid type: integer `3`, expected a string"},
        {"version not semver", 200, R"({"version": "1.2", )" + pkg + "}", "0.2.0",
         "invalid value for `version`: unexpected end of input, expected major.minor.patch"},
        {"no url", 200, R"({"version": "0.3.0", "signature": "c2ln"})", "0.2.0",
         "the `url` field was not set on the updater response"},
        {"no signature", 200, R"({"version": "0.3.0", "url": "https://example.test/a"})", "0.2.0",
         "the `signature` field was not set on the updater response"},
        {"url not a string", 200, R"({"version": "0.3.0", "url": 1, "signature": "c2ln"})", "0.2.0",
         "invalid type: integer `1`, expected a string"},
        {"relative url", 200, R"({"version": "0.3.0", "url": "/setup", "signature": "c2ln"})", "0.2.0",
         "invalid value for `url`: relative URL without a base"},
        {"bad pub_date", 200, R"({"version": "0.3.0", "pub_date": "2026-13-01T00:00:00Z", )" + pkg + "}", "0.2.0",
         "invalid value for `pub_date`: the month is out of range"},
        {"pub_date without offset", 200, R"({"version": "0.3.0", "pub_date": "2026-01-01T00:00:00", )" + pkg + "}",
         "0.2.0", "invalid value for `pub_date`: the offset is missing"},
        {"notes not a string", 200, R"({"version": "0.3.0", "notes": [], )" + pkg + "}", "0.2.0",
         "invalid type: sequence, expected a string"},
        {"platforms not an object", 200, R"({"version": "0.3.0", "platforms": []})", "0.2.0",
         "invalid type: sequence, expected a map"},
        {"platform entry without signature", 200,
         R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": "https://example.test/a"}}})", "0.2.0",
         "missing field `signature`"},
        {"platform entry not an object", 200, R"({"version": "0.3.0", "platforms": {"linux-x86_64": "x"}})", "0.2.0",
         "invalid type: string \"x\", expected a platform entry object"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A path of its own for each row, /u/1, /u/2 and so on, keeps an earlier row's answer from
        // being served to a later one.
        const std::string target = "/u/" + std::to_string(++n);
        // The JSON content type goes with each row, also with bodies such as `<html>`, so those
        // are refused for their content and not for their label.
        server.route(target, Reply{row.status, row.body, {{"Content-Type", "application/json"}}});
        Updater updater(settings_for(server.url(target), row.current), any_key(), no_hand_off());
        auto answer = updater.check({});
        // The first characters choose the check: "null" for no update, "!" for the start of an
        // error, a digit for the offered version, and otherwise the full error text. An expected
        // error must therefore not begin with a digit.
        std::string expected = row.expected;
        if (expected == "null") {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_TRUE(answer->is_null()) << answer->dump();
        } else if (expected.starts_with("!")) {
            ASSERT_FALSE(answer.ok());
            // Compares the start alone, without the "!" mark, because the JSON parser's own
            // wording follows it.
            EXPECT_TRUE(answer.error().starts_with(expected.substr(1))) << answer.error();
        } else if (std::isdigit(static_cast<unsigned char>(expected[0]))) {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ((*answer)["version"], expected);
        } else {
            ASSERT_FALSE(answer.ok()) << answer->dump();
            EXPECT_EQ(answer.error(), expected);
        }
    }
}

TEST(UpdateCheck, HandleCarriesTheOfferAndTheRequestCarriesTheHeaders) {
    LoopbackServer server;
    const std::string manifest =
        R"({"version":"v0.3.0-rc.1","notes":"Faster installs","pub_date":"2026-03-01t10:00:00.500+00:00",)"
        R"("platforms":{"linux-x86_64":{"url":"https://example.test/a","signature":"c2ln"}},"extra":[1,2]})";
    // The manifest is served on this one path, so getting it proves that the placeholders were
    // filled in correctly: also the one whose braces are percent-encoded, and with the "+" of the
    // version written as %2B.
    server.route("/updates/launcher/linux/x86_64/0.2.0%2Bbuild.5/setup", Reply{200, manifest, {}});
    auto settings =
        settings_for(server.url("/updates/launcher/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/{{bundle_type}}"),
                     "0.2.0+build.5");
    Updater updater(settings, any_key(), no_hand_off());

    // The caller's `Accept` is there to be overruled, while `Authorization` has to pass through;
    // the recorded request shows both below.
    auto first = updater.check({{{"Authorization", "Bearer dev-token"}, {"Accept", "text/html"}}, std::nullopt});
    ASSERT_TRUE(first.ok()) << first.error();
    // The same updater again but without headers, to show that those of the first check are not
    // kept.
    auto second = updater.check({});
    ASSERT_TRUE(second.ok()) << second.error();

    ordered_json expected;
    // Copied from the answer, because the id is not known in advance. That two checks get
    // different ids is tested separately below.
    expected["rid"] = (*first)["rid"];
    expected["currentVersion"] = "0.2.0+build.5";
    expected["version"] = "0.3.0-rc.1";
    // The lower-case "t" becomes "T", ".500" loses its zeros and "+00:00" becomes "Z".
    expected["date"] = "2026-03-01T10:00:00.5Z";
    expected["body"] = "Faster installs";
    // The manifest as it was sent: the version keeps its "v" here, and the unknown field `extra`
    // is still there.
    expected["rawJson"] = ordered_json::parse(manifest);
    // `ordered_json` keeps the order of insertion, so comparing the dumps also fixes the order of
    // the keys.
    EXPECT_EQ(first->dump(), expected.dump());
    EXPECT_NE((*first)["rid"], (*second)["rid"]) << "each check makes its own pending update";

    auto seen = server.requests();
    // Fatal, since the lines below index both requests.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers["accept"], "application/json");
    EXPECT_EQ(seen[0].headers["authorization"], "Bearer dev-token");
    EXPECT_TRUE(seen[0].headers["user-agent"].starts_with("zandori-updater/"));
    EXPECT_EQ(seen[1].headers.count("authorization"), 0u);
}

// Each date goes through a whole check, from the manifest to the handle's `date`. An offset is
// kept and the time is not converted to UTC: 10:00 at +02:30 stays 10:00 at +02:30.
TEST(UpdateCheck, DatesAreWrittenAgainInCanonicalForm) {
    LoopbackServer server;
    struct Row {
        const char* name;
        const char* pub_date;
        const char* date;
    };
    const Row rows[] = {
        {"UTC", "2026-03-01T10:00:00Z", "2026-03-01T10:00:00Z"},
        {"offset kept", "2026-03-01T10:00:00+02:30", "2026-03-01T10:00:00+02:30"},
        {"negative zero offset is UTC", "2026-03-01T10:00:00-00:00", "2026-03-01T10:00:00Z"},
        {"fraction without trailing zeros", "2026-03-01T10:00:00.120000Z", "2026-03-01T10:00:00.12Z"},
        {"zero fraction dropped", "2026-03-01T10:00:00.000Z", "2026-03-01T10:00:00Z"},
        {"leap day", "2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = "/d/" + std::to_string(++n);
        server.route(target,
                     Reply{200,
                           std::string(R"({"version":"1.0.0","url":"https://e.test/a","signature":"s","pub_date":")") +
                               row.pub_date + "\"}",
                           {}});
        Updater updater(settings_for(server.url(target), "0.1.0"), any_key(), no_hand_off());
        auto answer = updater.check({});
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ((*answer)["date"], row.date);
    }
    Updater updater(settings_for(server.url("/d/1"), "0.1.0"), any_key(), no_hand_off());
    // Gives the first row's path a new answer. The updater above already exists, but it asks the
    // server only in `check`. 2023 is not a leap year, so its 29 February is refused, while the
    // table accepts that of 2024.
    server.route(
        "/d/1",
        Reply{200,
              R"({"version":"1.0.0","url":"https://e.test/a","signature":"s","pub_date":"2023-02-29T00:00:00Z"})",
              {}});
    auto answer = updater.check({});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "invalid value for `pub_date`: the day is out of range");
}

// Counts the server's requests around each check. A refused endpoint must leave the count as it
// was, which shows that the rules come before the network.
TEST(UpdateCheck, EndpointRulesAreCheckedBeforeAnyRequest) {
    LoopbackServer server;
    server.route("/m", Reply{204, "", {}});
    const std::string https_text = "The configured updater endpoint must use a secure protocol like `https`.";
    struct Row {
        const char* name;
        std::vector<std::string> endpoints;
        bool allow_loopback_http;
        std::string expected;  // "" = the check reaches the server
    };
    const Row rows[] = {
        {"no endpoint", {}, true, "Updater does not have any endpoints set."},
        {"plain http elsewhere", {"http://example.test/m"}, true, https_text},
        {"plain http on loopback when not allowed", {server.url("/m")}, false, https_text},
        {"one bad endpoint refuses the whole list", {server.url("/m"), "http://example.test/m"}, true, https_text},
        {"plain http on loopback when allowed", {server.url("/m")}, true, ""},
        {"localhost counts as loopback", {"http://localhost:" + std::to_string(server.port()) + "/m"}, true, ""},
        {"a host that only starts like loopback", {"http://127.0.0.1.example.test/m"}, true, https_text},
        {"user info does not make a host loopback", {"http://127.0.0.1@example.test/m"}, true, https_text},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto settings = settings_for("", "1.0.0");
        // Replaces the single endpoint that `settings_for` put in, so that a row can have none or
        // several.
        settings.endpoints = row.endpoints;
        settings.allow_loopback_http = row.allow_loopback_http;
        // The server is shared and its list of requests grows from row to row, so the number is
        // compared with the one just before the check.
        auto before = server.requests().size();
        auto answer = Updater(settings, any_key(), no_hand_off()).check({});
        if (row.expected.empty()) {
            ASSERT_TRUE(answer.ok()) << answer.error();
            EXPECT_EQ(server.requests().size(), before + 1);
        } else {
            ASSERT_FALSE(answer.ok());
            EXPECT_EQ(answer.error(), row.expected);
            EXPECT_EQ(server.requests().size(), before);
        }
    }
    // The scheme compares without regard to case, and HTTPS needs no loopback permission.
    EXPECT_TRUE(check_endpoint_scheme("HTTPS://updates.example.test/x", false).ok());
}

TEST(UpdateCheck, UnreachableEndpointGivesTheClientsDescription) {
    // Declared outside the block so that it outlives the server. The server is destroyed at the
    // closing brace, which leaves a well-formed address with nothing listening on it.
    std::string url;
    {
        LoopbackServer closed;
        url = closed.url("/gone");
    }
    auto answer = Updater(settings_for(url, "1.0.0"), any_key(), no_hand_off()).check({});
    ASSERT_FALSE(answer.ok());
    // The reason after the colon comes from the network layer and can differ between systems, so
    // the check stops at the fixed part with the URL.
    EXPECT_TRUE(answer.error().starts_with("error sending request for url (" + url + "): ")) << answer.error();
}
