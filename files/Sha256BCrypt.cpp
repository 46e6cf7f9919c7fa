// SHA-256 through Windows' CNG (bcrypt.dll), which every supported Windows has.

#include "files/Sha256.h"

#include "platform/Exception.h"

// windows.h first: bcrypt.h builds on its definitions.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

struct TSha256::TState {
    BCRYPT_ALG_HANDLE Algorithm = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
};

TSha256::TSha256() : State(std::make_unique<TState>()) {
    if (BCryptOpenAlgorithmProvider(&State->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(State->Algorithm, &State->Hash, nullptr, 0, nullptr, 0, 0) != 0) {
        if (State->Algorithm)
            BCryptCloseAlgorithmProvider(State->Algorithm, 0);
        throw Exception("SHA-256 nen\xED k dispozici");
    }
}

TSha256::~TSha256() {
    BCryptDestroyHash(State->Hash);
    BCryptCloseAlgorithmProvider(State->Algorithm, 0);
}

void TSha256::Update(const void* data, size_t size) {
    // BCryptHashData takes at most 4 GiB at a time.
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (size > 0) {
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(State->Hash, const_cast<UCHAR*>(bytes), piece, 0);
        bytes += piece;
        size -= piece;
    }
}

TSha256Digest TSha256::Final() {
    TSha256Digest digest{};
    BCryptFinishHash(State->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}
