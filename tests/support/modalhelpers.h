// Answers the modal dialogs and message boxes that a test's actions open.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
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

// While it lives, answers every modal message box with the button whose text (without "&")
// starts with `answer`, or closes it when no button does or no answer was given; keeps the texts
// it saw.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(const QString& answer = QString()) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->text();
            if (!answer_.isNull()) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text().remove('&').startsWith(answer_)) {
                        b->click();
                        return;
                    }
                }
            }
            box->close();
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    QString answer_;
    QTimer timer_;
};
