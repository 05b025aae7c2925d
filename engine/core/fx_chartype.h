// Character classes shared by the engine's text and syntax readers.
#pragma once

// The value of a hexadecimal digit of either case, or -1 for any other character.
inline int FXSYS_HexDigitValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
