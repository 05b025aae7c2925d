#include "tabs/qtabpage.h"

#include <QFileInfo>

QTabPage::QTabPage(QWidget* parent) : QWidget(parent) {}

QTabPage::~QTabPage() = default;

QString QTabPage::GetDisplayTitle() const {
    // A backslash is an ordinary character of a file name here.
    return QFileInfo(path_).fileName();
}

bool QTabPage::IsModified(bool includeBookmarks) const {
    Q_UNUSED(includeBookmarks);
    return false;
}

DocumentViewState QTabPage::GetSessionEntry() const {
    DocumentViewState state;
    state.path = path_;
    return state;
}
