// The page's calls and their answers over a web view that passes plain text
// messages both ways.
#include <gtest/gtest.h>

#include "shell/web_message.hpp"

using namespace zandori::shell;

TEST(WebMessage, OnlyACallWithADocumentANumberAndATextIsTaken) {
    struct Row {
        const char* message;
        bool taken;
    };
    // The text only has to be a string and is not parsed here, so an empty one is taken while a
    // nested object is refused. The number may be a fraction (2.5 passes), but "1" in quotes is
    // not a number.
    const Row rows[] = {
        {R"({"document":"a1","id":1,"text":"{\"name\":\"app.version\",\"args\":{}}"})", true},
        {R"({"document":"a1","id":2.5,"text":""})", true},
        {R"({"id":1,"text":"{}"})", false},
        {R"({"document":7,"id":1,"text":"{}"})", false},
        {R"({"document":null,"id":1,"text":"{}"})", false},
        {R"({"document":"a1","text":"{}"})", false},
        {R"({"document":"a1","id":"1","text":"{}"})", false},
        {R"({"document":"a1","id":1,"text":{"name":"app.version"}})", false},
        {R"({"document":"a1","id":1})", false},
        {R"(["a1",1,"{}"])", false},
        {R"("{\"id\":1}")", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(read_web_call(row.message).has_value(), row.taken) << row.message;
    }
    // Reading takes off one layer of escaping, so the text comes out as a JSON document of its
    // own.
    auto call = read_web_call(R"({"document":"5f0c","id":7,"text":"{\"name\":\"window.minimize\"}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->document, "5f0c");
    EXPECT_EQ(call->id, 7);
    EXPECT_EQ(call->text, R"({"name":"window.minimize"})");
}

TEST(WebMessage, TheAnswerCarriesTheCallsDocumentAndNumberBackWithTheReplyAsItWas) {
    // The inner quotes, backslashes and non-ASCII letters would show a reply that was put into the
    // answer unescaped or changed on the way.
    const std::string reply = R"({"error":"unknown command \"x\" – ä"})";
    // The call's own text differs from the reply, so an answer that echoed the call would fail the
    // last check.
    auto answer = web_answer(WebCall{"9d2e", 42, "{}"}, reply);
    // The page reads an answer as a call is read: the same fields, the reply untouched.
    auto back = read_web_call(answer);
    ASSERT_TRUE(back) << answer;
    EXPECT_EQ(back->document, "9d2e");
    EXPECT_EQ(back->id, 42);
    EXPECT_EQ(back->text, reply);
}
