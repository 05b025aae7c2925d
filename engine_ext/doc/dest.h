// A destination inside the open document as the view moves to it.
#pragma once

#include <QMetaType>

struct dest_t {
    int pageId = -1;          // page id of the target page widget, -1 when none
    double zoom = 1.0;        // zoom factor asked for (1.0 = 100 %)
    double top = 0.0;         // page-space top; -1.0 when the destination gives none
    double left = 0.0;        // page-space left
    int fitMode = 0;          // 0-based fit mode of the destination (XYZ 0, Fit 1, FitH 2, ...)
    double pageHeight = 0.0;  // height of the target page in points, 0 when not known
};

Q_DECLARE_METATYPE(dest_t)
