#pragma once
// One answer to one request: status, the single Content-Type, whole body.
#include <string>
#include <string_view>

namespace webhook_relay {

inline constexpr std::string_view TEXT_TYPE = "text/plain; charset=UTF-8";
inline constexpr std::string_view JSON_TYPE = "application/json";

struct Answer {
    unsigned status;
    // Empty means no Content-Type header at all.
    std::string_view content_type;
    std::string body;
};

inline Answer text_answer(unsigned status, std::string body) { return Answer{status, TEXT_TYPE, std::move(body)}; }
inline Answer json_answer(std::string body) { return Answer{200, JSON_TYPE, std::move(body)}; }

// What the sender gets when its request was dropped without an answer.
inline Answer discarded_answer() { return Answer{500, {}, {}}; }

}  // namespace webhook_relay
