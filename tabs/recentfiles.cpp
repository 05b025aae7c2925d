/*
 * Keeps the recent and pinned document lists, each entry being a view state identified by its
 * path. The lists live in two arrays of the global settings, read and written by one shared pair
 * of helpers, so both have the same fields. Updating the lists for a document works purely on the
 * lists in memory; the caller reads them before and writes them after. Renaming, by contrast, does
 * its own read and write of the recent list.
 */
#include "tabs/recentfiles.h"

#include "app/settings/globalsettings.h"

namespace {

const char kRecentArray[] = "resent_files_history";
const char kPinnedArray[] = "pinned_files_history";

// Entries are appended, so a list that already has content keeps it. A field added here needs its
// counterpart in WriteArray.
void ReadArray(const QString& arrayName, QList<DocumentViewState>& list) {
    GlobalSettings* s = GlobalSettings::Instance();
    const int size = s->BeginReadArray(arrayName);
    for (int i = 0; i < size; ++i) {
        s->SetArrayIndex(i);
        DocumentViewState d;
        d.path = GlobalSettings::GetFileName(s);
        d.facingPages = GlobalSettings::GetIsFacingPages(s);
        d.coverFacingPages = GlobalSettings::GetIsCoverFacingPages(s);
        d.fitPage = GlobalSettings::GetIsFitPage(s);
        d.fitWidth = GlobalSettings::GetIsFitWidth(s);
        d.singlePage = GlobalSettings::GetIsSinglePage(s);
        d.leftPanelIndex = GlobalSettings::GetLeftPanelIndex(s);
        d.leftPanelSize = GlobalSettings::GetLeftPanelSize(s);
        d.rightPanelSize = GlobalSettings::GetRightPanelSize(s);
        d.top = GlobalSettings::GetTop(s);
        d.zoom = GlobalSettings::GetZoom(s);
        d.pinned = GlobalSettings::GetIsPinned(s);
        d.currentPage = GlobalSettings::GetCurrentPage(s);
        d.visibleLayers = GlobalSettings::GetVisibleLayers(s);
        if (!d.path.isEmpty())
            list.append(d);
    }
    s->EndArray();
}

void WriteArray(const QString& arrayName, const QList<DocumentViewState>& list, int max) {
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginWriteArray(arrayName);
    // The limit counts list positions, including entries with empty paths that are skipped below,
    // so fewer than max may be written.
    const int count = qMin(max, list.size());
    int element = 0;
    for (int i = 0; i < count; ++i) {
        const DocumentViewState& d = list.at(i);
        if (d.path.isEmpty())
            continue;
        // A separate counter keeps the stored array free of gaps: for paths a, empty, b the
        // indexes written are 0 and 1.
        s->SetArrayIndex(element++);
        GlobalSettings::SetFileName(s, d.path);
        GlobalSettings::SetIsFacingPages(s, d.facingPages);
        GlobalSettings::SetIsCoverFacingPages(s, d.coverFacingPages);
        GlobalSettings::SetIsFitPage(s, d.fitPage);
        GlobalSettings::SetIsFitWidth(s, d.fitWidth);
        GlobalSettings::SetIsSinglePage(s, d.singlePage);
        GlobalSettings::SetLeftPanelIndex(s, d.leftPanelIndex);
        GlobalSettings::SetLeftPanelSize(s, d.leftPanelSize);
        GlobalSettings::SetRightPanelSize(s, d.rightPanelSize);
        GlobalSettings::SetTop(s, d.top);
        GlobalSettings::SetZoom(s, float(d.zoom));
        GlobalSettings::SetIsPinned(s, d.pinned);
        GlobalSettings::SetCurrentPage(s, d.currentPage);
        GlobalSettings::SetVisibleLayers(s, d.visibleLayers);
    }
    s->EndArray();
}

}  // namespace

void ReadRecentFiles(QList<DocumentViewState>& list) {
    ReadArray(kRecentArray, list);
}

void ReadPinnedFiles(QList<DocumentViewState>& list) {
    ReadArray(kPinnedArray, list);
}

void WriteRecentFiles(const QList<DocumentViewState>& list, int max) {
    WriteArray(kRecentArray, list, max);
}

void WritePinnedFiles(const QList<DocumentViewState>& list, int max) {
    WriteArray(kPinnedArray, list, max);
}

// Paths are compared exactly, including case, and an empty path never matches.
bool FindDocumentInList(const QList<DocumentViewState>& list, const DocumentViewState& entry) {
    if (entry.path.isEmpty())
        return false;
    for (const DocumentViewState& d : list) {
        if (d.path == entry.path)
            return true;
    }
    return false;
}

void RenameInRecentFiles(const QString& oldPath, const QString& newPath) {
    QList<DocumentViewState> recent;
    ReadRecentFiles(recent);
    for (DocumentViewState& d : recent) {
        if (d.path == oldPath) {
            d.path = newPath;
            // Only the first match is renamed. The whole list is then written back, cut to the
            // configured maximum, and the pinned array isn't touched.
            break;
        }
    }
    WriteRecentFiles(recent, GlobalSettings::GetMaxResentFilesHistory(GlobalSettings::Instance()));
}

// The entry is taken by value because its pinned flag is changed differently for each list.
void UpdateFilesHistoryLists(QList<DocumentViewState>& recent, QList<DocumentViewState>& pinned,
                             DocumentViewState entry) {
    // Marks recent entries that are also pinned, which the removal below relies on to leave them
    // in place.
    if (!recent.isEmpty() && !pinned.isEmpty()) {
        for (const DocumentViewState& p : pinned) {
            if (!FindDocumentInList(recent, p))
                continue;
            for (DocumentViewState& r : recent) {
                if (r.path == p.path)
                    r.pinned = true;
            }
        }
    }

    bool foundInRecent = false;
    bool recentEntryPinned = false;
    // Runs backwards so that removing an element doesn't shift those still to be visited. Unpinned
    // matches are taken out for reinsertion at the front; pinned ones keep their position.
    for (int i = recent.size() - 1; i >= 0; --i) {
        if (recent.at(i).path != entry.path)
            continue;
        foundInRecent = true;
        recentEntryPinned = recent.at(i).pinned;
        if (!recent.at(i).pinned)
            recent.removeAt(i);
    }

    for (int i = pinned.size() - 1; i >= 0; --i) {
        if (pinned.at(i).path != entry.path)
            continue;
        // The pinned copy is replaced by the new entry at the front, so it carries the latest view
        // state.
        entry.pinned = true;
        pinned.removeAt(i);
        pinned.prepend(entry);
    }

    // With recent {a, b, c}, nothing pinned and entry c, the list becomes {c, a, b}. If c is
    // pinned too, it was marked above and stays third, while a document absent from recent is
    // added even when pinned.
    const bool addToRecent =
        !foundInRecent || (!entry.path.isEmpty() && !recentEntryPinned && !FindDocumentInList(pinned, entry));
    if (addToRecent && !entry.path.isEmpty()) {
        entry.pinned = false;
        recent.prepend(entry);
    }
}
