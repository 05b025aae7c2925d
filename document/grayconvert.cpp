/*
 * Turns colours gray by editing PDF text directly. For content, a mask of strings, comments and
 * inline images comes first. Operators are then found by pattern and walked in text order while a
 * fill and a stroke colour space are carried along, and each one that can be converted is replaced
 * together with its operands. Replacements are collected against the unchanged text and applied
 * last. The stream function wraps this between decoding and storing the bytes, while the rich-text
 * function works on its own. Both roads weigh red, green and blue as 11, 16 and 5 parts of 32.
 */
#include "document/grayconvert.h"

#include <QColor>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/util/textformatting.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"

namespace {

// The colour space in force for filling or for stroking. Until an operator selects one, the space
// is null and the component count 0, and "sc" or "scn" is then left as it stands.
struct ColourSpaceState {
    QString name = QStringLiteral("No space");
    int components = 0;
    std::shared_ptr<CPDF_ColorSpace> space;
};

// An operator found in the content. The text keeps its case, which later tells stroking from
// filling; both positions are inclusive.
struct OperatorHit {
    QString text;
    int first = 0;
    int last = 0;
};

bool IsWhite(QChar c) {
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\f' || u == 0;
}

bool IsDelimiter(QChar c) {
    return QStringLiteral("()<>[]{}/%").contains(c);
}

// Marks the characters that are no content operators: strings, comments and inline images
// (their dictionary and data). The content is read as it stands; an unterminated string or
// image runs to the end of the text.
QVector<bool> ProtectedCharacters(const QString& text) {
    const int n = text.size();
    QVector<bool> mask(n, false);
    // Clamps the range to the text, so callers may pass an end beyond it when a string or image is
    // unterminated.
    auto protect = [&](int from, int to) {
        for (int k = std::max(from, 0); k < std::min(to, n); ++k)
            mask[k] = true;
    };
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == '%') {
            int end = i;
            while (end < n && text[end] != '\r' && text[end] != '\n')
                ++end;
            protect(i, end);
            i = end;
        } else if (c == '(') {
            int depth = 0, end = i;
            // Parentheses nest: "(a(b)c)" goes through depths 1, 2, 1, 0 and ends at the last one.
            // A backslash skips the next character, so an escaped parenthesis is not counted.
            for (; end < n; ++end) {
                if (text[end] == '\\') {
                    ++end;
                } else if (text[end] == '(') {
                    ++depth;
                } else if (text[end] == ')' && --depth == 0) {
                    break;
                }
            }
            protect(i, end + 1);
            i = end + 1;
        } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
            // Steps over both characters, otherwise the second "<" of a dictionary would be taken
            // for the start of a hex string.
            i += 2;
        } else if (c == '<') {
            int end = text.indexOf('>', i);
            end = end < 0 ? n : end;
            protect(i, end + 1);
            i = end + 1;
        } else if (!IsWhite(c) && !IsDelimiter(c)) {
            int end = i;
            while (end < n && !IsWhite(text[end]) && !IsDelimiter(text[end]))
                ++end;
            if (text.midRef(i, end - i) == QLatin1String("BI")) {
                // The image's dictionary, "ID", one white-space character, the data up to an
                // "EI" that stands alone.
                int id = end;
                // "ID" counts only with white space or the end of the text around it, so the same
                // letters inside a longer name do not start the data.
                for (;;) {
                    id = text.indexOf(QLatin1String("ID"), id);
                    if (id < 0 || ((id == 0 || IsWhite(text[id - 1])) && (id + 2 >= n || IsWhite(text[id + 2]))))
                        break;
                    id += 2;
                }
                int stop = n;
                if (id >= 0) {
                    // The search starts behind "ID" and its one white-space character. Data may
                    // contain the letters "EI" by chance, hence the test for white space on both
                    // sides.
                    for (int ei = text.indexOf(QLatin1String("EI"), id + 3); ei >= 0;
                         ei = text.indexOf(QLatin1String("EI"), ei + 2)) {
                        if (IsWhite(text[ei - 1]) && (ei + 2 >= n || IsWhite(text[ei + 2]))) {
                            stop = ei;
                            break;
                        }
                    }
                }
                // "BI" and "EI" themselves stay unmasked. Reading goes on behind "EI"; without
                // one, stop is the text's length and the outer loop ends.
                protect(end, stop);
                end = stop + 2;
            }
            i = end;
        } else {
            ++i;
        }
    }
    return mask;
}

// Tells stroking operators ("RG", "K", "SC") from filling ones ("rg", "k", "sc").
bool IsUpper(const QString& op) {
    return op == op.toUpper();
}

// Turns the operand of "cs" into a colour space: the device and pattern names first, then the
// resources. Gives nothing when the name is unknown or the space does not load, and the caller
// then keeps its current state.
std::optional<ColourSpaceState> ResolveNamedSpace(const QString& operand, CPDF_Document* doc,
                                                  CPDF_Dictionary* resources) {
    QString name = operand;
    name.remove(QLatin1Char('/'));
    std::shared_ptr<CPDF_ColorSpace> space;
    if (name == QLatin1String("DeviceGray"))
        space = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
    else if (name == QLatin1String("DeviceRGB"))
        space = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB);
    else if (name == QLatin1String("DeviceCMYK"))
        space = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK);
    else if (name == QLatin1String("Pattern"))
        space = CPDF_ColorSpace::GetStockCS(PDFCS_PATTERN);
    else if (resources) {
        // Resources keep their colour spaces under "ColorSpace"; a space can also stand at the
        // top level of the dictionary handed in.
        const CFX_ByteString key(name.toLatin1().constData());
        const CPDF_Dictionary* spaces = resources->GetDictBy("ColorSpace");
        const CPDF_Object* value = spaces ? spaces->GetElementValue(key) : nullptr;
        if (!value)
            value = resources->GetElementValue(key);
        // Only arrays and streams are loaded as spaces; any other kind of value counts as not
        // found.
        if (value && (value->IsStream() || value->IsArray()))
            space = CPDF_ColorSpace::Load(doc, value);
    }
    if (!space)
        return std::nullopt;
    return ColourSpaceState{name, space->CountComponents(), space};
}

// Operand tokens (runs of digits and ".") before `end`, going backward, at most `count`.
QList<QPair<int, QString>> OperandsBefore(const QString& text, const QVector<bool>& mask, int end, int count) {
    QList<QPair<int, QString>> tokens;
    int i = end;
    auto isNumberChar = [](QChar c) { return c.isDigit() || c == '.'; };
    // Characters that are not part of a number are stepped over, but a masked one ends the search,
    // so digits in a string or comment never become operands. For "0.2 0.4 0.6 rg" the search
    // starts at index 10 and finds tokens at 8, 4 and 0.
    while (i >= 0 && tokens.size() < count) {
        if (mask[i])
            break;
        if (!isNumberChar(text[i])) {
            --i;
            continue;
        }
        int start = i;
        while (start - 1 >= 0 && isNumberChar(text[start - 1]) && !mask[start - 1])
            --start;
        // Prepending restores reading order, so the first token marks where the replacement begins
        // and the values match the order of the components.
        tokens.prepend({start, text.mid(start, i - start + 1)});
        i = start - 1;
    }
    return tokens;
}

}  // namespace

QString ConvertContentToGray(const QString& content, int mode, CPDF_Document* doc, CPDF_Dictionary* resources) {
    if (mode != 1)
        return content;
    static const char* const kOperators[] = {"rg", "k", "g", "sc", "scn", "cs"};
    const QVector<bool> mask = ProtectedCharacters(content);
    QList<OperatorHit> hits;
    for (const char* op : kOperators) {
        // The leading space keeps "g" from matching inside "rg", and the lookahead keeps "sc" from
        // matching the start of "scn", so one operator gives one hit.
        const QRegularExpression pattern(QStringLiteral(" %1(?![A-Za-z])").arg(QLatin1String(op)),
                                         QRegularExpression::CaseInsensitiveOption);
        auto it = pattern.globalMatch(content);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // The match begins at the space; the operator itself is one further on.
            const int first = match.capturedStart() + 1;
            if (mask[first])
                continue;
            hits << OperatorHit{match.captured().mid(1), first, match.capturedEnd() - 1};
        }
    }
    // The hits were gathered operator by operator. Text order is needed because a colour space
    // selected by one operator governs the "sc" and "scn" after it.
    std::sort(hits.begin(), hits.end(), [](const OperatorHit& a, const OperatorHit& b) { return a.first < b.first; });

    ColourSpaceState fill, stroke;
    struct Replacement {
        int from, to;
        QString text;
    };
    QList<Replacement> replacements;
    for (const OperatorHit& hit : hits) {
        const QString op = hit.text.toLower();
        ColourSpaceState& current = IsUpper(hit.text) ? stroke : fill;
        // These three operators select their device space as well as a colour, so the state has to
        // follow them even where nothing is replaced, as for "g".
        if (op == QLatin1String("rg"))
            current = {QStringLiteral("DeviceRGB"), 3, CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB)};
        else if (op == QLatin1String("k"))
            current = {QStringLiteral("DeviceCMYK"), 4, CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK)};
        else if (op == QLatin1String("g"))
            current = {QStringLiteral("DeviceGray"), 1, CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY)};
        if (op == QLatin1String("cs")) {
            if (!doc)
                continue;
            // Takes the token before the space. In "/CS0 cs" the operator is at 5, so end is 3 and
            // the walk back yields "/CS0".
            int end = hit.first - 2, start = end;
            while (start >= 0 && !IsWhite(content[start]))
                --start;
            if (auto space = ResolveNamedSpace(content.mid(start + 1, end - start), doc, resources))
                current = *space;
            continue;
        }
        if (op == QLatin1String("g"))
            continue;
        // Pattern colours name a pattern, not numbers: they stay.
        if (!current.space || current.components < 1 || current.space->GetFamily() == PDFCS_PATTERN)
            continue;
        const auto tokens = OperandsBefore(content, mask, hit.first - 2, current.components);
        QVector<float> values;
        for (const auto& token : tokens) {
            bool ok = false;
            const float v = token.second.toFloat(&ok);
            if (ok)
                values << v;
        }
        // With fewer readable numbers than the space has components, the operator stays unchanged.
        if (values.size() != current.components || tokens.isEmpty())
            continue;
        float r = 0, g = 0, b = 0;
        if (!current.space->GetRGB(values.constData(), r, g, b))
            continue;
        // Works in whole bytes, rounding down. Red "1 0 0 rg" gives 11 * 255 / 32 = 87, and 87 /
        // 255 is written as "0.341176 g ". White stays 1 because the weights add up to 32.
        const int ri = int(r * 255), gi = int(g * 255), bi = int(b * 255);
        const float gray = float(((11 * ri + 16 * gi + 5 * bi) / 32) / 255.0);
        const QString replaced = QString::number(gray, 'g', 6) + QLatin1Char(' ') +
                                 (IsUpper(hit.text) ? QStringLiteral("G") : QStringLiteral("g")) + QLatin1Char(' ');
        replacements << Replacement{tokens.first().first, hit.last, replaced};
    }
    QString result = content;
    // From the end backward, so that earlier positions stay valid.
    for (int i = replacements.size() - 1; i >= 0; --i) {
        const Replacement& r = replacements[i];
        // When the next replacement's operands reach back into this range, this one is dropped,
        // since the two would edit the same characters.
        if (i + 1 < replacements.size() && r.to >= replacements[i + 1].from)
            continue;
        result.replace(r.from, r.to - r.from + 1, r.text);
    }
    return result;
}

// Returns true once data was loaded and written back, even if no colour changed. Latin-1 maps each
// byte to one character and back, so binary parts survive the trip through text.
bool ConvertStreamToGray(CPDF_Stream* stream, int mode, CPDF_Document* doc) {
    if (mode != 1 || !stream)
        return false;
    CPDF_StreamAcc access;
    if (!access.LoadAllData(stream) || access.GetSize() == 0)
        return false;
    const QString content =
        QString::fromLatin1(reinterpret_cast<const char*>(access.GetData()), int(access.GetSize()));
    CPDF_Dictionary* dict = stream->GetDict();
    const QByteArray converted =
        ConvertContentToGray(content, mode, doc, dict ? dict->GetDictBy("Resources") : nullptr).toLatin1();
    stream->SetData(reinterpret_cast<const uint8_t*>(converted.constData()), size_t(converted.size()));
    return true;
}

void ConvertRichTextToGray(CPDF_Dictionary* annotation) {
    if (!annotation)
        return;
    // Matches only the tight form "color:#rrggbb;" with no blanks and a closing semicolon. The
    // capture holds the "#" and six characters.
    static const QRegularExpression pattern(QStringLiteral("(?:color):([#]......)(?:;)"));
    for (const char* key : {"RC", "DS"}) {
        const CPDF_Object* value = annotation->GetElementValue(key);
        const CPDF_String* string = value ? value->AsString() : nullptr;
        if (!string || string->GetRawString().IsEmpty())
            continue;
        const CFX_ByteString raw = string->GetRawString();
        const bool hex = string->IsHex();
        const bool utf16 = raw.GetLength() >= 2 && raw.GetAt(0) == 0xFE && raw.GetAt(1) == 0xFF;
        // Single-byte strings are worked on byte for byte; UTF-16 ones as text and written back
        // as UTF-16BE with their byte-order mark.
        QString text;
        if (utf16) {
            QByteArray bytes(raw.c_str() + 2, raw.GetLength() - 2);
            QVector<ushort> units;
            // Joins byte pairs, high byte first; an odd last byte is dropped.
            for (int i = 0; i + 1 < bytes.size(); i += 2)
                units << ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]));
            text = QString::fromUtf16(units.constData(), units.size());
        } else {
            text = QString::fromLatin1(raw.c_str(), raw.GetLength());
        }
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        const QColor colour = ParseColorCode(match.captured(1));
        // The shift by 5 divides by 32: #ff0000 gives 2805 >> 5 = 87, written as #575757.
        const int grayByte = (11 * colour.red() + 16 * colour.green() + 5 * colour.blue()) >> 5;
        text.replace(match.capturedStart(1), match.capturedLength(1), QColor(grayByte, grayByte, grayByte).name());
        QByteArray out;
        if (utf16) {
            out.append(char(0xFE)).append(char(0xFF));
            for (QChar c : text)
                out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        } else {
            out = text.toLatin1();
        }
        // Keeps the hex or literal form the string had.
        annotation->SetAt(key, std::make_unique<CPDF_String>(CFX_ByteString(out.constData(), out.size()),
                                                             hex));
    }
}
