// The popup in which a comment's text and its replies are read and edited: a small frameless
// panel floating over the pages (a child of the scroll area), tinted with the comment's colour
// and translucent. Every edit is reported at once with the object number of the annotation it
// belongs to; closing (hiding) the popup asks the page view to accept its text and drop it.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "engine/core/fx_system.h"
#include "pageview/stickynotereply.h"

class AnnotShape;
class CLabel;
class QFrame;
class QGridLayout;
class QGroupBox;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QStickyNoteMenu;
class QToolButton;

class StickyNoteDlg : public PopupFrame {
    Q_OBJECT
public:
    StickyNoteDlg(QWidget* parent, QStickyNoteMenu* menu, const QString& shapeName);
    ~StickyNoteDlg() override;

    void SetData(const QColor& colour, const QString& contents, const QString& author, const QString& subject,
                 double opacity, bool readOnly, const QString& date);
    void SetReplies(AnnotShape* comment);
    void AddReplyWidget(AnnotShape* reply);
    // Adds a row for the reply under the parent row and, below it, the replies to that reply.
    void AddReply(StickyNoteReply* parent, AnnotShape* reply);
    void ClearReplies();
    // Gives the keyboard to the text of the reply with that id (a new reply is typed at once);
    // false when no editable row has it.
    bool FocusReply(const QString& replyId);
    QString GetText() const;
    QString GetShapeName() const { return shapeName; }

    QColor GetColour() const { return colour; }
    double GetOpacity() const { return opacity; }
    bool IsReadOnly() const { return readOnly; }
    int ReplyCount() const { return replyCount; }
    const QList<StickyNoteReply*>& Replies() const { return replies; }
    QPlainTextEdit* TextEdit() const { return textEdit; }
    QGroupBox* ReplyBox() const { return replyBox; }
    QSplitter* Splitter() const { return splitter; }
    QToolButton* CloseButton() const { return closeButton; }
    CLabel* AuthorLabel() const { return authorLabel; }
    CLabel* SubjectLabel() const { return subjectLabel; }
    CLabel* DateLabel() const { return dateLabel; }
    CLabel* OptionsLabel() const { return optionsLabel; }

signals:
    void IsClose(QString shapeName);
    void ChangedContents(QString shapeName, FX_DWORD pObjNum, QString text);

public slots:
    void accepted();
    void label_options();
    void textChanged();
    void ChangedContentsPopup(QString shapeName, QString text);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape closes the popup as its close button does (from its text or a reply's as well).
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QString PopupName() const override { return shapeName; }

private:
    void BuildForm();
    void FillRow(StickyNoteReply* row, AnnotShape* reply, const QColor& colour, double opacity, bool readOnly,
                 const QString& noteId);

    QFrame* frame = nullptr;
    QGridLayout* frameGrid = nullptr;
    QToolButton* closeButton = nullptr;
    QPlainTextEdit* textEdit = nullptr;
    QGroupBox* replyBox = nullptr;
    QScrollArea* replyScroll = nullptr;
    QWidget* replyWidget = nullptr;
    QGridLayout* replyGrid = nullptr;
    bool loading = true;
    double scale = 1.0;
    QString shapeName;
    QColor colour;
    QString author;
    QString subject;
    double opacity = 1.0;
    bool readOnly = false;
    CLabel *subjectLabel = nullptr, *authorLabel = nullptr, *optionsLabel = nullptr, *dateLabel = nullptr;
    int replyCount = 0;
    QSplitter* splitter = nullptr;
    QStickyNoteMenu* commentMenu = nullptr;
    QList<StickyNoteReply*> replies;
};
