// The digest functions of libeay.dll over EVP: a context keeps the EVP context's address in its
// first bytes, from *_Init to *_Final.
#include "crypt/libeay.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstring>

namespace {

// A context keeps the address of its digest state in its first bytes.
constexpr std::size_t kStateBytes = sizeof(void*);

template <class Context>
EVP_MD_CTX* State(const Context* context) {
    EVP_MD_CTX* state = nullptr;
    // Copying bytes asks no pointer alignment of the context's type.
    std::memcpy(&state, context, kStateBytes);
    return state;
}

template <class Context>
void SetState(Context* context, EVP_MD_CTX* state) {
    std::memcpy(context, &state, kStateBytes);
}

template <class Context>
int Init(Context* context, const EVP_MD* digest) {
    if (context == nullptr) return 0;
    EVP_MD_CTX* state = EVP_MD_CTX_new();
    if (state == nullptr) return 0;
    if (EVP_DigestInit_ex(state, digest, nullptr) != 1) {
        EVP_MD_CTX_free(state);
        return 0;
    }
    // The context is written after the digest has started, so a failed start leaves its bytes as
    // they were.
    std::memset(context, 0, sizeof(Context));
    SetState(context, state);
    return 1;
}

template <class Context>
int Update(Context* context, const void* data, std::size_t length) {
    if (context == nullptr) return 0;
    EVP_MD_CTX* state = State(context);
    // A context that Final has cleared holds a null address, so a later Update returns 0.
    if (state == nullptr) return 0;
    // An empty update succeeds before data is looked at, so null data with length 0 is accepted.
    if (length == 0) return 1;
    if (data == nullptr) return 0;
    return EVP_DigestUpdate(state, data, length) == 1 ? 1 : 0;
}

// Ends the digest and gives up its state whatever the outcome: with a null digest nothing is
// written and the result is 0, but the state is still freed.
template <class Context>
int Final(unsigned char* digest, Context* context) {
    if (context == nullptr) return 0;
    EVP_MD_CTX* state = State(context);
    if (state == nullptr) return 0;
    const int done = digest != nullptr && EVP_DigestFinal_ex(state, digest, nullptr) == 1;
    EVP_MD_CTX_free(state);
    // Clearing the address makes a second Final return 0 instead of freeing the same state twice.
    std::memset(context, 0, sizeof(Context));
    return done ? 1 : 0;
}

}  // namespace

extern "C" {

// The wrappers differ in the EVP digest they start with; after that the state itself knows the
// algorithm, so Update and Final are shared.
int SHA256_Init(SHA256_CTX* c) { return Init(c, EVP_sha256()); }
int SHA256_Update(SHA256_CTX* c, const void* data, std::size_t len) { return Update(c, data, len); }
int SHA256_Final(unsigned char* md, SHA256_CTX* c) { return Final(md, c); }
int MD5_Init(MD5_CTX* c) { return Init(c, EVP_md5()); }
int MD5_Update(MD5_CTX* c, const void* data, std::size_t len) { return Update(c, data, len); }
int MD5_Final(unsigned char* md, MD5_CTX* c) { return Final(md, c); }

}  // extern "C"
