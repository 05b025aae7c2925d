/*
 * Shows a small floating toolbar that offers either text-selection actions or comment actions,
 * depending on the mode given at construction. BuildForm creates the buttons for both modes; the
 * constructor then hides, relabels and connects them for one. A click closes the toolbar and then
 * emits the matching signal. When the mouse leaves, a shared timer runs HideEvent twice: the first
 * timeout makes the toolbar translucent, the second shrinks and closes it. The fading flag tells
 * the two steps apart, and returning to the opaque style resets it.
 */
#include "pageview/toolbarcommentsform.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"

namespace {

// The order has to match the tooltips and the click handlers set in the constructor. The values
// carry no alpha; QColor makes them opaque.
const QRgb kQuickColours[4] = {0xFB5B89, 0x69AFF1, 0xF9CD59, 0x7CC867};

// An empty icon path is used for the colour swatches, which get their size and background later.
// The parent owns the button.
QToolButton* MakeButton(QWidget* parent, const char* name, const QString& iconPath, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    if (!iconPath.isEmpty()) {
        button->setIcon(QIcon(iconPath));
        button->setBaseSize(24, 24);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::ArrowCursor);
        button->setMouseTracking(true);
    }
    button->setText(text);
    button->setToolTip(text);
    return button;
}

QFrame* MakeSeparator(QWidget* parent, const char* name, QFrame::Shape shape, QFrame::Shadow shadow) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(shape);
    frame->setFrameShadow(shadow);
    frame->setFixedSize(1, 15);
    frame->setLineWidth(1);
    frame->setStyleSheet(QStringLiteral("background-color: rgb(136, 138, 133);"));
    return frame;
}

void SetThemedIcon(QToolButton* button, const ThemeManagerUtils::Icon& icon) {
    if (QSharedPointer<ThemeManager> theme = ThemeManager::Instance())
        theme->SetIcon(button, icon);
    else if (!icon.Normal().isNull())
        button->setIcon(icon.Normal());  // no theme yet: the light variant
}

}  // namespace

// An index outside 0 to 3 gives an invalid QColor.
QColor ToolBarCommentsForm::QuickColour(int i) {
    return i >= 0 && i < 4 ? QColor(kQuickColours[i]) : QColor();
}

// BuildForm has to run first, since everything after it uses the buttons it creates.
ToolBarCommentsForm::ToolBarCommentsForm(QWidget* parent, int mode_, QColor colour_)
    : QWidget(parent), colour(colour_), mode(mode_) {
    BuildForm();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    mainFrame->setFocusPolicy(Qt::StrongFocus);
    mainFrame->setMouseTracking(true);
    // Has to come before the swatch size is derived from the underline button's icon size below.
    if (logicalDpiX() > 100)
        for (QToolButton* b : {copyButton, highlightButton, strikeOutButton, underlineButton})
            b->setIconSize(QSize(48, 48));
    // The separators and swatches are hidden because this mode offers no colours.
    if (mode == TextSelection) {
        SetThemedIcon(copyButton, ThemeManagerUtils::MakeActionIcon(QStringLiteral("edit-copy")));
        SetThemedIcon(highlightButton, ThemeManagerUtils::MakeActionIcon(QStringLiteral("highlight")));
        SetThemedIcon(strikeOutButton, ThemeManagerUtils::MakeFormatTextIcon(QStringLiteral("format-text-strikethrough")));
        SetThemedIcon(underlineButton, ThemeManagerUtils::MakeFormatTextIcon(QStringLiteral("format-text-underline")));
        connect(copyButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Copy);
        connect(highlightButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Highlight);
        connect(strikeOutButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_StrikeOut);
        connect(underlineButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Underline);
        for (QToolButton* b : colourButtons)
            b->hide();
        currentColourButton->hide();
        separator2->hide();
        separator3->hide();
    } else {
        // Swatches are half the icon size: 12 pixels for icons of 24, and 24 for icons of 48.
        const QSize swatch = underlineButton->iconSize() / 2;
        for (QToolButton* b : colourButtons)
            b->setIconSize(swatch);
        currentColourButton->setIconSize(swatch);
        // The copy and highlight buttons serve as Delete and Open in this mode, so their icons,
        // tooltips and click handlers differ from those of text selection.
        SetThemedIcon(copyButton, ThemeManagerUtils::MakeActionIcon(QStringLiteral("cancel")));
        copyButton->setToolTip(tr("Delete"));
        SetThemedIcon(highlightButton, ThemeManagerUtils::MakeActionIcon(QStringLiteral("Label-Comment")));
        highlightButton->setToolTip(tr("Open"));
        strikeOutButton->hide();
        underlineButton->hide();
        const QString tips[4] = {tr("Red"), tr("Blue"), tr("Yellow"), tr("Green")};
        void (ToolBarCommentsForm::*handlers[4])() = {
            &ToolBarCommentsForm::toolButton_Color_1, &ToolBarCommentsForm::toolButton_Color_2,
            &ToolBarCommentsForm::toolButton_Color_3, &ToolBarCommentsForm::toolButton_Color_4};
        for (int i = 0; i < 4; ++i) {
            // The colour name has the form #rrggbb, so the first swatch ends in #fb5b89.
            colourButtons[i]->setStyleSheet(QStringLiteral("border-radius: 2px; background-color:") +
                                            QuickColour(i).name());
            colourButtons[i]->setToolTip(tips[i]);
            connect(colourButtons[i], &QToolButton::clicked, this, handlers[i]);
        }
        currentColourButton->setStyleSheet(QStringLiteral("border-radius: 2px; background-color:") + colour.name());
        currentColourButton->setToolTip(tr("Change"));
        connect(currentColourButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Color);
        connect(copyButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Delete);
        connect(highlightButton, &QToolButton::clicked, this, &ToolBarCommentsForm::toolButton_Open);
    }
    // Measured after the hiding above, so that hidden buttons take no room.
    adjustSize();
    hideTimer = new QTimer(this);
}

ToolBarCommentsForm::~ToolBarCommentsForm() {
    if (hideTimer)
        hideTimer->stop();
    if (colourDialog) {
        colourDialog->close();
        delete colourDialog;
    }
}

// Creates the widgets for both modes; their order on screen comes from the row array, not from the
// order of creation. The outer layout has no margins, so the main frame fills the whole widget.
void ToolBarCommentsForm::BuildForm() {
    setObjectName(QStringLiteral("ToolBarCommentsForm"));
    resize(500, 43);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app-icon/pardeel-256.png")));
    outerLayout = new QGridLayout(this);
    outerLayout->setObjectName(QStringLiteral("gridLayout_2"));
    outerLayout->setSpacing(0);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setAutoFillBackground(true);
    mainFrame->setLineWidth(0);
    outerLayout->addWidget(mainFrame, 0, 0);
    auto* grid = new QGridLayout(mainFrame);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(6, 6, 6, 6);
    highlightButton = MakeButton(mainFrame, "toolButton_Highlight", QStringLiteral(":/toolbar/icons/normal/highlight.svg"),
                                 tr("Highlight"));
    underlineButton = MakeButton(mainFrame, "toolButton_Underline",
                                 QStringLiteral(":/toolbar/icons/normal/format-text-underline.svg"), tr("Underline"));
    strikeOutButton = MakeButton(mainFrame, "toolButton_StrikeOut",
                                 QStringLiteral(":/toolbar/icons/normal/format-text-strikethrough.svg"), tr("StrikeOut"));
    separator1 = MakeSeparator(mainFrame, "frame", QFrame::VLine, QFrame::Sunken);
    const char* names[4] = {"toolButton_color_1", "toolButton_color_2", "toolButton_color_3", "toolButton_color_4"};
    for (int i = 0; i < 4; ++i)
        colourButtons[i] = MakeButton(mainFrame, names[i], QString(), QString());
    separator2 = MakeSeparator(mainFrame, "frame_2", QFrame::StyledPanel, QFrame::Raised);
    currentColourButton = MakeButton(mainFrame, "toolButton_color_d", QString(), QString());
    separator3 = MakeSeparator(mainFrame, "frame_3", QFrame::StyledPanel, QFrame::Raised);
    copyButton = MakeButton(mainFrame, "toolButton_Copy", QStringLiteral(":/toolbar/icons/normal/edit-copy.svg"), tr("Copy"));
    QWidget* row[12] = {highlightButton, underlineButton, strikeOutButton, separator1, colourButtons[0],
                        colourButtons[1], colourButtons[2], colourButtons[3], separator2, currentColourButton,
                        separator3, copyButton};
    for (int column = 0; column < 12; ++column)
        grid->addWidget(row[column], 0, column);
    for (QToolButton* b : colourButtons)
        b->setToolTip(QString());
    currentColourButton->setToolTip(QString());
}

// Without a theme manager the light style is set directly.
void ToolBarCommentsForm::ApplyStyle(const QString& dark, const QString& light) {
    if (QSharedPointer<ThemeManager> theme = ThemeManager::Instance())
        theme->SetStyleSheet(this, dark, light);
    else
        setStyleSheet(light);
}

void ToolBarCommentsForm::ApplyOpaqueStyle() {
    // Both %1 places take the same colour, so the buttons blend into the frame.
    const QString style = QStringLiteral("QFrame{border-radius: 6px; background-color: %1;}QToolButton {background-color: %1;} ");
    ApplyStyle(style.arg(QStringLiteral("rgba(35, 35, 35, 255)")), style.arg(QStringLiteral("rgba(240, 240, 240, 255)")));
    // The next timeout has to begin with the translucent step again.
    fading = false;
}

// Alpha 155 of 255 is about 61 percent opacity. The fading flag is left to the caller.
void ToolBarCommentsForm::ApplyTranslucentStyle() {
    const QString style = QStringLiteral("QFrame{border-radius: 6px; %1;}");
    ApplyStyle(style.arg(QStringLiteral("background-color: rgba(35, 35, 35, 155)")),
               style.arg(QStringLiteral("background-color: rgba(240, 240, 240, 155)")));
}

// Has no effect until the mouse has left the toolbar once, and again after a mouse move has
// cancelled a countdown.
void ToolBarCommentsForm::StartHideTimer() {
    if (hideArmed && hideTimer)
        hideTimer->start(500);
}

// Cancels the countdown and, through the opaque style, also takes back a fade that has already
// begun.
void ToolBarCommentsForm::KeepVisible() {
    if (hideTimer)
        hideTimer->stop();
    ApplyOpaqueStyle();
}

void ToolBarCommentsForm::showEvent(QShowEvent* event) {
    hideTimer->stop();
    // The size has to be settled before the geometry is read, because that geometry is where the
    // animation ends.
    adjustSize();
    QWidget::showEvent(event);
    mainFrame->setAutoFillBackground(true);
    // Also clears a fading flag left over from the last time the toolbar was closed.
    ApplyOpaqueStyle();
    auto* grow = new QPropertyAnimation(this, "geometry", this);
    grow->setDuration(100);
    // Grows from one pixel at the top left corner to full size in 100 ms.
    grow->setStartValue(QRect(geometry().topLeft(), QSize(1, 1)));
    grow->setEndValue(geometry());
    grow->start(QAbstractAnimation::DeleteWhenStopped);
    // The toolbar can be shown repeatedly. A second connection would run HideEvent twice per
    // timeout, and the translucent step would be followed at once by closing.
    connect(hideTimer, &QTimer::timeout, this, &ToolBarCommentsForm::HideEvent, Qt::UniqueConnection);
}

void ToolBarCommentsForm::mousePressEvent(QMouseEvent* event) {
    // Accepted here, as are releases, so that a click on the toolbar's own area does not go on to
    // the widget below it.
    event->accept();
}

void ToolBarCommentsForm::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ToolBarCommentsForm::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // A move during the countdown brings the opaque look back and disarms StartHideTimer until the
    // mouse leaves again. Mouse tracking delivers these moves without a pressed button.
    if (hideTimer && hideTimer->isActive()) {
        hideTimer->stop();
        ApplyOpaqueStyle();
        hideArmed = false;
    }
}

void ToolBarCommentsForm::leaveEvent(QEvent* event) {
    hideArmed = true;
    QWidget::leaveEvent(event);
    // Sets the interval back to 500, which HideEvent may have raised to 1000.
    hideTimer->start(500);
}

// After the mouse leaves, the first call comes at 500 ms and makes the toolbar translucent. The
// second comes 1000 ms later, at 1500 ms, and starts a 100 ms shrink that ends in close.
void ToolBarCommentsForm::HideEvent() {
    if (!fading) {
        ApplyTranslucentStyle();
        fading = true;
        hideTimer->setInterval(1000);
        return;
    }
    // Stopped first, or another timeout could start a second shrink animation.
    hideTimer->stop();
    auto* shrink = new QPropertyAnimation(this, "geometry", this);
    shrink->setDuration(100);
    shrink->setStartValue(geometry());
    shrink->setEndValue(QRect(geometry().topLeft(), QSize(1, 1)));
    connect(shrink, &QPropertyAnimation::finished, this, &QWidget::close);
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

// With fading set, a timeout that still arrives takes the closing step and does not restyle the
// toolbar.
void ToolBarCommentsForm::Finish() {
    fading = true;
    close();
}

void ToolBarCommentsForm::toolButton_Copy() {
    // As in the other click handlers built this way, the toolbar is closed before the signal goes
    // out, so the receiver runs with it out of the way.
    Finish();
    emit Copy();
}

void ToolBarCommentsForm::toolButton_Highlight() {
    Finish();
    emit Highlight();
}

void ToolBarCommentsForm::toolButton_StrikeOut() {
    Finish();
    emit StrikeOut();
}

void ToolBarCommentsForm::toolButton_Underline() {
    Finish();
    emit Underline();
}

void ToolBarCommentsForm::toolButton_Delete() {
    Finish();
    emit Delete();
}

void ToolBarCommentsForm::toolButton_Open() {
    Finish();
    emit Open();
}

// Takes an index from 0 to 3; the four colour handlers pass their button number less one.
void ToolBarCommentsForm::PickQuick(int i) {
    Finish();
    emit ColorChange(QuickColour(i));
}

void ToolBarCommentsForm::toolButton_Color_1() {
    PickQuick(0);
}

void ToolBarCommentsForm::toolButton_Color_2() {
    PickQuick(1);
}

void ToolBarCommentsForm::toolButton_Color_3() {
    PickQuick(2);
}

void ToolBarCommentsForm::toolButton_Color_4() {
    PickQuick(3);
}

void ToolBarCommentsForm::toolButton_Color() {
    hide();
    colourDialog = new QColorDialog(this);
    // The dialog has no OK or Cancel button; a colour takes effect as soon as it is picked,
    // through currentColorChanged.
    colourDialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Set before the connection below, so the starting colour is not reported as a change.
    colourDialog->setCurrentColor(colour);
    connect(colourDialog, &QColorDialog::currentColorChanged, this, &ToolBarCommentsForm::currentColorChanged);
    close();
    fading = true;
    colourDialog->exec();
}

// Runs for each colour picked while the dialog is open, so ColorChange can be emitted many times;
// invalid colours are dropped.
void ToolBarCommentsForm::currentColorChanged(QColor color) {
    if (color.isValid())
        emit ColorChange(color);
}
