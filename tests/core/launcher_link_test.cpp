// The links a Stream Deck, a scene or a shortcut hands to the launcher.
#include <gtest/gtest.h>

#include <string>

#include "base/launcher_link.hpp"

using namespace zandori;

// Only the scheme may vary in case; action and slug are matched as written. One slash after the
// slug is dropped, because a system may add it, while a second one is refused. Escapes are not
// decoded: any percent sign is a refusal, even where decoding would give a plain slug.
TEST(LauncherLink, OnlyTheTwoFormsWithAPlainSlugAreTaken) {
    struct Row {
        const char* name;
        std::string link;
        bool taken;
        // The defaults let refused rows end after the flag, since action and slug are only
        // compared for links that are taken.
        LinkAction action = LinkAction::open_program;
        const char* slug = "";
    };
    // The two length rows for the slug sit on either side of max_link_slug_length, which is
    // therefore still allowed.
    const Row rows[] = {
        {"program page", "zandori://program/keyjam", true, LinkAction::open_program, "keyjam"},
        {"launch", "zandori://launch/crowd-quiz", true, LinkAction::launch, "crowd-quiz"},
        {"digits in the slug", "zandori://launch/goo-arena-2", true, LinkAction::launch, "goo-arena-2"},
        {"slash added by the system", "zandori://launch/keyjam/", true, LinkAction::launch, "keyjam"},
        {"scheme in capitals", "ZANDORI://program/keyjam", true, LinkAction::open_program, "keyjam"},
        {"longest slug", "zandori://program/" + std::string(max_link_slug_length, 'a'), true, LinkAction::open_program,
         ""},
        {"slug too long", "zandori://program/" + std::string(max_link_slug_length + 1, 'a'), false},
        {"over-long link", "zandori://program/keyjam" + std::string(max_link_length, '-'), false},
        {"dot-dot", "zandori://launch/..", false},
        {"dot-dot inside the path", "zandori://launch/../keyjam", false},
        {"percent-escaped dot-dot", "zandori://launch/%2e%2e", false},
        {"percent-escaped slug", "zandori://launch/key%6Aam", false},
        {"query", "zandori://launch/keyjam?args=--cheat", false},
        {"empty query", "zandori://launch/keyjam?", false},
        {"fragment", "zandori://program/keyjam#top", false},
        {"extra path part", "zandori://launch/keyjam/extra", false},
        {"two slashes at the end", "zandori://launch/keyjam//", false},
        {"another scheme", "https://launch/keyjam", false},
        {"scheme without slashes", "zandori:launch/keyjam", false},
        {"unknown action", "zandori://install/keyjam", false},
        {"uninstall action", "zandori://uninstall/keyjam", false},
        {"action in capitals", "zandori://LAUNCH/keyjam", false},
        {"no slug", "zandori://launch/", false},
        {"no action", "zandori://keyjam", false},
        {"capital letters in the slug", "zandori://launch/KeyJam", false},
        {"space in the slug", "zandori://launch/key jam", false},
        {"argument after the slug", "zandori://launch/keyjam --cheat", false},
        {"backslash", "zandori://launch/..\\keyjam", false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto link = parse_launcher_link(row.link);
        // Stops the test on a mismatch, because what follows reads either the error or the value,
        // and only one of them is there.
        ASSERT_EQ(link.ok(), row.taken) << (link ? "taken" : link.error());
        if (!row.taken) {
            // The refusal is logged: it never repeats what came from outside.
            EXPECT_EQ(link.error().find("keyjam"), std::string::npos);
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means the text begins with this prefix.
            EXPECT_EQ(link.error().rfind("link refused: ", 0), 0u) << link.error();
            continue;
        }
        EXPECT_EQ(link->action, row.action);
        // An empty slug in a row means "not compared"; the longest-slug row uses it, as its slug
        // is built at run time.
        if (*row.slug) EXPECT_EQ(link->slug, row.slug);
    }
}

// This check is wider than the parser: it looks at the scheme alone. "Zandori:whatever" counts as
// a link here although the parser requires slashes and a known action, so a malformed link is
// still treated as a link and not as some other argument.
TEST(LauncherLink, AStartArgumentInTheLinksSchemeIsReadAsALink) {
    struct Row {
        const char* argument;
        bool link;
    };
    // The colon must directly follow the scheme's name, which is why zandorix is not taken.
    const Row rows[] = {
        {"zandori://launch/keyjam", true}, {"Zandori:whatever", true}, {"--started-by-system", false},
        {"--automation", false},           {"https://x", false},       {"zandorix://launch/keyjam", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(looks_like_link(row.argument), row.link);
    }
}
