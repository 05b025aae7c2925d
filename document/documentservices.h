// Services of higher layers that the document controller reaches through small interfaces,
// installed by their owners (the tab, the panels, the mail layer).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class CPDF_Document;
class QScrollArea;

// The tab's scroll area, which holds the controller as its content widget.
class DocumentScrollArea {
public:
    virtual ~DocumentScrollArea() = default;
    // The scroll area widget itself (its viewport and scroll bars).
    virtual QScrollArea* ScrollWidget() = 0;
    // Ignores wheel events until the wheel has been still for 300 ms.
    virtual void BlockWheelEvent() = 0;
    virtual int GetVerticalScrollValue() = 0;
    // Whether the zoom key (Ctrl) is held; while it is, the wheel zooms instead of turning pages.
    virtual bool IsZoomKeyHeld() = 0;
    // Sets both scroll bars to the controller's current position.
    virtual void SyncScrollBars() = 0;
};

// The attachments panel lists and edits the attachments of one parsed document.
class AttachmentsPanel {
public:
    virtual ~AttachmentsPanel() = default;
    virtual void SetDocument(CPDF_Document* doc) = 0;
};

// The object tree panel, filled page by page.
class ObjectTreePanel {
public:
    virtual ~ObjectTreePanel() = default;
    virtual void SetMode(int pageIndex, const QString& rootLabel, int editMode) = 0;
    virtual void FinishFill() = 0;
};

// The mail layer: sends form data by the desktop's mail program or by SMTP.
class MailSender {
public:
    virtual ~MailSender() = default;
    virtual void ParseMailtoUrl(const QString& url) = 0;
    // Writes the data to a temporary file with the extension and sends it; `sentDirectly` tells
    // whether the message went out without a mail program.
    virtual bool SendData(const QByteArray& data, const QString& extension, bool& sentDirectly) = 0;
    virtual bool SendMail(const QByteArray& data, bool userInterface, const QString& to, const QString& subject,
                          const QString& cc, const QString& bcc, const QString& body,
                          const QString& documentPath) = 0;
};

using MailSenderFactory = std::function<std::unique_ptr<MailSender>()>;
// Installed by the mail layer at start-up; without one, mail submissions fail.
void SetMailSenderFactory(MailSenderFactory factory);
std::unique_ptr<MailSender> CreateMailSender();
