/*
 * Drives the updater over HTTP against a loopback server, with packages signed by a key made for
 * the test, and records what the hand-off would have started. Most tests follow one path: route a
 * package and a manifest, check to get a rid, download under that rid, install, then compare the
 * recorded start with the bytes served. The order matters, since a rid comes from a check and an
 * install needs a finished download. The fixture points temporary files at a folder under its own
 * root, so a test can tell whether a refused package left anything behind. The later tests reach
 * the same path through the command table and look at the compiled-in settings.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/command_table.hpp"
#include "commands/updater.hpp"
#include "loopback_server.hpp"
#include "platform/platform.hpp"
#include "signing_key.hpp"
#include "update/endpoint.hpp"
#include "update/updater.hpp"
#include "update_temp_dir.hpp"
#include "zip_writer.hpp"

using namespace zandori;
using namespace zandori::update;
using nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What the hand-off would have started, and whether the process would have ended.
struct Started {
    fs::path program;
    std::vector<std::string> args;
    // Content and modes are read while the start step runs, so a test can still compare them if
    // the handed-over file is gone afterwards.
    std::string content;
    unsigned mode = 0;
    unsigned dir_mode = 0;
    // Stays -1 until the exit step runs, so a check for 0 also proves that the hand-off got as far
    // as ending the process.
    int exit_code = -1;
};

// The returned steps keep a reference to `started`, so the vector has to outlive the updater that
// holds them; the tests declare it first for that reason. The exit step writes to the last entry
// and therefore relies on a start having been recorded before it.
HandOffSteps recording(std::vector<Started>& started) {
    return HandOffSteps{
        [&started](const fs::path& program, const std::vector<std::string>& args, const fs::path&) -> Result<void> {
            // The mask keeps the nine permission bits and drops the set-id and sticky bits, so a
            // folder with mode 01700 would be recorded as 0700.
            auto mode = [](const fs::path& path) {
                return static_cast<unsigned>(fs::status(path).permissions()) & 0777u;
            };
            started.push_back({program, args, read_file(program), mode(program), mode(program.parent_path())});
            return {};
        },
        [] {
            // The second argument contains a space, which shows whether a hand-off keeps it as one
            // argument or joins it into a longer string.
            return std::vector<std::string>{"--minimized", "two words"};
        },
        [&started](int code) { started.back().exit_code = code; },
    };
}

// Keeps emitted events in order of arrival. The lock covers emits from several threads; the test
// reads `seen` without it, after the handler has returned.
class Events : public EventEmitter {
public:
    void emit(std::string_view event, const ordered_json& payload) override {
        std::lock_guard guard(lock_);
        seen.emplace_back(std::string(event), payload);
    }
    std::mutex lock_;
    std::vector<std::pair<std::string, ordered_json>> seen;
};

// The first line marks this as a setup program; a package without such a beginning, like "just
// text" below, is refused at install. The padding brings the size to 32 + 70000 + 1 = 70033 bytes,
// so a reply in pieces of 16384 needs five of them and the progress events have something to add
// up.
const std::string script = "#!/bin/sh\necho installing 0.3.0\n" + std::string(70000, '#') + "\n";

}  // namespace

class UpdateDownload : public UpdateTempDir {
protected:
    void SetUp() override {
        UpdateTempDir::SetUp();
        key_ = std::make_unique<SigningKey>(root_ / "ours");
        // Packages are written below this folder, which starts out empty, so the tests that refuse
        // a package can simply ask whether it is still empty.
        test_env::use_temp_dir(root_ / "tmp");
        fs::create_directories(root_ / "tmp");
    }
    void TearDown() override {
        // Undone before the base class tears down, so the redirection does not outlast the folder
        // it points to.
        test_env::forget_temp_dir();
        UpdateTempDir::TearDown();
    }

    // Describes a 0.2.0 launcher on Linux x86_64, so the 0.3.0 offered by the tests counts as
    // newer. Operating system, architecture and package kind together select the manifest key
    // `linux-x86_64-setup`. Plain HTTP on loopback has to be allowed because the endpoint is the
    // test's own server.
    UpdaterSettings settings(const std::string& endpoint) const {
        UpdaterSettings s;
        s.endpoints = {endpoint};
        s.pubkey = key_->pubkey();
        s.current_version = "0.2.0";
        s.target_os = "linux";
        s.arch = "x86_64";
        s.package_kind = "setup";
        s.allow_loopback_http = true;
        return s;
    }

    // Offers 0.3.0 with `package` at /pkg under `signature`, checks, answers the rid.
    std::uint32_t offer(Updater& updater, const std::string& signature, Reply package) {
        server_.route("/pkg", std::move(package));
        // Has no `platforms` object, so the package comes from the top-level url and signature.
        ordered_json manifest{{"version", "0.3.0"}, {"url", server_.url("/pkg")}, {"signature", signature}};
        server_.route("/check", Reply{200, manifest.dump(), {}});
        // The header given here is kept with the pending update: a download without options of its
        // own sends it again.
        auto handle = updater.check({{{"Authorization", "Bearer t"}}, std::nullopt});
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // cannot be used in a function that has to return one.
        EXPECT_TRUE(handle.ok()) << handle.error();
        return (*handle)["rid"].get<std::uint32_t>();
    }

    // A pointer, because the key is built from `root_` in SetUp and not when the fixture is
    // constructed.
    std::unique_ptr<SigningKey> key_;
    LoopbackServer server_;
};

TEST_F(UpdateDownload, VerifiedPackageIsHandedToTheSetupProgramWithEventsInOrder) {
    std::vector<Started> started;
    Updater updater(settings(server_.url("/check")), *minisign::decode_public_key(key_->pubkey()), recording(started));
    // Sent in chunks of 16384 bytes, so the reply carries no length in advance; this is why the
    // Started event below reports a null contentLength.
    std::uint32_t rid = offer(updater, key_->sign(script), Reply{200, script, {}, true, 16384});

    std::vector<ordered_json> events;
    auto downloaded = updater.download(
        rid, [&](const ordered_json& m) { events.push_back(m); }, std::nullopt);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    EXPECT_TRUE(started.empty()) << "downloading alone starts nothing";

    // At least Started, one Progress and Finished. The exact number is left open, since what the
    // client reads at a time need not match the pieces the server sends.
    ASSERT_GE(events.size(), 3u);
    // Comparing the dumped text also fixes the order of the keys, which an ordered_json keeps as
    // inserted.
    EXPECT_EQ(events.front().dump(), R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(events.back().dump(), R"({"event":"Finished"})");
    std::size_t total = 0;
    // Skips the first and last events and adds up the chunk lengths in between; they have to come
    // to 70033, so no byte is reported twice or left out.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i]["event"], "Progress");
        total += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, script.size());

    auto seen = server_.requests();
    ASSERT_EQ(seen.back().target, "/pkg");
    EXPECT_EQ(seen.back().headers["accept"], "application/octet-stream");
    EXPECT_EQ(seen.back().headers["authorization"], "Bearer t") << "the download carries the check's headers";

    ASSERT_TRUE(updater.install(rid).ok());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].content, script);
    // What follows /ARGS is the launcher's own arguments, still separate: "two words" remains one
    // element and gets no quotes.
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--minimized", "two words"}));
#ifndef _WIN32
    // Windows has no such modes; the user's temporary folder is closed to others already.
    EXPECT_EQ(started[0].mode, 0700u);
    EXPECT_EQ(started[0].dir_mode, 0700u) << "a folder of its own that only the user can enter";
#endif
    // Shows that the package was written below the redirected temporary folder and started from
    // there.
    EXPECT_TRUE(started[0].program.string().starts_with((root_ / "tmp").string()));
    EXPECT_EQ(started[0].exit_code, 0);
}

// Calls hand_off directly with a ready-made package, so neither server nor signature takes part
// and the test can run on systems without msiexec.
TEST_F(UpdateDownload, InstallerPackagesAreHandedToMsiexecAsOneCommandLine) {
    std::vector<Started> started;
    const Package msi{PackageForm::installer_package, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package", "zandori-setup.msi"};
    ASSERT_TRUE(hand_off(msi, InstallMode::passive, recording(started)).ok());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, platform::system_root() / "System32" / "msiexec.exe");
    // The whole command line arrives as a single string, unlike the separate arguments of a setup
    // program.
    ASSERT_EQ(started[0].args.size(), 1u);
    // The path may come in quotes or bare, depending on whether the temporary folder has spaces in
    // its name, so the pattern accepts both. The launcher's arguments are joined with spaces
    // inside one pair of quotes. regex_match has to cover the entire string, so an extra option
    // would fail too.
    EXPECT_TRUE(std::regex_match(
        started[0].args[0],
        std::regex("/i (\"[^\"]+|\\S+)zandori-setup\\.msi\"? /passive /promptrestart AUTOLAUNCHAPP=True "
                   "LAUNCHAPPARGS=\"--minimized two words\"")))
        << started[0].args[0];
    EXPECT_EQ(started[0].exit_code, 0);
}

// The counterpart of the chunked download: the reply is sent whole, so its length is known and
// Started reports 70033 instead of null.
TEST_F(UpdateDownload, ContentLengthAndReplacementHeaders) {
    std::vector<Started> started;
    Updater updater(settings(server_.url("/check")), *minisign::decode_public_key(key_->pubkey()), recording(started));
    std::uint32_t rid = offer(updater, key_->sign(script), Reply{200, script, {}});
    std::vector<ordered_json> events;
    // Options passed to the download take the place of the check's as a set. The Authorization
    // header is not merged in, which the count of zero below confirms.
    RequestOptions replacement{{{"X-Channel", "dev"}}, std::chrono::milliseconds(10000)};
    ASSERT_TRUE(updater
                    .download(
                        rid, [&](const ordered_json& m) { events.push_back(m); }, replacement)
                    .ok());
    EXPECT_EQ(events.front().dump(),
              R"({"event":"Started","data":{"contentLength":)" + std::to_string(script.size()) + "}}");
    auto seen = server_.requests().back();
    EXPECT_EQ(seen.headers["x-channel"], "dev");
    EXPECT_EQ(seen.headers.count("authorization"), 0u) << "given headers replace the check's";
}

TEST_F(UpdateDownload, FaultsInstallNothing) {
    SigningKey other(root_ / "other");
    std::string tampered = script;
    // Index 40 lies in the padding after the 32 bytes of script, so length and first line stay as
    // they were and the signature is what gives the change away.
    tampered[40] = '!';
    const std::string zip_without_setup = fixtures::make_zip({{"README.txt", "nothing to run"}});
    struct Row {
        const char* name;
        std::string signature;
        Reply package;
        std::string error;
    };
    // The rows follow the order in which a package can fail: the HTTP status, then the signature,
    // then the form of the content. The last two are signed correctly over exactly the bytes
    // served, so they pass verification and are refused for holding no setup program.
    const Row rows[] = {
        {"download refused", key_->sign(script), Reply{404, "", {}},
         "Download request failed with status: 404 Not Found"},
        {"server error", key_->sign(script), Reply{500, "", {}},
         "Download request failed with status: 500 Internal Server Error"},
        {"signed by another key", other.sign(script), Reply{200, script, {}},
         "The signature was created with a different key than the one provided"},
        {"one byte changed", key_->sign(script), Reply{200, tampered, {}}, "The signature verification failed"},
        {"cut short", key_->sign(script), Reply{200, script.substr(0, 1000), {}}, "The signature verification failed"},
        {"signature not base64", "%%%", Reply{200, script, {}}, "the update signature is not valid base64"},
        {"signed, but not a setup program", key_->sign("just text"), Reply{200, "just text", {}},
         "invalid updater binary format"},
        {"signed archive without a setup program", key_->sign(zip_without_setup), Reply{200, zip_without_setup, {}},
         "binary for the current target not found in the archive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Started> started;
        // A new updater for each row, so no pending update or downloaded package carries over from
        // the row before.
        Updater updater(settings(server_.url("/check")), *minisign::decode_public_key(key_->pubkey()),
                        recording(started));
        std::uint32_t rid = offer(updater, row.signature, row.package);
        auto downloaded = updater.download(
            rid, [](const ordered_json&) {}, std::nullopt);
        // Install is tried after a successful download, otherwise the download's error stands. A
        // row thus names the expected message without saying which of the two steps reports it.
        Result<void> outcome = downloaded.ok() ? updater.install(rid) : downloaded;
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error(), row.error);
        EXPECT_TRUE(started.empty());
    }
    // Asked once after the loop, which covers all the rows, as they share the same temporary
    // folder.
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "nothing is written for a refused package";
}

TEST_F(UpdateDownload, EndlessOrSilentPackagesFailBeforeMemoryRunsOutAndStartNothing) {
    UpdaterSettings bounded = settings(server_.url("/check"));
    // 1 << 20 is 1048576 bytes, the 1 MiB named in the expected messages. The small limits keep
    // the test short.
    bounded.package_size_limit = std::uint64_t{1} << 20;
    bounded.download_stall_limit = std::chrono::seconds(1);
    const std::string piece(16 * 1024, 'x');
    struct Row {
        const char* name;
        Reply package;
        std::string error;
    };
    // The endless body reaches the ceiling after 64 pieces of 16 KiB, and the next one goes over
    // it. The second body is 1048577 bytes, one more than allowed. The third goes silent and runs
    // into the one-second limit. None of these bodies matches the signature offered with it, yet
    // the errors speak of size and silence: the limits act before verification.
    const Row rows[] = {
        {"a body without end", Reply{.body = piece, .chunked = true, .pause = 0ms, .endless = true},
         "Download request failed: the package is larger than 1 MiB"},
        {"a length above the ceiling", Reply{.body = std::string((1 << 20) + 1, 'x')},
         "Download request failed: the package is larger than 1 MiB"},
        {"a body that stops coming",
         Reply{.body = piece + piece, .chunked = true, .piece_size = piece.size(), .stalls = true},
         "Download request failed: error sending request for url (" + server_.url("/pkg") +
             "): no data arrived for 1 s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Started> started;
        Updater updater(bounded, *minisign::decode_public_key(key_->pubkey()), recording(started));
        std::uint32_t rid = offer(updater, key_->sign(script), row.package);
        auto downloaded = updater.download(
            rid, [](const ordered_json&) {}, std::nullopt);
        ASSERT_FALSE(downloaded.ok());
        EXPECT_EQ(downloaded.error(), row.error);
        // A failed download leaves no package under the rid, so an install that follows has
        // nothing to hand over.
        EXPECT_FALSE(updater.install(rid).ok());
        EXPECT_TRUE(started.empty());
    }
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

// The stall limit counts the time since data last arrived and not the whole download. The piece
// size is 70033 / 20 + 1 = 3502 bytes, which gives exactly twenty pieces; without the + 1, 13
// bytes would be left for another. The pauses add up to about two seconds, twice the limit, while
// each one is a tenth of it.
TEST_F(UpdateDownload, ASlowPackageThatKeepsComingIsNeverCut) {
    UpdaterSettings patient = settings(server_.url("/check"));
    patient.download_stall_limit = std::chrono::seconds(1);
    std::vector<Started> started;
    Updater updater(patient, *minisign::decode_public_key(key_->pubkey()), recording(started));
    // Twenty pieces a tenth of a second apart: longer in all than the stall limit.
    std::uint32_t rid =
        offer(updater, key_->sign(script),
              Reply{.body = script, .chunked = true, .piece_size = script.size() / 20 + 1, .pause = 100ms});
    auto downloaded = updater.download(
        rid, [](const ordered_json&) {}, std::nullopt);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    ASSERT_TRUE(updater.install(rid).ok());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].content, script);
}

// An empty body with a valid signature downloads without error, but as no data arrives there is
// neither a Started nor a Progress event. Install then refuses it, since nothing in it marks a
// setup program.
TEST_F(UpdateDownload, EmptyPackageSendsOnlyFinished) {
    std::vector<Started> started;
    Updater updater(settings(server_.url("/check")), *minisign::decode_public_key(key_->pubkey()), recording(started));
    std::uint32_t rid = offer(updater, key_->sign(""), Reply{200, "", {}});
    std::vector<std::string> events;
    ASSERT_TRUE(updater
                    .download(
                        rid, [&](const ordered_json& m) { events.push_back(m.dump()); }, std::nullopt)
                    .ok());
    EXPECT_EQ(events, std::vector<std::string>{R"({"event":"Finished"})"});
    auto installed = updater.install(rid);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error(), "invalid updater binary format");
}

// The most specific key, `linux-x86_64-setup`, wins over `linux-x86_64` and the top-level url,
// although it stands last in the manifest. The other two addresses answer 500, so choosing either
// would fail the download.
TEST_F(UpdateDownload, PackageIsChosenFromPlatformsInKeyOrder) {
    const std::string archive = fixtures::make_zip({{"docs/notes.txt", "x"}, {"zandori-setup", script}});
    server_.route("/kind", Reply{200, archive, {}});
    server_.route("/plain", Reply{500, "", {}});
    server_.route("/top", Reply{500, "", {}});
    ordered_json manifest = ordered_json::parse(R"({"version": "0.3.0", "url": "", "signature": "",
        "platforms": {"linux-x86_64": {"url": "", "signature": ""}, "linux-x86_64-setup": {"url": "", "signature": ""}}})");
    manifest["url"] = server_.url("/top");
    manifest["platforms"]["linux-x86_64"]["url"] = server_.url("/plain");
    manifest["platforms"]["linux-x86_64-setup"]["url"] = server_.url("/kind");
    // The signature covers the archive as served, not the program inside it, so verification comes
    // before unpacking.
    manifest["platforms"]["linux-x86_64-setup"]["signature"] = key_->sign(archive);
    server_.route("/check", Reply{200, manifest.dump(), {}});

    std::vector<Started> started;
    Updater updater(settings(server_.url("/check")), *minisign::decode_public_key(key_->pubkey()), recording(started));
    auto handle = updater.check({});
    ASSERT_TRUE(handle.ok()) << handle.error();
    std::uint32_t rid = (*handle)["rid"];
    auto downloaded = updater.download(
        rid, [](const ordered_json&) {}, std::nullopt);
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    ASSERT_TRUE(updater.install(rid).ok());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].content, script) << "the setup program is taken out of the signed archive";
}

TEST_F(UpdateDownload, PageOperationsThroughTheCommandTable) {
    commands::CommandTable table;
    // A key that cannot be decoded makes registration fail before any command is added, so the
    // same table can be used again below.
    auto bad = settings("");
    bad.pubkey = "not a key";
    auto refused = commands::register_updater(table, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the update public key is not valid base64");
    EXPECT_EQ(table.find("updater.check"), nullptr);

    std::vector<Started> started;
    ASSERT_TRUE(commands::register_updater(table, settings(server_.url("/check")), recording(started)).ok());
    for (const char* name : {"updater.check", "updater.download", "updater.install", "updater.download_and_install"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(table.find(name), nullptr);
        // The test calls the handlers directly on its own thread, so this is the one place that
        // checks where they are meant to run.
        EXPECT_EQ(table.find(name)->runs_on, commands::RunsOn::worker);
    }

    server_.route("/pkg", Reply{200, script, {}, true, 30000});
    ordered_json manifest{{"version", "0.3.0"}, {"url", server_.url("/pkg")}, {"signature", key_->sign(script)}};
    server_.route("/check", Reply{200, manifest.dump(), {}});
    Events events;
    SharedState state;
    commands::Context context{events, state};
    auto call = [&](const char* name, const nlohmann::json& args) { return table.find(name)->handler(args, context); };

    struct Row {
        const char* name;
        const char* command;
        nlohmann::json args;
        const char* error;
    };
    // These rows run after the check below, so rid 1 exists but has not been downloaded. Most fail
    // on their arguments, and none may use up the rid, because the install after the loop still
    // needs it.
    const Row rows[] = {
        {"headers not pairs",
         "updater.check",
         {{"headers", {"Authorization"}}},
         "invalid args `headers` for command `updater.check`: invalid type: string \"Authorization\", expected a "
         "[name, value] pair"},
        {"header value with a line break",
         "updater.check",
         {{"headers", {{"X-A", "a\r\nX-Injected: 1"}}}},
         "invalid args `headers` for command `updater.check`: invalid header value for X-A"},
        {"timeout not a number",
         "updater.check",
         {{"timeout", "soon"}},
         "invalid args `timeout` for command `updater.check`: invalid type: string \"soon\", expected u64"},
        {"rid missing",
         "updater.download_and_install",
         {{"onEvent", 7}},
         "invalid args `rid` for command `updater.download_and_install`: command updater.download_and_install missing "
         "required key rid"},
        {"channel missing",
         "updater.download",
         {{"rid", 1}},
         "invalid args `onEvent` for command `updater.download`: command updater.download missing required key "
         "onEvent"},
        {"channel with odd characters",
         "updater.download",
         {{"rid", 1}, {"onEvent", "a b"}},
         "invalid args `onEvent` for command `updater.download`: invalid type: string \"a b\", expected a channel id"},
        {"unknown rid", "updater.download_and_install", {{"rid", 99}, {"onEvent", 7}}, "no pending update with rid 99"},
        {"install before download", "updater.install", {{"rid", 1}}, "the update with rid 1 has not been downloaded"},
        {"downloads neither waited for nor cancelled",
         "updater.install",
         {{"rid", 1}, {"downloads", "later"}},
         "invalid args `downloads` for command `updater.install`: unknown choice `later`, expected `wait` or "
         "`cancel`"},
    };
    auto handle = call("updater.check", {{"headers", {{"Authorization", "Bearer t"}}}, {"timeout", 5000}});
    ASSERT_TRUE(handle.ok()) << handle.error();
    // Fatal, because the rows and the final install are written for rid 1.
    ASSERT_EQ((*handle)["rid"], 1);
    EXPECT_EQ((*handle)["version"], "0.3.0");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto answer = call(row.command, row.args);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error(), row.error);
    }
    EXPECT_TRUE(started.empty());

    auto installed = call("updater.download_and_install", {{"rid", 1}, {"onEvent", 7}});
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].exit_code, 0);
    ASSERT_GE(events.seen.size(), 3u);
    // The channel id given as onEvent becomes part of the event name, so 7 leads to
    // `updater-channel-7`.
    for (const auto& [event, payload] : events.seen) EXPECT_EQ(event, "updater-channel-7");
    EXPECT_EQ(events.seen.front().second["event"], "Started");
    EXPECT_EQ(events.seen.back().second["event"], "Finished");
    EXPECT_EQ(server_.requests().back().headers["authorization"], "Bearer t");
}

// Guards the values built into the program: a key that does not decode would make registration
// fail, as `bad` does above. No recording steps are passed, which is fine because nothing is
// checked or installed here.
TEST(UpdateSettings, CompiledInSettingsRegister) {
    auto settings = compiled_settings();
    EXPECT_EQ(settings.pubkey.size(), 152u);
    ASSERT_EQ(settings.endpoints.size(), 1u);
    EXPECT_TRUE(check_endpoint_scheme(settings.endpoints[0], settings.allow_loopback_http).ok());
    commands::CommandTable table;
    auto registered = commands::register_updater(table, settings);
    EXPECT_TRUE(registered.ok()) << registered.error();
}
