// The AF family of form functions (number, percent, date, time and special formats, keystroke
// checks, validation and simple calculations) on the engine's current event.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "engine/core/fx_string.h"

class JSEngine;
class JS_EventHandler;

class PublicMethods : public QObject {
    Q_OBJECT
public:
    PublicMethods(JSEngine* engine, QObject* parent);

    // Decimals of the number formats are capped here: a script cannot make a text of millions of
    // digits.
    static constexpr int kMaxDecimals = 1024;

public slots:
    void AFNumber_Format(int iDec, int iSepStyle, int iNegStyle, int currStyle, const QString& strCurrency,
                         bool bCurrencyPrepend);
    void AFNumber_Keystroke(int nDec = 0, int sepStyle = 0, int negStyle = 0, int currStyle = 0,
                            const QString& strCurrency = QString(), bool bCurrencyPrepend = false);
    void AFPercent_Format(int iDec = 0, int iSepStyle = 0, int negStyle = 0, int currStyle = 0,
                          const QString& strCurrency = QString(), bool bCurrencyPrepend = false);
    void AFPercent_Keystroke(int nDec, int sepStyle);
    void AFDate_FormatEx(const QString& cFormat);
    void AFDate_KeystrokeEx(const QString& cFormat);
    void AFDate_Format(int iIndex);
    // A number picks a format of the date (or time) table as the format functions do; a text is
    // taken as the format itself.
    void AFDate_Keystroke(const QJSValue& style);
    void AFTime_Format(int iIndex);
    void AFTime_Keystroke(const QJSValue& style);
    void AFTime_FormatEx(const QString& cFormat) { AFDate_FormatEx(cFormat); }
    void AFTime_KeystrokeEx(const QString& cFormat) { DateKeystroke(cFormat, true); }
    void AFSpecial_Format(int psf);
    void AFSpecial_Keystroke(int psf);
    void AFSpecial_KeystrokeEx(const QString& mask);
    double AFSimple(const QString& cFunction, double nValue1, double nValue2);
    double AFMakeNumber(const QString& cFunction);
    void AFSimple_Calculate(const QString& cFunction, const QJSValue& cFields);
    void AFRange_Validate(bool GreaterThan, double nGreaterThan, bool LessThan, double nLessThan);
    QJSValue AFMergeChange(const QJSValue& event = QJSValue());
    QJSValue AFParseDateEx(const QString& cString, const QString& cFormat);
    QJSValue AFExtractNums(const QString& val);

public:
    // Shared routines (also used by util, the field object and the tests).
    static int ParseStringInteger(const CFX_WideString& string, int nStart, int& nSkip, int nMaxStep);
    static CFX_WideString ParseStringString(const CFX_WideString& string, int nStart, int& nSkip);
    static bool ConvertStringToNumber(const wchar_t* swSource, double& dRet, bool& bDot);
    static double ParseStringToNumber(const CFX_WideString& swSource);
    static double ParseNormalDate(const CFX_WideString&, bool&) { return 0; }
    static double ParseNumber(const wchar_t* swSource, bool& bAllDigits, bool& bDot, bool& bSign, bool& bKXJS);
    static CFX_WideString StrLTrim(const wchar_t* pStr);
    static CFX_WideString StrRTrim(const wchar_t* pStr);
    static CFX_WideString StrTrim(const wchar_t* pStr);
    static bool IsNumber(const wchar_t* string);
    static bool IsNumber(const QString& string);
    static bool IsDigit(wchar_t ch) { return ch >= '0' && ch <= '9'; }
    static bool IsAlphabetic(wchar_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
    static bool IsAlphaNumeric(wchar_t ch) { return IsDigit(ch) || IsAlphabetic(ch); }
    static bool maskSatisfied(wchar_t c_Change, wchar_t c_Mask);
    static bool isReservedMaskChar(wchar_t ch) { return ch == '9' || ch == 'A' || ch == 'O' || ch == 'X'; }
    static double AF_Simple(const QString& sFunction, double dValue1, double dValue2);
    static QDateTime TryParseDateTime(const QString& text, const QString& format);
    static void ConvertDateTimeFormatQt(QString& format);
    static CFX_WideString JSGetStringFromID(unsigned id);
    QStringList AF_MakeArrayFromList(const QJSValue& val);

    // C's atof on the longest prefix that reads as a decimal number, whatever the C locale;
    // "inf", "nan" and "infinity" read as 0.
    static double ReadNumberPrefix(const QString& text);
    // The number formats' text of a value: digits grouped and separated by the style.
    static QString FormatNumber(double number, int nDec, int sepStyle, bool* negative);
    // Digits of a value rounded to nDec decimals, with the position of the decimal point.
    static QString DecimalDigits(double value, int nDec, int* point, bool* negative);
    static QString PlaceDigits(QString digits, int point, int sepStyle);
    static QString DateMessage(const QString& format);
    // The table formats of AFDate_Format and AFTime_Format; an index outside the table picks 0.
    static QString DateFormatOf(int index);
    static QString TimeFormatOf(int index);
    // The number script text of a value: the shortest text that reads back as the same number.
    static QString NumberText(double value);

private:
    struct NamedField {
        QString fullName;
        class CPDF_FormField* field;
    };
    JS_EventHandler* Event() const;
    // The commit check of a date or time field: a value read with the format, or (for times)
    // with any of the time formats.
    void DateKeystroke(const QString& cFormat, bool time);
    double FieldNumber(const class CPDF_FormField* field) const;
    // The form's fields with their full names, in the form's order; read once per
    // recalculation pass (every calculated field of a pass asks for them).
    const std::vector<NamedField>& FormFields(class CPDFSDK_InterForm* sdkForm);

    JSEngine* m_pEngine;
    std::vector<NamedField> m_Fields;
    QHash<QString, std::vector<int>> m_FieldsByName;
    QSet<QString> m_ParentNames;
    const void* m_pFieldsForm = nullptr;
    unsigned m_nFieldsPass = 0;
};
