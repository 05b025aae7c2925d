#pragma once

#include <QList>
#include <QString>

#include "tabs/appsession.h"

// The recent files (most recent first) and the pinned files, kept in the settings arrays
// "resent_files_history" and "pinned_files_history".

// Append the stored entries; entries without a file name are skipped.
void ReadRecentFiles(QList<DocumentViewState>& list);
void ReadPinnedFiles(QList<DocumentViewState>& list);
// Rewrite the array from the first max entries of the list.
void WriteRecentFiles(const QList<DocumentViewState>& list, int max);
void WritePinnedFiles(const QList<DocumentViewState>& list, int max);

// Whether an entry with the same path (exact, case-sensitive) is in the list.
bool FindDocumentInList(const QList<DocumentViewState>& list, const DocumentViewState& entry);

// Gives the first recent entry with oldPath the new path and stores the list again.
void RenameInRecentFiles(const QString& oldPath, const QString& newPath);

// The list changes after a document was opened, saved, sent or closed: the document moves to the
// front of the recent list with its current view state unless its recent entry is pinned, and a
// pinned document's pinned entry is refreshed and moved to the front of the pinned list.
// recent is the stored recent list (empty when the recent list is switched off), pinned the
// stored pinned list, entry the view state of the current tab.
void UpdateFilesHistoryLists(QList<DocumentViewState>& recent, QList<DocumentViewState>& pinned,
                             DocumentViewState entry);
