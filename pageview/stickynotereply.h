// One reply row of a sticky-note popup: the reply's author and date over its editable text,
// tinted with the note's colour, with the replies to it nested below (indented 15 pixels a
// level). Edits are reported upwards with the reply's id through every enclosing row.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class CLabel;
class QFrame;
class QGridLayout;
class QStickyNoteMenu;
class QTextEdit;

// The move-or-resize drag shared by the popup and its reply rows: a press within 12 pixels of
// the bottom-right corner resizes, anywhere else moves.
struct PopupDrag {
    QPoint pressPosition;
    QPoint dragOffset;
    bool dragging = false;
    bool resizing = false;
    void Press(const QWidget* w, const QPoint& pos);
    void MoveTo(QWidget* w, const QPoint& pos) const;
};

// The frame the popup and its reply rows share: dragged by its body or its labels, resized by the
// hatch in its bottom-right corner, and asking the page to hide the arrow to its comment while it
// moves and to draw it again when it stops.
class PopupFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void isNeedDrawArrow(QString shapeName, QRect rect);

public slots:
    void label_mouseRelease();
    void label_mouseMove(QPoint pos);

protected:
    // The name the arrow requests carry.
    virtual QString PopupName() const = 0;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    PopupDrag drag;
};

class StickyNoteReply : public PopupFrame {
    Q_OBJECT
public:
    StickyNoteReply(QWidget* parent, QStickyNoteMenu* menu);
    ~StickyNoteReply() override;

    void SetReplyData(const QColor& colour, const QString& contents, const QString& author, double opacity,
                      bool readOnly, const QString& noteId, const QString& id, const QString& date);
    void DeleteReplies();

    QString GetId() const { return id; }
    QString GetNoteId() const { return noteId; }
    QColor GetColour() const { return colour; }
    double GetOpacity() const { return opacity; }
    bool IsReadOnly() const { return readOnly; }
    QStickyNoteMenu* Menu() const { return menu; }
    QTextEdit* TextEdit() const { return textEdit; }
    CLabel* AuthorLabel() const { return authorLabel; }
    CLabel* DateLabel() const { return dateLabel; }
    QFrame* NestedFrame() const { return nestedFrame; }
    QGridLayout* NestedGrid() const { return nestedGrid; }
    const QList<StickyNoteReply*>& Children() const { return children; }

signals:
    void IsClose(QString shapeName);
    void ChangedContents(QString shapeName, QString text);

public slots:
    void textChanged();
    void ChangedContentsPopup(QString shapeName, QString text);

protected:
    QString PopupName() const override { return id; }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class StickyNoteDlg;
    QFrame* frame = nullptr;
    QTextEdit* textEdit = nullptr;
    QFrame* nestedFrame = nullptr;
    QGridLayout* nestedGrid = nullptr;
    bool updating = true;
    QString id;
    QString noteId;
    QColor colour;
    QString author;
    double opacity = 1.0;
    bool readOnly = false;
    CLabel* authorLabel = nullptr;
    CLabel* dateLabel = nullptr;
    int nestedCount = 0;
    QStickyNoteMenu* menu = nullptr;
    QList<StickyNoteReply*> children;
};

// Draws the popup's resize hatch into the bottom-right corner of a widget of that size.
void DrawResizeHatch(QPainter& painter, int width, int height);
// "<font color=#000000>" + the text as plain text + "</font>": texts from a file never act as markup.
QString BlackLabelText(const QString& text);
// The alpha part of the popup styles: opacity × 255 formatted as %g with six digits.
QString PopupAlphaText(double opacity);
