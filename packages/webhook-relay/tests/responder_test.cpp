#include "request.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace webhook_relay {
namespace {

// Every request gets exactly one answer, whatever the worker does with it.
TEST(Responder, AnswersExactlyOnce) {
    struct Row {
        const char* name;
        int sends;
        unsigned expected_status;
    };
    const Row rows[] = {
        {"answered", 1, 200},
        {"answered twice", 2, 200},
        {"dropped unanswered", 0, 500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Answer> sent;
        {
            Responder responder([&sent](Answer answer) { sent.push_back(std::move(answer)); });
            for (int i = 0; i < row.sends; ++i) responder.send(text_answer(200, "ok"));
            // A moved-from responder has nothing left to answer with.
            Responder moved(std::move(responder));
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].status, row.expected_status);
        if (row.expected_status == 500) {
            EXPECT_EQ(sent[0].body, "");
            EXPECT_EQ(sent[0].content_type, "");
        }
    }
}

}  // namespace
}  // namespace webhook_relay
