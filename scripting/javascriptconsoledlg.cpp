/*
 * Lets the user type a script, runs it in the engine of the document set last and appends the
 * returned text to the output pane. The Run button's enabled state doubles as the record of
 * whether a script can run: UpdateRun works it out when the document is set or destroyed, and
 * pbRun works it out again before it relies on it. The document is held through a QPointer, so a
 * destroyed document reads as null here.
 */
#include "scripting/javascriptconsoledlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "document/qpdfdocument.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "scripting/jsedit.h"

JavaScriptConsoleDlg::JavaScriptConsoleDlg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("JavaScriptConsoleDlg"));
    setWindowTitle(tr("JavaScript Console"));
    setWindowFlag(Qt::Window);
    resize(721, 515);
    auto* grid = new QGridLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget_1"));
    auto* topGrid = new QGridLayout(top);
    auto* splitter = new QSplitter(Qt::Vertical, top);
    input_ = new JSEdit(splitter);
    output_ = new QTextEdit(splitter);
    output_->setObjectName(QStringLiteral("output"));
    output_->setAcceptRichText(false);
    splitter->addWidget(input_);
    splitter->addWidget(output_);
    topGrid->addWidget(splitter, 0, 0);
    grid->addWidget(top, 0, 0);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("widget"));
    auto* row = new QHBoxLayout(bottom);
    auto* onTop = new QCheckBox(tr("Stays On Top"), bottom);
    onTop->setObjectName(QStringLiteral("checkBox_StaysOnTop"));
    row->addWidget(onTop);
    row->addStretch();
    run_ = new QPushButton(tr("Run"), bottom);
    run_->setObjectName(QStringLiteral("pushButton_run"));
    // Ctrl+Return runs from the keyboard, since Tab is a character in the script.
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    run_->setToolTip(tr("Run (%1)").arg(run_->shortcut().toString(QKeySequence::NativeText)));
    auto* clear = new QPushButton(tr("Clear"), bottom);
    clear->setObjectName(QStringLiteral("pushButton_clear"));
    auto* close = new QPushButton(tr("Close"), bottom);
    close->setObjectName(QStringLiteral("pushButton"));
    row->addWidget(run_);
    row->addWidget(clear);
    row->addWidget(close);
    grid->addWidget(bottom, 1, 0);
    connect(run_, &QPushButton::clicked, this, &JavaScriptConsoleDlg::pbRun);
    connect(clear, &QPushButton::clicked, this, &JavaScriptConsoleDlg::pbClear);
    connect(close, &QPushButton::clicked, this, &JavaScriptConsoleDlg::buttonBox_close);
    connect(onTop, &QCheckBox::toggled, this, &JavaScriptConsoleDlg::checkBox_StaysOnTop);
    input_->setFocus();
    UpdateRun();
}

// The old document's connection is dropped first, so its later destruction no longer reaches this
// console. Null is accepted and leaves Run disabled.
void JavaScriptConsoleDlg::SetDocument(QPDFDocument* document) {
    if (document_)
        disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    // Qt clears QPointers before it emits destroyed, so UpdateRun already sees a null document
    // here and does not touch the dying one.
    if (document_)
        connect(document_, &QObject::destroyed, this, [this] { UpdateRun(); });
    UpdateRun();
}

// Run needs a form environment, its SDK document and a script engine that has been started. pbRun
// dereferences the first two without further checks, so these conditions must stay at least this
// strict.
void JavaScriptConsoleDlg::UpdateRun() {
    auto* env = document_ ? reinterpret_cast<CPDFDoc_Environment*>(document_->GetFormHandle()) : nullptr;
    run_->setEnabled(env && env->GetSDKDocument() && env->IsJSInitiated());
}

void JavaScriptConsoleDlg::Append(const QString& text) {
    // Plain text, whatever it looks like: a script's output is never read as markup.
    QTextCursor cursor(output_->document());
    cursor.movePosition(QTextCursor::End);
    // An empty text document already holds one block. Adding another for the first output would
    // leave a blank line at the top.
    if (!output_->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    // The insertion used a separate cursor. Handing it to the widget puts the view's own cursor at
    // the end, which is what ensureCursorVisible then scrolls to.
    output_->setTextCursor(cursor);
    output_->ensureCursorVisible();
}

void JavaScriptConsoleDlg::pbRun() {
    // The environment may have changed since the button was last updated, so the state is worked
    // out again before the pointers are used.
    UpdateRun();
    if (!run_->isEnabled())
        return;
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(document_->GetFormHandle());
    const CFX_WideString result = env->GetActionHandler()->RunScript(
        env->GetSDKDocument(), CFX_WideString::FromUTF8(input_->toPlainText().toUtf8().constData()));
    Append(result.ToQString());
}

void JavaScriptConsoleDlg::pbClear() {
    output_->clear();
}

void JavaScriptConsoleDlg::buttonBox_close() {
    emit ExitDialog();
    close();
}

void JavaScriptConsoleDlg::checkBox_StaysOnTop(bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag makes Qt hide the window, so without this call ticking the box would
    // make the console disappear.
    show();
}
