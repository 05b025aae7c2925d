/*
 * Turns the colour settings of PDF content and of annotation rich text to gray, working on the
 * text itself rather than on parsed page objects. A lexer cuts content into tokens with the space
 * in front of them; ConvertContent collects operands until an operator arrives, then either writes
 * the group back as it was or replaces it with one gray operator. It follows the current fill and
 * stroke spaces on the way, because the meaning of sc and SC operands depends on an earlier cs or
 * CS. Streams and content snippets share that path, while rich text is rewritten through a pattern
 * with the same weights.
 */
#include "engine_ext/writer/colorconversion.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/page/cpdf_colorspace.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Each component is clamped to 0..1 and rounded to a byte before weighting. The weights add up to
// 32, so white stays 255; the integer division rounds down, so pure red gives 11 * 255 / 32 = 87.
int GrayByte(float r, float g, float b) {
    auto byte = [](float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
    return (11 * byte(r) + 16 * byte(g) + 5 * byte(b)) / 32;
}

// %g keeps six significant digits and drops trailing zeros: 87 becomes "0.341176" and 255 becomes
// "1".
std::string GrayOperand(int gray) {
    char text[32];
    snprintf(text, sizeof text, "%g", gray / 255.0);
    return text;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// One lexical item of content: its text as written, and whether it is an operator.
struct Token {
    std::string text;
    // Never set together with isNumber; both stay false for names, strings, arrays, dictionaries,
    // true, false and null.
    bool isOperator = false;
    bool isNumber = false;
};

// Splits content into tokens, keeping strings, arrays, dictionaries and inline image data
// intact as single operand tokens so that rewriting never touches them.
class ContentLexer {
public:
    // Keeps a reference, not a copy: the content must outlive the lexer and stay unchanged while
    // it is read.
    explicit ContentLexer(const std::string& content) : s_(content) {}

    // Hands out white space and comments separately from the token, so that the caller can write
    // both back in order. At the end it returns false with spaceBefore holding what trailed the
    // last token.
    bool Next(Token& token, std::string& spaceBefore) {
        spaceBefore.clear();
        while (pos_ < s_.size()) {
            if (IsWhite(s_[pos_])) {
                spaceBefore += s_[pos_++];
            } else if (s_[pos_] == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r')
                    spaceBefore += s_[pos_++];
            } else {
                break;
            }
        }
        if (pos_ >= s_.size())
            return false;
        const size_t start = pos_;
        token = Token();
        const char c = s_[pos_];
        if (c == '(') {
            SkipString();
        } else if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
            SkipNested("<<", ">>");
        } else if (c == '<') {
            // A hex string without its ">" runs to the end of the content; the min keeps the
            // position from passing it.
            while (pos_ < s_.size() && s_[pos_] != '>')
                ++pos_;
            pos_ = std::min(pos_ + 1, s_.size());
        } else if (c == '[') {
            SkipNested("[", "]");
        } else if (c == '/') {
            // The slash is a delimiter itself, so it is stepped over before the loop that stops at
            // delimiters.
            ++pos_;
            while (pos_ < s_.size() && !IsWhite(s_[pos_]) && !IsDelimiter(s_[pos_]))
                ++pos_;
        } else if (IsDelimiter(c)) {
            // A stray closing bracket or a brace becomes a one-character operand; taking it keeps
            // the lexer moving forward.
            ++pos_;
        } else {
            while (pos_ < s_.size() && !IsWhite(s_[pos_]) && !IsDelimiter(s_[pos_]))
                ++pos_;
            token.text = s_.substr(start, pos_ - start);
            char* end = nullptr;
            // A number must use up the whole token: "1.5" is one, "1.5x" counts as an operator.
            strtod(token.text.c_str(), &end);
            token.isNumber = end && *end == '\0' && !token.text.empty();
            token.isOperator = !token.isNumber && token.text != "true" && token.text != "false" && token.text != "null";
            // The bytes after ID are raw image data that could look like operators or open
            // brackets, so they are set aside before the next call would split them.
            if (token.text == "ID")
                SkipInlineImage();
            return true;
        }
        token.text = s_.substr(start, pos_ - start);
        return true;
    }

    // The bytes of an inline image that followed the last "ID", up to and including "EI".
    std::string TakeInlineData() {
        std::string data;
        // The swap leaves the member empty, so the same data cannot be written out twice.
        data.swap(inlineData_);
        return data;
    }

private:
    // Starts on the opening parenthesis and stops after its match. A backslash hides the next
    // character, so in "(a\)b)" only the last parenthesis closes the string.
    void SkipString() {
        int depth = 0;
        for (; pos_ < s_.size(); ++pos_) {
            const char c = s_[pos_];
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++pos_;
                return;
            }
        }
    }

    void SkipNested(const char* open, const char* close) {
        int depth = 0;
        const size_t openLen = strlen(open), closeLen = strlen(close);
        while (pos_ < s_.size()) {
            // Strings are skipped whole, since a bracket inside one must not change the depth:
            // "[(a]b) 1]" is a single token.
            if (s_[pos_] == '(') {
                SkipString();
                continue;
            }
            if (s_.compare(pos_, openLen, open) == 0) {
                ++depth;
                pos_ += openLen;
            } else if (s_.compare(pos_, closeLen, close) == 0) {
                pos_ += closeLen;
                if (--depth == 0)
                    return;
            } else {
                ++pos_;
            }
        }
    }

    void SkipInlineImage() {
        const size_t start = pos_;
        // An EI counts only with white space before it and white space or the end of the content
        // after it, so these two letters inside a longer run of bytes do not end the image.
        for (size_t i = pos_; i + 2 < s_.size() + 1; ++i) {
            if (s_.compare(i, 2, "EI") == 0 && i > start && IsWhite(s_[i - 1]) &&
                (i + 2 == s_.size() || IsWhite(s_[i + 2]))) {
                pos_ = i + 2;
                inlineData_ = s_.substr(start, pos_ - start);
                return;
            }
        }
        // Without a closing EI the rest of the content is taken as image data and so written back
        // untouched.
        inlineData_ = s_.substr(start);
        pos_ = s_.size();
    }

    const std::string& s_;
    size_t pos_ = 0;
    std::string inlineData_;
};

// The colour space named by a cs/CS operand, through the resources.
std::shared_ptr<CPDF_ColorSpace> NamedSpace(const std::string& operand, CPDF_Document* document,
                                            CPDF_Dictionary* resources) {
    // The operand must be a slash and at least one more character. Stock names win over the
    // resources; null means the space is unknown, and then sc and SC operands are left as written.
    if (operand.size() < 2 || operand[0] != '/')
        return nullptr;
    const CFX_ByteString name(operand.substr(1));
    if (auto stock = CPDF_ColorSpace::ByName(name))
        return stock;
    CPDF_Dictionary* spaces = resources ? resources->GetDictBy("ColorSpace") : nullptr;
    CPDF_Object* object = spaces ? spaces->GetElementValue(name) : nullptr;
    return object ? CPDF_ColorSpace::Load(document, object) : nullptr;
}

std::string ConvertContent(const std::string& content, CPDF_Document* document, CPDF_Dictionary* resources) {
    ContentLexer lexer(content);
    std::string out;
    std::vector<std::pair<std::string, Token>> operands;  // (leading space, token)
    // Fill and stroke both start in DeviceGray, the initial colour space of PDF content.
    std::shared_ptr<CPDF_ColorSpace> fillSpace = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
    std::shared_ptr<CPDF_ColorSpace> strokeSpace = fillSpace;
    Token token;
    std::string space;
    auto flushOperands = [&]() {
        for (const auto& operand : operands)
            out += operand.first + operand.second.text;
        operands.clear();
    };
    while (lexer.Next(token, space)) {
        if (!token.isOperator) {
            operands.emplace_back(space, token);
            continue;
        }
        const std::string& op = token.text;
        std::vector<float> numbers;
        for (const auto& operand : operands) {
            if (operand.second.isNumber)
                numbers.push_back(float(atof(operand.second.text.c_str())));
        }
        // A pattern setting such as "/P0 scn" has a name among its operands, fails this test and
        // is kept as written.
        const bool allNumbers = numbers.size() == operands.size() && !operands.empty();
        const bool stroke = op == "RG" || op == "K" || op == "SC" || op == "SCN";
        float r = 0, g = 0, b = 0;
        bool convert = false;
        if ((op == "rg" || op == "RG") && allNumbers && numbers.size() == 3) {
            r = numbers[0], g = numbers[1], b = numbers[2];
            convert = true;
        } else if ((op == "k" || op == "K") && allNumbers && numbers.size() == 4) {
            // Black is added to each ink and the sum capped at 1: "0 1 1 0 k" gives red 1, green
            // 0, blue 0, hence "0.341176 g".
            r = 1 - std::min(1.0f, numbers[0] + numbers[3]);
            g = 1 - std::min(1.0f, numbers[1] + numbers[3]);
            b = 1 - std::min(1.0f, numbers[2] + numbers[3]);
            convert = true;
        } else if ((op == "sc" || op == "scn" || op == "SC" || op == "SCN") && allNumbers) {
            // The operands are read in the space last selected for this kind of painting; a wrong
            // operand count or a failed conversion leaves the operator alone.
            const std::shared_ptr<CPDF_ColorSpace>& cs = stroke ? strokeSpace : fillSpace;
            if (cs && int(numbers.size()) == cs->CountComponents() && cs->GetRGB(numbers.data(), r, g, b))
                convert = true;
        } else if ((op == "cs" || op == "CS") && operands.size() == 1) {
            (op == "cs" ? fillSpace : strokeSpace) = NamedSpace(operands[0].second.text, document, resources);
        } else if (op == "g" || op == "G") {
            (op == "g" ? fillSpace : strokeSpace) = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY);
        }
        if (convert) {
            // The space before the first operand is kept so that the new operator does not run
            // into the preceding token.
            const std::string lead = operands.empty() ? space : operands.front().first;
            operands.clear();
            out += lead + GrayOperand(GrayByte(r, g, b)) + " " + (stroke ? "G" : "g");
            // The spaces follow the content as written, so that a later "sc" reads its
            // operands in the space that "rg" or "k" selected.
            if (op == "rg" || op == "RG")
                (stroke ? strokeSpace : fillSpace) = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB);
            else if (op == "k" || op == "K")
                (stroke ? strokeSpace : fillSpace) = CPDF_ColorSpace::GetStockCS(PDFCS_DEVICECMYK);
            continue;
        }
        // Reached by everything not converted, including cs, CS, g and G, which only update the
        // tracked spaces above.
        flushOperands();
        out += space + op;
        if (op == "ID")
            out += lexer.TakeInlineData();
    }
    // Operands that no operator follows and the trailing space still belong to the output.
    flushOperands();
    out += space;
    return out;
}

bool IsGrayTarget(CPDF_ColorSpace* target) {
    return target && target->GetFamily() == PDFCS_DEVICEGRAY;
}

}  // namespace

bool ConvertStreamColors(CPDF_Stream* stream, CPDF_ColorSpace* target, CPDF_Document* document) {
    if (!stream || !IsGrayTarget(target))
        return false;
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream, false);
    const std::string content(reinterpret_cast<const char*>(acc.GetData()), acc.GetSize());
    // Names are looked up in the stream's own Resources; when it has none, only the stock spaces
    // can be found.
    const std::string converted = ConvertContent(content, document, stream->GetDict()->GetDictBy("Resources"));
    stream->SetData(reinterpret_cast<const uint8_t*>(converted.data()), converted.size());
    return true;
}

CFX_ByteString ConvertContentColors(const CFX_ByteString& content,
                                    CPDF_ColorSpace* target,
                                    CPDF_Document* document,
                                    CPDF_Dictionary* resources) {
    if (!IsGrayTarget(target))
        return content;
    // The length is passed along so that a zero byte does not cut the content short.
    return CFX_ByteString(ConvertContent(std::string(content.c_str(), size_t(content.GetLength())), document, resources));
}

void ConvertRichTextColors(CPDF_Dictionary* annotDict) {
    if (!annotDict)
        return;
    // Only six-digit values closed by a semicolon match. The pattern is not anchored, so the end
    // of "background-color:#ff0000;" matches too.
    static const QRegularExpression colour("color:#([0-9a-fA-F]{6});");
    for (const char* key : {"RC", "DS"}) {
        const CFX_WideString text = annotDict->GetUnicodeTextBy(key);
        if (text.IsEmpty())
            continue;
        QString value = text.ToQString();
        QString out;
        int last = 0;
        auto it = colour.globalMatch(value);
        while (it.hasNext()) {
            auto match = it.next();
            const uint rgb = match.captured(1).toUInt(nullptr, 16);
            // Same weights and rounding as GrayByte: #ff0000 gives 87, which is 57 in hex, so
            // "color:#575757;". The zero padding below keeps two digits for values under 16.
            const int gray = (11 * int((rgb >> 16) & 0xFF) + 16 * int((rgb >> 8) & 0xFF) + 5 * int(rgb & 0xFF)) / 32;
            // Copies the text between the previous match and this one; the rest after the last
            // match follows the loop.
            out += value.mid(last, match.capturedStart() - last);
            out += QString("color:#%1%1%1;").arg(gray, 2, 16, QChar('0'));
            last = match.capturedEnd();
        }
        out += value.mid(last);
        annotDict->SetAtString(key, CFX_WideString::FromQString(out));
    }
}
