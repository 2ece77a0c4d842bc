#include "update/register_updater.hpp"

#include <memory>

#include "update/minisign.hpp"
#include "update/updater.hpp"
#include "update/updater_args.hpp"

namespace zandori::update {
using nlohmann::json;

namespace {

using commands::Answer;
using commands::Context;
using commands::RunsOn;

Result<Answer> check(Updater& updater, const json& args) {
    auto options = UpdaterArgs("updater.check", args).options();
    if (!options) return Error{options.error()};
    auto handle = updater.check(options->value_or(RequestOptions{}));
    if (!handle) return Error{handle.error()};
    return *handle;
}

Result<void> download(Updater& updater, std::string_view command, const json& args, Context& context) {
    UpdaterArgs decoded(command, args);
    auto rid = decoded.rid();
    if (!rid) return Error{rid.error()};
    auto channel = decoded.channel();
    if (!channel) return Error{channel.error()};
    auto options = decoded.options();
    if (!options) return Error{options.error()};
    const std::string event = channel_event(*channel);
    return updater.download(
        *rid, [&](const nlohmann::ordered_json& message) { context.events.emit(event, message); }, *options);
}

Result<Answer> install(Updater& updater, std::string_view command, const json& args) {
    auto rid = UpdaterArgs(command, args).rid();
    if (!rid) return Error{rid.error()};
    if (auto installed = updater.install(*rid); !installed) return Error{installed.error()};
    return Answer(nullptr);
}

}  // namespace

Result<void> register_updater(commands::CommandTable& table, const UpdaterSettings& settings, HandOffSteps steps) {
    auto key = minisign::decode_public_key(settings.pubkey);
    if (!key) return Error{key.error()};
    auto updater = std::make_shared<Updater>(settings, *key, std::move(steps));

    table.add("updater.check", RunsOn::worker,
              [updater](const json& args, Context&) { return check(*updater, args); });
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

}  // namespace zandori::update
