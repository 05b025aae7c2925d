/*
 * Draws the start page by hand and turns clicks and dropped files into signals for its owner.
 * SetLists stores copies of the file lists, Relayout turns them into rows of rectangles, and
 * paintEvent, HitTest and ClickRow work from those rows. ClickRow can edit the lists, write them
 * back and emit a signal, but the rows stay as they were until SetLists or a resize lays them out
 * again. The constructor fixes the scale from the screen's dpi once, and layout, icons and buttons
 * use that value.
 */
#include "mainwindow/qstartwidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QUrl>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "tabs/recentfiles.h"

namespace {

QString StartWidgetText(const char* text) {
    return QCoreApplication::translate("QStartWidget", text);
}

// QT_TRANSLATE_NOOP only marks the texts for the translation tools. The lookup happens in
// StartWidgetText at run time, so these constants stay English and serve as keys in every
// language.
const char kOpenDocument[] = QT_TRANSLATE_NOOP("QStartWidget", "Open Document");
const char kBlankPdf[] = QT_TRANSLATE_NOOP("QStartWidget", "Blank PDF");
const char kFromFiles[] = QT_TRANSLATE_NOOP("QStartWidget", "From Files");
const char kFromScanner[] = QT_TRANSLATE_NOOP("QStartWidget", "From Scanner");
const char kEmptyRecent[] = QT_TRANSLATE_NOOP("QStartWidget", "Empty recent files list");
const char kSettings[] = QT_TRANSLATE_NOOP("QStartWidget", "Settings");
const char kUserGuide[] = QT_TRANSLATE_NOOP("QStartWidget", "User Guide");

QPixmap Load(const QString& path) {
    return QPixmap(path);
}

// An existing local file named by a dropped URL, or an empty string.
QString LocalFile(const QUrl& url) {
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return path;
}

}  // namespace

FlatButton::FlatButton(QStartWidget* parent, double scale) : QWidget(parent), scale_(scale) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor normalFill = dark_ ? QColor(Qt::darkGray) : QColor(Qt::white);
    const QColor hoverFill = dark_ ? (linkStyle_ ? QColor(Qt::darkGray) : QColor(Qt::lightGray)) : QColor(0xDBDBDB);
    const QColor pen = dark_ ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // The inset keeps the one-pixel frame inside the widget: a 250 by 25 button gets a rectangle
    // from 0.5, 0.5 to 249, 24. Without it half of the left and top lines would fall outside.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -1, -1);
    QFont font = painter.font();
    if (linkStyle_) {
        if (hovered_) {
            painter.fillRect(area, hoverFill);
            font.setUnderline(true);
        }
    } else {
        painter.setPen(pen);
        painter.setBrush(hovered_ ? hoverFill : normalFill);
        painter.drawRect(area);
    }
    painter.setFont(font);
    painter.setPen(pen);
    int textX = int(12 * scale_);
    if (!icon_.isNull()) {
        const int side = int(iconSize_ * scale_);
        painter.drawPixmap(QRect(int(5 * scale_), int(scale_), side, side), icon_);
        textX = int(35 * scale_);
    }
    painter.drawText(QPoint(textX, int(17 * scale_)), text_);
}

void FlatButton::enterEvent(QEvent*) {
    hovered_ = true;
    update();
}

void FlatButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

// The base class is not called, so the press stays with the button and does not travel on to the
// page. pressed_ makes a release count as a click only after a press that began here.
void FlatButton::mousePressEvent(QMouseEvent*) {
    pressed_ = true;
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (pressed_ && (hovered_ || rect().contains(event->pos())))
        emit Click();
    pressed_ = false;
}

QStartWidget::QStartWidget(QWidget* parent) : AbstractStartPage(parent) {
    setMouseTracking(true);
    setAcceptDrops(true);
    const int dpi = logicalDpiX();
    // The tests run from the highest limit down and the limits are exclusive: 96 and 135 dpi give
    // 1.0, 144 and 160 give 1.5, and 192 gives 2.0.
    scale_ = dpi > 160 ? 2.0 : dpi > 135 ? 1.5 : 1.0;
    const double s = scale_;

    struct ButtonPlace {
        FlatButton** button;
        bool link;
        int x, y, width, height;
        void (QStartWidget::*slot)();
    };
    // Each entry makes and connects one button, which is stored through the pointer to its member.
    // The y of emptyRecent_ is only a start value, 70 + 30 + 20 = 120 at scale 1, since paintEvent
    // moves the link below the last drawn row.
    const ButtonPlace places[] = {
        {&openDocument_, false, int(470 * s), int(70 * s), int(250 * s), int(25 * s), &QStartWidget::openFileDialog},
        {&blankPdf_, false, int(50 * s), int(110 * s), int(250 * s), int(25 * s), &QStartWidget::newFile},
        {&fromFiles_, false, int(50 * s), int(150 * s), int(250 * s), int(25 * s), &QStartWidget::newFromFiles},
        {&fromScanner_, false, int(50 * s), int(190 * s), int(250 * s), int(25 * s), &QStartWidget::newFromScanner},
        {&emptyRecent_, true, int(470 * s), int(70 * s + 30 + 20 * s), int(200 * s + 250 * s), int(25 * s),
         &QStartWidget::MenuClear_triggered},
        {&settings_, true, int(50 * s), int(300 * s), int(250 * s), int(25 * s), &QStartWidget::openSettingsDialog},
        {&userGuide_, true, int(50 * s), int(330 * s), int(250 * s + 20), int(25 * s), &QStartWidget::openHelp},
    };
    for (const ButtonPlace& place : places) {
        auto* button = new FlatButton(this, s);
        button->SetLinkStyle(place.link);
        button->setGeometry(place.x, place.y, place.width, place.height);
        connect(button, &FlatButton::Click, this, place.slot);
        *place.button = button;
    }
    // Retranslate and ApplyTheme use all seven button pointers, so both must come after the loop.
    // ApplyTheme also needs iconPack_, which is read and limited to 0 or 1 before it.
    Retranslate();

    GlobalSettings* settings = GlobalSettings::Instance();
    iconPack_ = GlobalSettings::GetIconPack(settings);
    if (iconPack_ != 0 && iconPack_ != 1)
        iconPack_ = 0;
    recentMax_ = GlobalSettings::GetMaxResentFilesHistory(settings);
    pinnedMax_ = GlobalSettings::GetMaxPinnedFilesHistory(settings);
    ApplyTheme(false);
}

QStartWidget::~QStartWidget() = default;

void QStartWidget::Retranslate() {
    openDocument_->SetText(StartWidgetText(kOpenDocument));
    blankPdf_->SetText(StartWidgetText(kBlankPdf));
    fromFiles_->SetText(StartWidgetText(kFromFiles));
    fromScanner_->SetText(StartWidgetText(kFromScanner));
    emptyRecent_->SetText(StartWidgetText(kEmptyRecent));
    settings_->SetText(StartWidgetText(kSettings));
    userGuide_->SetText(StartWidgetText(kUserGuide));
}

// The English text goes through the same translation as the labels and is compared with what each
// button shows, so the search works in the current language. A text that no button carries gives
// nullptr.
FlatButton* QStartWidget::ButtonByText(const QString& englishText) const {
    for (FlatButton* button : {openDocument_, blankPdf_, fromFiles_, fromScanner_, emptyRecent_, settings_, userGuide_})
        if (button->Text() == StartWidgetText(englishText.toUtf8().constData()))
            return button;
    return nullptr;
}

// Pack 1 uses the same button and file icons for both themes, while the other branch picks them by
// theme. An icon that fails to load is a null pixmap, which the buttons and file rows test for
// before drawing it.
void QStartWidget::ApplyTheme(bool dark) {
    dark_ = dark;
    const QString variant = dark ? QStringLiteral("dark") : QStringLiteral("normal");
    const QString toolbar = QStringLiteral(":/toolbar/icons/") + variant + QLatin1Char('/');
    if (iconPack_ == 1) {
        const QString office = QStringLiteral(":/office/icons-v6/startwidget/");
        rowIcon_ = Load(office + QStringLiteral("Document-PDF_24.svg"));
        openDocument_->SetIcon(Load(office + QStringLiteral("Folder-Open_24.svg")));
        blankPdf_->SetIcon(Load(office + QStringLiteral("Document-New_24.svg")));
        fromFiles_->SetIcon(Load(office + QStringLiteral("Document-New-From-Files_24.svg")));
        fromScanner_->SetIcon(Load(office + QStringLiteral("Scanner_24.svg")));
        settings_->SetIcon(Load(office + QStringLiteral("Window-Settings_24.svg")));
        userGuide_->SetIcon(Load(office + QStringLiteral("About_24.svg")));
    } else {
        rowIcon_ = Load(toolbar + QStringLiteral("acrobat.svg"));
        const QString size = scale_ > 1 ? QStringLiteral("48") : QStringLiteral("24");
        openDocument_->SetIcon(Load(QStringLiteral(":/icons/png/open_") + (dark ? QStringLiteral("dark_") : QString()) +
                                    size + QStringLiteral(".png")));
        blankPdf_->SetIcon(Load(toolbar + QStringLiteral("document-new.svg")));
        fromFiles_->SetIcon(Load(toolbar + QStringLiteral("document-import.svg")));
        fromScanner_->SetIcon(Load(toolbar + QStringLiteral("scanner.svg")));
        settings_->SetIcon(Load(toolbar + QStringLiteral("configure.svg")));
        userGuide_->SetIcon(Load(toolbar + QStringLiteral("help.svg")));
    }
    pinnedHover_ = Load(QStringLiteral(":/toolbar/icons/color/draw-star-red.svg"));
    unpinnedHover_ = Load(QStringLiteral(":/toolbar/icons/color/draw-star-color-red.svg"));
    pinnedIcon_ = Load(QStringLiteral(":/toolbar/icons/color/draw-star-color.svg"));
    unpinnedIcon_ = Load(toolbar + QStringLiteral("draw-star.svg"));
    removeHover_ = Load(toolbar + QStringLiteral("cancel.svg"));
    removeIcon_ = Load(QStringLiteral(":/toolbar/icons/disabled/cancel.svg"));
    emptyRecent_->SetIcon(Load(QStringLiteral(":/toolbar/icons/color/edit-delete.svg")));
    for (FlatButton* button : {openDocument_, blankPdf_, fromFiles_, fromScanner_, emptyRecent_, settings_, userGuide_})
        button->SetDark(dark);
    update();
}

void QStartWidget::SetLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>& pinned) {
    recent_ = recent;
    pinned_ = pinned;
    Relayout();
    update();
}

// Only announces the request: the lists here stay filled until SetLists brings new ones. The link
// goes back to the place the constructor gave it, by the same formula.
void QStartWidget::MenuClear_triggered() {
    emit menuClear_triggered();
    emptyRecent_->move(int(470 * scale_), int(70 * scale_ + 30 + 20 * scale_));
}

// Each pass takes off four characters and adds three dots, so the text gets one shorter:
// abcdefghij becomes abcdef... and then abcde..., as the second pass removes the old dots and one
// letter. Once only the dots are left the loop must stop, since another pass would rebuild the
// same string.
QString QStartWidget::ElideToWidth(const QString& text, const QFontMetrics& metrics, const QRect& rect) {
    QString result = text;
    while (!result.isEmpty() && metrics.boundingRect(rect, 0, result).width() >= 500) {
        result.chop(4);
        result += QStringLiteral("...");
        if (result.size() <= 3)
            break;
    }
    return result;
}

void QStartWidget::Relayout() {
    recentRows_.clear();
    pinnedRows_.clear();
    // Pinned rows come from pinned records, recent rows from the others.
    auto build = [](const QList<DocumentViewState>& list, bool pinned, QList<StartPageRow>& rows) {
        for (const DocumentViewState& state : list) {
            if (state.path.isEmpty() || state.pinned != pinned)
                continue;
            StartPageRow row;
            row.path = state.path;
            row.fileName = QFileInfo(state.path).fileName();
            row.pinned = pinned ? 1 : 0;
            rows.append(row);
        }
    };
    build(pinned_, true, pinnedRows_);
    build(recent_, false, recentRows_);
    const double s = scale_;
    int number = 0;
    int previousBottom = 0;
    bool first = true;
    auto place = [&](QList<StartPageRow>& rows, bool firstOfRecent) {
        for (int i = 0; i < rows.size(); ++i) {
            StartPageRow& row = rows[i];
            // rowNumber runs on through both lists while listIndex starts again at 0: with two
            // pinned rows the first recent row has rowNumber 2 and listIndex 0. Hovering and hit
            // testing use the first, and ClickRow uses the second to edit the lists.
            row.listIndex = i;
            row.rowNumber = number++;
            int y;
            // At scale 1 the first row gets 200. If its hover area ends at 207, a following row
            // gets 20 + 207 + 30 = 257, but the first recent row after pinned ones gets 207 + 40 +
            // 60 = 307, which leaves space for the separator and heading drawn by paintEvent.
            if (first)
                y = int(50 * s + 150 * s);
            else if (firstOfRecent && i == 0 && !pinnedRows_.isEmpty())
                y = int(previousBottom + 40 * s + 60);
            else
                y = int(20 * s + previousBottom + 30);
            first = false;
            LayoutRow(row, y);
            previousBottom = row.hoverRect.bottom();
        }
    };
    place(pinnedRows_, false);
    place(recentRows_, true);
}

// Derives the rectangles of a row from y: at scale 1 with y 200 the icon starts at 470, 172 and
// the text at 500, 173. The path is shortened before the hover area is measured, because the area
// follows its height: 15 gives an area 30 high and 30 * 2.2 + 500 = 566 wide.
void QStartWidget::LayoutRow(StartPageRow& row, int y) {
    const double s = scale_;
    const int c = int(24 * s);
    QFont font = this->font();
    font.setPointSize(rowFontSize_);
    font.setWeight(QFont::Normal);
    const QFontMetrics metrics(font);
    row.iconRect = QRect(QPoint(int(470 * s), y - 28), QPoint(int(470 * s) + c - 1, y - 6));
    row.textRect = QRect(int(500 * s), y - 27, textWidth_ + 10, int(34 * s));
    row.displayName = ElideToWidth(row.fileName, metrics, row.textRect);
    row.displayPath = ElideToWidth(row.path, metrics, row.textRect);
    QRect hover = row.textRect;
    const int pathHeight = metrics.boundingRect(row.textRect, 0, row.displayPath).height();
    hover.setHeight(2 * pathHeight);
    hover.setWidth(int(hover.height() * 2.2 + 500));
    // setLeft moves only the left edge, so the area grows by 30 pixels at scale 1 to take in the
    // icon. The star and the remove mark are placed from this edge and not from the page width:
    // with hoverRect starting at 465, iconsArea starts at 465 + 24 + 510 = 999 and the marks at
    // 1005 and 1035.
    hover.setLeft(int(hover.left() - 30 * s));
    row.hoverRect = hover.adjusted(-5, -5, 5, 5);
    const int areaLeft = int(row.hoverRect.left() + c + 500 + 10);
    row.iconsArea = QRect(QPoint(areaLeft, row.iconRect.top()), QPoint(areaLeft + 2 * c + 30 - 1, row.iconRect.bottom()));
    row.pinRect = QRect(row.iconsArea.left() + 6, row.iconsArea.top() + 3, c, c);
    row.removeRect = QRect(row.pinRect.right() + 1 + 6, row.iconsArea.top() + 3, c, c);
}

void QStartWidget::resizeEvent(QResizeEvent* event) {
    AbstractStartPage::resizeEvent(event);
    if (!isVisible())
        return;
    const int available = int(width() - 500 * scale_);
    textWidth_ = available > 300 ? available : 800;
    Relayout();
}

void QStartWidget::changeEvent(QEvent* event) {
    AbstractStartPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

void QStartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double s = scale_;
    if (!dark_)
        painter.fillRect(rect(), Qt::white);
    QFont heading = font();
    heading.setBold(true);
    heading.setPointSize(headingFontSize_);
    painter.setFont(heading);
    painter.setPen(dark_ ? Qt::white : Qt::black);
    painter.drawText(QPoint(int(50 * s), int(80 * s)),
                     StartWidgetText(QT_TRANSLATE_NOOP("QStartWidget", "Create New Document")));
    const int x = openDocument_->x();
    if (!pinnedRows_.isEmpty())
        painter.drawText(
            QPoint(x, int(150 * s)),
            StartWidgetText(QT_TRANSLATE_NOOP("QStartWidget", "Pinned Files")) + QLatin1Char(':'));
    // Keeps room at the bottom for the link: a page 600 high with a link 25 high gives 545. A row
    // whose text ends less than 5 pixels above this limit, or below it, is not drawn.
    const int limit = height() - (emptyRecent_->height() + 30);
    if (!recentRows_.isEmpty()) {
        int headingY = int(150 * s);
        bool draw = true;
        if (!pinnedRows_.isEmpty()) {
            // The separator goes 30 pixels below the last pinned row and the heading 20 further at
            // scale 1: a hover area ending at 207 puts the line at 237 and the heading at 257. If
            // the line would reach the limit, both are left out.
            const int e = pinnedRows_.last().hoverRect.bottom() + 30;
            if (e >= limit) {
                draw = false;
            } else {
                painter.drawLine(QPoint(x, e), QPoint(recentRows_.first().hoverRect.right(), e));
                headingY = int(20 * s + e);
            }
        }
        if (draw && headingY < limit)
            painter.drawText(
                QPoint(x, headingY),
                StartWidgetText(QT_TRANSLATE_NOOP("QStartWidget", "Recent Files")) + QLatin1Char(':'));
    }
    QFont rowFont = font();
    rowFont.setPointSize(rowFontSize_);
    rowFont.setWeight(QFont::Normal);
    // Stays -1 when no row is drawn. Otherwise the link goes 20 pixels below the last drawn row,
    // so a bottom of 207 puts it at 227.
    int lastBottom = -1;
    for (const QList<StartPageRow>* rows : {&pinnedRows_, &recentRows_}) {
        for (const StartPageRow& row : *rows) {
            if (row.textRect.bottom() + 5 > limit)
                continue;
            painter.setFont(rowFont);
            PaintRow(painter, row);
            lastBottom = row.hoverRect.bottom();
        }
    }
    if (recentRows_.isEmpty()) {
        emptyRecent_->hide();
    } else {
        emptyRecent_->show();
        // With no row above the limit the link rests at the limit.
        emptyRecent_->move(x, lastBottom >= 0 ? lastBottom + 20 : limit);
    }
}

void QStartWidget::PaintRow(QPainter& painter, const StartPageRow& row) {
    QFont font = painter.font();
    if (row.rowNumber == hoveredRow_) {
        painter.fillRect(row.hoverRect, dark_ ? QColor(Qt::darkGray) : QColor(0xDBDBDB));
        const QPixmap& pin = row.pinned ? (overPin_ ? pinnedHover_ : pinnedIcon_) : (overPin_ ? unpinnedHover_ : unpinnedIcon_);
        painter.drawPixmap(row.pinRect, pin);
        painter.drawPixmap(row.removeRect, overRemove_ ? removeHover_ : removeIcon_);
        font.setUnderline(true);
    }
    if (!rowIcon_.isNull()) {
        if (scale_ > 1.8)
            painter.drawPixmap(QRect(row.iconRect.topLeft(), QSize(48, 48)), rowIcon_);
        else if (scale_ > 1.35)
            painter.drawPixmap(QRect(row.iconRect.topLeft(), QSize(36, 36)), rowIcon_);
        else
            painter.drawPixmap(row.iconRect.topLeft(), rowIcon_);
    }
    painter.setFont(font);
    painter.setPen(dark_ ? QColor(0x55FF55) : QColor(0x5CAA15));
    painter.drawText(row.textRect, 0, row.displayName);
    const int nameHeight = QFontMetrics(font).boundingRect(row.textRect, 0, row.displayName).height();
    font.setUnderline(false);
    painter.setFont(font);
    painter.setPen(dark_ ? Qt::white : Qt::black);
    QRect pathRect = row.textRect;
    pathRect.setTop(pathRect.top() + nameHeight + 3);
    pathRect.setHeight(2 * nameHeight);
    painter.drawText(pathRect, 0, row.displayPath);
}

// Looks through the pinned rows first. A row cannot be hit when its area ends less than 5 pixels
// above the bottom of the page: a bottom of 207 needs a height of at least 212.
int QStartWidget::HitTest(const QPoint& point) const {
    for (const QList<StartPageRow>* rows : {&pinnedRows_, &recentRows_}) {
        for (const StartPageRow& row : *rows) {
            const QRect area = row.hoverRect.isEmpty() ? row.textRect : row.hoverRect;
            if (area.contains(point) && height() >= area.bottom() + 5)
                return row.rowNumber;
        }
    }
    return -1;
}

const StartPageRow* QStartWidget::RowByNumber(int rowNumber) const {
    for (const QList<StartPageRow>* rows : {&pinnedRows_, &recentRows_})
        for (const StartPageRow& row : *rows)
            if (row.rowNumber == rowNumber)
                return &row;
    return nullptr;
}

void QStartWidget::mouseMoveEvent(QMouseEvent* event) {
    const int previous = hoveredRow_;
    hoveredRow_ = HitTest(event->pos());
    if (hoveredRow_ < 0) {
        overPin_ = overRemove_ = false;
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(Qt::PointingHandCursor);
        // HitTest found the number in these same rows, so the pointer is not null here. The
        // repaint below runs on each move over a row, because the star or the remove mark can
        // light up while the row stays the same.
        const StartPageRow* row = RowByNumber(hoveredRow_);
        overPin_ = row->pinRect.contains(event->pos());
        overRemove_ = row->removeRect.contains(event->pos());
        update();
    }
    if (previous != hoveredRow_)
        update();
}

void QStartWidget::mousePressEvent(QMouseEvent* event) {
    hoveredRow_ = HitTest(event->pos());
}

void QStartWidget::mouseReleaseEvent(QMouseEvent* event) {
    const int row = HitTest(event->pos());
    if (row >= 0)
        ClickRow(row, event->pos());
    // The click may have changed the lists, so the old number could come to stand for another
    // file. The next move finds the row anew.
    hoveredRow_ = -1;
}

void QStartWidget::leaveEvent(QEvent*) {
    if (hoveredRow_ >= 0) {
        hoveredRow_ = -1;
        update();
    }
}

void QStartWidget::ClickRow(int rowNumber, const QPoint& point) {
    const StartPageRow* found = RowByNumber(rowNumber);
    if (!found)
        return;
    // A copy is needed because a slot of the signals below can call SetLists, which clears the
    // rows that found points into.
    const StartPageRow row = *found;
    if (row.pinRect.contains(point) && row.pinned) {
        // The rows can be older than the lists, so the index is checked before use.
        if (row.listIndex >= pinned_.size())
            return;
        DocumentViewState state = pinned_.at(row.listIndex);
        state.pinned = false;
        recent_.prepend(state);
        pinned_.removeAt(row.listIndex);
        // The file may already be in the recent list. Going backwards keeps the indexes still to
        // be visited valid: unpinning A with recent B, A gives A, B, A, and the last A is removed.
        for (int i = recent_.size() - 1; i >= 1; --i)
            if (recent_.at(i).path == recent_.first().path)
                recent_.removeAt(i);
    } else if (row.pinRect.contains(point)) {
        if (row.listIndex >= recent_.size())
            return;
        if (pinned_.size() > 9 || FindDocumentInList(pinned_, recent_.at(row.listIndex))) {
            QToolTip::showText(mapToGlobal(point),
                               StartWidgetText(QT_TRANSLATE_NOOP(
                                   "QStartWidget", "You have reached the limit of 10 pinned files.")));
        } else {
            DocumentViewState state = recent_.at(row.listIndex);
            state.pinned = true;
            pinned_.append(state);
            recent_.removeAt(row.listIndex);
        }
    } else if (row.removeRect.contains(point)) {
        QList<DocumentViewState>& list = row.pinned ? pinned_ : recent_;
        if (row.listIndex >= 0 && row.listIndex < list.size())
            list.removeAt(row.listIndex);
    } else {
        emit OpenFile(row.path);
        return;
    }
    // Pinning and unpinning move an entry from one list to the other, so both lists are written,
    // and this is done before the signal goes out.
    WriteRecentFiles(recent_, recentMax_);
    WritePinnedFiles(pinned_, pinnedMax_);
    emit update_recent_files_history_t_triggered();
}

void QStartWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        return;
    // One usable file is enough to accept the drag. dropEvent filters again and opens each file,
    // so folders and web links dropped along with it are passed over.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!LocalFile(url).isEmpty()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void QStartWidget::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = LocalFile(url);
        if (path.isEmpty())
            continue;
        emit OpenFile(path);
        event->acceptProposedAction();
    }
}
