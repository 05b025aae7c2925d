#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// Hands a document's links to the desktop, safely: web and mail addresses (http, https,
// mailto) open after a question that the user may switch off; files named by Launch actions or
// file addresses always ask, showing the resolved absolute path; programs, scripts and desktop
// entries are refused; every other kind of address is refused and logged. Another document named
// by a remote go-to action opens in the program itself, only when it is a PDF file, after the
// same question with its path.
class LinkOpener {
    Q_DECLARE_TR_FUNCTIONS(LinkOpener)
public:
    enum class Answer { No, Yes, YesDontAskAgain };
    enum class Outcome { Opened, Declined, Refused, Empty, Failed };
    // Asks text; offerDontAsk adds the "Don't show this again" box.
    using Asker = std::function<Answer(const QString& text, bool offerDontAsk)>;
    // Tells the user why a link was refused.
    using Notifier = std::function<void(const QString& text)>;
    // Hands a checked address or absolute path to the desktop.
    using Launcher = std::function<bool(const QString& target)>;
    // Opens a checked PDF file as a document of the program, at a 0-based page.
    using DocumentOpener = std::function<void(const QString& absolutePath, int page)>;

    explicit LinkOpener(QWidget* parent);

    void SetDocumentPath(const QString& path) { documentPath_ = path; }
    void SetAsker(Asker asker) { asker_ = std::move(asker); }
    void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    void SetDocumentOpener(DocumentOpener opener) { documentOpener_ = std::move(opener); }
    // Whether web and mail links ask first ("Show_warning_when_opening_links").
    bool AsksForWebLinks() const { return showLinkWarning_; }

    // askedAlready: the user agreed to this address a moment ago (a script's address after the
    // script gate), so web and mail addresses open without the link question.
    Outcome OpenURL(const QString& url, bool isFile, bool askedAlready = false);
    // A remote go-to action's file, resolved as a Launch path.
    Outcome OpenRemoteDocument(const QString& path, int page);

    // The absolute path a Launch path names: beside the document first, then as given, then
    // from the root.
    QString ResolveLaunchPath(const QString& path) const;
    // Programs, scripts and desktop entries: anything that would run rather than show.
    static bool IsRunnable(const QString& path);
    // A regular file named *.pdf whose first kilobyte holds the PDF header.
    static bool IsPdfFile(const QString& path);

private:
    Outcome OpenFile(const QString& path);

    QWidget* parent_;
    QString documentPath_;
    bool showLinkWarning_ = true;
    Asker asker_;
    Notifier notifier_;
    Launcher launcher_;
    DocumentOpener documentOpener_;
    // Lives as long as the opener: the desktop's late answer reaches only a living one.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
