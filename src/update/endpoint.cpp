/*
 * Decides whether an update endpoint may be used and fills in its template. The two public
 * functions are independent: request_address does not check the scheme, so a caller that needs the
 * check has to make it separately. Both work on plain text and do not parse the whole address.
 */
#include "update/endpoint.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zandori::update {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string host_of(std::string_view rest) {
    auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An IPv6 address has colons of its own, so it is cut at the bracket, not at the port's colon.
    if (authority.starts_with('[')) return lower(authority.substr(0, authority.find(']') + 1));
    return lower(authority.substr(0, authority.find(':')));
}

// Control characters and '+' would change the meaning of the address.
std::string encode_version(std::string_view version) {
    std::string out;
    for (unsigned char c : version) {
        if (c < 0x20 || c == 0x7f || c == '+') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted value, so a value that contains `from` cannot loop
    // forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

Result<void> check_endpoint_scheme(std::string_view endpoint, bool allow_loopback_http) {
    // Without "://" the whole text becomes the scheme; the second find below is what refuses a
    // bare "https".
    std::string scheme = lower(endpoint.substr(0, endpoint.find("://")));
    if (scheme == "https" && endpoint.find("://") != std::string_view::npos) return {};
    if (allow_loopback_http && scheme == "http" && endpoint.find("://") != std::string_view::npos) {
        auto host = host_of(endpoint.substr(endpoint.find("://") + 3));
        if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
    }
    return fail("The configured updater endpoint must use a secure protocol like `https`.");
}

std::string request_address(std::string_view endpoint, const UpdaterSettings& settings) {
    const std::string bundle_type = settings.package_kind.empty() ? "unknown" : settings.package_kind;
    // Only the version is encoded, "1.2.0+5" becoming "1.2.0%2B5"; the other values go in as they
    // are.
    const std::pair<std::string_view, std::string> values[] = {
        {"current_version", encode_version(settings.current_version)},
        {"target", settings.target_os},
        {"arch", settings.arch},
        {"bundle_type", bundle_type},
    };
    std::string address(endpoint);
    for (const auto& [name, value] : values) {
        replace_all(address, "{{" + std::string(name) + "}}", value);
        replace_all(address, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    return address;
}

}  // namespace zandori::update
