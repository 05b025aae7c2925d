/*
 * Keeps one process-wide list of export formats, in registration order with one entry per id, and
 * looks them up by id.
 */
#include "model/exportformats.h"

namespace {

// Created on first use, so start-up registrations find it ready.
QList<ExportFormat>& Table() {
    static QList<ExportFormat> table;
    return table;
}

}  // namespace

void ExportFormats::Register(const ExportFormat& format) {
    for (ExportFormat& entry : Table()) {
        if (entry.id == format.id) {
            entry = format;
            return;
        }
    }
    Table().append(format);
}

const QList<ExportFormat>& ExportFormats::All() {
    return Table();
}

const ExportFormat* ExportFormats::Find(const QString& id) {
    for (const ExportFormat& entry : Table())
        if (entry.id == id)
            return &entry;
    return nullptr;
}
