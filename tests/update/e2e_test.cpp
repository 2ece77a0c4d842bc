// The whole self-update on Linux: an installed launcher of version 1.0.0
// checks a loopback endpoint offering 2.0.0, downloads and verifies it, hands
// it to the setup program and exits 0; the setup program replaces the
// installation and starts 2.0.0, which reports its version and arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_server.hpp"
#include "platform/platform.hpp"
#include "signing_key.hpp"
#include "update_temp_dir.hpp"

namespace fs = std::filesystem;
using zandori::platform::run_and_wait;

namespace {

// The launcher exits once the setup program has been started, so the report appears some time
// later. Polls for at most 600 × 50 ms = 30 s and then reads whether or not the file turned up.
// The extra pause is there because the shell creates the file before it has written the lines into
// it.
std::string wait_for(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(file);
}

}  // namespace

// Builds real setup programs with the packaging script and runs them as child processes in a home
// folder of its own. A test installs 1.0.0 first, then routes an answer for the endpoint, then
// runs the installed launcher.
class SelfUpdate : public UpdateTempDir {
protected:
    void SetUp() override {
        UpdateTempDir::SetUp();
        home_ = root_ / "home";
        fs::create_directories(root_ / "tmp");
        // The environment set here is inherited by every process the test starts: setup program,
        // launcher and the launcher started after the update. This keeps them all below `root_`.
        // setenv copies its arguments, so the temporary strings may go away.
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("ZANDORI_E2E_REPORT", report().c_str(), 1);
        key_ = std::make_unique<SigningKey>(root_ / "keys");
    }

    fs::path install_root() const { return home_ / ".local/share/zandori-launcher"; }
    fs::path report() const { return root_ / "report.txt"; }
    // The link's target is relative to the installation, such as `versions/1.0.0-...`, so it has
    // to be joined with install_root() before it is compared with full paths. Throws if the link
    // is missing.
    fs::path current() const { return fs::read_symlink(install_root() / "current"); }

    fs::path make_setup(const std::string& version, const fs::path& launcher) {
        fs::path out = root_ / ("setup-" + version);
        auto code = run_and_wait("/bin/sh", {ZANDORI_SOURCE_DIR "/packaging/linux/make-linux-setup.sh", version,
                                             launcher.string(), out.string()});
        EXPECT_TRUE(code.ok() && *code == 0);
        return out;
    }

    // Version 2.0.0: a launcher that only writes its version and arguments.
    fs::path make_release_b() {
        fs::path b = root_ / "b" / "zandori";
        // The quoted "$@" gives one line per argument, so "two words" shows up as a single `arg`
        // line if it survived the hand-off intact. The report's path is looked up in the
        // environment when the script runs.
        write_file(b,
                   "#!/bin/sh\n{ echo \"version 2.0.0\"; for a in \"$@\"; do echo \"arg $a\"; done; } > "
                   "\"$ZANDORI_E2E_REPORT\"\n");
        return make_setup("2.0.0", b);
    }

    void install_a() {
        auto code = run_and_wait(make_setup("1.0.0", ZANDORI_E2E_LAUNCHER), {"/S"});
        ASSERT_TRUE(code.ok() && *code == 0);
        // The directory name goes on after the version, so the comparison is limited to the
        // prefix.
        ASSERT_TRUE(current().string().starts_with("versions/1.0.0-")) << current();
    }

    // Signs `package` into a manifest offered for 1.0.0 on the server.
    void publish(const fs::path& package, const fs::path& secret_key) {
        // The key is a parameter so that a test can sign with one the launcher does not accept.
        // The manifest is routed at the address that the endpoint template yields for target
        // `linux` and version 1.0.0.
        fs::path manifest = root_ / "manifest.json";
        server_.route("/packages/zandori-setup", Reply{200, read_file(package), {}, true, 8192});
        auto code = run_and_wait(
            "/bin/sh", {ZANDORI_SOURCE_DIR "/scripts/release/sign-release.sh", "--key", secret_key.string(),
                        "--version", "2.0.0", "--out", manifest.string(), "--package", package.string(), "--url",
                        server_.url("/packages/zandori-setup"), "--platform", "linux-x86_64-setup"});
        ASSERT_TRUE(code.ok() && *code == 0);
        server_.route("/updates/launcher/linux/1.0.0", Reply{200, read_file(manifest), {}});
    }

    std::uint32_t run_launcher() {
        // Runs the installed command, not the build's own binary, and always passes the public
        // half of `key_`. The 255 stands for a launcher that could not be run and differs from its
        // own exit codes 0, 1 and 3.
        auto code = run_and_wait(home_ / ".local/bin/zandori",
                                 {"--endpoint", server_.url("/updates/launcher/{{target}}/{{current_version}}"),
                                  "--pubkey", key_->pubkey(), "--version", "1.0.0", "--minimized", "two words"});
        EXPECT_TRUE(code.ok());
        return code.ok() ? *code : 255;
    }

    fs::path home_;
    std::unique_ptr<SigningKey> key_;
    LoopbackServer server_;
};

TEST_F(SelfUpdate, LauncherAInstallsBWhichStartsWithTheSameArguments) {
    install_a();
    publish(make_release_b(), key_->secret_key());

    EXPECT_EQ(run_launcher(), 0u);
    // The new version receives the old one's complete arguments, including the endpoint with its
    // placeholders still unfilled.
    EXPECT_EQ(wait_for(report()), "version 2.0.0\narg --endpoint\narg " +
                                      server_.url("/updates/launcher/{{target}}/{{current_version}}") +
                                      "\narg --pubkey\narg " + key_->pubkey() +
                                      "\narg --version\narg 1.0.0\narg --minimized\narg two words\n");
    EXPECT_TRUE(current().string().starts_with("versions/2.0.0-")) << current();
    int versions = 0;
    // Entries starting with a dot are left out of the count, so it covers installed versions.
    for (auto& entry : fs::directory_iterator(install_root() / "versions"))
        versions += entry.path().filename().string()[0] != '.';
    EXPECT_EQ(versions, 1) << "the replaced version is removed";
    EXPECT_EQ(read_file(install_root() / "current" / "VERSION"), "2.0.0\n");
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the setup program removes the folder it was handed in";
}

TEST_F(SelfUpdate, PackageSignedByAnotherKeyIsNeverStarted) {
    install_a();
    SigningKey other(root_ / "other");
    publish(make_release_b(), other.secret_key());

    EXPECT_EQ(run_launcher(), 1u) << "the launcher keeps running and reports the failure";
    // Gives a setup program started by mistake time to write its report; without the pause the
    // next check could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(report()));
    EXPECT_TRUE(current().string().starts_with("versions/1.0.0-"));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "nothing is written for a refused package";
}

TEST_F(SelfUpdate, FailedInstallLeavesTheOldLauncherRunnable) {
    install_a();
    const fs::path before = current();
    std::string setup = read_file(make_release_b());
    fs::path broken = root_ / "broken-setup";
    // Cuts the last 200 bytes, so the program starts but finds its content incomplete. The copy is
    // a new file and needs its execute permission set.
    write_file(broken, setup.substr(0, setup.size() - 200));
    fs::permissions(broken, fs::perms::owner_all);

    auto code = run_and_wait(broken, {"/P", "/UPDATE", "/ARGS"});
    ASSERT_TRUE(code.ok());
    EXPECT_NE(*code, 0u);
    // The link still names the same directory, so the failed run did not switch versions.
    EXPECT_EQ(current(), before);
    // Still the 1.0.0 launcher: asked about an endpoint with nothing newer, it says so.
    server_.route("/updates/launcher/linux/1.0.0", Reply{204, "", {}});
    EXPECT_EQ(run_launcher(), 3u);
    int leftovers = 0;
    // Unlike the count in the first test, this one includes names starting with a dot, so a partly
    // unpacked directory would show up whatever it is called.
    for (auto& entry : fs::directory_iterator(install_root() / "versions"))
        leftovers += entry.path() != install_root() / before;
    EXPECT_EQ(leftovers, 0) << "the half-extracted copy is cleaned up";
}
