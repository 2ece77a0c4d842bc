// The web-message bridge as WebView2 gets it, and the native side's answers,
// for tests/core/web_message_bridge.test.mjs, which runs the script in a
// stand-in for the web view; and the two scripts WebKitGTK gets, the page's
// and its private world's, for tests/core/cross_world_bridge.test.mjs.
// Usage: web-message-bridge script
//        web-message-bridge answer <call message> <reply>   exits 1 for a message that is no call
//        web-message-bridge cross-world-page
//        web-message-bridge cross-world-private             posts with native(text)
#include <cstdio>
#include <string>

#include "shell/bridge_script.hpp"
#include "shell/web_message.hpp"

using namespace zandori::shell;

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "script" && argc == 2) {
        std::fputs(in_own_top_document(bridge_script(web_message_post())).c_str(), stdout);
        return 0;
    }
    if (what == "cross-world-page" && argc == 2) {
        std::fputs(bridge_script(cross_world_post()).c_str(), stdout);
        return 0;
    }
    if (what == "cross-world-private" && argc == 2) {
        std::fputs(private_world_script("native(text)").c_str(), stdout);
        return 0;
    }
    if (what == "answer" && argc == 4) {
        auto call = read_web_call(argv[2]);
        if (!call) return 1;
        std::fputs(web_answer(*call, argv[3]).c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: web-message-bridge script | answer <call message> <reply> | cross-world-page | "
                 "cross-world-private\n");
    return 2;
}
