/*
 * Decides whether an address may serve a package and resolves redirects, both through libcurl's
 * URL parser. Judging the parsed scheme and host rather than the raw text avoids being misled by
 * unusual spellings.
 */
#include "install/package_address.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace zandori::install {
namespace {

struct Part {
    char* text = nullptr;
    // Text from curl_url_get must be released by curl_free, which accepts the null left when a get
    // failed.
    ~Part() { curl_free(text); }
};

// 127.x.y.z in dotted digits only, so "127.0.0.1.example.com" is no loopback.
bool loopback_ipv4(std::string_view host) {
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    char previous = '.';
    for (char c : host) {
        if (c == '.') {
            // Starting `previous` as a dot makes an empty group fail anywhere: "127..0.1" stops at
            // its second dot, and "127.0.0." fails the last test.
            if (previous == '.') return false;
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
        previous = c;
    }
    return dots == 3 && previous != '.';
}

bool loopback_host(std::string_view host) { return host == "localhost" || host == "[::1]" || loopback_ipv4(host); }

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

}  // namespace

bool allowed_package_address(const std::string& url) {
    Url parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    Part scheme, host;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return false;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return false;
    std::string_view s(scheme.text);
    if (s == "https") return true;
    // The parser has already turned numeric forms such as 2130706433 into
    // dotted quads.
    return s == "http" && loopback_host(host.text);
}

std::string resolve_location(const std::string& base, const std::string& location) {
    Url parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    Part full;
    if (curl_url_get(parsed.get(), CURLUPART_URL, &full.text, 0) != CURLUE_OK) return {};
    return full.text;
}

}  // namespace zandori::install
