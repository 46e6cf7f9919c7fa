#pragma once
// SHA-256 behind one small interface: the system's cryptographic library does the work (Nettle on
// Linux, CNG on Windows; one backend file each).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything given since construction; the object is spent afterwards.
    TSha256Digest Final();

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// Lower-case hexadecimal, as sha256sum prints it.
std::string DigestToHex(const TSha256Digest& digest);
