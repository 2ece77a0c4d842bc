#pragma once
// The shape of an address, shared by the window's page policy and the opener
// so that both answer alike.
#include <string_view>

namespace zandori {

// Spaces and control characters have no place in an address: a handler that
// splits its command line on them would read a second argument.
bool has_bare_characters(std::string_view url);

// Whether `url` is one the system's handlers may open for the user: http,
// https, mailto and tel, as the page's click handler allows.
bool opens_externally(std::string_view url);

}  // namespace zandori
