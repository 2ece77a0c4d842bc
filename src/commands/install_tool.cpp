/*
 * Decodes the page's install request and runs the installation as a callback under
 * install_under_claim. Arguments are read in a fixed order, so the first bad one is the one
 * reported, before any claim is asked for.
 */
#include <chrono>
#include <exception>

#include "base/args.hpp"
#include "commands/launcher_commands.hpp"
#include "install/install.hpp"
#include "install/program_claims.hpp"

namespace zandori::commands {

Result<Answer> install_tool(const nlohmann::json& args, Context& context) {
    Args decoded("install_tool", args);
    auto slug = decoded.required_string("slug");
    if (!slug) return Error{slug.error()};
    auto version = decoded.required_string("version");
    if (!version) return Error{version.error()};
    auto url = decoded.required_string("url");
    if (!url) return Error{url.error()};
    auto entrypoint = decoded.optional_string("entrypoint");
    if (!entrypoint) return Error{entrypoint.error()};
    auto archive_type = decoded.optional_string("archiveType");
    if (!archive_type) return Error{archive_type.error()};
    auto sha256 = decoded.optional_string("sha256");
    if (!sha256) return Error{sha256.error()};

    // Filled by position: the last three values have the same type, so swapping two of them would
    // still compile.
    install::InstallRequest request{*slug, *version, *url, *entrypoint, *archive_type, *sha256};
    auto outcome = install::install_under_claim(request, [&]() -> Result<void> {
        // An exception becomes an ordinary error inside the callback, so install_under_claim
        // receives a failed result to pass on.
        try {
            // The steady clock does not jump when the system time is changed.
            return install::install_tool(request, context.events, [] { return std::chrono::steady_clock::now(); });
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    });
    if (!outcome) return Error{outcome.error()};
    return Answer(nullptr);
}

}  // namespace zandori::commands
