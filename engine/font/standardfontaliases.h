// The standard-font alias table: common names of Arial, Courier New, Helvetica, Times New Roman,
// Symbol and ZapfDingbats mapped to the fourteen standard PDF font names. 91 rows, compared
// whole and case-sensitively, first match wins. Read-only; any thread may read it.
#pragma once

struct StandardFontAlias {
    const char* alias;
    const char* standardName;
};

constexpr int kStandardFontAliasCount = 91;
extern const StandardFontAlias StandardFontAliases[kStandardFontAliasCount];

// Standard name of an alias, or null when no row holds the name.
const char* StandardFontAliasLookup(const char* name);
