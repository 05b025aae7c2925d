// What the document model asks or tells the person using it, implemented by the window (a
// dialog) or by a command line (an answer given beforehand). The model holds no dialog.
#pragma once

#include <QString>

#include <functional>

class DocumentQuestions {
public:
    virtual ~DocumentQuestions() = default;
    // The password for the file at `path`; `again` after a wrong one. An empty answer stops.
    virtual QString AskPassword(const QString& path, bool again) = 0;
    // A warning that needs no answer (a save that could not be written, and why).
    virtual void Warn(const QString& title, const QString& text) = 0;
};

// A long operation's progress: start(maximum) once, step(value) as it goes, finish() at the end.
// Each member may be empty.
struct ProgressCallback {
    std::function<void(int maximum)> start;
    std::function<void(int value)> step;
    std::function<void()> finish;
};
