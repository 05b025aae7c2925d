// The frame of the Pages panel: a caption, five page-operation buttons and the thumbnails.
#pragma once

#include <QWidget>

class QLabel;
class QThumbnailsList;
class QToolButton;

class ThumbnailForm : public QWidget {
    Q_OBJECT
public:
    // held: the widget that holds the list (its scroll area).
    ThumbnailForm(QThumbnailsList* list, QWidget* held, QWidget* parent);
    ~ThumbnailForm() override;

    QThumbnailsList* List() const { return list_; }
    QToolButton* Button(const char* objectName) const;

signals:
    void signalInsertBlankPages();
    void signalRotatePages();

private:
    QThumbnailsList* list_ = nullptr;
    QLabel* label_ = nullptr;
};
