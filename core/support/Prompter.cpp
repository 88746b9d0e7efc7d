/*
 * Keeps one process-wide prompter pointer that defaults to a silent implementation, which drops
 * messages and answers every question No, and implements the scripted test prompter and the
 * standard-error prompter. setPrompter reports the silent default as nullptr, so handing its
 * result back, as ScopedPrompter does, restores exactly the previous state.
 */
#include "support/Prompter.h"

#include <cstdio>

namespace curvalon {

namespace {
class SilentPrompter : public Prompter {
public:
    void message(MsgKind, const std::string&) override {}
    bool question(const std::string&) override { return false; }
};
SilentPrompter silent;
// Never null: setPrompter maps nullptr to &silent, so prompter() can always dereference it.
Prompter* current = &silent;
}  // namespace

Prompter& prompter() { return *current; }

Prompter* setPrompter(Prompter* p) {
    Prompter* prev = current;
    current = p ? p : &silent;
    // Hiding the silent default as nullptr keeps it out of callers' hands; setPrompter(nullptr)
    // turns back into &silent.
    return prev == &silent ? nullptr : prev;
}

void ScriptedPrompter::message(MsgKind kind, const std::string& text) {
    shown.push_back({false, kind, text, false, {}});
}

void ScriptedPrompter::captioned(MsgKind kind, const std::string& caption, const std::string& text) {
    // Through message(), so that a test's own prompter sees the box too.
    message(kind, text);
    // The caption goes onto the entry that message() has just pushed; the check covers an
    // overriding message() that records nothing.
    if (!shown.empty()) shown.back().caption = caption;
}

bool ScriptedPrompter::question(const std::string& text) {
    // Scripted answers are consumed front first; once the queue is empty every question gets
    // defaultAnswer.
    bool a = defaultAnswer;
    if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
    }
    shown.push_back({true, MsgKind::Information, text, a, {}});
    return a;
}

std::vector<std::string> ScriptedPrompter::texts() const {
    std::vector<std::string> t;
    t.reserve(shown.size());
    for (const auto& s : shown) t.push_back(s.text);
    return t;
}

// Keeps each box on one output line: "a\r\nb" becomes a, backslash, n, b, since CR is dropped and
// LF becomes two characters.
std::string StderrPrompter::escapeLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

void StderrPrompter::message(MsgKind, const std::string& text) {
    std::fprintf(stderr, "message: %s\n", escapeLine(text).c_str());
}

bool StderrPrompter::question(const std::string& text) {
    // Without an answer callback every question is answered No, and the chosen answer is printed
    // after the text.
    bool a = answer_ ? answer_(text) : false;
    std::fprintf(stderr, "message: %s -> %s\n", escapeLine(text).c_str(), a ? "yes" : "no");
    return a;
}

}  // namespace curvalon
