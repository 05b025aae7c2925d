// Builds small PDF files in memory for parser tests, with hooks to damage them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The text grows in m_Out in the order of the calls, while the two maps remember where each object
// went. A Finish call turns the maps into cross-reference data, so objects have to be added before
// it. Adding a number twice keeps both bodies in the text, but the table names the later one.
// FinishTable and FinishStream return a copy, and the builder keeps its text.
class PdfBuilder {
public:
    // The second line is a comment with four bytes above 127, the usual sign that a PDF holds
    // binary data. With the default arguments the two lines take 9 + 6 bytes, so the first object
    // starts at offset 15.
    explicit PdfBuilder(const std::string& version = "1.7", const std::string& eol = "\n") : m_Eol(eol) {
        m_Out = "%PDF-" + version + m_Eol + "%\xE2\xE3\xCF\xD3" + m_Eol;
    }

    size_t Add(int num, const std::string& body, int gen = 0) {
        // The size has to be taken before anything is appended: it is the position of the first
        // digit of "num gen obj", which is where a cross-reference entry has to point.
        m_Offsets[num] = {m_Out.size(), gen};
        m_Out += std::to_string(num) + " " + std::to_string(gen) + " obj" + m_Eol + body + m_Eol + "endobj" +
                 m_Eol;
        return m_Offsets[num].first;
    }
    // dict is the dictionary text without /Length and without the closing ">>".
    size_t AddStream(int num,
                     const std::string& dictOpen,
                     const std::string& data,
                     long lengthOverride = -1) {
        // A negative override means the true size. Other values, 0 included, go into /Length as
        // they are while the data is still written whole, which gives streams that lie about their
        // length.
        long length = lengthOverride >= 0 ? lengthOverride : static_cast<long>(data.size());
        return Add(num, dictOpen + " /Length " + std::to_string(length) + " >>" + m_Eol + "stream" + m_Eol +
                            data + m_Eol + "endstream");
    }
    // An object stream (no filter) holding the given objects; their xref entries become type 2.
    void AddObjectStream(int num, const std::vector<std::pair<int, std::string>>& objects) {
        // The header holds pairs of object number and offset, the offsets counted from /First. For
        // {1, "<<>>"} and {2, "[]"} it becomes "1 0 2 5 " with the body "<<>> [] ", so /First is
        // 8.
        std::string header, body;
        for (size_t i = 0; i < objects.size(); ++i) {
            header += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
            body += objects[i].second + " ";
            // Stream number and index inside the stream, the two values a type 2 row takes.
            m_Compressed[objects[i].first] = {num, static_cast<int>(i)};
        }
        // The container goes through Add as well, so it gets an ordinary offset of its own; a
        // reader needs that to reach the objects inside.
        AddStream(num,
                  "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                      std::to_string(header.size()),
                  header + body);
    }
    // Nothing is recorded for raw text, so the caller has to write cross-reference data for
    // objects added this way. Size(), called just before, gives their offset.
    void Raw(const std::string& text) { m_Out += text; }
    size_t Size() const { return m_Out.size(); }
    // Throws std::out_of_range for a number that was not passed to Add, which includes objects
    // held in an object stream.
    size_t OffsetOf(int num) const { return m_Offsets.at(num).first; }

    // Classic table for objects 0..max; `trailerExtra` goes inside the trailer dictionary.
    std::string FinishTable(const std::string& trailerExtra = "/Root 1 0 R", long prev = -1) {
        // Taken before the keyword is written, because startxref has to point at the "x" of
        // "xref".
        size_t xref = m_Out.size();
        int max = MaxNum();
        m_Out += "xref" + m_Eol + "0 " + std::to_string(max + 1) + m_Eol;
        // Numbers without an offset become free entries. That includes objects in object streams,
        // which a classic table cannot describe.
        for (int i = 0; i <= max; ++i) {
            char line[32];
            auto it = m_Offsets.find(i);
            if (it == m_Offsets.end())
                snprintf(line, sizeof(line), "%010d %05d f", 0, i == 0 ? 65535 : 0);
            else
                snprintf(line, sizeof(line), "%010zu %05d n", it->second.first, it->second.second);
            // An entry is 18 characters plus two for the line end, 20 in all; a one-character line
            // end is therefore padded with a blank.
            m_Out += std::string(line) + (m_Eol == "\n" ? " \n" : m_Eol == "\r" ? " \r" : "\r\n");
        }
        m_Out += "trailer" + m_Eol + "<< /Size " + std::to_string(max + 1) + " " + trailerExtra +
                 (prev >= 0 ? " /Prev " + std::to_string(prev) : "") + " >>" + m_Eol;
        // Set here and not in FinishStream, so LastXRef() refers to a classic table.
        m_LastXRef = xref;
        m_Out += "startxref" + m_Eol + std::to_string(xref) + m_Eol + "%%EOF" + m_Eol;
        return m_Out;
    }
    // Cross-reference stream (W [1 4 2], no filter) as object `num`.
    std::string FinishStream(int num, const std::string& trailerExtra = "/Root 1 0 R", long prev = -1) {
        size_t xref = m_Out.size();
        // The stream is registered before the rows are built, so that it gets a row of its own and
        // /Size covers its number.
        m_Offsets[num] = {xref, 0};
        int max = MaxNum();
        std::string rows;
        // One row of 7 bytes per number from 0 to max. A number found in both maps is written as
        // compressed.
        for (int i = 0; i <= max; ++i) {
            auto c = m_Compressed.find(i);
            auto it = m_Offsets.find(i);
            if (c != m_Compressed.end())
                rows += Row(2, c->second.first, c->second.second);
            else if (it != m_Offsets.end())
                rows += Row(1, it->second.first, it->second.second);
            else
                rows += Row(0, 0, i == 0 ? 65535 : 0);
        }
        m_Out += std::to_string(num) + " 0 obj" + m_Eol + "<< /Type /XRef /Size " + std::to_string(max + 1) +
                 " /W [1 4 2] " + trailerExtra + (prev >= 0 ? " /Prev " + std::to_string(prev) : "") +
                 " /Length " + std::to_string(rows.size()) + " >>" + m_Eol + "stream" + m_Eol + rows + m_Eol +
                 "endstream" + m_Eol + "endobj" + m_Eol;
        m_Out += "startxref" + m_Eol + std::to_string(xref) + m_Eol + "%%EOF" + m_Eol;
        return m_Out;
    }
    size_t LastXRef() const { return m_LastXRef; }
    const std::string& Text() const { return m_Out; }

    // Packs one entry for /W [1 4 2], high byte first: Row(2, 10, 1) gives 02 00 00 00 0A 00 01,
    // meaning index 1 in object stream 10.
    static std::string Row(int type, size_t a, int b) {
        std::string r(7, '\0');
        r[0] = static_cast<char>(type);
        for (int i = 0; i < 4; ++i)
            r[1 + i] = static_cast<char>((a >> (8 * (3 - i))) & 0xFF);
        r[5] = static_cast<char>((b >> 8) & 0xFF);
        r[6] = static_cast<char>(b & 0xFF);
        return r;
    }

private:
    // Gives 0 for a builder without objects, so entry 0 is still written.
    int MaxNum() const {
        int max = 0;
        for (const auto& o : m_Offsets)
            max = std::max(max, o.first);
        for (const auto& c : m_Compressed)
            max = std::max(max, c.first);
        return max;
    }

    std::string m_Eol;
    std::string m_Out;
    // Object number to offset and generation.
    std::map<int, std::pair<size_t, int>> m_Offsets;
    // Object number to object stream number and index in it.
    std::map<int, std::pair<int, int>> m_Compressed;
    size_t m_LastXRef = 0;
};

// Catalog 1, page tree 2, pages 3.. (count pages).
inline void AddSimplePages(PdfBuilder& b, int count) {
    // With a count of 3 the pages are objects 3, 4 and 5, so a caller's own objects have to start
    // at count + 3 or higher.
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    b.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    for (int i = 0; i < count; ++i)
        b.Add(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
}
