#pragma once

// Process-wide constants shared by every component that shows the product name or version.
namespace Pardeel {
inline constexpr const char kProductName[] = "Pardeel";
// The environment variable that hands a moved tab's document to the copy started to show it.
inline constexpr const char kOpenInNewWindowVariable[] = "PARDEEL_OPEN_IN_NEW_WINDOW";
inline constexpr const char kApplicationName[] = "Pardeel 5";
inline constexpr const char kOrganizationName[] = "Tolvane";
inline constexpr const char kOrganizationDomain[] = "tolvane.com";
inline constexpr const char kWebAddress[] = "https://www.tolvane.com";
inline constexpr const char kCopyrightNotice[] = "Copyright (C) 2010-2026 Tolvane. All rights reserved.";
inline constexpr const char kVersionText[] = "5.9.86";
inline constexpr const char kBuildNumberText[] = "5986";
inline constexpr int kBuildNumber = 5986;

// Pieces of date formats understood by the form scripts' date parsing.
inline constexpr const char* const kDateFormatPieces[] = {"d", "dd", "M", "MM", "MMM", "MMMM", "yy", "yyyy"};
// Characters that separate the parts of a date.
inline constexpr const char kDateSeparators[] = "- :/";
// Replaces path separators inside settings keys.
inline constexpr const char kSettingsKeySeparator[] = ":";
}  // namespace Pardeel
