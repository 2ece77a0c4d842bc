/*
 * Reads register and unregister bodies with nlohmann's SAX parser, so a repeated member or an
 * extra element can end the parse as soon as it is met. Each entry point hands its names and an
 * equally long array of empty slots to collect, which runs the collector over the body. The
 * collector fills the slots, and the entry point then checks their types. A slot that stayed empty
 * gives the same empty result as a failed parse.
 */
#include "registration_body.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <variant>

namespace webhook_relay {

namespace {

using json = nlohmann::json;

// A value that was given but cannot be a slug or a port. It differs from monostate, which means
// not given yet, so a second copy is refused even when the first had the wrong type.
struct WrongType {};
using MemberValue = std::variant<std::monostate, std::string, std::uint64_t, WrongType>;

// Collects the top-level members named in `names`, from an object or from an
// array in member order, and refuses what the DOM parser would silently
// accept: a member given twice, a scalar at the top, extra array elements.
class MemberCollector : public nlohmann::json_sax<json> {
public:
    MemberCollector(std::span<const std::string_view> names, std::span<MemberValue> values)
        : names_(names), values_(values) {}

    bool null() override { return scalar(WrongType{}); }
    bool boolean(bool) override { return scalar(WrongType{}); }
    bool number_integer(number_integer_t value) override {
        // The lexer hands non-negative integers to number_unsigned; only "-0"
        // arrives here with a value that is not negative.
        if (value == 0) return scalar(std::uint64_t{0});
        return scalar(WrongType{});
    }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::uint64_t{value}); }
    // A port written as 80.0 or 8e1 arrives here and is refused, though its value is whole.
    bool number_float(number_float_t, const string_t&) override { return scalar(WrongType{}); }
    bool string(string_t& value) override { return scalar(value); }
    bool binary(binary_t&) override { return scalar(WrongType{}); }

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Names deeper down are ignored: in {"x":{"slug":"a"}} the inner slug fills nothing.
    bool key(string_t& name) override {
        if (depth_ == 1) current_ = index_of(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

    std::size_t index_of(std::string_view name) const {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) return i;
        }
        return NONE;
    }

    // A nested container counts as one value of the level around it: it takes its slot as
    // WrongType when it opens, and scalar then skips its contents because the depth is above 1.
    bool open(bool array) {
        if (depth_ == 0) {
            is_array_ = array;
        } else if (depth_ == 1 && !take(WrongType{})) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    bool scalar(MemberValue value) {
        if (depth_ == 0) return false;
        if (depth_ > 1) return true;
        return take(std::move(value));
    }

    // Stores one top-level value, or returns false to end the parse. With the names slug and port,
    // ["a",80,1] stops at the third element because next_element_ is already 2. In an object, a
    // member with another name has the field NONE and is passed over.
    bool take(MemberValue value) {
        std::size_t field = current_;
        current_ = NONE;
        if (is_array_) {
            if (next_element_ >= names_.size()) return false;
            field = next_element_++;
        }
        if (field == NONE) return true;
        if (!std::holds_alternative<std::monostate>(values_[field])) return false;
        values_[field] = std::move(value);
        return true;
    }

    std::span<const std::string_view> names_;
    std::span<MemberValue> values_;
    int depth_ = 0;
    bool is_array_ = false;
    std::size_t next_element_ = 0;
    std::size_t current_ = NONE;
};

template <std::size_t N>
bool collect(std::string_view body, const std::array<std::string_view, N>& names, std::array<MemberValue, N>& values) {
    // nlohmann skips a byte-order mark; a body that starts with one is not
    // "one JSON value surrounded by whitespace".
    if (body.starts_with("\xEF\xBB\xBF")) return false;
    MemberCollector collector(names, values);
    // The true makes anything but whitespace after the value an error; the false refuses comments.
    return json::sax_parse(body, &collector, json::input_format_t::json, true, false);
}

}  // namespace

std::optional<RegisterBody> parse_register_body(std::string_view body) {
    static constexpr std::array<std::string_view, 2> names{"slug", "port"};
    std::array<MemberValue, 2> values;
    if (!collect(body, names, values)) return std::nullopt;

    const auto* slug = std::get_if<std::string>(&values[0]);
    const auto* port = std::get_if<std::uint64_t>(&values[1]);
    // Port 65535 passes and 65536 is refused before the cast could wrap it to 0. Port 0 is
    // accepted here.
    if (slug == nullptr || port == nullptr || *port > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return RegisterBody{*slug, static_cast<std::uint16_t>(*port)};
}

std::optional<std::string> parse_unregister_body(std::string_view body) {
    static constexpr std::array<std::string_view, 1> names{"slug"};
    std::array<MemberValue, 1> values;
    if (!collect(body, names, values)) return std::nullopt;

    auto* slug = std::get_if<std::string>(&values[0]);
    if (slug == nullptr) return std::nullopt;
    return std::move(*slug);
}

}  // namespace webhook_relay
