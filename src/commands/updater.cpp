#include "commands/updater.hpp"

#include <memory>

#include "base/args.hpp"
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
    return updater.download(
        *rid, [&](const nlohmann::ordered_json& message) { context.events.emit(event, message); }, *options);
}

Result<Answer> install(Updater& updater, std::string_view command, const json& args) {
    auto rid = Args(command, args).required_u32("rid");
    if (!rid) return Error{rid.error()};
    if (auto installed = updater.install(*rid); !installed) return Error{installed.error()};
    return Answer(nullptr);
}

}  // namespace

Result<void> register_updater(CommandTable& table, const update::UpdaterSettings& settings,
                              update::HandOffSteps steps) {
    auto key = update::minisign::decode_public_key(settings.pubkey);
    if (!key) return Error{key.error()};
    auto updater = std::make_shared<Updater>(settings, *key, std::move(steps));

    table.add("updater.check", RunsOn::worker, [updater](const json& args, Context&) { return check(*updater, args); });
    table.add("updater.download", RunsOn::worker, [updater](const json& args, Context& context) -> Result<Answer> {
        if (auto done = download(*updater, "updater.download", args, context); !done) return Error{done.error()};
        return Answer(nullptr);
    });
    table.add("updater.install", RunsOn::worker,
              [updater](const json& args, Context&) { return install(*updater, "updater.install", args); });
    table.add("updater.download_and_install", RunsOn::worker,
              [updater](const json& args, Context& context) -> Result<Answer> {
                  constexpr std::string_view name = "updater.download_and_install";
                  if (auto done = download(*updater, name, args, context); !done) return Error{done.error()};
                  return install(*updater, name, args);
              });
    return {};
}

}  // namespace zandori::commands
