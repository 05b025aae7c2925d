// Answers the next modal dialog or message box of a panel test.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

// Calls `answer` with the next modal widget once it shows (polling, up to about five seconds).
inline void AnswerNextModal(std::function<void(QWidget*)> answer, int triesLeft = 250) {
    QTimer::singleShot(20, [answer, triesLeft] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (triesLeft > 0)
            AnswerNextModal(answer, triesLeft - 1);
    });
}

// Closes the next message box with OK and keeps its text.
inline void AcceptNextMessageBox(QString* text) {
    AnswerNextModal([text](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (text)
                *text = box->text();
            box->accept();
        }
    });
}

// Accepts the next message box, waiting past other modal widgets that are still closing.
inline void AcceptNextMessageBoxOnly(QString* text, int triesLeft = 250) {
    QTimer::singleShot(20, [text, triesLeft] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (text)
                *text = box->text();
            box->accept();
            return;
        }
        if (triesLeft > 0)
            AcceptNextMessageBoxOnly(text, triesLeft - 1);
    });
}
