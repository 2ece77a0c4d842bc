#pragma once
// The launcher's own links, which a Stream Deck button, a scene switch or a
// desktop shortcut hands to it: zandori://program/<slug> opens that program's
// page, zandori://launch/<slug> starts it. Nothing else is a link of ours: a
// link never installs, uninstalls or carries arguments for a program.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori {

inline constexpr std::string_view link_scheme_prefix = "zandori://";
inline constexpr std::size_t max_link_length = 200;
inline constexpr std::size_t max_link_slug_length = 64;

enum class LinkAction { open_program, launch };

struct LauncherLink {
    LinkAction action = LinkAction::open_program;
    std::string slug;
};

// Whether a start argument is meant as a link (and so is to be read as one,
// and refused when it is not exactly one), rather than an option.
bool looks_like_link(std::string_view argument);

// The error texts never repeat the link: it came from outside and goes to the log.
Result<LauncherLink> parse_launcher_link(std::string_view text);

std::string_view link_action_name(LinkAction action);

}  // namespace zandori
