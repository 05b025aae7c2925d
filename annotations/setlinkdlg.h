// Set Destination: a small window kept on top while the user moves the view to a link's target;
// "Set Link" takes the view shown, "Custom" asks for the destination in the action editor.
#pragma once

#include "panels/inspectordialogs.h"

class QCheckBox;

class SetLinkDlg : public LinkPicker {
    Q_OBJECT
public:
    explicit SetLinkDlg(QWidget* parent = nullptr);
    bool IsCurrentZoom() const override;

public slots:
    void pushButton_set();
    void pushButton_custom();
    void pushButton_cancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Reports a choice once; later choices and the close that follows report nothing.
    void Report(int result);
    QCheckBox* zoom_;
    bool reported_ = false;
};
