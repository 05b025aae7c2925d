// Most field scripts are one call of an AF function with literal arguments, such as
// `AFNumber_Format(2, 0, 0, 0, "", true);`. Such a script is read here and the function called
// directly, without the script engine parsing the text again for every keystroke, format and
// calculation. Anything else, and any call of a global the document has replaced, goes to the
// script engine.
#include <QJSValue>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "scripting/js/jsengine.h"
#include "scripting/js/publicmethods.h"

namespace {

// One parsed literal. kind tells which of the other fields holds the value; integer further marks
// a number written without a decimal point that fits an int, so 2 is an integer and 2.0 is not.
struct Arg {
    enum Kind { Number, Bool, Text, List } kind = Number;
    double number = 0;
    bool integer = false;
    bool flag = false;
    QString text;
    QStringList list;
};

// A cursor over the script that moves forward and has no way back. After a failed read it may
// stand in the middle of a token, so the caller has to give up instead of trying another reading.
// It keeps a reference to the text, which must outlive it.
class Reader {
public:
    explicit Reader(const QString& s) : m_s(s) {}

    void SkipBlanks() {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    bool AtEnd() const { return m_i >= m_s.size(); }
    // Blanks before the character are consumed even when the answer is false. That does no harm,
    // since the other token readers skip blanks as well.
    bool Take(QChar c) {
        SkipBlanks();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // Reads ASCII letters, digits and underscores. The result is empty when none follows, which
    // the callers treat as an unknown word.
    QString Word() {
        SkipBlanks();
        const int start = m_i;
        while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == '_') && m_s[m_i].unicode() < 128)
            ++m_i;
        return m_s.mid(start, m_i - start);
    }
    // A quoted text without escapes or line breaks.
    bool Text(QString* out) {
        SkipBlanks();
        if (m_i >= m_s.size() || (m_s[m_i] != '"' && m_s[m_i] != '\''))
            return false;
        const QChar quote = m_s[m_i++];
        const int start = m_i;
        while (m_i < m_s.size() && m_s[m_i] != quote) {
            // An escape would have to be decoded to give the right text, so a text with a
            // backslash is left to the script engine, and so is one broken across lines.
            if (m_s[m_i] == '\\' || m_s[m_i] == '\n' || m_s[m_i] == '\r')
                return false;
            ++m_i;
        }
        // The closing quote is missing.
        if (m_i >= m_s.size())
            return false;
        *out = m_s.mid(start, m_i - start);
        ++m_i;
        return true;
    }
    // Texts separated by commas up to the closing character.
    bool Texts(QChar close, QStringList* out) {
        // An empty list is accepted. After a comma, though, another text must follow, so ["a",] is
        // refused and goes to the script engine.
        if (Take(close))
            return true;
        do {
            QString text;
            if (!Text(&text))
                return false;
            *out << text;
        } while (Take(','));
        return Take(close);
    }
    // The first character decides the kind of literal. Variables, expressions and nested calls
    // match none of the cases and return false, which ends the direct road for the whole script.
    bool Argument(Arg* arg) {
        SkipBlanks();
        if (m_i >= m_s.size())
            return false;
        const QChar c = m_s[m_i];
        if (c == '"' || c == '\'') {
            arg->kind = Arg::Text;
            return Text(&arg->text);
        }
        if (c == '[') {
            ++m_i;
            arg->kind = Arg::List;
            return Texts(']', &arg->list);
        }
        if (c.isDigit() || c == '-' || c == '.') {
            const int start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == '-' || m_s[m_i] == '.'))
                ++m_i;
            const QString number = m_s.mid(start, m_i - start);
            bool ok = false;
            arg->kind = Arg::Number;
            arg->number = number.toDouble(&ok);
            // The bound protects the later cast to int, which is undefined for a double out of
            // range. 2147483647 counts as an integer; 2147483648 can still serve where a plain
            // number is wanted.
            arg->integer = ok && !number.contains('.') && std::fabs(arg->number) <= std::numeric_limits<int>::max();
            return ok;
        }
        const QString word = Word();
        if (word == "true" || word == "false") {
            arg->kind = Arg::Bool;
            arg->flag = word == "true";
            return true;
        }
        // The operands consume the script in turn, so their order is the grammar: new, Array,
        // opening bracket. new Array("a", "b") gives the same list as ["a", "b"].
        if (word == "new" && Word() == "Array" && Take('(')) {
            arg->kind = Arg::List;
            return Texts(')', &arg->list);
        }
        return false;
    }

private:
    const QString& m_s;
    int m_i = 0;
};

// The argument types of the AF functions run here: i integer, d number, b true or false, s text,
// l a text or a list of texts, x an integer or a text. Only calls with every argument given.
const char* SignatureOf(const QString& name) {
    // The length of a signature is also the required argument count. A function added here needs a
    // matching branch in RunDirectAFCall, otherwise its calls still end up in the script engine.
    static const struct {
        const char* name;
        const char* signature;
    } kFunctions[] = {
        {"AFNumber_Format", "iiiisb"},   {"AFNumber_Keystroke", "iiiisb"}, {"AFPercent_Format", "iiiisb"},
        {"AFPercent_Keystroke", "ii"},   {"AFDate_FormatEx", "s"},         {"AFDate_KeystrokeEx", "s"},
        {"AFDate_Format", "i"},          {"AFDate_Keystroke", "x"},        {"AFTime_Format", "i"},
        {"AFTime_Keystroke", "x"},       {"AFTime_FormatEx", "s"},         {"AFTime_KeystrokeEx", "s"},
        {"AFSpecial_Format", "i"},       {"AFSpecial_Keystroke", "i"},     {"AFSpecial_KeystrokeEx", "s"},
        {"AFSimple_Calculate", "sl"},    {"AFRange_Validate", "bdbd"}};
    for (const auto& f : kFunctions)
        if (name == QLatin1String(f.name))
            return f.signature;
    return nullptr;
}

// Checks one argument against one signature letter. No conversion takes place: a quoted "2" does
// not fit i, although a script function might accept it.
bool Fits(const Arg& arg, char type) {
    switch (type) {
        case 'i': return arg.kind == Arg::Number && arg.integer;
        case 'd': return arg.kind == Arg::Number;
        case 'b': return arg.kind == Arg::Bool;
        case 's': return arg.kind == Arg::Text;
        case 'l': return arg.kind == Arg::Text || arg.kind == Arg::List;
        case 'x': return (arg.kind == Arg::Number && arg.integer) || arg.kind == Arg::Text;
        default: return false;
    }
}

}  // namespace

// True means the function has been called; false means nothing has been done and the script still
// has to be run. All checks therefore come before the first call. AFRange_Validate(true, 0, true,
// 100) is read as four arguments, matched against bdbd and passed on as true, 0.0, true, 100.0.
bool JSEngine::RunDirectAFCall(const QString& script) {
    // Spares scripts without such a call the parsing below.
    if (!script.contains(QLatin1String("AF")))
        return false;
    Reader reader(script);
    const QString name = reader.Word();
    const char* signature = name.startsWith(QLatin1String("AF")) ? SignatureOf(name) : nullptr;
    if (!signature || !reader.Take('('))
        return false;
    std::vector<Arg> args;
    if (!reader.Take(')')) {
        do {
            Arg arg;
            if (!reader.Argument(&arg))
                return false;
            args.push_back(arg);
        } while (reader.Take(','));
        if (!reader.Take(')'))
            return false;
    }
    // One closing semicolon is optional. Whatever else follows, such as a second statement or a
    // comment, makes AtEnd false and sends the script to the engine.
    reader.Take(';');
    reader.SkipBlanks();
    // The counts must be equal before the loop below uses k as an index into the signature.
    if (!reader.AtEnd() || args.size() != strlen(signature))
        return false;
    for (size_t k = 0; k < args.size(); ++k)
        if (!Fits(args[k], signature[k]))
            return false;
    // A document may have replaced the global with a function of its own.
    auto published = m_AFGlobals.constFind(name);
    // The function recorded under this name must still be the very object the global holds. A name
    // that was not recorded is declined as well.
    if (published == m_AFGlobals.constEnd() || !published->strictlyEquals(globalObject().property(name)))
        return false;

    PublicMethods* af = m_pPublicMethods;
    // These accessors check neither index nor kind. They rely on the count and Fits tests above,
    // so each must be used as the signature of its function says.
    auto i = [&](int k) { return int(args[size_t(k)].number); };
    auto d = [&](int k) { return args[size_t(k)].number; };
    auto b = [&](int k) { return args[size_t(k)].flag; };
    auto s = [&](int k) { return args[size_t(k)].text; };
    if (name == QLatin1String("AFNumber_Format"))
        af->AFNumber_Format(i(0), i(1), i(2), i(3), s(4), b(5));
    else if (name == QLatin1String("AFNumber_Keystroke"))
        af->AFNumber_Keystroke(i(0), i(1), i(2), i(3), s(4), b(5));
    else if (name == QLatin1String("AFPercent_Format"))
        af->AFPercent_Format(i(0), i(1), i(2), i(3), s(4), b(5));
    else if (name == QLatin1String("AFPercent_Keystroke"))
        af->AFPercent_Keystroke(i(0), i(1));
    else if (name == QLatin1String("AFDate_FormatEx") || name == QLatin1String("AFTime_FormatEx"))
        af->AFDate_FormatEx(s(0));
    else if (name == QLatin1String("AFDate_KeystrokeEx"))
        af->AFDate_KeystrokeEx(s(0));
    else if (name == QLatin1String("AFTime_KeystrokeEx"))
        af->AFTime_KeystrokeEx(s(0));
    else if (name == QLatin1String("AFDate_Keystroke") || name == QLatin1String("AFTime_Keystroke")) {
        // The argument keeps the type it has in the script, so the function receives a text or an
        // integer just as it would from the engine.
        const QJSValue style = args[0].kind == Arg::Text ? QJSValue(s(0)) : QJSValue(i(0));
        if (name == QLatin1String("AFDate_Keystroke"))
            af->AFDate_Keystroke(style);
        else
            af->AFTime_Keystroke(style);
    }
    else if (name == QLatin1String("AFDate_Format"))
        af->AFDate_Format(i(0));
    else if (name == QLatin1String("AFTime_Format"))
        af->AFTime_Format(i(0));
    else if (name == QLatin1String("AFSpecial_Format"))
        af->AFSpecial_Format(i(0));
    else if (name == QLatin1String("AFSpecial_Keystroke"))
        af->AFSpecial_Keystroke(i(0));
    else if (name == QLatin1String("AFSpecial_KeystrokeEx"))
        af->AFSpecial_KeystrokeEx(s(0));
    else if (name == QLatin1String("AFRange_Validate"))
        af->AFRange_Validate(b(0), d(1), b(2), d(3));
    else if (name == QLatin1String("AFSimple_Calculate")) {
        // A single text is passed as a string and a list as a real script array, matching the two
        // forms a script can write.
        const Arg& fields = args[1];
        QJSValue list;
        if (fields.kind == Arg::Text) {
            list = QJSValue(fields.text);
        } else {
            list = newArray(uint(fields.list.size()));
            for (int k = 0; k < fields.list.size(); ++k)
                list.setProperty(quint32(k), fields.list[k]);
        }
        af->AFSimple_Calculate(s(0), list);
    } else {
        // Reached by a name that has a signature but no branch. Nothing has been called yet, so
        // the engine can still run the script.
        return false;
    }
    return true;
}
