#pragma once

#include <QString>

// Per-user private folders for temporary files and local sockets.
//
// Both are created with mode 0700 by this user. An existing folder is used only when it is a
// real directory (not a symbolic link) owned by this user; its mode is tightened to 0700 when
// group or others had access. When the well-known folder cannot be used (another user owns it,
// it is a link, or it cannot be created) a fresh private folder with an unpredictable name is
// made instead, so a temporary file is never placed where another user can reach it.

// The private temporary folder, "<system temp>/pardeel-<uid>" in the normal case, without a
// trailing separator. Created on first use and kept for the life of the process. Empty only
// when no private folder could be made at all.
QString PrivateTempFolder();

// A path for the file name in the private temporary folder, or empty when there is no such
// folder.
QString PrivateTempFilePath(const QString& fileName);

// The private folder for local sockets and lock files: "pardeel" in the user's runtime folder
// ($XDG_RUNTIME_DIR) when that is set and owned by this user, else the private temporary
// folder. Empty only when neither can be used.
QString PrivateRuntimeFolder();

// Makes sure that path is a private directory of this user: creates it with mode 0700 when it
// is missing; accepts an existing one only when it is a directory (not a link) owned by this
// user, tightening its mode to 0700. Returns false when the folder cannot be used.
bool EnsurePrivateFolder(const QString& path);

// The list file through which the desktop's context menu hands selected files to the program:
// "jxv_selected_files.bin" in the private temporary folder; empty when there is none.
QString ExplorerListFilePath();
