// PDF dates ("D:YYYYMMDDHHmmSSOHH'mm'") and the system-time record.
#pragma once

#include <cstdint>

#include "engine/core/fx_string.h"

struct FX_SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// A calendar time with the zone offset it was written with.
class CPDFSDK_DateTime {
public:
    // The current local time.
    CPDFSDK_DateTime();
    // Parses a PDF date; a missing or bad value gives the current local time.
    explicit CPDFSDK_DateTime(const CFX_ByteString& pdfDate);
    explicit CPDFSDK_DateTime(const FX_SYSTEMTIME& st);

    // Returns false (and leaves the object unchanged) when the text is not a usable date.
    bool ParseDateTime(const CFX_ByteString& pdfDate);
    void ResetToNow();

    // "D:YYYYMMDDHHmmSS+HH'mm'" with the stored zone.
    CFX_ByteString ToPDFDateTimeString() const;
    // "D:YYYYMMDDHHmmSS" without a zone (creation date of new documents).
    CFX_ByteString ToPDFDateTimeStringNoZone() const;
    // "YYYY-MM-DD HH:mm:SS".
    CFX_ByteString ToCommonDateTimeString() const;
    FX_SYSTEMTIME ToSystemTime() const;
    // Seconds since 1970-01-01 UTC, using the stored zone.
    int64_t ToUnixTime() const;
    // The same instant expressed in UTC (zone 0).
    CPDFSDK_DateTime ToGMT() const;

    int16_t GetYear() const { return m_year; }
    uint8_t GetMonth() const { return m_month; }
    uint8_t GetDay() const { return m_day; }
    uint8_t GetHour() const { return m_hour; }
    uint8_t GetMinute() const { return m_minute; }
    uint8_t GetSecond() const { return m_second; }
    int8_t GetTimeZoneHour() const { return m_tzHour; }
    uint8_t GetTimeZoneMinute() const { return m_tzMinute; }
    // Offset from UTC in minutes (east positive).
    int GetTimeZoneOffsetMinutes() const { return m_tzHour * 60 + (m_tzHour < 0 ? -m_tzMinute : m_tzMinute); }

    bool operator==(const CPDFSDK_DateTime& o) const { return ToUnixTime() == o.ToUnixTime(); }
    bool operator!=(const CPDFSDK_DateTime& o) const { return !(*this == o); }
    bool operator<(const CPDFSDK_DateTime& o) const { return ToUnixTime() < o.ToUnixTime(); }

private:
    int16_t m_year = 1970;
    uint8_t m_month = 1;
    uint8_t m_day = 1;
    uint8_t m_hour = 0;
    uint8_t m_minute = 0;
    uint8_t m_second = 0;
    int8_t m_tzHour = 0;
    uint8_t m_tzMinute = 0;
    // A "-00" zone written as "-": kept only so that tests can see the sign.
    bool m_tzNegative = false;
};

// The creation-date text of new documents: local time, no zone.
CFX_ByteString FX_CurrentPDFDateNoZone();
