// The JavaScript console: runs typed scripts in the engine of the current tab's document and
// shows the scripts' console output. One per window; it follows the current tab and never
// holds a closed document.
#pragma once

#include <QPointer>
#include <QWidget>

#include "document/qpdfdocument.h"

class JSEdit;
class QCheckBox;
class QPushButton;
class QTextEdit;

class JavaScriptConsoleDlg : public QWidget {
    Q_OBJECT
public:
    explicit JavaScriptConsoleDlg(QWidget* parent = nullptr);
    // The document whose engine runs the scripts (null: none, Run is off).
    void SetDocument(QPDFDocument* document);
    QPDFDocument* Document() const { return document_; }
    JSEdit* Input() const { return input_; }
    QTextEdit* Output() const { return output_; }
    // Appends a text as a new paragraph, as plain text.
    void Append(const QString& text);

signals:
    void ExitDialog();

public slots:
    void pbRun();
    void pbClear();
    void buttonBox_close();
    void checkBox_StaysOnTop(bool on);

private:
    void UpdateRun();
    QPointer<QPDFDocument> document_;
    JSEdit* input_;
    QTextEdit* output_;
    QPushButton* run_;
};
