/*
 * Builds and runs the popup of one comment: a text pane above a pane of reply rows, parted by a
 * splitter. SetData comes first, as it stores the colour, opacity and read-only flag that
 * SetReplies then hands to the rows it makes from the comment's reply tree. Typing in the note
 * goes out through textChanged, typing in a reply climbs from row to row to ChangedContentsPopup,
 * and both leave as ChangedContents. The close button and Escape go through accepted to hideEvent,
 * which sends IsClose.
 */
#include "pageview/stickynotedlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

#include "pageview/clabel.h"
#include "pageview/stickynotemenu.h"
#include "pageview/stickynotereply.h"
#include "shapes/annotshape.h"

// BuildForm must run first, since it creates the frame, grid, text pane and reply box used here.
// The splitter takes the last two over, text at index 0 and replies at index 1; SetReplies and
// showEvent rely on that order.
StickyNoteDlg::StickyNoteDlg(QWidget* parent, QStickyNoteMenu* menu, const QString& name)
    : PopupFrame(parent), shapeName(name), commentMenu(menu) {
    BuildForm();
    splitter = new QSplitter(Qt::Vertical, frame);
    frameGrid->addWidget(splitter, 3, 0, 1, 4);
    splitter->addWidget(textEdit);
    splitter->addWidget(replyBox);
    splitter->setCollapsible(0, false);
    connect(closeButton, &QToolButton::clicked, this, &StickyNoteDlg::accepted);
    subjectLabel = new CLabel(frame);
    authorLabel = new CLabel(frame);
    dateLabel = new CLabel(frame);
    optionsLabel = new CLabel(frame);
    for (CLabel* label : {subjectLabel, authorLabel, dateLabel, optionsLabel})
        label->setTextFormat(Qt::RichText);
    frameGrid->addWidget(subjectLabel, 0, 0);
    frameGrid->addWidget(authorLabel, 1, 0);
    frameGrid->addWidget(dateLabel, 0, 2);
    optionsLabel->setObjectName(QStringLiteral("label_options"));
    optionsLabel->setCursor(Qt::PointingHandCursor);
    optionsLabel->setAutoFillBackground(true);
    optionsLabel->SetClickable(true);
    optionsLabel->setText(QStringLiteral("<font color=#000000>") + tr("Options") + QStringLiteral("</font>"));
    optionsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frameGrid->addWidget(optionsLabel, 1, 2, 1, 3);
    for (CLabel* label : {subjectLabel, authorLabel, dateLabel}) {
        connect(label, &CLabel::mouseRelease, this, &StickyNoteDlg::label_mouseRelease);
        connect(label, &CLabel::mouseMove, this, &StickyNoteDlg::label_mouseMove);
    }
    connect(optionsLabel, &CLabel::clicked, this, &StickyNoteDlg::label_options);
    connect(textEdit, &QPlainTextEdit::textChanged, this, &StickyNoteDlg::textChanged);
    // The form is laid out for 96 dpi. At 144 dpi scale becomes 1.5 and 265 by 301 grows to 397 by
    // 451, integer division dropping the halves.
    const int dpi = logicalDpiX();
    if (dpi > 96) {
        scale = dpi / 96.0;
        resize(width() * dpi / 96, height() * dpi / 96);
    }
}

StickyNoteDlg::~StickyNoteDlg() {
    // The rows are only queued for deletion, but they remain children of replyWidget and go with
    // it if the queue has not run by then.
    ClearReplies();
}

void StickyNoteDlg::BuildForm() {
    setObjectName(QStringLiteral("StickyNoteDlg"));
    resize(265, 301);
    setMouseTracking(true);
    setWindowOpacity(1);
    setAutoFillBackground(true);
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setContentsMargins(1, 1, 1, 1);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    frame->setCursor(Qt::ArrowCursor);
    frame->setMouseTracking(false);
    frame->setAutoFillBackground(false);
    outer->addWidget(frame, 0, 0);
    frameGrid = new QGridLayout(frame);
    frameGrid->setObjectName(QStringLiteral("gridLayout"));
    // With the outer margin of 1, the 12 pixels at the bottom keep the splitter off the lowest 13
    // pixel rows, so a press in the resize corner lands on the bare frame, which passes it up to
    // the popup.
    frameGrid->setContentsMargins(3, 6, 3, 12);
    frameGrid->addItem(new QSpacerItem(145, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    frameGrid->addItem(new QSpacerItem(97, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    closeButton = new QToolButton(frame);
    closeButton->setObjectName(QStringLiteral("tb_close"));
    closeButton->setMinimumSize(14, 15);
    closeButton->setMaximumSize(14, 15);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(QStringLiteral("QToolButton { border-image: url(:/icons/png/x_a.png); }\n"
                                              "QToolButton:pressed { border-image: url(:/icons/png/x_c.png); }"));
    frameGrid->addWidget(closeButton, 0, 3);
    textEdit = new QPlainTextEdit(frame);
    textEdit->setObjectName(QStringLiteral("plainTextEdit"));
    replyBox = new QGroupBox(tr("Reply"), frame);
    replyBox->setObjectName(QStringLiteral("groupBox_reply"));
    auto* boxGrid = new QGridLayout(replyBox);
    boxGrid->setObjectName(QStringLiteral("gridLayout_reply_1"));
    boxGrid->setSpacing(0);
    boxGrid->setContentsMargins(0, 0, 0, 0);
    replyScroll = new QScrollArea(replyBox);
    replyScroll->setObjectName(QStringLiteral("scrollArea"));
    replyScroll->setFrameShape(QFrame::NoFrame);
    replyScroll->setWidgetResizable(true);
    replyScroll->setAutoFillBackground(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 249, 83);
    auto* contentsGrid = new QGridLayout(contents);
    contentsGrid->setObjectName(QStringLiteral("gridLayout_3"));
    contentsGrid->setSpacing(0);
    contentsGrid->setContentsMargins(0, 0, 0, 0);
    replyWidget = new QWidget(contents);
    replyWidget->setObjectName(QStringLiteral("widget_reply"));
    replyWidget->setAutoFillBackground(true);
    contentsGrid->addWidget(replyWidget, 0, 0);
    replyGrid = new QGridLayout(replyWidget);
    replyGrid->setObjectName(QStringLiteral("gridLayout_reply"));
    replyGrid->setSpacing(0);
    replyGrid->setContentsMargins(15, 0, 0, 0);
    replyScroll->setWidget(contents);
    boxGrid->addWidget(replyScroll, 0, 0);
    setTabOrder(textEdit, closeButton);
    setTabOrder(closeButton, replyScroll);
}

void StickyNoteDlg::SetData(const QColor& colour_, const QString& contents, const QString& author_,
                            const QString& subject_, double opacity_, bool readOnly_, const QString& date) {
    // setPlainText() emits textChanged at once; the flag keeps that from going out as an edit. It
    // starts out true, so the note's own text reports nothing before the first SetData.
    loading = true;
    colour = colour_;
    author = author_;
    subject = subject_;
    opacity = opacity_;
    readOnly = readOnly_;
    textEdit->setPlainText(contents);
    if (logicalDpiX() > 144) {
        closeButton->setStyleSheet(QStringLiteral("QToolButton { border-image: url(:/icons/png/x_a_2.png); }"
                                                  "QToolButton:pressed { border-image: url(:/icons/png/x_c_2.png); }"));
        closeButton->setFixedSize(28, 30);
    }
    authorLabel->setText(BlackLabelText(author));
    subjectLabel->setText(BlackLabelText(subject));
    dateLabel->setText(BlackLabelText(date));
    const QString rgb = QString::number(colour.red()) + ", " + QString::number(colour.green()) + ", " +
                        QString::number(colour.blue());
    const QString alpha = PopupAlphaText(opacity);
    // Opacity times 0 gives alpha 0, so the labels paint no background of their own. Without this
    // sheet the popup's QWidget rule below would lay the translucent tint over itself.
    const QString labelStyle = "background-color: rgba(" + rgb + ", " + QString::number(opacity * 0, 'g', 6) + " );";
    for (CLabel* label : {dateLabel, authorLabel, subjectLabel, optionsLabel})
        label->setStyleSheet(labelStyle);
    setStyleSheet(
        "QSplitter::handle { image: url(:/icons/png/splitter.png); }QSplitter::handle:vertical {height: 12px; }"
        "QWidget{ background-color: rgba(" + rgb + ", " + alpha +
        " );}QScrollBar {border: none; background:rgba(255, 255, 255, 100); height: 8px;width: 8px;margin: 0px;}"
        "QScrollBar::handle {background:  rgba(0,0,0,100); min-width: 20px; min-height: 20px;}"
        "QScrollBar::add-line,  QScrollBar::sub-line { background: none; border: 2px;}"
        "QScrollBar::add-page, QScrollBar::sub-page {background: none;}");
    textEdit->setStyleSheet("color: rgb(0, 0, 0); background-color: rgba(255, 255, 255, " + alpha + ")");
    textEdit->setReadOnly(readOnly);
    // Rows already present keep their old colour and flags, so SetReplies has to follow when those
    // change; it also decides whether the box is shown again.
    replyBox->hide();
    loading = false;
}

void StickyNoteDlg::ClearReplies() {
    // A row may be the one whose menu is running: it goes when control is back in the loop.
    for (StickyNoteReply* row : replies) {
        disconnect(row, nullptr, this, nullptr);
        row->hide();
        row->deleteLater();
    }
    replies.clear();
    replyCount = 0;
}

void StickyNoteDlg::SetReplies(AnnotShape* comment) {
    // Read before ClearReplies sets the count to 0, so that the popup grows only when it ends up
    // with more top-level rows than it had.
    const int oldCount = replyCount;
    ClearReplies();
    if (comment)
        for (int i = 0; i < comment->GetReplyCount(); ++i)
            AddReplyWidget(comment->GetReply(i));
    replyBox->setVisible(replyCount > 0);
    // Growth is one step however many rows are new: at scale 1 a 301-pixel popup becomes 336 high,
    // then 45 pixels go from the text pane to the replies.
    if (oldCount < replyCount && height() < 600 * scale) {
        resize(width(), int(height() + 35 * scale));
        QList<int> sizes = splitter->sizes();
        if (sizes.size() == 2) {
            sizes[1] = int(sizes[1] + 45 * scale);
            sizes[0] = int(sizes[0] - 45 * scale);
            splitter->setSizes(sizes);
        }
    }
}

// SetReplyData hides the row's nested frame, so a row is filled before nested rows are added;
// AddReply shows the frame again.
void StickyNoteDlg::FillRow(StickyNoteReply* row, AnnotShape* reply, const QColor& colour_, double opacity_,
                            bool readOnly_, const QString& noteId) {
    row->SetReplyData(colour_, reply->GetContents(), reply->GetFullName(), opacity_, readOnly_, noteId,
                      reply->GetId(), reply->GetModifiedDateText());
}

void StickyNoteDlg::AddReplyWidget(AnnotShape* reply) {
    // A reply with a review state gets no row here and isn't counted, so if all direct replies are
    // of that kind SetReplies leaves the box hidden.
    if (!reply || reply->HasReviewState())
        return;
    replyBox->show();
    auto* row = new StickyNoteReply(replyWidget, commentMenu);
    FillRow(row, reply, colour, opacity, readOnly, shapeName);
    replyGrid->addWidget(row, replyCount++, 0);
    connect(row, &StickyNoteReply::ChangedContents, this, &StickyNoteDlg::ChangedContentsPopup);
    replies.append(row);
    for (int i = 0; i < reply->GetReplyCount(); ++i)
        AddReply(row, reply->GetReply(i));
}

// Recurses down the reply tree. A row passes on its own colour, opacity, read-only flag and
// noteId, so the top-level comment's name reaches every depth.
void StickyNoteDlg::AddReply(StickyNoteReply* parent, AnnotShape* reply) {
    if (!parent || !reply)
        return;
    parent->nestedFrame->show();
    auto* row = new StickyNoteReply(parent->nestedFrame, parent->menu);
    FillRow(row, reply, parent->colour, parent->opacity, parent->readOnly, parent->noteId);
    parent->nestedGrid->addWidget(row, parent->nestedCount++, 0);
    // Connected to the parent row, not to the popup: a nested edit is relayed level by level until
    // a top-level row hands it to the popup.
    connect(row, &StickyNoteReply::ChangedContents, parent, &StickyNoteReply::ChangedContentsPopup);
    parent->children.append(row);
    for (int i = 0; i < reply->GetReplyCount(); ++i)
        AddReply(row, reply->GetReply(i));
}

bool StickyNoteDlg::FocusReply(const QString& replyId) {
    // Searches breadth first on a copy that grows while the loop runs: with rows A and B, and C
    // under A, the order is A, B, C. An index is used because appending may move the list's
    // storage and invalidate iterators.
    QList<StickyNoteReply*> rows = replies;
    for (int i = 0; i < rows.size(); ++i) {
        StickyNoteReply* row = rows[i];
        if (row->GetId() != replyId) {
            rows += row->Children();
            continue;
        }
        // A read-only match ends the search without scrolling or moving the focus.
        if (row->IsReadOnly())
            return false;
        if (replyScroll)
            replyScroll->ensureWidgetVisible(row);
        row->TextEdit()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

QString StickyNoteDlg::GetText() const {
    return textEdit->toPlainText();
}

void StickyNoteDlg::textChanged() {
    // The name is the object number in decimal, so comment 12 goes out as the string and as the
    // number; text that is no number would give 0.
    if (!loading)
        emit ChangedContents(shapeName, shapeName.toUInt(), textEdit->toPlainText());
}

void StickyNoteDlg::ChangedContentsPopup(QString replyName, QString text) {
    // Pairs the comment's name with the reply's number: an edit to reply 15 of comment 12 carries
    // the name 12 and the number 15.
    emit ChangedContents(shapeName, replyName.toUInt(), text);
}

void StickyNoteDlg::accepted() {
    close();
}

void StickyNoteDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        accepted();
        return;
    }
    PopupFrame::keyPressEvent(event);
}

void StickyNoteDlg::hideEvent(QHideEvent* event) {
    event->accept();
    // The arrow is withdrawn first, because a receiver of IsClose may drop the popup.
    emit isNeedDrawArrow(QString(), QRect());
    emit IsClose(shapeName);
}

void StickyNoteDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without replies 50 pixels go, so 301 becomes 251. With two rows 336 becomes 406, and 600 is
    // the ceiling.
    if (replyCount == 0) {
        resize(width(), height() - 50);
    } else {
        // The text pane's height is read before resizing, so that a gain can be told afterwards
        // and put on the reply side.
        const int before = splitter->sizes().value(0);
        resize(width(), std::min(600, height() + 35 * replyCount));
        QList<int> sizes = splitter->sizes();
        if (sizes.size() == 2 && sizes[0] > before) {
            sizes[1] = sizes[0] - before;
            sizes[0] = before;
            splitter->setSizes(sizes);
        }
    }
    textEdit->setFocus(Qt::OtherFocusReason);
}

void StickyNoteDlg::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    // The pointer coming in keeps typing where it is inside the popup (a reply's row, say).
    QWidget* focused = QApplication::focusWidget();
    // isAncestorOf() covers reply rows at any depth but not the popup itself, so focus on the bare
    // popup moves to the text too.
    if (!focused || !isAncestorOf(focused))
        textEdit->setFocus();
}

void StickyNoteDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        replyBox->setTitle(tr("Reply"));
        closeButton->setText(QString());
    }
}

void StickyNoteDlg::contextMenuEvent(QContextMenuEvent* event) {
    emit isNeedDrawArrow(shapeName, geometry());
    drag.dragging = false;
    event->accept();
    if (!commentMenu)
        return;
    // Both name the comment itself, as the popup stands for a top-level comment; a reply row sets
    // them apart. They are set before exec(), which returns only once the menu has closed.
    commentMenu->target = shapeName;
    commentMenu->commentId = shapeName;
    commentMenu->exec(mapToGlobal(event->pos()));
}

void StickyNoteDlg::label_options() {
    if (commentMenu) {
        commentMenu->target = shapeName;
        commentMenu->commentId = shapeName;
        commentMenu->exec(optionsLabel->mapToGlobal(QPoint(0, 0)));
    }
    drag.dragging = false;
}

