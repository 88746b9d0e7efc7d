#pragma once
// Every message box and Yes/No question of the program goes through this interface, with the
// exact Japanese text. The desktop program shows boxes, the CLI prints, tests script the answers.
#include <deque>
#include <string>
#include <vector>

namespace curvalon {

enum class MsgKind { Error, Warning, Information };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A box with one OK button.
    virtual void message(MsgKind kind, const std::string& text) = 0;
    // A box with one OK button under a caption of its own instead of the program's name (a
    // result box). Prompters without captions show it as message() does.
    virtual void captioned(MsgKind kind, const std::string& caption, const std::string& text) {
        (void)caption;
        message(kind, text);
    }
    // A Yes/No question; true for Yes.
    virtual bool question(const std::string& text) = 0;
};

// The prompter in force for the whole program (everything runs on one thread).
// Without one set, messages are dropped and questions answered No.
Prompter& prompter();
// Installs p (nullptr restores the silent default); returns the previous one.
Prompter* setPrompter(Prompter* p);

// Installs a prompter for the lifetime of a scope.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& p) : prev_(setPrompter(&p)) {}
    ~ScopedPrompter() { setPrompter(prev_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;
private:
    Prompter* prev_;
};

// Records what was shown and answers questions from a script (then with a default).
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        bool isQuestion;
        MsgKind kind;
        std::string text;
        bool answer;
        std::string caption;  // empty: the program's name
    };
    std::vector<Shown> shown;
    std::deque<bool> answers;
    bool defaultAnswer = false;

    void message(MsgKind kind, const std::string& text) override;
    void captioned(MsgKind kind, const std::string& caption, const std::string& text) override;
    bool question(const std::string& text) override;
    // Texts shown so far, messages and questions alike.
    std::vector<std::string> texts() const;
    void clear() { shown.clear(); }
};

// The CLI's prompter: one line per box on standard error, "message: <text>" with a line break
// written as the two characters \n; a question adds " -> yes" or " -> no".
class StderrPrompter : public Prompter {
public:
    // Returns the answer for a question text; default: No.
    using Answerer = bool (*)(const std::string& text);
    explicit StderrPrompter(Answerer answer = nullptr) : answer_(answer) {}
    void message(MsgKind kind, const std::string& text) override;
    bool question(const std::string& text) override;
    static std::string escapeLine(const std::string& text);
private:
    Answerer answer_;
};

}  // namespace curvalon
