// One launcher per user: the lock, and the channel that carries a later
// start's arguments to the running launcher.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"
#include "test_env.hpp"

using namespace zandori;
using namespace zandori::platform;

namespace {

// Also the name of the folder under `XDG_RUNTIME_DIR` that the tests below look into.
constexpr const char* name = "zandori-instance-test";

// What the running launcher heard, with a gate to wait on.
class Heard {
public:
    ArgumentsHandler handler() {
        // Takes the lock because the call may come from a thread other than the test's. A refusal
        // is stored apart, so it does not count towards `messages()`.
        return [this](Result<std::vector<std::string>> arguments) {
            std::lock_guard lock(mutex_);
            if (arguments) {
                messages_.push_back(std::move(*arguments));
            } else {
                refusals_.push_back(arguments.error());
            }
            changed_.notify_all();
        };
    }
    std::vector<std::vector<std::string>> messages(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so messages that came earlier count as
        // well. What is returned is a copy made under the lock.
        changed_.wait(lock, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::string>> messages_;
    std::vector<std::string> refusals_;
};

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh folder per test keeps the lock and socket apart from those of a running launcher
        // and of other tests.
        runtime_ = test_env::make_temp_dir("zandori-runtime-");
        test_env::set("XDG_RUNTIME_DIR", runtime_);
    }
    void TearDown() override {
        test_env::unset("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtime_);
    }

    // Claims the instance where no other holder is expected. ASSERT needs a void function, so
    // failures are recorded here and shown by a null guard, which the caller must check.
    static std::unique_ptr<InstanceGuard> first(const std::vector<std::string>& arguments = {}) {
        auto claim = claim_instance(name, arguments);
        if (!claim) {
            ADD_FAILURE() << claim.error();
            return nullptr;
        }
        // A claim ends as a guard or as `HandedOver`; `get_if` gives null for the latter.
        auto* guard = std::get_if<std::unique_ptr<InstanceGuard>>(&*claim);
        if (!guard) {
            ADD_FAILURE() << "handed over although no launcher runs";
            return nullptr;
        }
        return std::move(*guard);
    }

    std::filesystem::path runtime_;
};

}  // namespace

TEST_F(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningLauncherInOrder) {
    auto guard = first();
    ASSERT_TRUE(guard);
    Heard heard;
    // Handed over before the launcher listens: kept, not lost, and the later
    // start is answered all the same.
    auto early = claim_instance(name, {"--started-by-system"});
    ASSERT_TRUE(early) << early.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*early));
    // The early message has to be delivered before the one sent next, so it keeps its place in the
    // order although it waited.
    guard->listen(heard.handler());
    auto later = claim_instance(name, {"zandori://launch/keyjam"});
    ASSERT_TRUE(later) << later.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*later));
    auto messages = heard.messages(2);
    EXPECT_EQ(messages, (std::vector<std::vector<std::string>>{{"--started-by-system"}, {"zandori://launch/keyjam"}}));
}

TEST_F(SingleInstance, TheChannelIsClosedToOtherUsersAndALockGoneWithItsHolderIsTakenOver) {
    {
        auto guard = first();
        ASSERT_TRUE(guard);
        auto folder = runtime_ / name;
        struct stat seen {};
        ASSERT_EQ(::stat(folder.c_str(), &seen), 0);
        EXPECT_EQ(seen.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat((folder / "instance.sock").c_str(), &seen), 0);
        // On Linux, connecting to a socket file needs write permission on it, so 0600 shuts out
        // other users even apart from the folder.
        EXPECT_EQ(seen.st_mode & 0777, 0600u);
    }
    // The socket file is still there; the lock is free again.
    auto again = first();
    // The lock went with the guard at the end of the block. The leftover socket file must block
    // neither the claim nor the listening, which the arrival of `x` shows.
    ASSERT_TRUE(again);
    Heard heard;
    again->listen(heard.handler());
    auto later = claim_instance(name, {"x"});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(heard.messages(1).back(), std::vector<std::string>{"x"});
}

TEST_F(SingleInstance, AFolderOthersCanEnterIsNotUsed) {
    auto folder = runtime_ / name;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    // The folder is refused as it is, not tightened: an error comes back and no guard.
    auto claim = claim_instance(name, {});
    ASSERT_FALSE(claim);
    EXPECT_NE(claim.error().find("not a folder private to this user"), std::string::npos) << claim.error();
}
