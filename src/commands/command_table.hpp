#pragma once
// The command surface: name -> handler(json args) -> Result<Answer>. A name that
// is not in the table is refused with an error that names it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/events.hpp"
#include "base/result.hpp"
#include "commands/shared_state.hpp"

namespace zandori::commands {

struct Context {
    EventEmitter& events;
    const SharedState& state;
};

// Answers keep their members in the order they were written, as the page reads them.
using Answer = nlohmann::ordered_json;
using Handler = std::function<Result<Answer>(const nlohmann::json& args, Context& context)>;

enum class RunsOn {
    main_thread,  // short, synchronous work between window events
    worker,       // long work on a thread of its own; the call resolves when it ends
};

struct Command {
    RunsOn runs_on;
    Handler handler;
};

class CommandTable {
public:
    void add(std::string name, RunsOn runs_on, Handler handler);
    const Command* find(std::string_view name) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

std::string unknown_command_text(std::string_view name);

}  // namespace zandori::commands
