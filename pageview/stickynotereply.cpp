/*
 * Implements the reply row and the dragging it shares with the popup. A press in PopupFrame
 * records where the drag began, mouse moves shift or resize the widget, and the release asks for
 * the arrow again under the name the subclass supplies. Rows form a tree: each keeps its nested
 * rows in children, deletes them itself and relays their edits upwards. SetReplyData has to run
 * before nested rows are added, because it hides the frame that holds them.
 */
#include "pageview/stickynotereply.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QTextEdit>

#include <cmath>

#include "pageview/clabel.h"
#include "pageview/stickynotemenu.h"

namespace {

// Starts in the middle of a rule: its first characters close the rgba value and the QWidget block
// that SetReplyData opens, so it is only valid when appended there.
const char kScrollBarStyle[] =
    " );}QScrollBar {border: none; background:rgba(255, 255, 255, 100); height: 8px;width: 8px;margin: 0px;}"
    "QScrollBar::handle {background:rgba(0,0,0,100); min-width: 20px; min-height: 20px;}"
    "QScrollBar::add-line,  QScrollBar::sub-line { background: none; border: 2px;}"
    "QScrollBar::add-page, QScrollBar::sub-page {background: none;}";

}  // namespace

void DrawResizeHatch(QPainter& painter, int width, int height) {
    painter.setPen(QPen(Qt::black, 1));
    // On a 100 by 100 widget the shortest line runs from (96,97) to (97,96) and the longest from
    // (84,97) to (97,84).
    for (int d = 4; d <= 16; d += 4)
        painter.drawLine(width - d, height - 3, width - 3, height - d);
}

QString BlackLabelText(const QString& text) {
    return QStringLiteral("<font color=#000000>") + text.toHtmlEscaped() + QStringLiteral("</font>");
}

QString PopupAlphaText(double opacity) {
    // 0.5 becomes 127.5 and 1 becomes 255.
    return QString::number(opacity * 255, 'g', 6);
}

StickyNoteReply::StickyNoteReply(QWidget* parent, QStickyNoteMenu* menu_) : PopupFrame(parent), menu(menu_) {
    setObjectName(QStringLiteral("StickyNoteReply"));
    resize(233, 117);
    setWindowTitle(QString());
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setContentsMargins(1, 1, 1, 1);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    frame->setCursor(Qt::ArrowCursor);
    outer->addWidget(frame, 0, 0);
    auto* grid = new QGridLayout(frame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(1);
    grid->setContentsMargins(1, 1, 1, 1);
    authorLabel = new CLabel(frame);
    dateLabel = new CLabel(frame);
    authorLabel->setTextFormat(Qt::RichText);
    dateLabel->setTextFormat(Qt::RichText);
    grid->addWidget(authorLabel, 0, 0);
    grid->addItem(new QSpacerItem(145, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1, 1, 4);
    grid->addWidget(dateLabel, 0, 5);
    textEdit = new QTextEdit(frame);
    textEdit->setObjectName(QStringLiteral("plainTextEdit"));
    textEdit->setAutoFillBackground(false);
    textEdit->setAcceptRichText(false);
    // At least one whole line of the reply stays readable; a popup too low for all its rows
    // scrolls them instead of squeezing them.
    textEdit->setMinimumHeight(textEdit->fontMetrics().lineSpacing() +
                               2 * int(std::ceil(textEdit->document()->documentMargin())) + 2 * textEdit->frameWidth() + 4);
    grid->addWidget(textEdit, 1, 0, 1, 6);
    nestedFrame = new QFrame(frame);
    nestedFrame->setObjectName(QStringLiteral("groupBox_reply"));
    grid->addWidget(nestedFrame, 2, 0, 1, 6);
    nestedGrid = new QGridLayout(nestedFrame);
    nestedGrid->setObjectName(QStringLiteral("gridLayout_reply"));
    nestedGrid->setSpacing(0);
    nestedGrid->setContentsMargins(15, 0, 0, 0);
    nestedFrame->hide();
    for (CLabel* label : {authorLabel, dateLabel}) {
        connect(label, &CLabel::mouseRelease, this, &StickyNoteReply::label_mouseRelease);
        connect(label, &CLabel::mouseMove, this, &StickyNoteReply::label_mouseMove);
    }
    connect(textEdit, &QTextEdit::textChanged, this, &StickyNoteReply::textChanged);
}

StickyNoteReply::~StickyNoteReply() {
    DeleteReplies();
    delete authorLabel;
    delete dateLabel;
}

// Deletes at once, unlike StickyNoteDlg::ClearReplies, and deepest rows first; a child's
// destructor then finds its list empty. Nested rows must go through here: one deleted elsewhere
// would leave a dangling pointer in children.
void StickyNoteReply::DeleteReplies() {
    for (StickyNoteReply* child : children) {
        child->DeleteReplies();
        delete child;
    }
    children.clear();
    nestedCount = 0;
}

void StickyNoteReply::SetReplyData(const QColor& colour_, const QString& contents, const QString& author_,
                                   double opacity_, bool readOnly_, const QString& noteId_, const QString& id_,
                                   const QString& date) {
    // Keeps setPlainText(), which emits textChanged at once, from being reported as an edit.
    updating = true;
    colour = colour_;
    author = author_;
    opacity = opacity_;
    readOnly = readOnly_;
    id = id_;
    noteId = noteId_;
    textEdit->setPlainText(contents);
    authorLabel->setText(BlackLabelText(author));
    dateLabel->setText(BlackLabelText(date));
    const QString rgb = QString::number(colour.red()) + ", " + QString::number(colour.green()) + ", " +
                        QString::number(colour.blue());
    const QString alpha = PopupAlphaText(opacity);
    const QString labelStyle = "background-color: rgba(" + rgb + ", " + "0" + " );";
    authorLabel->setStyleSheet(labelStyle);
    dateLabel->setStyleSheet(labelStyle);
    setStyleSheet("QWidget{ background-color: rgba(" + rgb + ", " + alpha + QLatin1String(kScrollBarStyle));
    textEdit->setStyleSheet("color: rgb(0, 0, 0); background-color: rgba(255, 255, 255, " + alpha + ")");
    textEdit->setReadOnly(readOnly);
    nestedFrame->hide();
    updating = false;
}

void StickyNoteReply::textChanged() {
    if (!updating)
        emit ChangedContents(id, textEdit->toPlainText());
}

void StickyNoteReply::ChangedContentsPopup(QString shapeName, QString text) {
    // Passes the inner row's id on instead of its own: an edit in row 20 nested in row 15 leaves
    // row 15 still marked 20.
    emit ChangedContents(shapeName, text);
}

void PopupDrag::Press(const QWidget* w, const QPoint& pos) {
    dragging = true;
    pressPosition = pos;
    const QRect r = w->rect();
    // A QRect built from two points includes both, so the zone is 13 by 13 pixels: on a 265 by 301
    // popup it runs from (252,288) to (264,300).
    resizing = QRect(r.bottomRight() - QPoint(12, 12), r.bottomRight()).contains(pos);
    dragOffset = resizing ? r.bottomRight() - pos : pos - r.topLeft();
}

void PopupDrag::MoveTo(QWidget* w, const QPoint& pos) const {
    if (!dragging)
        return;
    // Pressed at (260,295), that popup stores the offset (4,5); at (270,305) its new corner is
    // (274,310), which makes it 275 by 311. When moving, pos is relative to a widget that travels
    // along, so its distance from pressPosition is just the step still to make.
    if (resizing)
        w->resize(QRect(w->rect().topLeft(), dragOffset + pos).size());
    else
        w->move(w->geometry().topLeft() + pos - pressPosition);
}

void PopupFrame::mousePressEvent(QMouseEvent* event) {
    // The right button is left to contextMenuEvent: it neither hides the arrow nor starts a drag.
    if (event->button() == Qt::RightButton)
        return;
    emit isNeedDrawArrow(QString(), QRect());
    drag.Press(this, event->pos());
    event->accept();
}

void PopupFrame::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    drag.MoveTo(this, event->pos());
}

void PopupFrame::label_mouseMove(QPoint pos) {
    drag.MoveTo(this, pos);
}

void PopupFrame::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    label_mouseRelease();
}

// Ends a drag for the body and the labels alike. The rectangle is read after the last move, so the
// arrow request carries the final place.
void PopupFrame::label_mouseRelease() {
    emit isNeedDrawArrow(PopupName(), geometry());
    drag.dragging = false;
}

void PopupFrame::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        DrawResizeHatch(painter, width(), height());
    }
    QWidget::paintEvent(event);
}

void StickyNoteReply::contextMenuEvent(QContextMenuEvent* event) {
    emit isNeedDrawArrow(id, geometry());
    drag.dragging = false;
    // Accepted so that the enclosing row or popup does not get the event and open the menu for
    // itself.
    event->accept();
    if (!menu)
        return;
    // The menu acts on this reply, while commentId names the top-level comment, the same one for
    // rows at any depth.
    menu->target = id;
    menu->commentId = noteId;
    menu->exec(mapToGlobal(event->pos()));
}

void StickyNoteReply::hideEvent(QHideEvent* event) {
    event->accept();
    emit isNeedDrawArrow(QString(), QRect());
    emit IsClose(id);
}

void StickyNoteReply::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QString());
}

