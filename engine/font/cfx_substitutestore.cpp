#include "engine/font/cfx_substitutestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// Bytes of the store's text that lookups may scan before the whole store is read into a map: a
// process asks for a few faces, and a large store is then read once rather than scanned often.
constexpr size_t kScanBudget = size_t(256) << 10;
// The shortest answer record ("answer", a key of one byte and seven more fields) takes 17 bytes,
// so a store that lookups scan holds fewer answers than the most a store keeps.
static_assert(kScanBudget / 17 < kMaxAnswers, "a scanned store must hold fewer answers than are kept");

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

// The whole file, read with one call where it fits (the store is a few kilobytes); false when it
// cannot be read or is larger than any store this code writes.
bool ReadWhole(const std::string& path, std::string* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFileSize;
    if (ok) {
        // One byte more than the size, so that a file that grew since is read to its end too.
        out->resize(size_t(st.st_size) + 1);
        size_t done = 0;
        for (;;) {
            if (done == out->size()) {
                if (out->size() > kMaxFileSize) {
                    ok = false;
                    break;
                }
                out->resize(std::min(out->size() * 2, kMaxFileSize + 1));
            }
            const ssize_t n = read(fd, &(*out)[done], out->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            done += size_t(n);
        }
        out->resize(done);
    }
    close(fd);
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

namespace {

// Calls line(text) for each complete line after the header, in order; a record cut short at the
// end (the file was not written through) is left out.
template <typename LineFn>
void ForEachLine(std::string_view text, LineFn line) {
    size_t start = text.find('\n');
    if (start == std::string_view::npos)
        return;
    for (++start; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break;
        if (!line(text.substr(start, end - start)))
            break;
        start = end + 1;
    }
}

// A field as the C string of its text would give it: up to a zero byte.
std::string_view AsCText(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

// The answer of an "answer" record; false for a record that answers nothing usable.
bool ReadAnswer(const std::string_view* f, CFX_SubstituteStore::Answer* a) {
    auto asText = [](std::string_view field) {
        const std::string_view text = AsCText(field);
        return CFX_ByteString(text.data(), FX_STRSIZE(text.size()));
    };
    a->found = f[2] == "1";
    a->match.faceIndex = atoi(std::string(f[3]).c_str());
    a->match.standardMetrics = f[4] == "1";
    a->match.path = asText(f[5]);
    a->match.family = asText(f[6]);
    a->match.style = asText(f[7]);
    return !(a->found && (f[5].empty() || f[5][0] != '/' || a->match.faceIndex < 0));
}

}  // namespace

// Only the header, the environment and the state of each watched path are checked here, which is
// what every process pays; the answers stay text until one is asked for, and the whole store is
// read into maps only when an answer is added or the lookups have scanned more than a large
// store's worth of text.
void CFX_SubstituteStore::Load() {
    m_bLoaded = true;
    std::string data;
    if (m_Path.empty() || !ReadWhole(m_Path, &data))
        return;
    const std::string_view text(data);
    if (text.substr(0, text.find('\n')) != kHeader || text.find('\n') == std::string_view::npos)
        return;
    const std::string env = Environment();
    bool envMatches = false, watchesAny = false, changed = false;
    std::string_view f[8];
    ForEachLine(text, [&](std::string_view line) {
        const size_t n = SplitTabs(line, f, 8);
        if (f[0] == "env" && n == 2) {
            envMatches = !env.empty() && f[1] == env;
        } else if (f[0] == "watch" && n == 3) {
            watchesAny = true;
            // The configuration or a font folder changed since.
            changed = StateOf(std::string(f[2])) != f[1];
        }
        return !changed;
    });
    if (changed || !envMatches || !watchesAny)
        return;
    m_Text = std::move(data);
}

void CFX_SubstituteStore::ReadAll() {
    if (m_bReadAll)
        return;
    m_bReadAll = true;
    std::string_view f[8];
    ForEachLine(m_Text, [&](std::string_view line) {
        const size_t n = SplitTabs(line, f, 8);
        if (f[0] == "watch" && n == 3) {
            // The store writes its paths in order, so each goes at the end.
            m_Watched.insert_or_assign(m_Watched.end(), std::string(f[2]), std::string(f[1]));
        } else if (f[0] == "answer" && n == 8 && m_Stored.size() < kMaxAnswers) {
            Answer a;
            if (ReadAnswer(f, &a)) {
                const std::string_view key = AsCText(f[1]);
                m_Stored[CFX_ByteString(key.data(), FX_STRSIZE(key.size()))] = a;
            }
        }
        return true;
    });
    m_Text.clear();
}

bool CFX_SubstituteStore::FindStored(const CFX_ByteString& key, Answer* answer) const {
    // Only a store within the scan budget is scanned, so every record counts (kScanBudget).
    bool found = false;
    const std::string_view wanted(key.c_str(), size_t(key.GetLength()));
    std::string_view f[8];
    ForEachLine(m_Text, [&](std::string_view line) {
        // Records of other kinds and keys are passed over before their fields are read.
        if (line.compare(0, 7, "answer\t") != 0 || AsCText(line.substr(7, line.find('\t', 7) - 7)) != wanted)
            return true;
        Answer a;
        if (SplitTabs(line, f, 8) == 8 && ReadAnswer(f, &a)) {
            // A later record of the same key holds, as it would in a map filled in order.
            *answer = a;
            found = true;
        }
        return true;
    });
    return found;
}

bool CFX_SubstituteStore::Lookup(const CFX_ByteString& key, Answer* answer) {
    if (!m_bLoaded)
        Load();
    m_ScannedBytes += m_Text.size();
    if (m_ScannedBytes > kScanBudget)
        ReadAll();
    Answer stored;
    auto it = m_Stored.find(key);
    if (it != m_Stored.end())
        stored = it->second;
    else if (m_bReadAll || !FindStored(key, &stored))
        return false;
    // A face file removed without its folder changing (a file replaced in place) is asked again.
    if (stored.found && access(stored.match.path.c_str(), R_OK) != 0)
        return false;
    *answer = stored;
    return true;
}

void CFX_SubstituteStore::Remember(const CFX_ByteString& key,
                                   const Answer& answer,
                                   const std::vector<std::string>& watched) {
    if (!m_bLoaded)
        Load();
    ReadAll();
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
        m_Stored.clear();
        m_Watched = std::move(states);
    }
    if (m_Stored.size() >= kMaxAnswers)
        return;
    m_Stored[key] = answer;

    std::string text = std::string(kHeader) + "\nenv\t" + env + "\n";
    for (const auto& w : m_Watched)
        text += "watch\t" + w.second + "\t" + w.first + "\n";
    for (const auto& a : m_Stored) {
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
