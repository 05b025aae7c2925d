// The files that documents open in the program's tabs were read from. A tab registers its file
// while it shows it; a road that writes a file in place of another asks here first, so that no
// output lands on the file of an open tab behind its back (that tab's own save aside, which keeps
// the tab and its file in step). Callable from any thread.
#pragma once

#include <QString>

namespace OpenFiles {

// The holder (the document of a tab) shows the file under the name; a second call replaces the
// first, an empty path is the same as Release.
void Hold(const void* holder, const QString& path, const QString& name);
void Release(const void* holder);
// The name under which another holder than `writer` shows the file (compared by canonical path),
// or empty when no other holder has it.
QString HolderName(const QString& path, const void* writer = nullptr);
// The message for an output refused because a tab shows the file; empty when none does.
QString RefusalText(const QString& path, const void* writer = nullptr);

}  // namespace OpenFiles
