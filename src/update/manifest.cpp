/*
 * Turns the update endpoint's JSON into a Manifest and picks one package from it. parse_manifest
 * goes through the members in turn and returns the first fault it meets; the small helpers each
 * check one kind of member and hand their error up. It fills either the platform map or the single
 * package, and package_for relies on that. The keys for that search are tried in the order given,
 * which platform_keys makes most specific first.
 */
#include "update/manifest.hpp"

#include "base/args.hpp"
#include "update/rfc3339.hpp"

namespace zandori::update {
using nlohmann::ordered_json;

namespace {

// The value goes through text because ordered_json and the default json are distinct types; the
// detour yields the latter for the message.
Error wrong_type(const ordered_json& value, const char* expected) {
    return fail(commands::type_mismatch(nlohmann::json::parse(value.dump()), expected));
}

// A member that may be absent; null counts as absent, like an omitted member.
Result<std::optional<std::string>> optional_string(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return wrong_type(*it, "a string");
    return std::optional<std::string>{it->get<std::string>()};
}

Result<std::string> checked_url(std::string url) {
    // An absolute address names its scheme; the HTTP client refuses the rest later.
    auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return fail("invalid value for `url`: relative URL without a base");
    return url;
}

// Both members are required here: unlike in optional_string, null is not absence but a type error.
Result<PackageRef> platform_entry(const ordered_json& entry) {
    if (!entry.is_object()) return wrong_type(entry, "a platform entry object");
    PackageRef ref;
    for (auto [key, target] : {std::pair{"url", &ref.url}, std::pair{"signature", &ref.signature}}) {
        auto it = entry.find(key);
        if (it == entry.end()) return fail(std::string("missing field `") + key + "`");
        if (!it->is_string()) return wrong_type(*it, "a string");
        *target = it->get<std::string>();
    }
    auto url = checked_url(ref.url);
    if (!url) return Error{url.error()};
    return ref;
}

Result<Version> manifest_version(const ordered_json& body) {
    auto version = body.find("version");
    auto name = body.find("name");
    // `name` is accepted in place of `version`. Having both is an error even when their values
    // agree or one is null.
    if (version != body.end() && name != body.end()) return fail("duplicate field `version`");
    auto it = version != body.end() ? version : name;
    if (it == body.end()) return fail("missing field `version`");
    if (!it->is_string()) return wrong_type(*it, "a string");
    // A view into `body`, so the prefix is dropped without a copy; "v1.2.3" and "vv1.2.3" both
    // become "1.2.3".
    std::string_view text = it->get_ref<const std::string&>();
    while (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = parse_version(text);
    if (!parsed) return fail("invalid value for `version`: " + parsed.error());
    return parsed;
}

}  // namespace

Result<Manifest> parse_manifest(const ordered_json& body) {
    if (!body.is_object()) return wrong_type(body, "an update manifest object");
    Manifest manifest;
    auto version = manifest_version(body);
    if (!version) return Error{version.error()};
    manifest.version = std::move(*version);

    auto notes = optional_string(body, "notes");
    if (!notes) return Error{notes.error()};
    manifest.notes = std::move(*notes);

    auto pub_date = optional_string(body, "pub_date");
    if (!pub_date) return Error{pub_date.error()};
    if (*pub_date) {
        auto normalised = normalise_rfc3339(**pub_date);
        if (!normalised) return fail("invalid value for `pub_date`: " + normalised.error());
        manifest.pub_date = std::move(*normalised);
    }

    auto platforms = body.find("platforms");
    // A null map falls through to the top-level package, while an empty object counts as a map and
    // leaves package_for nothing to find. With a map present, a top-level `url` or `signature` is
    // not even looked at.
    if (platforms != body.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return wrong_type(*platforms, "a map");
        std::map<std::string, PackageRef> entries;
        for (auto& [key, entry] : platforms->items()) {
            // Every entry is checked, so a faulty one for some other platform fails the whole
            // manifest.
            auto ref = platform_entry(entry);
            if (!ref) return Error{ref.error()};
            entries.emplace(key, std::move(*ref));
        }
        manifest.platforms = std::move(entries);
        return manifest;
    }

    auto url = optional_string(body, "url");
    if (!url) return Error{url.error()};
    if (!*url) return fail("the `url` field was not set on the updater response");
    auto signature = optional_string(body, "signature");
    if (!signature) return Error{signature.error()};
    if (!*signature) return fail("the `signature` field was not set on the updater response");
    auto checked = checked_url(**url);
    if (!checked) return Error{checked.error()};
    manifest.package = PackageRef{std::move(*checked), std::move(**signature)};
    return manifest;
}

std::vector<std::string> platform_keys(const std::string& os, const std::string& arch, const std::string& kind) {
    std::string base = os + "-" + arch;
    if (kind.empty()) return {base};
    return {base + "-" + kind, base};
}

Result<PackageRef> package_for(const Manifest& manifest, const std::vector<std::string>& keys) {
    // parse_manifest sets `package` whenever it leaves `platforms` unset; a Manifest built
    // elsewhere must keep to that, or this dereference is undefined.
    if (!manifest.platforms) return *manifest.package;
    for (const auto& key : keys) {
        if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
    }
    std::string tried = "[";
    // Gives `["windows-x86_64-msi", "windows-x86_64"]` for these two keys, and `[]` for none.
    for (std::size_t i = 0; i < keys.size(); ++i) tried += (i ? ", \"" : "\"") + keys[i] + "\"";
    tried += "]";
    return fail("None of the fallback platforms `" + tried + "` were found in the response `platforms` object");
}

}  // namespace zandori::update
