// What a web view that asks the host for every request of the launcher's
// origin is given back.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/embedded_response.hpp"

using namespace zandori;

namespace {

// The buffer starts at brotli's upper bound for this input length, so the encoder has room
// whatever the text is.
std::string brotli(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    // In and out: the encoder reads the capacity of the buffer here and writes back the number of
    // bytes it produced, which is what the string is then cut to.
    size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

}  // namespace

// Scheme and host are compared without regard to case, and the host has to match whole: a port, a
// user name or a longer host makes it another origin. A query or fragment is cut off before the
// file is named, so "/assets/app.css?v=3" names "assets/app.css", and a bare "/" stands for
// index.html.
TEST(EmbeddedResponse, AnAddressOfTheOriginNamesAFileAndNoOtherAddressDoes) {
    struct Row {
        const char* url;
        const char* expected;  // nullptr: not a file of ours
    };
    const Row rows[] = {
        {"zandori://localhost/", "index.html"},
        {"zandori://localhost/index.html", "index.html"},
        {"zandori://localhost/assets/app-1f2e.js", "assets/app-1f2e.js"},
        {"zandori://localhost/assets/app.css?v=3", "assets/app.css"},
        {"zandori://localhost/index.html#settings", "index.html"},
        {"zandori://localhost/?from=tray", "index.html"},
        {"ZANDORI://LocalHost/logo.svg", "logo.svg"},
        {"zandori://localhost", nullptr},
        {"zandori://localhost.example/index.html", nullptr},
        {"zandori://localhost:8080/index.html", nullptr},
        {"zandori://evil@localhost/index.html", nullptr},
        {"https://localhost/index.html", nullptr},
        {"http://127.0.0.1:3210/index.html", nullptr},
        {"zandori://localhost/index.html\n", nullptr},
    };
    for (const auto& row : rows) {
        auto path = shell::embedded_path(row.url);
        if (row.expected) {
            ASSERT_TRUE(path) << row.url;
            EXPECT_EQ(*path, row.expected) << row.url;
        } else {
            // The message is only built when the check fails, and then path holds a value, so
            // reading it here is valid.
            EXPECT_FALSE(path) << row.url << " named " << *path;
        }
    }
}

TEST(EmbeddedResponse, TheFileIsDecompressedWithTheTypeOfItsName) {
    const std::string page = brotli("<!doctype html><title>Zandori</title>");
    const std::string script = brotli("console.log('hi')");
    const std::string broken = "not brotli at all";
    const embedded::File files[] = {{"index.html", page}, {"assets/app.js", script}, {"assets/broken.css", broken}};

    // An empty path with a query has to reach index.html, so this covers the address rules and the
    // lookup in one call.
    auto start = shell::embedded_response(files, "zandori://localhost/?x=1");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->body, "<!doctype html><title>Zandori</title>");
    EXPECT_EQ(start->content_type, embedded::mime_type("index.html"));

    auto js = shell::embedded_response(files, "zandori://localhost/assets/app.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->body, "console.log('hi')");
    // Asked with the bare name, while the request had a folder in front: the type must not depend
    // on the folder.
    EXPECT_EQ(js->content_type, embedded::mime_type("app.js"));

    // Three separate reasons for no response: no such file in the list, a listed file whose bytes
    // do not decompress, and a foreign origin whose path would otherwise match a listed file.
    EXPECT_FALSE(shell::embedded_response(files, "zandori://localhost/assets/missing.js"));
    EXPECT_FALSE(shell::embedded_response(files, "zandori://localhost/assets/broken.css"));
    EXPECT_FALSE(shell::embedded_response(files, "https://zandori.example/assets/app.js"));
}
