/*
 * Runs decide_close over combinations of who asked to close, the setting, the tray and the page's
 * guard, and checks both the action returned and whether the window may then be destroyed. The
 * guard carries the outcome between the two checks: a close leaves consent behind, while asking
 * the page or hiding does not.
 */
#include <gtest/gtest.h>

#include "no_events.hpp"
#include "shell/close_to_tray.hpp"

using namespace zandori::shell;

// The close decision for every combination of the setting, a tray to come back
// by and the page's guard; hiding must leave the guard as it was, so that a
// later destroy still needs consent.
TEST(CloseToTray, HidesOnlyTheWindowsOwnCloseAndNeverPastTheGuard) {
    struct Row {
        const char* name;
        CloseOrigin origin;
        bool close_to_tray;
        bool tray_available;
        bool page_guards;
        CloseAction action;
        bool may_destroy_after;
    };
    // Hiding needs three things at once: the close comes from the window, the setting is on and a
    // tray is there. If one is missing, the guard alone decides between closing and asking the
    // page, so Quit in the tray never hides.
    const Row rows[] = {
        {"setting off, unguarded: the window closes", CloseOrigin::window, false, true, false, CloseAction::close,
         true},
        {"setting off, guarded: the page is asked", CloseOrigin::window, false, true, true, CloseAction::ask_page,
         false},
        {"setting on with a tray: hidden, unguarded", CloseOrigin::window, true, true, false, CloseAction::hide, false},
        {"setting on with a tray: hidden, guarded", CloseOrigin::window, true, true, true, CloseAction::hide, false},
        {"setting on without a tray closes as before", CloseOrigin::window, true, false, false, CloseAction::close,
         true},
        {"setting on without a tray asks a guarding page", CloseOrigin::window, true, false, true,
         CloseAction::ask_page, false},
        {"Quit in the tray asks a guarding page", CloseOrigin::tray_quit, true, true, true, CloseAction::ask_page,
         false},
        {"Quit in the tray closes an unguarded one", CloseOrigin::tray_quit, true, true, false, CloseAction::close,
         true},
        {"Quit with the setting off asks too", CloseOrigin::tray_quit, false, true, true, CloseAction::ask_page, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new guard for each row, because consent given by a closing row would otherwise still
        // count in the next one.
        CloseGuard guard;
        if (row.page_guards) {
            zandori::commands::CommandTable table;
            guard.add_command(table);
            zandori::SharedState state;
            fixtures::NoEvents events;
            zandori::commands::Context context{events, state};
            // The guard is turned on through the page's own command; the table can go away
            // afterwards, since the flag lives in the guard.
            ASSERT_TRUE(table.find("window.set_close_guard")->handler({{"enabled", true}}, context).ok());
        }
        EXPECT_EQ(decide_close(guard, row.origin, row.close_to_tray, row.tray_available, true), row.action);
        EXPECT_EQ(guard.may_destroy(), row.may_destroy_after);
    }
}
