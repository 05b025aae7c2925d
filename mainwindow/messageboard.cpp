/*
 * Shows coloured message banners in a stack of limited height and keeps the surplus in a pending
 * list. CreateMessage builds a banner and turns its button clicks into a signal with type and
 * button index; MessageBoard passes that to the handler stored under the same pair. A banner does
 * not remove itself: its close signal goes to the board, which takes it out of the layout and
 * brings back a pending one. The layout itself is the record of what is shown, so a banner is
 * either in it or in pending_. NewTabBanners ties a board to a tab page.
 */
#include "mainwindow/messageboard.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/theme/iconmakers.h"
#include "app/util/notavailable.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "app/widgets/messageboardrightbutton.h"
#include "tabs/bannerboard.h"
#include "tabs/qtabpage.h"

namespace {

const char kCloseIcon[] = ":/office/icons-v6/normal/cancel_bw.svg";

class XFAWarningMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(UiText::ThisDocumentIsXFABasedXFA());
        AddRightButton(UiText::LearnMore());
    }
};

// The order of the AddRightButton calls fixes the button indices: Learn More is 0 and Open
// Settings is 1, as the handlers in NewTabBanners expect.
class StaticXFAWarningMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(UiText::ThisDocumentContainsStaticXFAForms());
        AddRightButton(UiText::LearnMore());
        AddRightButton(UiText::OpenSettings());
    }
};

// The one kind with priority 0, so on a full board it gives way to any other kind.
class AutosaveMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(UiText::AutosaveOnDocumentWillBeSaved());
        setStyleSheet(QStringLiteral("background-color: #90EE90; color : black;"));
    }
};

class InteractiveFormsMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(UiText::ThisDocumentContainsInteractiveFormFields());
        AddRightButton(UiText::HighlightFields());
    }
};

class ProtectedDocumentMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(UiText::ThisDocumentIsProtectedYouDo());
        setStyleSheet(QStringLiteral("background-color: #ff6969; color : black;"));
        AddRightButton(UiText::Change());
    }
};

class LayersHiddenMessage : public MessageBase {
public:
    using MessageBase::MessageBase;
    void SetupContent() override {
        SetText(QCoreApplication::translate("LayersHiddenMessage",
                                            "Some layers are hidden. You can enable them in the layers tab."));
        setStyleSheet(QStringLiteral("background-color: #fcf868; color : black;"));
    }
};

}  // namespace

// WA_StyledBackground makes a plain QWidget subclass paint its style sheet background, and
// WA_DeleteOnClose makes QWidget::close destroy the banner. SetupContent is virtual and cannot
// reach the subclass from here, so CreateMessage calls it afterwards.
MessageBase::MessageBase(MessageType type, int priority, QWidget* parent)
    : QWidget(parent), type_(type), priority_(priority) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(2);
    closeButton_ = new QToolButton(this);
    closeButton_->setFixedSize(Scaled(24), Scaled(24));
    closeButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    closeButton_->setAutoRaise(true);
    closeButton_->setStyleSheet(
        QStringLiteral("QToolButton:hover {background: #e2dcca; border: 1px solid #a19c8f; border-radius: 4px;}"));
    if (auto theme = ThemeManager::Instance())
        theme->SetIcon(closeButton_, ThemeManagerUtils::MakeIconFromFile(QLatin1String(kCloseIcon)));
    else
        closeButton_->setIcon(QIcon(QLatin1String(kCloseIcon)));
    label_ = new QLabel(this);
    layout->addWidget(closeButton_);
    layout->addWidget(label_);
    setFixedHeight(Scaled(27));
    connect(closeButton_, &QToolButton::clicked, this, &MessageBase::CloseClicked);
}

// The scale is relative to 96 dpi and never below 1: at 144 dpi it is 1.5, so 27 becomes 40.5 and
// rounds to 41; at 72 dpi 27 stays 27.
int MessageBase::Scaled(double length) const {
    const double scale = std::max(logicalDpiX() / 96.0, 1.0);
    return int(std::lround(length * scale));
}

QString MessageBase::Text() const {
    return label_->text();
}

void MessageBase::SetText(const QString& text) {
    label_->setText(text);
}

// Only creates and records the button. CreateMessage lays out and connects the recorded ones once,
// so call this from SetupContent; a button added later would get neither.
MessageBoardRightButton* MessageBase::AddRightButton(const QString& text) {
    auto* button = new MessageBoardRightButton(this);
    button->setText(text);
    rightButtons_.append(button);
    return button;
}

// Only announces the close, at once or after a fade of half a second. During the fade the banner
// still counts as shown and keeps its place on the board.
void MessageBase::CloseClicked() {
    if (!fadeOnClose_) {
        emit close(type_);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(500);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QPropertyAnimation::finished, this, [this, animation] {
        animation->stop();
        emit close(type_);
    });
    // The animation is kept when it stops, because the finished handler still uses it; as a child
    // of the banner it is destroyed with it.
    animation->start(QAbstractAnimation::KeepWhenStopped);
}

// A style sheet set here must not also be set in the kind's SetupContent, which runs later and
// would replace it. Values outside the enumeration, such as 2, give null.
MessageBase* CreateMessage(MessageType type, QWidget* parent) {
    MessageBase* message = nullptr;
    switch (type) {
    case XFAWarning:
        message = new XFAWarningMessage(type, 1, parent);
        message->setStyleSheet(QStringLiteral("QLabel {color: black;}MessageBase {background-color: #ff6969;}"));
        break;
    case StaticXFAWarning:
        message = new StaticXFAWarningMessage(type, 1, parent);
        message->setStyleSheet(QStringLiteral("MessageBase {background-color: #fbf4e0;}QLabel {color: black;}"));
        break;
    case Autosave:
        message = new AutosaveMessage(type, 0, parent);
        break;
    case InteractiveForms:
        message = new InteractiveFormsMessage(type, 1, parent);
        message->setStyleSheet(QStringLiteral("background-color: #fbf4e0; color : black;"));
        break;
    case ProtectedDocument:
        message = new ProtectedDocumentMessage(type, 1, parent);
        break;
    case LayersHidden:
        message = new LayersHiddenMessage(type, 1, parent);
        break;
    }
    if (!message)
        return nullptr;
    message->SetupContent();
    for (int i = 0; i < message->rightButtons_.size(); ++i) {
        MessageBoardRightButton* button = message->rightButtons_[i];
        button->setFixedHeight(message->Scaled(24));
        message->layout()->addWidget(button);
        // The index is captured by value and becomes the second half of the handler key.
        QObject::connect(button, &QPushButton::clicked, message,
                         [message, i] { emit message->buttonClicked(message->Type(), i); });
    }
    // Padding is added after SetupContent has set the texts, so Text() returns the message with
    // four leading spaces.
    message->label_->setText(QStringLiteral("    ") + message->label_->text());
    for (MessageBoardRightButton* button : message->rightButtons_)
        if (!button->text().isEmpty())
            button->setText(QLatin1Char(' ') + button->text() + QLatin1Char(' '));
    return message;
}

MessageBoard::MessageBoard(QWidget* parent, int maxShown) : QWidget(parent), maxShown_(maxShown) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QList<MessageBase*> MessageBoard::ShownMessages() const {
    QList<MessageBase*> shown;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* message = qobject_cast<MessageBase*>(layout()->itemAt(i)->widget()))
            shown.append(message);
    return shown;
}

MessageBase* MessageBoard::ShownMessage(MessageType type) const {
    for (MessageBase* message : ShownMessages())
        if (message->Type() == type)
            return message;
    return nullptr;
}

// A kind is present at most once, shown or pending. With three places taken by XFAWarning,
// Autosave and InteractiveForms, a new ProtectedDocument (priority 1) sends Autosave (0) to
// pending_ and goes in at the bottom.
void MessageBoard::ShowMessage(MessageType type) {
    if (ShownMessage(type))
        return;
    for (MessageBase* message : pending_)
        if (message->Type() == type)
            return;
    MessageBase* message = CreateMessage(type, this);
    if (!message)
        return;
    connect(message, &MessageBase::close, this, &MessageBoard::CloseMessage);
    connect(message, &MessageBase::buttonClicked, this, &MessageBoard::DispatchButton);
    if (layout()->count() < maxShown_) {
        layout()->addWidget(message);
        return;
    }
    for (MessageBase* shown : ShownMessages()) {
        // Strictly lower, so an equal priority does not push out a shown banner; the newcomer
        // waits instead.
        if (shown->Priority() < message->Priority()) {
            shown->hide();
            layout()->removeWidget(shown);
            pending_.append(shown);
            layout()->addWidget(message);
            return;
        }
    }
    // Hidden explicitly, since a child outside the layout would otherwise appear along with the
    // board.
    message->hide();
    pending_.append(message);
}

// Acts on a shown banner only; a pending one of this kind stays where it is.
void MessageBoard::CloseMessage(MessageType type) {
    MessageBase* message = ShownMessage(type);
    if (!message)
        return;
    // Removed from the layout first, because the deletion is deferred to the event loop and the
    // banner would still count as shown until then.
    layout()->removeWidget(message);
    // Qualified because MessageBase declares a signal named close that hides QWidget::close.
    message->QWidget::close();
    adjustSize();
    if (pending_.isEmpty())
        return;
    // Among equal priorities the one put aside first comes back first.
    int best = 0;
    // With pending priorities 0, 1, 1 this picks index 1.
    for (int i = 1; i < pending_.size(); ++i)
        if (pending_[i]->Priority() > pending_[best]->Priority())
            best = i;
    MessageBase* next = pending_.takeAt(best);
    layout()->addWidget(next);
    // The banner was hidden explicitly, so adding it to the layout does not make it visible again.
    // It returns at the bottom, not in its former place.
    next->show();
}

// Unlike CloseMessage this also drops a pending banner. It can stop at the first match because
// ShowMessage admits no duplicates.
void MessageBoard::RemoveMessage(MessageType type) {
    CloseMessage(type);
    for (int i = 0; i < pending_.size(); ++i) {
        if (pending_[i]->Type() == type) {
            MessageBase* message = pending_.takeAt(i);
            message->QWidget::close();
            return;
        }
    }
}

// Handlers belong to the board, not to a banner: they can be set before the banner exists and
// outlast it. A second handler for the same pair replaces the first.
void MessageBoard::SetButtonHandler(MessageType type, int buttonIndex, std::function<void()> handler) {
    handlers_.insert(qMakePair(int(type), buttonIndex), std::move(handler));
}

// A click without a handler, or with an empty one, does nothing. The banner stays open either way.
void MessageBoard::DispatchButton(MessageType type, int index) {
    auto it = handlers_.constFind(qMakePair(int(type), index));
    if (it != handlers_.constEnd() && *it)
        (*it)();
}

namespace {

// Lets a tab page use the board through BannerBoard with plain int types; ShowMessage ignores a
// number that CreateMessage does not know.
class TabBanners : public MessageBoard, public BannerBoard {
public:
    explicit TabBanners(QTabPage* tab) : MessageBoard(tab, 3) {}
    QWidget* Widget() override { return this; }
    void ShowBanner(int type) override { ShowMessage(MessageType(type)); }
};

}  // namespace

// The handlers keep a bare pointer to the tab. The board is the tab's child and is destroyed with
// it, so they do not outlive it.
BannerBoard* NewTabBanners(QTabPage* tab) {
    auto* board = new TabBanners(tab);
    board->setObjectName(QStringLiteral("tabBanners"));
    board->SetButtonHandler(InteractiveForms, 0, [tab] { tab->HighlightFields(); });
    board->SetButtonHandler(ProtectedDocument, 0, [tab] { tab->ShowDocumentProperties(1); });
    // The help pages on XFA forms are not published yet.
    const auto learnMore = [tab] { ShowNotAvailableYet(tab, UiText::LearnMore(), LaterPart::Forms); };
    board->SetButtonHandler(XFAWarning, 0, learnMore);
    board->SetButtonHandler(StaticXFAWarning, 0, learnMore);
    board->SetButtonHandler(StaticXFAWarning, 1, [tab] { tab->OpenXFASettings(); });
    return board;
}
