#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class MessageBoardRightButton;

// Kinds of banner; the values are keys of the button handlers.
enum MessageType {
    XFAWarning = 0,
    StaticXFAWarning = 1,
    Autosave = 3,
    InteractiveForms = 4,
    ProtectedDocument = 5,
    LayersHidden = 8,
};

// One coloured one-line banner with a close button, a text and up to two buttons on the right.
class MessageBase : public QWidget {
    Q_OBJECT
public:
    MessageBase(MessageType type, int priority, QWidget* parent);

    MessageType Type() const { return type_; }
    int Priority() const { return priority_; }
    QString Text() const;
    const QList<MessageBoardRightButton*>& RightButtons() const { return rightButtons_; }
    QToolButton* CloseButton() const { return closeButton_; }
    void SetFadeOnClose(bool fade) { fadeOnClose_ = fade; }

    virtual void SetupContent() = 0;

    // Rounded size of a length at the banner's screen scale.
    int Scaled(double length) const;

signals:
    void close(MessageType type);
    void buttonClicked(MessageType type, int rightButtonIndex);

protected:
    void SetText(const QString& text);
    MessageBoardRightButton* AddRightButton(const QString& text);

private:
    void CloseClicked();

    QToolButton* closeButton_ = nullptr;
    QLabel* label_ = nullptr;
    MessageType type_;
    int priority_;
    QList<MessageBoardRightButton*> rightButtons_;
    bool fadeOnClose_ = true;

    friend MessageBase* CreateMessage(MessageType type, QWidget* parent);
};

// The banner factory: a banner of the kind with its texts, style and buttons; null for an
// unknown value.
MessageBase* CreateMessage(MessageType type, QWidget* parent);

// A stack of banners: at most a fixed number shown, the rest pending until a shown one closes.
class MessageBoard : public QWidget {
    Q_OBJECT
public:
    MessageBoard(QWidget* parent, int maxShown);

    void ShowMessage(MessageType type);
    void RemoveMessage(MessageType type);
    void SetButtonHandler(MessageType type, int buttonIndex, std::function<void()> handler);

    // Shown banners top to bottom, and the pending ones.
    QList<MessageBase*> ShownMessages() const;
    const QList<MessageBase*>& PendingMessages() const { return pending_; }
    int MaxShown() const { return maxShown_; }

public slots:
    void CloseMessage(MessageType type);

private:
    void DispatchButton(MessageType type, int index);
    MessageBase* ShownMessage(MessageType type) const;

    QList<MessageBase*> pending_;
    int maxShown_;
    QMap<QPair<int, int>, std::function<void()>> handlers_;
};

class BannerBoard;
class QTabPage;

// The banner board above a tab page's pages (at most 3 shown), its buttons acting on that tab:
// Highlight Fields, Change (the document properties on their security page), Open Settings.
BannerBoard* NewTabBanners(QTabPage* tab);
