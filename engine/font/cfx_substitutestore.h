// Font substitutes chosen through the font configuration, kept on disk between processes.
// Reading the configuration costs a process several milliseconds; its answers stay valid while
// none of the files and folders it read change, so the answers are stored together with the state
// (modification time, size, inode) of each of those paths and are dropped as soon as one differs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/fx_string.h"
#include "engine/font/cfx_font.h"

class CFX_SubstituteStore {
public:
    struct Answer {
        bool found = false;
        CFX_FontMapper::Match match;  // empty when nothing was found
    };

    // The store in the user's cache folder; empty path (no home folder) keeps nothing.
    static std::string DefaultPath();

    explicit CFX_SubstituteStore(std::string path) : m_Path(std::move(path)) {}

    // The stored answer for a request; false when there is none or the paths it depends on
    // changed. The file is read and checked on the first call only.
    bool Lookup(const CFX_ByteString& key, Answer* answer);
    // Adds an answer and rewrites the file. `watched` lists the configuration files and font
    // folders the answer depends on.
    void Remember(const CFX_ByteString& key, const Answer& answer, const std::vector<std::string>& watched);

private:
    void Load();
    // Reads the stored text into m_Watched and m_Stored, once.
    void ReadAll();
    // The answer for key in the stored text (not yet read into m_Stored).
    bool FindStored(const CFX_ByteString& key, Answer* answer) const;
    static std::string StateOf(const std::string& path);
    static std::string Environment();

    std::string m_Path;
    bool m_bLoaded = false;
    bool m_bReadAll = false;
    // The file as read, while it holds and its answers are not yet in m_Stored; empty otherwise.
    std::string m_Text;
    size_t m_ScannedBytes = 0;
    std::map<std::string, std::string> m_Watched;  // path → state when the answers were taken
    std::map<CFX_ByteString, Answer> m_Stored;
};
