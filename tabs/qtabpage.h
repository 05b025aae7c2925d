#pragma once

#include <QString>
#include <QWidget>

#include "tabs/appsession.h"

// One document tab: the page area of one open document. The document controller plugs in
// here; until then a page holds only its path and title.
class QTabPage : public QWidget {
    Q_OBJECT
public:
    explicit QTabPage(QWidget* parent);
    ~QTabPage() override;

    QString GetFilePath() const { return path_; }
    void SetFilePath(const QString& path) { path_ = path; }
    QString GetDisplayTitle() const;
    bool IsModified(bool includeBookmarks) const;
    DocumentViewState GetSessionEntry() const;

signals:
    void changePage();
    void changeDoc();
    void changeShapes();

private:
    QString path_;
};
