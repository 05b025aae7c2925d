// Every key of the settings key table: its getter gives the default on an empty store, and a
// value written through its setter reads back after the store is written out and read again.
// The rows come from the same table the accessors are generated from.

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <functional>

#include "app/settings/globalsettings.h"
#include "platform/credentials/credentialstore.h"
#include "platform/system/username.h"

namespace {

using Getter = std::function<QVariant(GlobalSettings*)>;
using Setter = std::function<void(GlobalSettings*)>;

// One entry of the key table, with the calls needed to test it. At least one of get and set must
// be present. A row without a getter carries an invalid expectedDefault, which is never compared.
struct KeyRow {
    QString name;  // getter or setter name, unique per row
    QString key;   // as stored
    QVariant expectedDefault;
    QVariant sample;    // what the setter writes, as the getter returns it
    Getter get;         // null for keys without a getter
    Setter set;         // null for keys without a setter: the test writes the raw value
    QString storedKey;  // full key in the store (differs for prefixed keys)
};

// A sample value of each type, different from every default in the table.
template <class T>
T Sample();
// true cannot differ from a default that is true as well; SampleNot() handles that case.
template <>
bool Sample<bool>() {
    return true;
}
template <>
int Sample<int>() {
    return 4711;
}
// An exact binary fraction, like the float and size samples below, so the round trip through text
// can be compared for equality.
template <>
double Sample<double>() {
    return 12.625;
}
template <>
float Sample<float>() {
    return 1.75f;
}
// Mixes a slash, colon, comma, quotes and a non-ASCII letter, which the file format has to escape
// or encode.
template <>
QString Sample<QString>() {
    return QStringLiteral("Wert / mit: Leerzeichen, ü & \"quotes\"");
}
// The alpha of 200 reveals a conversion that keeps only red, green and blue.
template <>
QColor Sample<QColor>() {
    return QColor(1, 2, 3, 200);
}
template <>
QSizeF Sample<QSizeF>() {
    return QSizeF(210.5, 297.25);
}
// The length has to be given because the data starts with a zero byte: 3 escaped bytes plus the 9
// characters after them make 12.
template <>
QByteArray Sample<QByteArray>() {
    return QByteArray("\x00\x01\xff bytes=;\n", 12);
}
// 8 letters plus 2 escaped bytes; the length keeps the zero byte in the middle.
template <>
QVariant Sample<QVariant>() {
    return QVariant(QByteArray("geometry\x00\x7f", 10));
}
template <>
Qt::SortOrder Sample<Qt::SortOrder>() {
    return Qt::DescendingOrder;
}
// Holds one visible and one hidden layer, so an entry with the value false must survive and not be
// treated as missing.
template <>
VisibleLayersMap Sample<VisibleLayersMap>() {
    VisibleLayersMap map;
    map.insert(12, true);
    map.insert(7, false);
    return map;
}

// The caller's default handed to getters that take one.
template <class T>
T CallerDefault();
// Differs from the int sample 4711, so a getter that returns the caller's default for a stored
// value is caught.
template <>
int CallerDefault<int>() {
    return 333;
}
template <>
QString CallerDefault<QString>() {
    return QStringLiteral("from the caller");
}
template <>
QColor CallerDefault<QColor>() {
    return QColor(9, 8, 7);
}

// Sends a default through the same two conversions a stored value takes, so that expected and
// actual results have the same form when compared.
template <class T>
QVariant Normalized(const QVariant& v) {
    return SettingsValue::To<T>(SettingsValue::From<T>(v));
}

// A sample that differs from the key's default (bool keys take the other value).
template <class T>
T SampleNot(const QVariant& def) {
    // For bool the result is the opposite of the default: true becomes false and false becomes
    // true. Other types get their sample unchanged, which relies on no table default being equal
    // to it. if constexpr removes the assignment for types that cannot take a bool, such as the
    // layer map.
    T v = Sample<T>();
    if constexpr (std::is_same_v<T, bool>) {
        if (Normalized<bool>(def).toBool())
            v = false;
    }
    return v;
}

// Gives each macro of the key table a meaning that appends a row, then includes the table so that
// every entry expands to one. A new kind of entry in the table needs a definition here and a
// matching #undef. Keys whose setters do not fit the pattern are completed in the loop at the end.
QVector<KeyRow> BuildRows() {
    QVector<KeyRow> rows;
    using namespace SettingsValue;
// The braces give each expansion its own d. The setter lambda copies d, because it runs long after
// this block has been left. Stringizing G yields the row's name.
#define SETTING(G, S, key, Type, def)                                                                     \
    {                                                                                                     \
        const QVariant d = Default<Type>(def);                                                            \
        rows.append(                                                                                      \
            {QStringLiteral(#G), QStringLiteral(key), Normalized<Type>(d), To<Type>(SampleNot<Type>(d)),  \
             [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s)); },                            \
             [d](GlobalSettings* s) { GlobalSettings::S(s, SampleNot<Type>(d)); }, QStringLiteral(key)}); \
    }
// Top-level keys differ only while a group is open. everyKey() opens none, so the ordinary row
// serves.
#define SETTING_TOPLEVEL(G, S, key, Type, def) SETTING(G, S, key, Type, def)
// With no setter, everyKey() stores the sample under the key directly and tests just the getter.
#define SETTING_GET(G, key, Type, def)                                                          \
    rows.append({QStringLiteral(#G), QStringLiteral(key), Normalized<Type>(Default<Type>(def)), \
                 To<Type>(SampleNot<Type>(Default<Type>(def))),                                 \
                 [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s)); }, nullptr,     \
                 QStringLiteral(key)});
// No getter means no default to check; the stored text is compared instead.
#define SETTING_SET(S, key, Type)                                                                        \
    rows.append({QStringLiteral(#S), QStringLiteral(key), QVariant(), To<Type>(Sample<Type>()), nullptr, \
                 [](GlobalSettings* s) { GlobalSettings::S(s, Sample<Type>()); }, QStringLiteral(key)});
// The getter has no default in the table, so an empty store must hand back exactly what the caller
// passed in.
#define SETTING_CALLER(G, S, key, Type)                                                                   \
    rows.append({QStringLiteral(#G), QStringLiteral(key), To<Type>(CallerDefault<Type>()),                \
                 To<Type>(Sample<Type>()),                                                                \
                 [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s, CallerDefault<Type>())); }, \
                 [](GlobalSettings* s) { GlobalSettings::S(s, Sample<Type>()); }, QStringLiteral(key)});
#define SETTING_CALLER_GET(G, key, Type)                                                                  \
    rows.append({QStringLiteral(#G), QStringLiteral(key), To<Type>(CallerDefault<Type>()),                \
                 To<Type>(Sample<Type>()),                                                                \
                 [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s, CallerDefault<Type>())); }, \
                 nullptr, QStringLiteral(key)});
    // Widths take a fractional default and round it.
#define SETTING_WIDTH(G, S, key)                                                                  \
    rows.append({QStringLiteral(#G), QStringLiteral(key), QVariant(476), QVariant(Sample<int>()), \
                 [](GlobalSettings* s) { return QVariant(GlobalSettings::G(s, 475.6)); },         \
                 [](GlobalSettings* s) { GlobalSettings::S(s, Sample<int>()); }, QStringLiteral(key)});
// 475.6 has to come back as 476; cutting off the fraction would give 475.
#define SETTING_WIDTH_GET(G, key)                                                                  \
    rows.append({QStringLiteral(#G), QStringLiteral(key), QVariant(476), QVariant(Sample<int>()),  \
                 [](GlobalSettings* s) { return QVariant(GlobalSettings::G(s, 475.6)); }, nullptr, \
                 QStringLiteral(key)});
// The one kind where key and storedKey differ: prefix and key are joined without a slash, as in
// "WinScanner:SkipEmpty".
#define SETTING_PREFIXED(G, S, key, Type, def)                                                            \
    rows.append(                                                                                          \
        {QStringLiteral(#G), QStringLiteral(key), Normalized<Type>(Default<Type>(def)),                   \
         To<Type>(SampleNot<Type>(Default<Type>(def))),                                                   \
         [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s, QStringLiteral("WinScanner:"))); }, \
         [](GlobalSettings* s) {                                                                          \
             GlobalSettings::S(s, QStringLiteral("WinScanner:"), SampleNot<Type>(Default<Type>(def)));    \
         },                                                                                               \
         QStringLiteral("WinScanner:") + QStringLiteral(key)});
// The setter stays null here because its signature may not follow the pattern. The loop below
// fills it in for the keys it names.
#define SETTING_SPECIAL(G, S, key, Type, def)                                                   \
    rows.append({QStringLiteral(#G), QStringLiteral(key), Normalized<Type>(Default<Type>(def)), \
                 To<Type>(SampleNot<Type>(Default<Type>(def))),                                 \
                 [](GlobalSettings* s) { return To<Type>(GlobalSettings::G(s)); }, nullptr,     \
                 QStringLiteral(key)});
#include "app/settings/globalsettings_keys.def"
#undef SETTING
#undef SETTING_TOPLEVEL
#undef SETTING_GET
#undef SETTING_SET
#undef SETTING_CALLER
#undef SETTING_CALLER_GET
#undef SETTING_WIDTH
#undef SETTING_WIDTH_GET
#undef SETTING_PREFIXED
#undef SETTING_SPECIAL

    // Keys with accessors of their own rules.
    for (KeyRow& row : rows) {
        // The default is the name of the current user, so it has to be asked for at run time and
        // cannot come from the table.
        if (row.key == QLatin1String("user_name")) {
            row.expectedDefault = GetWindowsUserName();
            row.set = [](GlobalSettings* s) { GlobalSettings::SetUserName(s, Sample<QString>()); };
        } else if (row.key == QLatin1String("proxy_pw")) {
            // Without a setter of its own, the row would write the password into the settings
            // store as a raw value, and the check for secrets in everyKey() would fail.
            row.set = [](GlobalSettings* s) { GlobalSettings::SetProxyPw(s, Sample<QString>()); };
        } else if (row.key == QLatin1String("smtp_password")) {
            row.set = [](GlobalSettings* s) { GlobalSettings::SetSmtpPassword(s, Sample<QString>()); };
        } else if (row.key == QLatin1String("GeometryMainForm")) {
            row.set = [](GlobalSettings* s) { GlobalSettings::SetGeometryMainForm(s, Sample<QVariant>()); };
        } else if (row.key == QLatin1String("GeometryToolBars")) {
            // This setter takes a byte array, so the sample is replaced by the one that is
            // actually written.
            row.sample = QVariant(Sample<QByteArray>());
            row.set = [](GlobalSettings* s) { GlobalSettings::SetGeometryToolBars(s, Sample<QByteArray>()); };
        } else if (row.key == QLatin1String("LastOpenSessionIsInSettings")) {
            // The setter takes an int while the getter gives a bool, so the 1 must read back as
            // the row's sample.
            row.set = [](GlobalSettings* s) { GlobalSettings::SetLastOpenSessionIsInSettings(s, 1); };
        }
    }
    return rows;
}

// Built once on first use and then unchanged, so an index handed out by everyKey_data() still
// means the same row in everyKey().
const QVector<KeyRow>& Rows() {
    static const QVector<KeyRow> rows = BuildRows();
    return rows;
}

// Called for each row, so that no value of the previous key is left over. The file goes first,
// then the restart without flushing drops the cache. Credentials need a separate reset because
// they are not kept in the settings file.
void StartWithEmptyStore() {
    QFile::remove(GlobalSettings::FileName());
    GlobalSettings::RestartForTesting(false);
    CredentialStore::ResetForTesting();
}

}  // namespace

class TestSettingsKeys : public QObject {
    Q_OBJECT

private slots:
    // Some rows store passwords, so a run without the in-memory credential store must end before
    // the first of them.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariable("PARDEEL_CREDENTIALS") == QLatin1String("memory"),
                 "the test must not touch the user's keyring");
    }

    // Checks the table itself. The lower bound of 400 notices an include that expands to little or
    // nothing. Names must be unique because they become the data tags that identify a row in the
    // test output.
    void tableIsComplete() {
        QVERIFY(Rows().size() > 400);
        QSet<QString> names;
        for (const KeyRow& row : Rows()) {
            QVERIFY2(!names.contains(row.name), qPrintable(row.name));
            names.insert(row.name);
            QVERIFY2(row.get || row.set, qPrintable(row.name));
            QVERIFY2(!row.key.isEmpty(), qPrintable(row.name));
        }
    }

    // Passes only the index, since QFETCH needs types known to Qt's meta-type system and KeyRow is
    // not registered there.
    void everyKey_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < Rows().size(); ++i)
            QTest::newRow(qPrintable(Rows()[i].name)) << i;
    }

    // Takes one key through its whole life: default on an empty store, write by setter or raw
    // value, flush and reload, then read back.
    void everyKey() {
        QFETCH(int, row);
        const KeyRow& r = Rows()[row];

        StartWithEmptyStore();
        GlobalSettings* s = GlobalSettings::Instance();
        // The stored keys are full keys, so an open group would shift every relative read and
        // write.
        QVERIFY(s->Prefix().isEmpty());
        if (r.get)
            QCOMPARE(r.get(s), r.expectedDefault);

        if (r.set)
            r.set(s);
        else
            s->SetValue(r.storedKey, r.sample);
        GlobalSettings::RestartForTesting();
        s = GlobalSettings::Instance();

        if (r.get)
            QCOMPARE(r.get(s), r.sample);
        // Passwords read back through their getters like other keys, but the settings store itself
        // must not contain them.
        const bool secret = r.key == QLatin1String("proxy_pw") || r.key == QLatin1String("smtp_password");
        if (secret) {
            QVERIFY(!s->Contains(r.key));
        } else {
            QVERIFY2(s->Contains(r.storedKey), qPrintable(r.storedKey));
            if (!r.get) {
                // Setter-only keys: the stored text converts back to the value written.
                QCOMPARE(s->Value(r.storedKey).toString(), r.sample.toString());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingsKeys)
#include "tst_settingskeys.moc"
