// Fixed-point form of the engine's float format, for writers that need more fraction digits
// than FX_ftoa keeps.
#pragma once

// Writes `value` with `decimals` (0 to 9) fraction digits, trailing zeros dropped, no exponent,
// no locale, into buf (at least 48 bytes); returns the length. |value| must be below 1e9.
int FX_ftoaFixed(float value, int decimals, char* buf);
