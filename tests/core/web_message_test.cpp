// The page's calls and their answers over a web view that passes plain text
// messages both ways.
#include <gtest/gtest.h>

#include "shell/web_message.hpp"

using namespace zandori::shell;

TEST(WebMessage, OnlyACallWithANumberAndATextIsTaken) {
    struct Row {
        const char* message;
        bool taken;
    };
    const Row rows[] = {
        {R"({"id":1,"text":"{\"name\":\"app.version\",\"args\":{}}"})", true},
        {R"({"id":2.5,"text":""})", true},
        {R"({"text":"{}"})", false},
        {R"({"id":"1","text":"{}"})", false},
        {R"({"id":1,"text":{"name":"app.version"}})", false},
        {R"({"id":1})", false},
        {R"([1,"{}"])", false},
        {R"("{\"id\":1}")", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(read_web_call(row.message).has_value(), row.taken) << row.message;
    }
    auto call = read_web_call(R"({"id":7,"text":"{\"name\":\"window.minimize\"}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(call->text, R"({"name":"window.minimize"})");
}

TEST(WebMessage, TheAnswerCarriesTheCallsNumberBackWithTheReplyAsItWas) {
    const std::string reply = R"({"error":"unknown command \"x\" – ä"})";
    auto answer = web_answer(42, reply);
    // The page reads an answer as a call is read: the same fields, the reply untouched.
    auto back = read_web_call(answer);
    ASSERT_TRUE(back) << answer;
    EXPECT_EQ(back->id, 42);
    EXPECT_EQ(back->text, reply);
}
