// The plain scroll area that holds a document controller in the benchmarks.
#pragma once

#include <QScrollArea>

#include "document/documentservices.h"

class BenchScrollArea : public QScrollArea, public DocumentScrollArea {
public:
    QScrollArea* ScrollWidget() override { return this; }
    void BlockWheelEvent() override {}
    int GetVerticalScrollValue() override { return 0; }
    bool IsZoomKeyHeld() override { return false; }
    void SyncScrollBars() override {}
};
