/*
 * Checks that a program started by the launcher does not get its open sockets. The test opens a
 * listener, then starts a shell through run_and_wait and again through spawn_detached; each shell
 * looks for the listener's descriptor number among its own and writes the finding to a report file
 * that the test reads.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.hpp"

using namespace zandori;
namespace fs = std::filesystem;

namespace {

// A listening socket opened the way a server library opens it: without
// close-on-exec, as the relay's is.
struct InheritableListener {
    InheritableListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 1);
    }
    ~InheritableListener() { close(fd); }
    int fd;
};

// Polls for up to 5 seconds (500 times 10 ms). The shell creates the report before echo fills it,
// so a short pause follows; a file that never appears reads as an empty string.
std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ChildProcesses, InheritNothingButTheStandardStreams) {
    InheritableListener listener;
    // Numbers 0 to 2 are the standard streams, which a child does keep; this also catches a failed
    // socket call, which gives -1.
    ASSERT_GE(listener.fd, 3);
    char pattern[] = "/tmp/zandori-child-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    const std::string probe = "if [ -e /proc/$$/fd/" + std::to_string(listener.fd) +
                              " ]; then echo kept > report; else echo closed > report; fi";

    auto waited = platform::run_and_wait("/bin/sh", {"-c", "cd '" + folder.string() + "' && " + probe});
    ASSERT_TRUE(waited) << waited.error();
    EXPECT_EQ(wait_for_file(folder / "report"), "closed\n") << "a program the launcher waits for";
    // An old report would end the next wait at once with the first program's answer.
    fs::remove(folder / "report");

    auto spawned = platform::spawn_detached("/bin/sh", {"-c", probe}, folder);
    ASSERT_TRUE(spawned) << spawned.error();
    EXPECT_EQ(wait_for_file(folder / "report"), "closed\n") << "a program started on its own";
    fs::remove_all(folder);
}
