#pragma once

// Process-wide constants shared by every component that shows the product name or version.
namespace Pardeel {
inline constexpr const char kProductName[] = "Pardeel";
inline constexpr const char kApplicationName[] = "Pardeel 5";
inline constexpr const char kOrganizationName[] = "Tolvane";
inline constexpr const char kVersionText[] = "5.9.86";
inline constexpr const char kBuildNumberText[] = "5986";
inline constexpr int kBuildNumber = 5986;
}  // namespace Pardeel
