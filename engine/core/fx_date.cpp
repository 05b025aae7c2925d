/*
 * Holds a calendar time with its zone offset and converts it to and from PDF date text, a
 * system-time record and Unix seconds. Parsing collects everything in locals and stores it only
 * after the range checks pass; a failed parse in the constructor falls back to the clock.
 * Conversions that need a day number go through DaysFromCivil: ToSystemTime takes the weekday from
 * it, and ToUnixTime subtracts the zone offset from it. ToGMT builds on ToUnixTime, as do the
 * header's comparisons, so two objects with different zones are equal when they name the same
 * instant.
 */
#include "engine/core/fx_date.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace {

// Needs exactly `count` digits at `pos`. On failure `pos` stays where it was, while `value` may
// already have changed.
bool ReadDigits(const CFX_ByteString& s, int& pos, int count, int& value) {
    if (pos + count > s.GetLength())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t c = s.GetAt(pos + i);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to y-m-d (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day falls at its end and January and February
    // belong to the year before.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first to get the floor: year -1
    // gives (-1 - 399) / 400 = -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: April is month 1 here and gives (153 + 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

CPDFSDK_DateTime::CPDFSDK_DateTime() {
    ResetToNow();
}

CPDFSDK_DateTime::CPDFSDK_DateTime(const CFX_ByteString& pdfDate) {
    if (!ParseDateTime(pdfDate))
        ResetToNow();
}

// Fields are copied without range checks. The record has no zone, so the offset stays at zero and
// ToUnixTime reads the time as UTC.
CPDFSDK_DateTime::CPDFSDK_DateTime(const FX_SYSTEMTIME& st) {
    m_year = static_cast<int16_t>(st.wYear);
    m_month = static_cast<uint8_t>(st.wMonth);
    m_day = static_cast<uint8_t>(st.wDay);
    m_hour = static_cast<uint8_t>(st.wHour);
    m_minute = static_cast<uint8_t>(st.wMinute);
    m_second = static_cast<uint8_t>(st.wSecond);
}

void CPDFSDK_DateTime::ResetToNow() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    m_year = static_cast<int16_t>(local.tm_year + 1900);
    m_month = static_cast<uint8_t>(local.tm_mon + 1);
    m_day = static_cast<uint8_t>(local.tm_mday);
    m_hour = static_cast<uint8_t>(local.tm_hour);
    m_minute = static_cast<uint8_t>(local.tm_min);
    // tm_sec can be 60 in a leap second, a value ParseDateTime would reject.
    m_second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // tm_gmtoff is in seconds, east positive. Hours keep the sign and minutes are stored as a
    // magnitude: -12600 becomes -210 minutes, then hour -3 and minute 30.
    long off = local.tm_gmtoff / 60;
    m_tzNegative = off < 0;
    long a = off < 0 ? -off : off;
    m_tzHour = static_cast<int8_t>(off < 0 ? -(a / 60) : a / 60);
    m_tzMinute = static_cast<uint8_t>(a % 60);
}

bool CPDFSDK_DateTime::ParseDateTime(const CFX_ByteString& text) {
    CFX_ByteString s(text);
    s.Trim();
    int pos = 0;
    if (s.GetLength() >= 2 && s.GetAt(0) == 'D' && s.GetAt(1) == ':')
        pos = 2;
    // Only the year is required; parts left out keep these defaults, so "D:2024" means 1 January
    // 2024 at midnight.
    int year, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(s, pos, 4, year))
        return false;
    bool ok = true;
    int* parts[5] = {&month, &day, &hour, &minute, &second};
    for (int i = 0; i < 5 && ok; ++i) {
        // The first character that is not a digit ends the date part and is left for the zone
        // check. A lone digit, as in "D:20240", fails the pair read and rejects the text.
        if (pos >= s.GetLength() || !isdigit(s.GetAt(pos)))
            break;
        ok = ReadDigits(s, pos, 2, *parts[i]);
    }
    if (!ok)
        return false;
    // The month test must come before DaysInMonth, which would otherwise index outside its table.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    int tzHour = 0, tzMinute = 0;
    bool negative = false;
    if (pos < s.GetLength()) {
        uint8_t c = s.GetAt(pos);
        if (c == '+' || c == '-') {
            negative = c == '-';
            ++pos;
            if (ReadDigits(s, pos, 2, tzHour)) {
                // The apostrophe between zone hours and minutes is optional: +05'30 and +0530 read
                // alike.
                if (pos < s.GetLength() && s.GetAt(pos) == '\'')
                    ++pos;
                ReadDigits(s, pos, 2, tzMinute);
            }
            if (tzHour > 23 || tzMinute > 59)
                return false;
        } else if (c != 'Z' && c != 'z' && c != '\'') {
            return false;
        }
    }
    // Nothing is stored before this point, so each failure above leaves the object as it was.
    m_year = static_cast<int16_t>(year);
    m_month = static_cast<uint8_t>(month);
    m_day = static_cast<uint8_t>(day);
    m_hour = static_cast<uint8_t>(hour);
    m_minute = static_cast<uint8_t>(minute);
    m_second = static_cast<uint8_t>(second);
    m_tzHour = static_cast<int8_t>(negative ? -tzHour : tzHour);
    m_tzMinute = static_cast<uint8_t>(tzMinute);
    m_tzNegative = negative;
    return true;
}

CFX_ByteString CPDFSDK_DateTime::ToPDFDateTimeString() const {
    int h = m_tzHour < 0 ? -m_tzHour : m_tzHour;
    // An hour of zero cannot carry a sign, so m_tzNegative supplies it when there are minutes:
    // -00'30' keeps its minus, while a zero offset is written with a plus.
    char sign = (m_tzHour < 0 || (m_tzHour == 0 && m_tzNegative && m_tzMinute)) ? '-' : '+';
    return CFX_ByteString::Format("D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", m_year, m_month, m_day, m_hour,
                                  m_minute, m_second, sign, h, m_tzMinute);
}

CFX_ByteString CPDFSDK_DateTime::ToPDFDateTimeStringNoZone() const {
    return CFX_ByteString::Format("D:%04d%02d%02d%02d%02d%02d", m_year, m_month, m_day, m_hour, m_minute,
                                  m_second);
}

CFX_ByteString CPDFSDK_DateTime::ToCommonDateTimeString() const {
    return CFX_ByteString::Format("%04d-%02d-%02d %02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute,
                                  m_second);
}

FX_SYSTEMTIME CPDFSDK_DateTime::ToSystemTime() const {
    FX_SYSTEMTIME st;
    st.wYear = static_cast<uint16_t>(m_year);
    st.wMonth = m_month;
    st.wDay = m_day;
    st.wHour = m_hour;
    st.wMinute = m_minute;
    st.wSecond = m_second;
    int64_t days = DaysFromCivil(m_year, m_month, m_day);
    // The remainder is -6 to 6 for dates on either side of 1970, and adding 11 keeps it positive.
    // Day 0 gives 11 % 7 = 4, Thursday; day -1 gives 3, Wednesday.
    st.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return st;
}

int64_t CPDFSDK_DateTime::ToUnixTime() const {
    int64_t days = DaysFromCivil(m_year, m_month, m_day);
    int64_t secs = days * 86400 + m_hour * 3600 + m_minute * 60 + m_second;
    // East is positive, so the offset is subtracted: 00:30 at +01'00' is 23:30 UTC on the day
    // before.
    return secs - static_cast<int64_t>(GetTimeZoneOffsetMinutes()) * 60;
}

CPDFSDK_DateTime CPDFSDK_DateTime::ToGMT() const {
    int64_t t = ToUnixTime();
    time_t tt = static_cast<time_t>(t);
    struct tm g;
    gmtime_r(&tt, &g);
    CPDFSDK_DateTime r(*this);
    r.m_year = static_cast<int16_t>(g.tm_year + 1900);
    r.m_month = static_cast<uint8_t>(g.tm_mon + 1);
    r.m_day = static_cast<uint8_t>(g.tm_mday);
    r.m_hour = static_cast<uint8_t>(g.tm_hour);
    r.m_minute = static_cast<uint8_t>(g.tm_min);
    r.m_second = static_cast<uint8_t>(g.tm_sec);
    r.m_tzHour = 0;
    r.m_tzMinute = 0;
    r.m_tzNegative = false;
    return r;
}

CFX_ByteString FX_CurrentPDFDateNoZone() {
    return CPDFSDK_DateTime().ToPDFDateTimeStringNoZone();
}
