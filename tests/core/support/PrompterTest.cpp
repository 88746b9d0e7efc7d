/*
 * Tests the prompter layer for messages and yes/no questions. ScriptedPrompter answers from a
 * queue and records every box it is asked to show. ScopedPrompter installs a prompter as the
 * current one for a scope and restores the previous one when the scope ends. StderrPrompter writes
 * each box as one escaped line to standard error.
 */
#include "support/Prompter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace curvalon {
namespace {

using ::testing::ElementsAre;

TEST(ScriptedPrompter, AnswersFromItsQueueThenWithTheDefault) {
    ScriptedPrompter p;
    // Answers are taken from the front of the queue, and once the queue is empty, defaultAnswer
    // supplies the rest.
    p.answers = {true, false};
    p.defaultAnswer = true;
    p.message(MsgKind::Warning, "警告です");
    EXPECT_TRUE(p.question("上書きしてよろしいですか。"));
    EXPECT_FALSE(p.question("保存しますか。"));
    EXPECT_TRUE(p.question("続けますか。")) << "queue empty: default";
    EXPECT_TRUE(p.answers.empty());

    // Messages and questions are both recorded in order: one message and three questions make four
    // entries, and each question keeps the answer it got.
    ASSERT_EQ(p.shown.size(), 4u);
    EXPECT_FALSE(p.shown[0].isQuestion);
    EXPECT_EQ(p.shown[0].kind, MsgKind::Warning);
    EXPECT_TRUE(p.shown[1].isQuestion);
    EXPECT_TRUE(p.shown[1].answer);
    EXPECT_FALSE(p.shown[2].answer);
    EXPECT_THAT(p.texts(), ElementsAre("警告です", "上書きしてよろしいですか。", "保存しますか。", "続けますか。"));
    // clear empties the record of shown boxes.
    p.clear();
    EXPECT_TRUE(p.texts().empty());
}

TEST(Prompter, ScopedPrompterInstallsAndRestores) {
    ScriptedPrompter outer, inner;
    outer.defaultAnswer = true;
    // With no prompter installed, prompter() still returns a usable object that answers No.
    EXPECT_FALSE(prompter().question("q0")) << "without a prompter questions are answered No";
    {
        ScopedPrompter s1(outer);
        EXPECT_TRUE(prompter().question("q1"));
        {
            ScopedPrompter s2(inner);
            prompter().message(MsgKind::Error, "e");
        }
        prompter().message(MsgKind::Information, "i");
    }
    // After both scopes end, no prompter is installed, so this message reaches neither recorder.
    prompter().message(MsgKind::Error, "dropped");
    // The inner prompter got only the error shown while it was installed; the outer one got the
    // question before that and the message after it.
    EXPECT_THAT(outer.texts(), ElementsAre("q1", "i"));
    EXPECT_THAT(inner.texts(), ElementsAre("e"));
}

TEST(StderrPrompter, WritesOneLinePerBox) {
    // escapeLine turns every line break, CR LF as well as LF, into a backslash followed by n, so
    // each box takes one line; an empty text stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"1000行を超える大きいファイルです。\n編集を行わなくてよろしいですか。",
         "1000行を超える大きいファイルです。\\n編集を行わなくてよろしいですか。"},
        {"a\r\nb", "a\\nb"},
        {"a\n\nb\n", "a\\n\\nb\\n"},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(StderrPrompter::escapeLine(text), line);

    // The function given to the constructor supplies the answers; without one, questions are
    // answered no.
    StderrPrompter yes([](const std::string&) { return true; });
    StderrPrompter no;
    ::testing::internal::CaptureStderr();
    yes.message(MsgKind::Error, "計算エラー\n再度");
    EXPECT_TRUE(yes.question("保存しますか。"));
    EXPECT_FALSE(no.question("上書き\nしますか。"));
    // Each box gives one line starting with "message:", and questions add their answer after an
    // arrow.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "message: 計算エラー\\n再度\n"
              "message: 保存しますか。 -> yes\n"
              "message: 上書き\\nしますか。 -> no\n");
}

}  // namespace
}  // namespace curvalon
