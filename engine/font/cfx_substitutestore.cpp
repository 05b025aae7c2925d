#include "engine/font/cfx_substitutestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/writer/fx_filewrite.h"

namespace {

constexpr const char* kHeader = "pardeel font substitutes 1";
constexpr size_t kMaxFileSize = size_t(4) << 20;
constexpr size_t kMaxAnswers = 20000;

// Fields are separated by tabs and records by newlines; text holding either is not stored.
bool Storable(const std::string& s) {
    for (char c : s)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

// The tab-separated fields of a line, pointing into it; a line of more fields than `fields`
// holds gives one more than that.
size_t SplitTabs(std::string_view line, std::string_view* fields, size_t room) {
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        if (count == room)
            return room + 1;
        fields[count++] =
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos)
            return count;
        start = tab + 1;
    }
}

bool ReadWhole(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out->append(buf, n);
        if (out->size() > kMaxFileSize) {
            ok = false;
            break;
        }
    }
    fclose(f);
    return ok;
}

// Creates the folders of a path that are missing, private to the user.
bool MakeFolders(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

}  // namespace

std::string CFX_SubstituteStore::DefaultPath() {
    std::string path;
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (cache && cache[0] == '/')
        path = std::string(cache) + "/pardeel/font-substitutes";
    else if (home && home[0] == '/')
        path = std::string(home) + "/.cache/pardeel/font-substitutes";
    else
        return std::string();
    // One file for each environment: processes started with another configuration or language
    // (a terminal's and the desktop's) keep their answers side by side instead of each dropping
    // the other's.
    const std::string env = Environment();
    if (env.empty())
        return path;
    uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (unsigned char c : env)
        hash = (hash ^ c) * 1099511628211ull;
    char suffix[24];
    snprintf(suffix, sizeof(suffix), "-%016llx", static_cast<unsigned long long>(hash));
    return path + suffix;
}

namespace {

// Appends value in the given base (8 or 10), at least `width` digits with leading zeros.
void AppendUnsigned(std::string& out, unsigned long long value, unsigned base, int width = 1) {
    char digits[32];
    char* p = digits + sizeof(digits);
    do {
        *--p = char('0' + value % base);
        value /= base;
    } while (value);
    while (digits + sizeof(digits) - p < width)
        *--p = '0';
    out.append(p, size_t(digits + sizeof(digits) - p));
}

}  // namespace

std::string CFX_SubstituteStore::StateOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "-";
    const long long seconds = static_cast<long long>(st.st_mtim.tv_sec);
    const long nanoseconds = static_cast<long>(st.st_mtim.tv_nsec);
    const long long size = static_cast<long long>(st.st_size);
    if (seconds < 0 || nanoseconds < 0 || size < 0) {
        char text[128];
        snprintf(text, sizeof(text), "%lld.%09ld:%lld:%llu:%o", seconds, nanoseconds, size,
                 static_cast<unsigned long long>(st.st_ino), static_cast<unsigned>(st.st_mode & S_IFMT));
        return text;
    }
    // The same text as the print above gives, written by hand: every read of the store states
    // each path it watches, and the formatted print costs more than the stat.
    std::string text;
    text.reserve(64);
    AppendUnsigned(text, static_cast<unsigned long long>(seconds), 10);
    text += '.';
    AppendUnsigned(text, static_cast<unsigned long long>(nanoseconds), 10, 9);
    text += ':';
    AppendUnsigned(text, static_cast<unsigned long long>(size), 10);
    text += ':';
    AppendUnsigned(text, static_cast<unsigned long long>(st.st_ino), 10);
    text += ':';
    AppendUnsigned(text, static_cast<unsigned>(st.st_mode & S_IFMT), 8);
    return text;
}

// The variables that steer what the font configuration reads and which language it prefers.
std::string CFX_SubstituteStore::Environment() {
    static const char* const kNames[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
                                         "HOME",            "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                         "XDG_DATA_DIRS",   "FC_LANG",         "LC_ALL",
                                         "LC_CTYPE",        "LANG"};
    std::string env;
    for (const char* name : kNames) {
        const char* value = getenv(name);
        env += name;
        env += '=';
        if (value)
            env += value;
        env += ';';
    }
    return Storable(env) ? env : std::string();
}

void CFX_SubstituteStore::Load() {
    m_bLoaded = true;
    std::string data;
    if (m_Path.empty() || !ReadWhole(m_Path, &data))
        return;
    const std::string env = Environment();
    std::map<std::string, std::string> watched;
    std::map<CFX_ByteString, Answer> answers;
    bool headerSeen = false;
    bool envMatches = false;
    // Lines and fields are read in place; the store keeps its own copies of what it holds.
    const std::string_view text(data);
    std::string_view f[8];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break;  // a record cut short: the file was not written through
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!headerSeen) {
            if (line != kHeader)
                return;
            headerSeen = true;
            continue;
        }
        const size_t n = SplitTabs(line, f, 8);
        if (f[0] == "env" && n == 2) {
            envMatches = !env.empty() && f[1] == env;
        } else if (f[0] == "watch" && n == 3) {
            std::string path(f[2]);
            if (StateOf(path) != f[1])
                return;  // the configuration or a font folder changed since
            // The store writes its paths in order, so each goes at the end.
            watched.insert_or_assign(watched.end(), std::move(path), std::string(f[1]));
        } else if (f[0] == "answer" && n == 8 && answers.size() < kMaxAnswers) {
            // Fields end at a zero byte, as text taken from the C string of each would.
            auto asText = [](std::string_view field) { return CFX_ByteString(std::string(field).c_str()); };
            Answer a;
            a.found = f[2] == "1";
            a.match.faceIndex = atoi(std::string(f[3]).c_str());
            a.match.standardMetrics = f[4] == "1";
            a.match.path = asText(f[5]);
            a.match.family = asText(f[6]);
            a.match.style = asText(f[7]);
            if (a.found && (f[5].empty() || f[5][0] != '/' || a.match.faceIndex < 0))
                continue;
            answers[asText(f[1])] = a;
        }
    }
    if (!envMatches || watched.empty())
        return;
    m_Watched = std::move(watched);
    m_Answers = std::move(answers);
}

bool CFX_SubstituteStore::Lookup(const CFX_ByteString& key, Answer* answer) {
    if (!m_bLoaded)
        Load();
    auto it = m_Answers.find(key);
    if (it == m_Answers.end())
        return false;
    // A face file removed without its folder changing (a file replaced in place) is asked again.
    if (it->second.found && access(it->second.match.path.c_str(), R_OK) != 0)
        return false;
    *answer = it->second;
    return true;
}

void CFX_SubstituteStore::Remember(const CFX_ByteString& key,
                                   const Answer& answer,
                                   const std::vector<std::string>& watched) {
    if (!m_bLoaded)
        Load();
    const std::string env = Environment();
    if (m_Path.empty() || env.empty() || watched.empty() || !Storable(key.str()) ||
        !Storable(answer.match.path.str()) || !Storable(answer.match.family.str()) ||
        !Storable(answer.match.style.str()))
        return;
    std::map<std::string, std::string> states;
    for (const std::string& path : watched) {
        if (!Storable(path))
            return;
        states[path] = StateOf(path);
    }
    if (states != m_Watched) {
        // Answers taken under another configuration no longer hold.
        m_Answers.clear();
        m_Watched = std::move(states);
    }
    if (m_Answers.size() >= kMaxAnswers)
        return;
    m_Answers[key] = answer;

    std::string text = std::string(kHeader) + "\nenv\t" + env + "\n";
    for (const auto& w : m_Watched)
        text += "watch\t" + w.second + "\t" + w.first + "\n";
    for (const auto& a : m_Answers) {
        const CFX_FontMapper::Match& m = a.second.match;
        text += "answer\t" + a.first.str() + "\t" + (a.second.found ? "1" : "0") + "\t" + std::to_string(m.faceIndex) +
                "\t" + (m.standardMetrics ? "1" : "0") + "\t" + m.path.str() + "\t" + m.family.str() + "\t" +
                m.style.str() + "\n";
    }
    // Written beside the store and renamed over it, so that a process reading it at the same
    // time sees either the old or the new file, never half of one.
    const size_t slash = m_Path.rfind('/');
    if (slash == std::string::npos || slash == 0 || !MakeFolders(m_Path.substr(0, slash)))
        return;
    CFX_SafeFileWrite file(m_Path);
    if (file.WriteBlock(text.data(), text.size()))
        file.Commit();
}
