/*
 * Reads and edits the form-related entries of a widget annotation's dictionary: appearance state,
 * captions, icons, border, colours, rotation, default appearance and actions. The values are
 * parsed from the dictionary on each call rather than kept, so an edit shows in the next read.
 * Several lookups start at the widget and fall back to its field, some then to the form, and end
 * in a fixed default, so malformed entries give a usable value. The colour, default appearance and
 * icon fit types are small value parsers that the control hands out. State names tie the check
 * methods together: the on state is derived from the appearance dictionary, then compared with or
 * written to /AS.
 */
#include "engine/forms/cpdf_formcontrol.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fx_textbuf.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_object.h"

// Colours.

CPDF_FormColor CPDF_FormColor::FromArray(const CPDF_Array* array) {
    // The number of entries picks the colour space: none is transparent, 1 or 2 are gray, 3 is
    // RGB, and 4 or more are CMYK. Surplus entries are ignored, so [0.2 0.9] is gray 0.2.
    CPDF_FormColor color;
    if (!array)
        return color;
    int count = array->GetCount();
    int n = count >= 4 ? 4 : count >= 3 ? 3 : count >= 1 ? 1 : 0;
    color.type = n == 4 ? CMYK : n == 3 ? RGB : n == 1 ? Gray : Transparent;
    for (int i = 0; i < n; ++i) {
        float v = array->GetNumberAt(i);
        // Clamping here is what lets ToARGB scale the components without range checks; a
        // non-finite number becomes 0.
        color.c[i] = std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f;
    }
    return color;
}

uint32_t CPDF_FormColor::ToARGB() const {
    float r = 0, g = 0, b = 0;
    switch (type) {
        case Gray:
            r = g = b = c[0];
            break;
        case RGB:
            r = c[0], g = c[1], b = c[2];
            break;
        case CMYK:
            // Black scales down what each ink leaves over: cyan 0.2 with black 0.5 gives red 0.8 *
            // 0.5 = 0.4, which is byte 102.
            r = (1 - c[0]) * (1 - c[3]);
            g = (1 - c[1]) * (1 - c[3]);
            b = (1 - c[2]) * (1 - c[3]);
            break;
        default:
            // Transparent is the one result with alpha 0, which keeps it distinct from opaque
            // black, 0xFF000000.
            return 0;
    }
    // Rounds to nearest, so 0.5 becomes 128. Components must lie in 0 to 1, or a value would spill
    // into the neighbouring channel.
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Builds the content stream operator for a colour, operands first: gray 0.5 gives "0.5 g" for
// filling and "0.5 G" for stroking, with a newline at the end. Transparent gives an empty string,
// so the current colour of the stream stays in force.
static CFX_ByteString ColorOperator(const CPDF_FormColor& color, bool stroke) {
    CFX_ByteTextBuf buf;
    int n = color.type == CPDF_FormColor::CMYK ? 4 : color.type == CPDF_FormColor::RGB ? 3
                                                   : color.type == CPDF_FormColor::Gray ? 1 : 0;
    if (n == 0)
        return CFX_ByteString();
    for (int i = 0; i < n; ++i)
        buf << color.c[i] << " ";
    const char* op = n == 4 ? "k" : n == 3 ? "rg" : "g";
    CFX_ByteString name(op);
    // The PDF stroke operators G, RG and K are the fill operators in upper case.
    if (stroke)
        name.MakeUpper();
    buf << name << "\n";
    return buf.GetByteString();
}

CFX_ByteString CPDF_FormColor::FillOperator() const {
    return ColorOperator(*this, false);
}

CFX_ByteString CPDF_FormColor::StrokeOperator() const {
    return ColorOperator(*this, true);
}

bool CPDF_FormColor::operator==(const CPDF_FormColor& o) const {
    // All four components are compared, also those the type doesn't use, so unused slots must hold
    // equal values for two colours to match.
    return type == o.type && std::equal(c, c + 4, o.c);
}

// Default appearance strings.

namespace {

// Splits a /DA string into tokens: names keep their '/', strings and arrays are single tokens.
std::vector<CFX_ByteString> Tokenize(const CFX_ByteString& text) {
    std::vector<CFX_ByteString> tokens;
    const std::string& s = text.str();
    size_t i = 0;
    // The cap bounds the work on a huge string; whatever follows the 4096th token is dropped.
    while (i < s.size() && tokens.size() < 4096) {
        unsigned char ch = s[i];
        if (std::isspace(ch)) {
            ++i;
            continue;
        }
        size_t start = i;
        // A bracketed token runs to its matching close, counting nested brackets of the same kind,
        // so "(a(b)c)" is one token. If the close is missing, the token takes the rest of the
        // string.
        if (ch == '(' || ch == '[' || ch == '<') {
            char open = ch, close = ch == '(' ? ')' : ch == '[' ? ']' : '>';
            int depth = 0;
            for (; i < s.size(); ++i) {
                // In a string a backslash takes the next character with it, so an escaped
                // parenthesis doesn't change the depth.
                if (s[i] == '\\' && open == '(') {
                    ++i;
                    continue;
                }
                if (s[i] == open)
                    ++depth;
                else if (s[i] == close && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else {
            // The first character is taken unconditionally. This lets a name keep its leading '/'
            // and guarantees progress on a stray closing bracket.
            ++i;
            while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '/' && s[i] != '(' &&
                   s[i] != '[' && s[i] != '<')
                ++i;
        }
        tokens.emplace_back(s.substr(start, i - start));
    }
    return tokens;
}

// Checks the characters only: digits, point and signs. Exponent forms such as "1e3" are refused,
// as PDF has no such notation.
bool IsNumberToken(const CFX_ByteString& token) {
    if (token.IsEmpty())
        return false;
    for (int i = 0; i < token.GetLength(); ++i) {
        char ch = token[i];
        if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '+')
            return false;
    }
    return true;
}

}  // namespace

// Searches backwards, so the last use of an operator wins, as it would when the string is
// executed. For "/Helv 12 Tf 0 g" and Tf with two operands, the match at index 2 returns "/Helv"
// and "12" in written order. Operand types aren't checked here; that is up to the caller.
std::vector<CFX_ByteString> CPDF_DefaultAppearance::FindOperands(const char* op, int count) const {
    std::vector<CFX_ByteString> tokens = Tokenize(m_DA);
    // Stopping at `count` ensures that enough tokens precede the operator for the iterator
    // arithmetic below.
    for (int i = static_cast<int>(tokens.size()) - 1; i >= count; --i) {
        if (tokens[i] == op)
            return std::vector<CFX_ByteString>(tokens.begin() + (i - count), tokens.begin() + i);
    }
    return {};
}

bool CPDF_DefaultAppearance::HasFont() const {
    CFX_ByteString name;
    float size;
    return GetFont(&name, &size);
}

// Fails unless the last Tf has a name and a number before it. The name is returned without its
// '/', ready for a resource lookup. Either output pointer may be null.
bool CPDF_DefaultAppearance::GetFont(CFX_ByteString* fontName, float* fontSize) const {
    std::vector<CFX_ByteString> operands = FindOperands("Tf", 2);
    if (operands.size() != 2 || operands[0].GetAt(0) != '/' || !IsNumberToken(operands[1]))
        return false;
    if (fontName)
        *fontName = operands[0].Mid(1);
    if (fontSize) {
        // A negative, non-finite or huge size is reported as 0, which in a form's /DA means that
        // the size is chosen automatically.
        float size = FX_atof(operands[1].c_str(), operands[1].GetLength());
        *fontSize = std::isfinite(size) && size >= 0 && size < 10000 ? size : 0;
    }
    return true;
}

CFX_ByteString CPDF_DefaultAppearance::GetFontString() const {
    std::vector<CFX_ByteString> operands = FindOperands("Tf", 2);
    if (operands.size() != 2)
        return CFX_ByteString();
    return operands[0] + " " + operands[1] + " Tf";
}

bool CPDF_DefaultAppearance::HasColor() const {
    return GetColor().type != CPDF_FormColor::Transparent || !FindOperands("g", 1).empty();
}

// Takes the last colour operator whose operands are all numbers. Unlike FindOperands, it passes
// over one with bad operands and goes on to earlier ones: in "1 0 0 rg /X g" the g is skipped and
// the result is red.
CPDF_FormColor CPDF_DefaultAppearance::GetColor() const {
    std::vector<CFX_ByteString> tokens = Tokenize(m_DA);
    CPDF_FormColor color;
    color.type = CPDF_FormColor::Gray;  // black when there is no colour operator
    for (int i = static_cast<int>(tokens.size()) - 1; i >= 0; --i) {
        int n = tokens[i] == "g" ? 1 : tokens[i] == "rg" ? 3 : tokens[i] == "k" ? 4 : 0;
        // With fewer than n tokens in front, the operand indexes would be negative.
        if (n == 0 || i < n)
            continue;
        bool ok = true;
        for (int j = 0; j < n; ++j)
            ok = ok && IsNumberToken(tokens[i - n + j]);
        if (!ok)
            continue;
        color.type = n == 4 ? CPDF_FormColor::CMYK : n == 3 ? CPDF_FormColor::RGB : CPDF_FormColor::Gray;
        for (int j = 0; j < n; ++j) {
            float v = FX_atof(tokens[i - n + j].c_str(), tokens[i - n + j].GetLength());
            color.c[j] = std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f;
        }
        break;
    }
    return color;
}

CFX_ByteString CPDF_DefaultAppearance::GetColorString() const {
    return GetColor().FillOperator();
}

// Returns the default matrix unless the last Tm has six numeric operands; a partly valid one is
// not applied in part.
CFX_Matrix CPDF_DefaultAppearance::GetTextMatrix() const {
    std::vector<CFX_ByteString> operands = FindOperands("Tm", 6);
    CFX_Matrix m;
    if (operands.size() != 6)
        return m;
    float v[6];
    for (int i = 0; i < 6; ++i) {
        if (!IsNumberToken(operands[i]))
            return m;
        v[i] = FX_atof(operands[i].c_str(), operands[i].GetLength());
    }
    m.Set(v[0], v[1], v[2], v[3], v[4], v[5]);
    return m;
}

// Icon fit.

CPDF_IconFit::CPDF_IconFit(const CPDF_Dictionary* dict) {
    if (!dict)
        return;
    CFX_ByteString sw = dict->GetNameBy("SW");
    // A missing or unknown /SW means that the icon is always scaled.
    m_ScaleMethod = sw == "B" ? Bigger : sw == "S" ? Smaller : sw == "N" ? Never : Always;
    // Only /A turns proportional scaling off; a missing /S keeps the aspect ratio.
    m_bProportional = dict->GetNameBy("S") != "A";
    if (CPDF_Array* a = dict->GetArrayBy("A")) {
        if (a->GetCount() >= 2)
            SetIconPosition(a->GetNumberAt(0), a->GetNumberAt(1));
    }
    m_bFittingBounds = dict->GetBooleanBy("FB", false);
}

void CPDF_IconFit::SetIconPosition(float left, float bottom) {
    // The position is the share of the leftover space put to the left of and below the icon: 0 is
    // left or bottom, 1 is right or top. Non-finite input falls back to the centre.
    auto clamp = [](float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.5f; };
    m_Left = clamp(left);
    m_Bottom = clamp(bottom);
}

// The caller owns the returned dictionary. It holds every setting, defaults included, under the
// keys the constructor reads.
CPDF_Dictionary* CPDF_IconFit::ToDictionary() const {
    auto* dict = new CPDF_Dictionary;
    // Indexed by m_ScaleMethod, so the order must follow the enum values: Always, Bigger, Smaller,
    // Never.
    static const char* const kMethods[] = {"A", "B", "S", "N"};
    dict->SetAtName("SW", kMethods[m_ScaleMethod]);
    dict->SetAtName("S", m_bProportional ? "P" : "A");
    auto pos = std::make_unique<CPDF_Array>();
    pos->AddNumber(m_Left);
    pos->AddNumber(m_Bottom);
    dict->SetAt("A", std::move(pos));
    dict->SetAtBoolean("FB", m_bFittingBounds);
    return dict;
}

// Maps the icon's box into the target. For a 100 by 50 icon at the origin, a 40 by 40 target at
// (10, 10), proportional scaling and a centred position, the scales 0.4 and 0.8 reduce to 0.4. The
// icon then measures 40 by 20, and the 20 units left over vertically are halved, so it lands at
// (10, 20).
CFX_Matrix CPDF_IconFit::IconMatrix(const CFX_FloatRect& iconBox, const CFX_FloatRect& target) const {
    float iw = iconBox.Width(), ih = iconBox.Height();
    float tw = target.Width(), th = target.Height();
    CFX_Matrix m;
    // An empty box on either side would mean dividing by zero or scaling to nothing, so the
    // default matrix is returned.
    if (iw <= 0 || ih <= 0 || tw <= 0 || th <= 0)
        return m;
    float sx = tw / iw, sy = th / ih;
    // Bigger shrinks an icon that exceeds the target in at least one direction, while Smaller
    // enlarges only one that is smaller in both.
    bool scale = m_ScaleMethod == Always || (m_ScaleMethod == Bigger && (iw > tw || ih > th)) ||
                 (m_ScaleMethod == Smaller && iw < tw && ih < th);
    if (!scale) {
        sx = sy = 1;
    } else if (m_bProportional) {
        // The smaller factor makes the icon fit in both directions.
        sx = sy = std::min(sx, sy);
    }
    float w = iw * sx, h = ih * sy;
    // An unscaled icon can be larger than the target. The leftover is then negative, and the same
    // formula spreads the overhang instead.
    float x = target.left + (tw - w) * m_Left;
    float y = target.bottom + (th - h) * m_Bottom;
    // Subtracting the scaled origin moves the lower left corner of the icon's box to (x, y) even
    // when the box doesn't start at zero.
    m.Set(sx, 0, 0, sy, x - iconBox.left * sx, y - iconBox.bottom * sy);
    return m;
}

// Controls.

CPDF_FormControl::CPDF_FormControl(CPDF_FormField* field, CPDF_Dictionary* widgetDict)
    : m_pField(field), m_pWidgetDict(widgetDict) {}

CPDF_InterForm* CPDF_FormControl::GetInterForm() const {
    return m_pField ? m_pField->GetInterForm() : nullptr;
}

int CPDF_FormControl::GetType() const {
    return m_pField ? m_pField->GetType() : CPDF_FormField::Unknown;
}

// A missing, short or non-finite /Rect gives a default rectangle. Otherwise the corners are put in
// order, since a file may list any two opposite ones.
CFX_FloatRect CPDF_FormControl::GetRect() const {
    CPDF_Array* rect = m_pWidgetDict->GetArrayBy("Rect");
    if (!rect || rect->GetCount() < 4)
        return CFX_FloatRect();
    CFX_FloatRect r = rect->GetRect();
    if (!std::isfinite(r.left) || !std::isfinite(r.right) || !std::isfinite(r.bottom) || !std::isfinite(r.top))
        return CFX_FloatRect();
    r.Normalize();
    return r;
}

CPDF_Dictionary* CPDF_FormControl::GetPageDict() const {
    return m_pWidgetDict->GetDictBy("P");
}

// Returns the first key other than Off in the dictionary's own order.
static CFX_ByteString OnStateOf(const CPDF_Dictionary* ap, const char* key) {
    CPDF_Dictionary* states = ap ? ap->GetDictBy(key) : nullptr;
    // A stream under this key is a single appearance, not a set of states, and the keys of its
    // dictionary must not be taken for state names.
    if (!states || ap->GetStreamBy(key))
        return CFX_ByteString();
    for (const auto& entry : *states) {
        if (entry.first != "Off")
            return entry.first;
    }
    return CFX_ByteString();
}

// The normal appearance decides first, then the down appearance, then /AS, and finally "Yes". A
// widget that is off and has no appearances therefore still has a name to be switched on with.
CFX_ByteString CPDF_FormControl::GetOnStateName() const {
    CPDF_Dictionary* ap = m_pWidgetDict->GetDictBy("AP");
    CFX_ByteString state = OnStateOf(ap, "N");
    if (state.IsEmpty())
        state = OnStateOf(ap, "D");
    if (state.IsEmpty()) {
        // Without appearance states, /AS names the on state when it is not Off.
        CFX_ByteString as = m_pWidgetDict->GetNameBy("AS");
        state = !as.IsEmpty() && as != "Off" ? as : CFX_ByteString("Yes");
    }
    return state;
}

void CPDF_FormControl::SetOnStateName(const CFX_ByteString& name) {
    // The old name must be read before anything is renamed, because it is derived from the very
    // entries changed below.
    CFX_ByteString old = GetOnStateName();
    // Off is reserved for the unchecked state, so it can't name the on state.
    if (name.IsEmpty() || name == "Off" || name == old)
        return;
    if (CPDF_Dictionary* ap = m_pWidgetDict->GetDictBy("AP")) {
        for (const char* key : {"N", "D", "R"}) {
            CPDF_Dictionary* states = ap->GetDictBy(key);
            if (states && !ap->GetStreamBy(key) && states->KeyExist(old))
                states->ReplaceKey(old, name);
        }
    }
    // /AS and the field's values refer to the state by name; left at the old one, a checked widget
    // would no longer match its appearance and would read as unchecked.
    if (m_pWidgetDict->GetNameBy("AS") == old)
        m_pWidgetDict->SetAtName("AS", name);
    if (m_pField) {
        CPDF_Dictionary* fieldDict = m_pField->GetFieldDict();
        for (const char* key : {"V", "DV"}) {
            CPDF_Object* value = FPDF_GetFieldAttr(fieldDict, key);
            if (value && value->IsName() && value->GetString() == old)
                fieldDict->SetAtName(key, name);
        }
    }
}

CFX_ByteString CPDF_FormControl::GetAppearanceState() const {
    return m_pWidgetDict->GetNameBy("AS");
}

// A name in /AS is decisive, even when it disagrees with the field. The field's /V is consulted
// only when the widget has no such name.
bool CPDF_FormControl::IsChecked() const {
    CFX_ByteString onState = GetOnStateName();
    CPDF_Object* as = m_pWidgetDict->GetElementValue("AS");
    if (as && as->IsName())
        return as->GetString() == onState;
    CPDF_Object* v = m_pField ? FPDF_GetFieldAttr(m_pField->GetFieldDict(), "V") : nullptr;
    return v && v->IsName() && v->GetString() == onState;
}

bool CPDF_FormControl::IsDefaultChecked() const {
    CPDF_Object* dv = m_pField ? FPDF_GetFieldAttr(m_pField->GetFieldDict(), "DV") : nullptr;
    return dv && dv->IsName() && dv->GetString() == GetOnStateName();
}

// Changes this widget's /AS only; the field's /V and the other widgets are left to the caller.
// Nothing is written when the state is already right.
void CPDF_FormControl::CheckControl(bool checked) {
    CFX_ByteString state = checked ? GetOnStateName() : CFX_ByteString("Off");
    if (m_pWidgetDict->GetNameBy("AS") != state || !m_pWidgetDict->KeyExist("AS"))
        m_pWidgetDict->SetAtName("AS", state);
}

CFX_WideString CPDF_FormControl::GetExportValue() const {
    if (m_pField) {
        CPDF_Object* opt = FPDF_GetFieldAttr(m_pField->GetFieldDict(), "Opt");
        CPDF_Array* options = opt ? opt->AsArray() : nullptr;
        // For buttons, /Opt lists one export value per widget in the order of the field's
        // controls, so the control's index selects the entry. Without a usable entry, the on state
        // name serves as the export value.
        int index = m_pField->GetControlIndex(this);
        if (options && index >= 0 && index < options->GetCount()) {
            CPDF_Object* entry = options->GetElementValue(index);
            if (entry && (entry->IsString() || entry->IsName()))
                return entry->GetUnicodeText();
        }
    }
    CFX_ByteString onState = GetOnStateName();
    if (onState.IsEmpty())
        return L"Yes";
    // Going through a name object converts the bytes of the state name to Unicode text.
    return CPDF_Name(onState).GetUnicodeText();
}

// The widget's own /DA comes first, then the field's, then the form's default; without a form the
// result is built from an empty string.
CPDF_DefaultAppearance CPDF_FormControl::GetDefaultAppearance() const {
    CPDF_Object* da = m_pWidgetDict->GetElementValue("DA");
    if (!da && m_pField)
        da = FPDF_GetFieldAttr(m_pField->GetFieldDict(), "DA");
    if (da && da->IsString())
        return CPDF_DefaultAppearance(da->GetString());
    CPDF_InterForm* form = GetInterForm();
    return CPDF_DefaultAppearance(form ? form->GetDefaultAppearance() : CFX_ByteString());
}

int CPDF_FormControl::GetControlAlignment() const {
    CPDF_Object* q = m_pWidgetDict->GetElementValue("Q");
    // -1 stands for "not set" and makes the lookup go on from widget to field to form. The final
    // result is 0 (left), 1 (centred) or 2 (right), with any other value read as left.
    int value = -1;
    if (q && q->IsNumber())
        value = q->GetInteger();
    else if (m_pField)
        value = m_pField->GetFieldAlignment();
    if (value < 0) {
        CPDF_InterForm* form = GetInterForm();
        value = form ? form->GetFormAlignment() : 0;
    }
    return value >= 0 && value <= 2 ? value : 0;
}

CPDF_FormControl::HighlightingMode CPDF_FormControl::GetHighlightingMode() const {
    CFX_ByteString h = m_pWidgetDict->GetNameBy("H");
    if (h == "N")
        return None;
    if (h == "O")
        return Outline;
    if (h == "P")
        return Push;
    if (h == "T")
        return Toggle;
    // Invert is the PDF default, so a missing or unknown /H ends here along with an explicit /I.
    return Invert;
}

// The accessors for /MK entries go through here and must handle null, which also covers an /MK
// that is not a dictionary.
CPDF_Dictionary* CPDF_FormControl::GetMK() const {
    CPDF_Object* mk = m_pWidgetDict->GetElementValue("MK");
    return mk && mk->IsDictionary() ? mk->AsDictionary() : nullptr;
}

bool CPDF_FormControl::HasMKEntry(const char* key) const {
    CPDF_Dictionary* mk = GetMK();
    return mk && mk->KeyExist(key);
}

int CPDF_FormControl::GetRotation() const {
    CPDF_Dictionary* mk = GetMK();
    CPDF_Object* r = mk ? mk->GetElementValue("R") : nullptr;
    if (!r || !r->IsNumber())
        return 0;
    // The remainder keeps the sign of the dividend, hence the correction below: -90 becomes 270.
    // Angles between quarter turns are rounded down, so 100 gives 90 and 450 gives 90 too.
    int value = r->GetInteger() % 360;
    if (value < 0)
        value += 360;
    return (value / 90) * 90;
}

CPDF_FormColor CPDF_FormControl::GetBorderColor() const {
    CPDF_Dictionary* mk = GetMK();
    return CPDF_FormColor::FromArray(mk ? mk->GetArrayBy("BC") : nullptr);
}

CPDF_FormColor CPDF_FormControl::GetBackgroundColor() const {
    CPDF_Dictionary* mk = GetMK();
    return CPDF_FormColor::FromArray(mk ? mk->GetArrayBy("BG") : nullptr);
}

static CFX_WideString MKText(const CPDF_Dictionary* mk, const char* key) {
    CPDF_Object* value = mk ? mk->GetElementValue(key) : nullptr;
    // Only string objects count as captions; another type reads as an empty caption.
    return value && value->IsString() ? value->GetUnicodeText() : CFX_WideString();
}

CFX_WideString CPDF_FormControl::GetNormalCaption() const {
    return MKText(GetMK(), "CA");
}

CFX_WideString CPDF_FormControl::GetRolloverCaption() const {
    return MKText(GetMK(), "RC");
}

CFX_WideString CPDF_FormControl::GetDownCaption() const {
    return MKText(GetMK(), "AC");
}

CPDF_Stream* CPDF_FormControl::GetNormalIcon() const {
    CPDF_Dictionary* mk = GetMK();
    return mk ? mk->GetStreamBy("I") : nullptr;
}

CPDF_Stream* CPDF_FormControl::GetRolloverIcon() const {
    CPDF_Dictionary* mk = GetMK();
    return mk ? mk->GetStreamBy("RI") : nullptr;
}

CPDF_Stream* CPDF_FormControl::GetDownIcon() const {
    CPDF_Dictionary* mk = GetMK();
    return mk ? mk->GetStreamBy("IX") : nullptr;
}

CPDF_IconFit CPDF_FormControl::GetIconFit() const {
    CPDF_Dictionary* mk = GetMK();
    return CPDF_IconFit(mk ? mk->GetDictBy("IF") : nullptr);
}

void CPDF_FormControl::SetIconFit(const CPDF_IconFit& fit) {
    CPDF_Dictionary* mk = GetMK();
    if (!mk) {
        m_pWidgetDict->SetAt("MK", std::make_unique<CPDF_Dictionary>());
        // The new dictionary now belongs to the widget, so it is fetched again to get a pointer
        // for the write below.
        mk = GetMK();
    }
    mk->SetAt("IF", std::unique_ptr<CPDF_Object>(fit.ToDictionary()));
}

CPDF_FormControl::TextPosition CPDF_FormControl::GetTextPosition() const {
    CPDF_Dictionary* mk = GetMK();
    CPDF_Object* tp = mk ? mk->GetElementValue("TP") : nullptr;
    int value = tp && tp->IsNumber() ? tp->GetInteger() : 0;
    // The range check must precede the cast, as /TP comes from the file and may hold any integer.
    return value >= 0 && value <= 6 ? static_cast<TextPosition>(value) : TextOnly;
}

// /BS /W takes precedence over the third entry of the older /Border array, and the default is 1. A
// /BS without a numeric /W still lets /Border decide. Widths are capped at 100, and a negative or
// non-finite one counts as 1.
float CPDF_FormControl::GetBorderWidth() const {
    if (CPDF_Dictionary* bs = m_pWidgetDict->GetDictBy("BS")) {
        CPDF_Object* w = bs->GetElementValue("W");
        if (w && w->IsNumber()) {
            float width = w->GetNumber();
            return std::isfinite(width) && width >= 0 ? std::min(width, 100.0f) : 1.0f;
        }
    }
    if (CPDF_Array* border = m_pWidgetDict->GetArrayBy("Border")) {
        if (border->GetCount() >= 3) {
            float width = border->GetNumberAt(2);
            return std::isfinite(width) && width >= 0 ? std::min(width, 100.0f) : 1.0f;
        }
    }
    return 1.0f;
}

char CPDF_FormControl::GetBorderStyle() const {
    CPDF_Dictionary* bs = m_pWidgetDict->GetDictBy("BS");
    CFX_ByteString s = bs ? bs->GetNameBy("S") : CFX_ByteString();
    char ch = s.IsEmpty() ? 'S' : static_cast<char>(s[0]);
    return ch == 'D' || ch == 'B' || ch == 'I' || ch == 'U' ? ch : 'S';
}

std::vector<float> CPDF_FormControl::GetBorderDash() const {
    std::vector<float> dash;
    CPDF_Dictionary* bs = m_pWidgetDict->GetDictBy("BS");
    CPDF_Array* d = bs ? bs->GetArrayBy("D") : nullptr;
    // At most 16 entries are read, and negative or non-finite ones are dropped: [4 -1 2] becomes
    // [4 2].
    for (int i = 0; d && i < d->GetCount() && i < 16; ++i) {
        float v = d->GetNumberAt(i);
        if (std::isfinite(v) && v >= 0)
            dash.push_back(std::min(v, 1000.0f));
    }
    // PDF doesn't allow a dash pattern made of zeros only, as the line would never advance. Such a
    // pattern, like an empty one, is replaced by the default of 3 on, 3 off.
    bool allZero = std::all_of(dash.begin(), dash.end(), [](float v) { return v == 0; });
    if (dash.empty() || allZero)
        dash = {3};
    return dash;
}

// An action on the widget hides the field's. With neither, the action is built from a null
// dictionary.
CPDF_Action CPDF_FormControl::GetAction() const {
    CPDF_Dictionary* a = m_pWidgetDict->GetDictBy("A");
    if (!a && m_pField)
        a = m_pField->GetFieldDict()->GetDictBy("A");
    return CPDF_Action(a);
}

CPDF_AAction CPDF_FormControl::GetAdditionalAction() const {
    CPDF_Dictionary* aa = m_pWidgetDict->GetDictBy("AA");
    if (!aa && m_pField)
        aa = m_pField->GetFieldDict()->GetDictBy("AA");
    return CPDF_AAction(aa);
}
