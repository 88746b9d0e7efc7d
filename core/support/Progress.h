#pragma once
// The progress dialog's contract: long work reports a percentage and polls for a cancel.
#include <string>

namespace curvalon {

class Progress {
public:
    virtual ~Progress() = default;
    // Shows the dialog with a title, bar at 0 and the cancel flag cleared.
    virtual void Reset(const std::string& title) = 0;
    // Moves the bar (0..100) and lets pending user-interface events run.
    virtual void BarPosition(int percent) = 0;
    // True once the user asked to cancel.
    virtual bool isCancel() const = 0;
    // Hides the dialog when the work ends.
    virtual void Finish() {}
};

// No window: never cancelled.
class NullProgress : public Progress {
public:
    void Reset(const std::string&) override {}
    void BarPosition(int) override {}
    bool isCancel() const override { return false; }
};

// For tests: records the positions and cancels once a given position is reached.
class ScriptedProgress : public Progress {
public:
    int cancelAt = -1;  // cancel when BarPosition(p) with p >= cancelAt is reported; -1 never
    std::string title;
    int resets = 0;
    int last = -1;
    int calls = 0;
    bool cancelled = false;
    void Reset(const std::string& t) override {
        title = t;
        ++resets;
        cancelled = false;
        last = 0;
    }
    void BarPosition(int p) override {
        last = p;
        ++calls;
        if (cancelAt >= 0 && p >= cancelAt) cancelled = true;
    }
    bool isCancel() const override { return cancelled; }
};

}  // namespace curvalon
