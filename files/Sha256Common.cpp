/*
 * Spells each digest byte as two digits, high half first, so 0x0A becomes "0a".
 */
#include "files/Sha256.h"

std::string DigestToHex(const TSha256Digest& digest) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}
