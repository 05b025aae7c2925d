#include "annotations/annotationcommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QResizeEvent>
#include <QWidgetAction>

#include "annotations/formcommentdata.h"
#include "annotations/initialsdlg.h"
#include "annotations/qstampbutton.h"
#include "annotations/redactiondlg.h"
#include "annotations/stampdlg.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "platform/system/paths.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

QTabPage* CurrentTab(MainWindow* window) {
    return window->DocTab() ? window->DocTab()->CurrentPage() : nullptr;
}

// The hand tool, in which pages place what a click asks for.
QPDFDocument* HandToolDocument(MainWindow* window) {
    QPDFDocument* doc = window->CurrentDocument();
    if (doc && doc->GetEditMode() != EditHand)
        ActionRegistry::Run(window, WindowAction::actionHand_Tool);
    return window->CurrentDocument();
}

// Lays the menu out again around its picker.
void Relayout(QMenu* menu, QWidget* picker) {
    QResizeEvent event(picker->size(), menu->size());
    QApplication::sendEvent(menu, &event);
    menu->adjustSize();
}

void AttachStampPicker(MainWindow* window) {
    QMenu* menu = window->StampMenu();
    if (!menu)
        return;
    // The stand-in entry gives way to the picker.
    if (QAction* standIn = menu->actions().value(0)) {
        menu->removeAction(standIn);
        standIn->deleteLater();
    }
    auto* action = new QWidgetAction(menu);
    action->setObjectName(QStringLiteral("actionStampPicker"));
    // The picker is made, and its faces rendered, when the menu first opens: it reads every
    // stamp file of the stamp folders, which the window's start does not wait for.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [window, menu, action] {
        if (action->defaultWidget())
            return;
        auto* picker = new StampDlg(window, ProgramFolder());
        QObject::connect(
            picker, &StampDlg::setStampButton, window,
            [window, action](const QString& file, const QString& name, int page, const QPixmap& pixmap) {
                // A fired widget action closes its menu and those it hangs from, and
                // leaves the menu bar's keyboard mode: the next click reaches the page.
                action->trigger();
                if (QPDFDocument* doc = HandToolDocument(window)) {
                    int kind = page;
                    doc->SetStamp(file, name, kind, pixmap);
                }
            });
        QObject::connect(picker, &StampDlg::reloadSize, menu, [menu, picker] {
            picker->ReloadSize();
            Relayout(menu, picker);
        });
        picker->show();
        picker->LoadPreviews();
        action->setDefaultWidget(picker);
        menu->addAction(action);
    });
}

void AttachInitialsPicker(MainWindow* window) {
    QMenu* menu = window->InitialsMenu();
    if (!menu)
        return;
    // The window's "Create New Initials" entry, which opens the initials dialog from here on.
    QAction* create = menu->actions().value(0);
    auto* picker = new InitialsDlg(window);
    auto* action = new QWidgetAction(menu);
    action->setObjectName(QStringLiteral("actionInitialsPicker"));
    action->setDefaultWidget(picker);
    menu->insertAction(menu->actions().value(0), action);
    QObject::connect(menu, &QMenu::aboutToShow, picker, [menu, picker, action] {
        picker->ReloadInitials();
        action->setVisible(!picker->Buttons().isEmpty());
        if (!picker->Buttons().isEmpty())
            Relayout(menu, picker);
    });
    QObject::connect(picker, &InitialsDlg::releasedInitialButton, window,
                     [window, action](const QString& file, const QPixmap& pixmap) {
                         action->trigger();
                         if (QPDFDocument* doc = HandToolDocument(window))
                             doc->PlaceInitials(file, pixmap);
                     });
    if (create) {
        QObject::disconnect(create, &QAction::triggered, nullptr, nullptr);
        QObject::connect(create, &QAction::triggered, window, [window] {
            QTabPage* tab = CurrentTab(window);
            PlaceInitialsDlg dialog(window, tab ? tab->FontLists() : nullptr);
            dialog.exec();
        });
    }
}

}  // namespace

void AttachAnnotationCommands(MainWindow* window) {
    // Redaction Properties opens the preferences' Redaction page, which holds the redaction look.
    AttachStampPicker(window);
    AttachInitialsPicker(window);
    AttachFormAndCommentCommands(window);
}
