// SHA-256 through Nettle, which picks the processor's SHA instructions where it has them.

#include "files/Sha256.h"

#include <nettle/sha2.h>

struct TSha256::TState {
    sha256_ctx Context;
};

TSha256::TSha256() : State(std::make_unique<TState>()) {
    sha256_init(&State->Context);
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, size_t size) {
    sha256_update(&State->Context, size, static_cast<const uint8_t*>(data));
}

TSha256Digest TSha256::Final() {
    TSha256Digest digest{};
    sha256_digest(&State->Context, digest.size(), digest.data());
    return digest;
}
