// What the window loads, opens with the system or refuses, and whose native
// calls it answers: plain decisions every window backend shares.
#include <gtest/gtest.h>

#include "shell/page_policy.hpp"

using namespace zandori::shell;

TEST(PagePolicy, OnlyTheLaunchersOwnPageIsLoadedAndOnlyAClickOpensAnything) {
    struct Row {
        const char* name;
        const char* url;
        // True for a request to open another window. No such row expects `load`: the page itself,
        // which loads in place, is refused here.
        bool new_window;
        // Needed for `open_externally` but not enough for it: `file:`, `data:`, `javascript:` and
        // `steam:` addresses stay refused with a gesture. Loading the own page does not depend on
        // it.
        bool user_gesture;
        Navigation expected;
    };
    const Row rows[] = {
        {"the start page", "zandori://localhost/index.html", false, false, Navigation::load},
        {"a path of the page", "zandori://localhost/settings#about", false, true, Navigation::load},
        {"scheme and host in capitals", "ZANDORI://LocalHost/index.html", false, false, Navigation::load},
        {"another host of the scheme", "zandori://localhost.example/index.html", false, false, Navigation::refuse},
        {"user name before the host", "zandori://localhost@evil.example/", false, false, Navigation::refuse},
        {"a port after the host", "zandori://localhost:80/", false, false, Navigation::refuse},
        {"a frame's inline document", "about:srcdoc", false, false, Navigation::load},
        {"a window of an inline document", "about:srcdoc", true, true, Navigation::refuse},
        {"a blank page", "about:blank", false, true, Navigation::refuse},
        {"the origin without a path", "zandori://localhost", false, false, Navigation::refuse},
        {"a script sends the page away", "http://127.0.0.1:8080/x", false, false, Navigation::refuse},
        {"a clicked http link", "http://127.0.0.1:8080/x", false, true, Navigation::open_externally},
        {"a clicked https link", "https://zandori.example/programs", false, true, Navigation::open_externally},
        {"window.open from a click", "https://zandori.example/", true, true, Navigation::open_externally},
        {"window.open from a script", "https://zandori.example/", true, false, Navigation::refuse},
        {"window.open of the page itself", "zandori://localhost/index.html", true, true, Navigation::refuse},
        {"a clicked mail address", "mailto:help@zandori.example", false, true, Navigation::open_externally},
        {"a clicked phone number", "tel:+4930123", false, true, Navigation::open_externally},
        {"a dropped file", "file:///home/streamer/notes.txt", false, true, Navigation::refuse},
        {"a data page", "data:text/html,<script>1</script>", false, true, Navigation::refuse},
        {"a blob of the page", "blob:zandori://localhost/1234", false, true, Navigation::refuse},
        {"a javascript address", "javascript:alert(1)", false, true, Navigation::refuse},
        {"a local program through a scheme handler", "steam://run/1", false, true, Navigation::refuse},
        {"http without a host", "http:relative/path", false, true, Navigation::refuse},
        {"http with an empty host", "http:///etc/passwd", false, true, Navigation::refuse},
        {"a space that splits a command line", "https://zandori.example/a b", false, true, Navigation::refuse},
        {"a control character", "https://zandori.example/\n--flag", false, true, Navigation::refuse},
        {"nothing at all", "", false, true, Navigation::refuse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
        EXPECT_EQ(decide_navigation(row.url, row.new_window, row.user_gesture), row.expected);
    }
}

// Both inputs have to agree: the same address is answered in the main frame and not in a child
// frame, and the main frame gets no answers while its address is another origin or empty.
TEST(PagePolicy, CallsAreAnsweredOnlyForTheMainFrameOfTheOwnPage) {
    struct Row {
        const char* name;
        bool main_frame;
        const char* frame_url;
        bool answered;
    };
    const Row rows[] = {
        {"the launcher's page", true, "zandori://localhost/index.html", true},
        {"a frame inside it, even of the same origin", false, "zandori://localhost/index.html", false},
        {"a frame of another origin", false, "http://127.0.0.1:8080/frame", false},
        {"a main frame that left the page", true, "http://127.0.0.1:8080/", false},
        {"a main frame with no address yet", true, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(answers_calls_from(row.main_frame, row.frame_url), row.answered);
    }
}
