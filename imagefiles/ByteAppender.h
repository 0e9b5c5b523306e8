/*
 * Writers build headers by appending fields with the lowest byte first, and afterwards patch
 * fields such as a file size with PutU32.
 */
#pragma once

#include <cstdint>
#include <vector>

// Little-endian appends to a byte buffer, for the writers' headers.
inline void AppendU8(std::vector<uint8_t>& out, unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
inline void AppendU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Two 16-bit halves, low first: 0x12345678 appends 78 56 34 12.
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    AppendU16(out, v & 0xFFFF);
    AppendU16(out, v >> 16);
}
// Overwrites bytes already there; `at` + 4 must not pass the buffer's size.
inline void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
