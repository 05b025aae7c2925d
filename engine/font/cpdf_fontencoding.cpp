/*
 * Translates between character codes, glyph names and Unicode for the predefined font encodings,
 * and reads text out of free-form glyph names. For the encodings kept as name tables a code first
 * becomes a name, which a binary search then turns into a character; PDFDoc runs the other way,
 * from character to name. The character-to-name direction uses a reverse map derived from the same
 * sorted list. That map and the expert code index are function-local statics, filled once on first
 * use and only read afterwards, so the functions need no call order.
 */
#include "engine/font/cpdf_fontencoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "engine/core/fx_chartype.h"
#include "engine/core/fx_textcodec.h"
#include "engine/font/fx_fonttables.h"

namespace {

// Binary search, so kGlyphNameTable must stay sorted in strcmp byte order, where capitals come
// before small letters; an entry out of order could make names unfindable. The output is written
// only on an exact match, so callers preset it or test the result.
bool LookupListName(const char* name, uint32_t* unicode) {
    const FX_GlyphNameEntry* begin = kGlyphNameTable;
    const FX_GlyphNameEntry* end = kGlyphNameTable + kGlyphNameTableSize;
    const FX_GlyphNameEntry* it = std::lower_bound(
        begin, end, name,
        [](const FX_GlyphNameEntry& e, const char* n) { return strcmp(FX_GlyphName(e), n) < 0; });
    if (it == end || strcmp(FX_GlyphName(*it), name) != 0)
        return false;
    *unicode = it->unicode;
    return true;
}

// Built on the first call; C++ guarantees that concurrent first callers wait for one
// initialisation. The values are pointers to the names, not copies.
const std::unordered_map<uint32_t, const char*>& ReverseList() {
    static const std::unordered_map<uint32_t, const char*> map = [] {
        std::unordered_map<uint32_t, const char*> m;
        // Names of the standard encoding win over other list names of the same character.
        for (int c = 0; c < 256; ++c) {
            const char* n = FX_EncodingGlyphName(kStandardEncodingNames, uint8_t(c));
            uint32_t u = 0;
            if (n && LookupListName(n, &u))
                m.emplace(u, n);
        }
        // emplace never replaces an existing key, so this pass only fills characters the standard
        // encoding left out. Among several list names of one character, the first in table order
        // is kept.
        for (size_t i = 0; i < kGlyphNameTableSize; ++i)
            m.emplace(kGlyphNameTable[i].unicode, FX_GlyphName(kGlyphNameTable[i]));
        return m;
    }();
    return map;
}

// Reads len digits from pos, which the caller must have checked to lie inside the string. "20AC"
// accumulates 2, 32, 522, 8364. The value is stored only when every digit is good. Callers here
// pass at most six digits, which cannot overflow 32 bits.
bool ParseHex(const std::string& s, size_t pos, size_t len, uint32_t* value, bool upperOnly) {
    uint32_t v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        int h = FXSYS_HexDigitValue(s[i]);
        // With upperOnly the digits a to f are refused: they sort at or after 'a', while 0 to 9
        // and A to F sort before it.
        if (h < 0 || (upperOnly && s[i] >= 'a'))
            return false;
        v = v * 16 + h;
    }
    *value = v;
    return true;
}

// Surrogate values D800 to DFFF are not characters on their own, so a name that spells one yields
// no text.
bool IsValidScalar(uint32_t v) {
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// One component of a glyph name (no '_' inside).
void AppendComponent(const std::string& comp, CFX_WideString& out) {
    // Doubled, leading or trailing underscores, and names with nothing before the first dot,
    // produce empty components, which add no text.
    if (comp.empty())
        return;
    uint32_t u = 0;
    // The list is asked first, so a listed name is never parsed as one of the numeric forms below.
    if (LookupListName(comp.c_str(), &u)) {
        FX_AppendCodePoint(out, u);
        return;
    }
    // "uni" followed by one or more groups of four digits: "uni00410042" has 11 characters, so 8
    // digits, and gives "AB".
    if (comp.size() >= 7 && comp.compare(0, 3, "uni") == 0 && (comp.size() - 3) % 4 == 0) {
        // Groups are gathered apart from the output, so one bad group discards the whole
        // component: "uni0041D800" adds nothing, not "A".
        CFX_WideString part;
        for (size_t p = 3; p < comp.size(); p += 4) {
            uint32_t v = 0;
            if (!ParseHex(comp, p, 4, &v, true) || !IsValidScalar(v))
                return;
            FX_AppendCodePoint(part, v);
        }
        out += part;
        return;
    }
    // 'u' with four to six digits, as in "u1F600". A "uni" name of the wrong length may get this
    // far, but its 'n' is no hex digit and ParseHex turns it down.
    if (comp.size() >= 5 && comp.size() <= 7 && comp[0] == 'u') {
        uint32_t v = 0;
        if (ParseHex(comp, 1, comp.size() - 1, &v, true) && IsValidScalar(v))
            FX_AppendCodePoint(out, v);
    }
}

// MacExpertEncoding (the expert character set): octal code and glyph name.
// The names are held in the entries, not pointed to, so the table needs no relocation.
struct ExpertCode {
    uint8_t code;
    // The longest name, "threequartersemdash", has 19 characters and with its terminator fills the
    // array exactly; a longer name needs a larger array.
    char name[20];
};
// clang-format off
const ExpertCode kMacExpertCodes[] = {
    {0040, "space"},              {0041, "exclamsmall"},         {0042, "Hungarumlautsmall"},
    {0043, "centoldstyle"},       {0044, "dollaroldstyle"},      {0045, "dollarsuperior"},
    {0046, "ampersandsmall"},     {0047, "Acutesmall"},          {0050, "parenleftsuperior"},
    {0051, "parenrightsuperior"}, {0052, "twodotenleader"},      {0053, "onedotenleader"},
    {0054, "comma"},              {0055, "hyphen"},              {0056, "period"},
    {0057, "fraction"},           {0060, "zerooldstyle"},        {0061, "oneoldstyle"},
    {0062, "twooldstyle"},        {0063, "threeoldstyle"},       {0064, "fouroldstyle"},
    {0065, "fiveoldstyle"},       {0066, "sixoldstyle"},         {0067, "sevenoldstyle"},
    {0070, "eightoldstyle"},      {0071, "nineoldstyle"},        {0072, "colon"},
    {0073, "semicolon"},          {0075, "threequartersemdash"}, {0077, "questionsmall"},
    {0104, "Ethsmall"},           {0107, "onequarter"},          {0110, "onehalf"},
    {0111, "threequarters"},      {0112, "oneeighth"},           {0113, "threeeighths"},
    {0114, "fiveeighths"},        {0115, "seveneighths"},        {0116, "onethird"},
    {0117, "twothirds"},          {0126, "ff"},                  {0127, "fi"},
    {0130, "fl"},                 {0131, "ffi"},                 {0132, "ffl"},
    {0133, "parenleftinferior"},  {0135, "parenrightinferior"},  {0136, "Circumflexsmall"},
    {0137, "hypheninferior"},     {0140, "Gravesmall"},          {0141, "Asmall"},
    {0142, "Bsmall"},             {0143, "Csmall"},              {0144, "Dsmall"},
    {0145, "Esmall"},             {0146, "Fsmall"},              {0147, "Gsmall"},
    {0150, "Hsmall"},             {0151, "Ismall"},              {0152, "Jsmall"},
    {0153, "Ksmall"},             {0154, "Lsmall"},              {0155, "Msmall"},
    {0156, "Nsmall"},             {0157, "Osmall"},              {0160, "Psmall"},
    {0161, "Qsmall"},             {0162, "Rsmall"},              {0163, "Ssmall"},
    {0164, "Tsmall"},             {0165, "Usmall"},              {0166, "Vsmall"},
    {0167, "Wsmall"},             {0170, "Xsmall"},              {0171, "Ysmall"},
    {0172, "Zsmall"},             {0173, "colonmonetary"},       {0174, "onefitted"},
    {0175, "rupiah"},             {0176, "Tildesmall"},          {0201, "asuperior"},
    {0202, "centsuperior"},       {0207, "Aacutesmall"},         {0210, "Agravesmall"},
    {0211, "Acircumflexsmall"},   {0212, "Adieresissmall"},      {0213, "Atildesmall"},
    {0214, "Aringsmall"},         {0215, "Ccedillasmall"},       {0216, "Eacutesmall"},
    {0217, "Egravesmall"},        {0220, "Ecircumflexsmall"},    {0221, "Edieresissmall"},
    {0222, "Iacutesmall"},        {0223, "Igravesmall"},         {0224, "Icircumflexsmall"},
    {0225, "Idieresissmall"},     {0226, "Ntildesmall"},         {0227, "Oacutesmall"},
    {0230, "Ogravesmall"},        {0231, "Ocircumflexsmall"},    {0232, "Odieresissmall"},
    {0233, "Otildesmall"},        {0234, "Uacutesmall"},         {0235, "Ugravesmall"},
    {0236, "Ucircumflexsmall"},   {0237, "Udieresissmall"},      {0241, "eightsuperior"},
    {0242, "fourinferior"},       {0243, "threeinferior"},       {0244, "sixinferior"},
    {0245, "eightinferior"},      {0246, "seveninferior"},       {0247, "Scaronsmall"},
    {0251, "centinferior"},       {0252, "twoinferior"},         {0254, "Dieresissmall"},
    {0256, "Caronsmall"},         {0257, "osuperior"},           {0260, "fiveinferior"},
    {0262, "commainferior"},      {0263, "periodinferior"},      {0264, "Yacutesmall"},
    {0266, "dollarinferior"},     {0271, "Thornsmall"},          {0273, "nineinferior"},
    {0274, "zeroinferior"},       {0275, "Zcaronsmall"},         {0276, "AEsmall"},
    {0277, "Oslashsmall"},        {0300, "questiondownsmall"},   {0301, "oneinferior"},
    {0302, "Lslashsmall"},        {0311, "Cedillasmall"},        {0317, "OEsmall"},
    {0320, "figuredash"},         {0321, "hyphensuperior"},      {0326, "exclamdownsmall"},
    {0330, "Ydieresissmall"},     {0332, "onesuperior"},         {0333, "twosuperior"},
    {0334, "threesuperior"},      {0335, "foursuperior"},        {0336, "fivesuperior"},
    {0337, "sixsuperior"},        {0340, "sevensuperior"},       {0341, "ninesuperior"},
    {0342, "zerosuperior"},       {0344, "esuperior"},           {0345, "rsuperior"},
    {0346, "tsuperior"},          {0351, "isuperior"},           {0352, "ssuperior"},
    {0353, "dsuperior"},          {0361, "lsuperior"},           {0362, "Ogoneksmall"},
    {0363, "Brevesmall"},         {0364, "Macronsmall"},         {0365, "bsuperior"},
    {0366, "nsuperior"},          {0367, "msuperior"},           {0370, "commasuperior"},
    {0371, "periodsuperior"},     {0372, "Dotaccentsmall"},      {0373, "Ringsmall"},
};
// clang-format on

const char* MacExpertName(uint8_t code) {
    // Each code's entry in kMacExpertCodes, counted from 1; 0 when the code has no glyph.
    static const auto table = [] {
        // Zero-filled first, so unlisted codes stay 0. Counting from 1 keeps the first entry
        // distinct from "none": "space" is entry 0 and is stored as 1 at code 0040. The byte-sized
        // index limits the table to 255 entries.
        std::array<uint8_t, 256> t{};
        for (size_t i = 0; i < std::size(kMacExpertCodes); ++i)
            t[kMacExpertCodes[i].code] = uint8_t(i + 1);
        return t;
    }();
    return table[code] ? kMacExpertCodes[table[code] - 1].name : nullptr;
}

}  // namespace

// Zero stands for "no character" throughout, so it is dropped here along with values beyond the
// Unicode range.
void FX_AppendCodePoint(CFX_WideString& str, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF)
        return;
    str += static_cast<wchar_t>(cp);
}

// The match is exact and case-sensitive. An empty or unknown name gives the built-in encoding, so
// callers cannot tell those cases apart from the result.
int PDF_EncodingFromName(const CFX_ByteString& name) {
    if (name == "WinAnsiEncoding")
        return PDFFONT_ENCODING_WINANSI;
    if (name == "MacRomanEncoding")
        return PDFFONT_ENCODING_MACROMAN;
    if (name == "MacExpertEncoding")
        return PDFFONT_ENCODING_MACEXPERT;
    if (name == "StandardEncoding")
        return PDFFONT_ENCODING_STANDARD;
    if (name == "PDFDocEncoding")
        return PDFFONT_ENCODING_PDFDOC;
    return PDFFONT_ENCODING_BUILTIN;
}

// Encodings without a case here, PDFDoc among them, give an empty string.
CFX_ByteString PDF_EncodingName(int encoding) {
    switch (encoding) {
        case PDFFONT_ENCODING_WINANSI:
            return "WinAnsiEncoding";
        case PDFFONT_ENCODING_MACROMAN:
            return "MacRomanEncoding";
        case PDFFONT_ENCODING_STANDARD:
            return "StandardEncoding";
        case PDFFONT_ENCODING_MACEXPERT:
            return "MacExpertEncoding";
        default:
            return CFX_ByteString();
    }
}

const char* PDF_CharNameFromPredefinedEncoding(int encoding, uint8_t code) {
    switch (encoding) {
        case PDFFONT_ENCODING_WINANSI:
            return FX_EncodingGlyphName(kWinAnsiEncodingNames, code);
        case PDFFONT_ENCODING_MACROMAN:
            return FX_EncodingGlyphName(kMacRomanEncodingNames, code);
        case PDFFONT_ENCODING_STANDARD:
            return FX_EncodingGlyphName(kStandardEncodingNames, code);
        case PDFFONT_ENCODING_MACEXPERT:
            return MacExpertName(code);
        case PDFFONT_ENCODING_ADOBE_SYMBOL:
            return FX_EncodingGlyphName(kSymbolEncodingNames, code);
        case PDFFONT_ENCODING_ZAPFDINGBATS:
            return FX_EncodingGlyphName(kZapfDingbatsEncodingNames, code);
        case PDFFONT_ENCODING_PDFDOC: {
            // PDFDoc has no name table here, so the code's character is looked up in the reverse
            // map. Codes below 0x18 count as having no glyph, and so does a character for which
            // the list has no name.
            wchar_t u = PDF_DocEncodingToUnicode(code);
            if (!u || code < 0x18)
                return nullptr;
            auto it = ReverseList().find(static_cast<uint32_t>(u));
            return it == ReverseList().end() ? nullptr : it->second;
        }
        default:
            return nullptr;
    }
}

uint32_t PDF_UnicodeFromPredefinedEncoding(int encoding, uint8_t code) {
    // Taken directly, not through a name, so a character that has no listed name still keeps its
    // text.
    if (encoding == PDFFONT_ENCODING_PDFDOC)
        return code < 0x18 ? 0 : static_cast<uint32_t>(PDF_DocEncodingToUnicode(code));
    const char* name = PDF_CharNameFromPredefinedEncoding(encoding, code);
    uint32_t u = 0;
    return name && LookupListName(name, &u) ? u : 0;
}

// Tries the codes in ascending order, so the lowest wins when several give the same character.
// Each call may cost up to 256 name searches.
int PDF_CharCodeFromUnicode(int encoding, uint32_t unicode) {
    // Unmapped codes yield 0 in the loop below, so without this test a search for 0 would return
    // the first unmapped code.
    if (!unicode)
        return -1;
    for (int c = 0; c < 256; ++c) {
        if (PDF_UnicodeFromPredefinedEncoding(encoding, static_cast<uint8_t>(c)) == unicode)
            return c;
    }
    return -1;
}

// Drops everything from the first dot, then joins the text of the parts between underscores:
// "f_i.alt" becomes "f_i" and gives "fi", while ".notdef" leaves nothing and gives an empty
// string.
CFX_WideString FX_UnicodeStringFromGlyphName(const CFX_ByteString& name) {
    std::string base = name.str();
    size_t dot = base.find('.');
    if (dot != std::string::npos)
        base.resize(dot);
    CFX_WideString out;
    // The limit applies after the suffix is cut; a longer base gives no text at all.
    if (base.size() > 256)
        return out;
    size_t start = 0;
    while (start <= base.size()) {
        size_t us = base.find('_', start);
        if (us == std::string::npos)
            us = base.size();
        AppendComponent(base.substr(start, us - start), out);
        // Steps past the underscore. After the last part this is size + 1, which ends the loop;
        // with a trailing underscore start equals size, and one last empty part is taken.
        start = us + 1;
    }
    return out;
}

uint32_t FX_UnicodeFromGlyphName(const CFX_ByteString& name) {
    CFX_WideString s = FX_UnicodeStringFromGlyphName(name);
    // Only the first character survives, so "f_i" gives 'f'. Use the string form where a
    // ligature's full text matters.
    return s.IsEmpty() ? 0 : static_cast<uint32_t>(s.GetAt(0));
}

CFX_ByteString FX_GlyphNameFromUnicode(uint32_t unicode) {
    auto it = ReverseList().find(unicode);
    if (it != ReverseList().end())
        return it->second;
    // The made-up names use capital hex digits and the lengths that AppendComponent accepts, so
    // they can be read back: U+4E00 without a list name becomes "uni4E00", and U+1F600 becomes
    // "u01F600", padded to six digits.
    if (unicode <= 0xFFFF)
        return CFX_ByteString::Format("uni%04X", unicode);
    return CFX_ByteString::Format("u%06X", unicode);
}
