// The small globals: color, console, identity, ADBE and icon.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

class CPDF_Stream;
class JSEngine;

// The space decides how many components count: one for gray, three for RGB, four for CMYK and none
// for transparent. The rest stay 0.
struct ColorRecord {
    int space = 0;  // 0 transparent, 1 gray, 2 RGB, 3 CMYK
    float c[4] = {0, 0, 0, 0};
};

// The preset colours are ordinary writable properties. A script may replace one with a value of
// any type, since the setters check nothing, and convert and equal work on their arguments without
// looking at the presets.
class JSColor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QJSValue transparent READ get_transparent WRITE set_transparent)
    Q_PROPERTY(QJSValue black READ get_black WRITE set_black)
    Q_PROPERTY(QJSValue white READ get_white WRITE set_white)
    Q_PROPERTY(QJSValue red READ get_red WRITE set_red)
    Q_PROPERTY(QJSValue green READ get_green WRITE set_green)
    Q_PROPERTY(QJSValue blue READ get_blue WRITE set_blue)
    Q_PROPERTY(QJSValue cyan READ get_cyan WRITE set_cyan)
    Q_PROPERTY(QJSValue magenta READ get_magenta WRITE set_magenta)
    Q_PROPERTY(QJSValue yellow READ get_yellow WRITE set_yellow)
    Q_PROPERTY(QJSValue dkGray READ get_dkGray WRITE set_dkGray)
    Q_PROPERTY(QJSValue gray READ get_gray WRITE set_gray)
    Q_PROPERTY(QJSValue ltGray READ get_ltGray WRITE set_ltGray)
public:
    // The engine becomes both the QObject parent and the maker of the preset arrays, so it must
    // not be null.
    Q_INVOKABLE explicit JSColor(JSEngine* engine);

    static ColorRecord ArrayToColor(const QJSValue& array);
    // Not static, unlike its neighbours, because a new script array has to be created by the
    // engine.
    QJSValue ColorToArray(const ColorRecord& color) const;
    static ColorRecord Convert(ColorRecord color, int space);
    static int SpaceOf(const QString& name);

public slots:
    QJSValue get_transparent() const { return m_Transparent; }
    void set_transparent(const QJSValue& v) { m_Transparent = v; }
    QJSValue get_black() const { return m_Black; }
    void set_black(const QJSValue& v) { m_Black = v; }
    QJSValue get_white() const { return m_White; }
    void set_white(const QJSValue& v) { m_White = v; }
    QJSValue get_red() const { return m_Red; }
    void set_red(const QJSValue& v) { m_Red = v; }
    QJSValue get_green() const { return m_Green; }
    void set_green(const QJSValue& v) { m_Green = v; }
    QJSValue get_blue() const { return m_Blue; }
    void set_blue(const QJSValue& v) { m_Blue = v; }
    QJSValue get_cyan() const { return m_Cyan; }
    void set_cyan(const QJSValue& v) { m_Cyan = v; }
    QJSValue get_magenta() const { return m_Magenta; }
    void set_magenta(const QJSValue& v) { m_Magenta = v; }
    QJSValue get_yellow() const { return m_Yellow; }
    void set_yellow(const QJSValue& v) { m_Yellow = v; }
    QJSValue get_dkGray() const { return m_DkGray; }
    void set_dkGray(const QJSValue& v) { m_DkGray = v; }
    QJSValue get_gray() const { return m_Gray; }
    void set_gray(const QJSValue& v) { m_Gray = v; }
    QJSValue get_ltGray() const { return m_LtGray; }
    void set_ltGray(const QJSValue& v) { m_LtGray = v; }
    QJSValue convert(const QJSValue& colorArray, const QJSValue& cColorSpace);
    bool equal(const QJSValue& color1, const QJSValue& color2);

private:
    // A copied QJSValue refers to the same script array, so a script that changes an element of a
    // preset it has read changes the preset itself.
    QJSValue m_Transparent, m_Black, m_White, m_Red, m_Green, m_Blue, m_Cyan, m_Magenta, m_Yellow, m_DkGray, m_Gray,
        m_LtGray;
    JSEngine* m_pEngine;
};

// Each method looks up the environment through the engine at the time of the call, so nothing here
// goes stale when the environment changes.
class JSConsole : public QObject {
    Q_OBJECT
public:
    // Leaves the engine pointer null, which turns the four slots into no-ops.
    Q_INVOKABLE explicit JSConsole(QObject* parent = nullptr) : QObject(parent) {}
    JSConsole(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

public slots:
    void clear();
    void show();
    void hide();
    void println(const QJSValue& val);

private:
    JSEngine* m_pEngine = nullptr;
};

// identity: the comment author name and the account name, shared only when the user agrees (once
// per document) and never in safe mode.
class JSIdentity : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ getName WRITE setName)
    Q_PROPERTY(QString loginName READ getLoginName)
public:
    // Without an engine there is nobody to ask, so both names read as empty text.
    Q_INVOKABLE explicit JSIdentity(QObject* parent = nullptr) : QObject(parent) {}
    JSIdentity(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

public slots:
    QString getName();
    // Accepts an assignment from a script and drops it: the name that scripts read comes from the
    // user's settings, not from the document.
    void setName(const QString&) {}
    QString getLoginName();

private:
    // Returns the value if sharing is allowed and empty text otherwise; answer is one of the two
    // members below and is updated when the question is put.
    QString Share(const QString& value, int& answer);
    JSEngine* m_pEngine = nullptr;
    int m_nNameAnswer = -1;   // -1 not asked, 0 no, 1 yes
    int m_nLoginAnswer = -1;
};

// Holds one flag for scripts. It starts as true, so a script that tests it before asking something
// finds the question already marked as asked.
class JSADBE : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Viewer_Value_Asked READ getAsked WRITE setAsked)
public:
    Q_INVOKABLE explicit JSADBE(QObject* parent = nullptr) : QObject(parent) {}

public slots:
    bool getAsked() const { return m_bViewerValueAsked; }
    void setAsked(bool on) { m_bViewerValueAsked = on; }

private:
    bool m_bViewerValueAsked = true;
};

// Pairs a script-visible name with a stream that scripts cannot reach, since the stream accessors
// are neither slots nor invokable.
class JSIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ getName WRITE setName)
public:
    Q_INVOKABLE explicit JSIcon(QObject* parent = nullptr) : QObject(parent) {}
    // A null stream is ignored, so a stream once set can be replaced but not cleared.
    void SetStream(CPDF_Stream* stream) {
        if (stream)
            m_pStream = stream;
    }
    CPDF_Stream* GetStream() const { return m_pStream; }

public slots:
    QString getName() const { return m_Name; }
    void setName(const QString& name) { m_Name = name; }

private:
    // Not owned: this class does not delete the stream, so it must outlive the icon's use of it.
    CPDF_Stream* m_pStream = nullptr;
    QString m_Name;
};
