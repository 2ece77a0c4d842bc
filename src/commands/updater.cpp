/*
 * Exposes the self-updater as table commands. One Updater is shared by the handlers, so the rid a
 * check hands out can be used by a later download or install. Each handler decodes its arguments
 * first and touches the updater only when they are valid. Checks, downloads and installs run on
 * workers, while listing program changes and ending a wait run on the main thread.
 */
#include "commands/updater.hpp"

#include <memory>

#include "base/args.hpp"
#include "install/download_control.hpp"
#include "install/program_claims.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"

namespace zandori::commands {
using nlohmann::json;
using update::RequestOptions;
using update::Updater;

namespace {

// `headers` and `timeout`; nullopt when neither is given.
Result<std::optional<RequestOptions>> request_options(const Args& args) {
    auto headers = args.optional_headers("headers");
    if (!headers) return Error{headers.error()};
    auto timeout = args.optional_u64("timeout");
    if (!timeout) return Error{timeout.error()};
    // Absent options stay distinct from default ones: a download passes the nullopt on, while a
    // check replaces it with a default RequestOptions.
    if (!*headers && !*timeout) return std::optional<RequestOptions>{};
    RequestOptions options;
    if (*headers) options.headers = std::move(**headers);
    if (*timeout) options.timeout = std::chrono::milliseconds(**timeout);
    return std::optional<RequestOptions>{std::move(options)};
}

// The event on which a download's messages reach the page's channel.
std::string channel_event(const std::string& channel) { return "updater-channel-" + channel; }

Result<Answer> check(Updater& updater, const json& args) {
    auto options = request_options(Args("updater.check", args));
    if (!options) return Error{options.error()};
    auto handle = updater.check(options->value_or(RequestOptions{}));
    if (!handle) return Error{handle.error()};
    return *handle;
}

Result<void> download(Updater& updater, std::string_view command, const json& args, Context& context) {
    Args decoded(command, args);
    auto rid = decoded.required_u32("rid");
    if (!rid) return Error{rid.error()};
    auto channel = decoded.required_channel("onEvent");
    if (!channel) return Error{channel.error()};
    auto options = request_options(decoded);
    if (!options) return Error{options.error()};
    const std::string event = channel_event(*channel);
    // The callback borrows `event` and `context` from this frame, so it may be called only until
    // updater.download returns.
    return updater.download(
        *rid, [&](const nlohmann::ordered_json& message) { context.events.emit(event, message); }, *options);
}

Result<update::RunningDownloads> running_downloads(std::string_view command, const Args& args) {
    auto given = args.optional_string("downloads");
    if (!given) return Error{given.error()};
    // A missing choice means `wait`. Other text, for example "later", is refused instead of
    // falling back to the default.
    if (!*given || **given == "wait") return update::RunningDownloads::wait;
    if (**given == "cancel") return update::RunningDownloads::cancel;
    return fail("invalid args `downloads` for command `" + std::string(command) + "`: unknown choice `" + **given +
                "`, expected `wait` or `cancel`");
}

Result<Answer> install(Updater& updater, std::string_view command, const json& args) {
    Args decoded(command, args);
    auto rid = decoded.required_u32("rid");
    if (!rid) return Error{rid.error()};
    auto downloads = running_downloads(command, decoded);
    if (!downloads) return Error{downloads.error()};
    // The running-downloads choice has been decoded by now, so a misspelt one fails before the
    // updater is asked to install.
    if (auto installed = updater.install(*rid, *downloads); !installed) return Error{installed.error()};
    return Answer(nullptr);
}

// The program changes the update would wait for, each with whether its
// download is paused.
Answer program_changes() {
    // Claims and downloads are separate lists joined by slug. A claim with no matching download,
    // as when only an uninstall holds it, keeps `paused` false.
    const auto downloads = install::running_downloads();
    Answer changes = Answer::array();
    for (const auto& claim : install::held_claims()) {
        bool paused = false;
        for (const auto& download : downloads) {
            if (download.slug == claim.slug) paused = download.state == install::DownloadControl::State::paused;
        }
        changes.push_back(Answer{{"slug", claim.slug},
                                 {"change", claim.kind == install::ChangeKind::install ? "install" : "uninstall"},
                                 {"paused", paused}});
    }
    return changes;
}

}  // namespace

Result<void> register_updater(CommandTable& table, const update::UpdaterSettings& settings,
                              update::HandOffSteps steps) {
    // The key is decoded before the first table.add, so a bad key leaves the table without any
    // updater command.
    auto key = update::minisign::decode_public_key(settings.pubkey);
    if (!key) return Error{key.error()};
    // Shared ownership keeps the updater alive for as long as a handler that captured it; the
    // local pointer ends with this function.
    auto updater = std::make_shared<Updater>(settings, *key, std::move(steps));

    table.add("updater.check", RunsOn::worker, [updater](const json& args, Context&) { return check(*updater, args); });
    table.add("updater.download", RunsOn::worker, [updater](const json& args, Context& context) -> Result<Answer> {
        if (auto done = download(*updater, "updater.download", args, context); !done) return Error{done.error()};
        return Answer(nullptr);
    });
    table.add("updater.program_changes", RunsOn::main_thread,
              [](const json&, Context&) -> Result<Answer> { return program_changes(); });
    // Runs on the main thread, so it need not queue behind an install that is waiting on a worker.
    table.add("updater.stop_waiting", RunsOn::main_thread, [](const json&, Context&) -> Result<Answer> {
        install::stop_waiting_for_changes();
        return Answer(nullptr);
    });
    table.add("updater.install", RunsOn::worker,
              [updater](const json& args, Context&) { return install(*updater, "updater.install", args); });
    // Both halves decode the same arguments under this command's name, so their errors name the
    // command that was called. A failed download returns before the install half starts.
    table.add("updater.download_and_install", RunsOn::worker,
              [updater](const json& args, Context& context) -> Result<Answer> {
                  constexpr std::string_view name = "updater.download_and_install";
                  if (auto done = download(*updater, name, args, context); !done) return Error{done.error()};
                  return install(*updater, name, args);
              });
    return {};
}

}  // namespace zandori::commands
