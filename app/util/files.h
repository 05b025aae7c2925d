#pragma once

#include <QString>

bool FileExists(const QString& path);

// True when the file was removed.
bool RemoveFile(const QString& path);

// The text after the last "\" or "/"; the whole text when it holds neither.
QString FileNameFromPath(const QString& path);

// The user's documents folder, the default folder of open and save dialogs; the home folder
// while there is no documents folder.
QString DocumentsFolder();

// The per-user folders of stamp and initials images ("<data>/Pardeel/stamps/",
// "<data>/Pardeel/initials/"), created when missing. Each ends with "/".
QString StampsFolder();
QString InitialsFolder();

// A path without suffix, `base` or `base (n)`, such that neither path + suffix nor
// path + "_1" + suffix exists yet (callers that write several files number them from _1).
QString MakeUniqueFilePath(const QString& base, const QString& suffix);

// Copies the first `length` bytes of a PDF file (the revision a signature covers) to
// "<name>-Reviewed-<number>.pdf" in the user's private temporary folder and returns that path;
// the whole file when it is shorter. Empty on failure.
QString SaveDocumentRevision(const QString& path, int length, int number);

// True when the marker file "sec-attachment-js.lock" lies in the program folder; it switches
// attachments and document JavaScript off.
bool HasAttachmentJsLockFile();
