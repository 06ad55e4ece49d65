/*
 * Computes an MD5 digest through OpenSSL's EVP calls, from one buffer or from pieces fed in order.
 * The first Update starts the digest and Finish ends it, after which the same hasher can begin
 * another. A failed OpenSSL call throws std::runtime_error.
 */
#include "basalt/util/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace basalt {
namespace {

[[noreturn]] void Fail() { throw std::runtime_error("MD5 digest failed"); }

}  // namespace

struct Md5Hasher::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free};
    bool started = false;
};

Md5Hasher::Md5Hasher() : state_(std::make_unique<State>()) {
    if (!state_->context) Fail();
}

Md5Hasher::~Md5Hasher() = default;

void Md5Hasher::Update(const void* data, std::size_t size) {
    if (!state_->started) {
        if (EVP_DigestInit_ex(state_->context.get(), EVP_md5(), nullptr) != 1) Fail();
        state_->started = true;
    }
    // Skipping empty pieces allows a null data pointer with size zero, as Finish passes.
    if (size != 0 && EVP_DigestUpdate(state_->context.get(), data, size) != 1) Fail();
}

Md5Digest Md5Hasher::Finish() {
    // Starts the digest if nothing was fed, so the result is then that of empty input.
    Update(nullptr, 0);
    Md5Digest digest{};
    unsigned int length = 0;
    // Cleared before the final call, so that the next Update starts afresh even if this one fails.
    state_->started = false;
    if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        Fail();
    }
    return digest;
}

Md5Digest ComputeMd5(const void* data, std::size_t size) {
    Md5Hasher hasher;
    hasher.Update(data, size);
    return hasher.Finish();
}

}  // namespace basalt
