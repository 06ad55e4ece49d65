// The digest functions of the OpenSSL crypto library module libeay.dll (libeay.so here), as
// callers that load it at run time declare them: contexts of the library's sizes, zeroed by the
// caller, set up by *_Init, fed by *_Update and finished by *_Final (1 success, 0 failure).
#pragma once

#include <cstddef>

// Note: a context that was set up holds the library's state until its *_Final call; every
// successful *_Init must be followed by *_Final.
struct SHA256_CTX {
    unsigned int h[8];
    unsigned int Nl, Nh;
    unsigned int data[16];
    unsigned int num, md_len;
};
struct MD5_CTX {
    unsigned int A, B, C, D;
    unsigned int Nl, Nh;
    unsigned int data[16];
    unsigned int num;
};
static_assert(sizeof(SHA256_CTX) == 112 && sizeof(MD5_CTX) == 92);

using PFN_SHA256_Init = int (*)(SHA256_CTX* c);
using PFN_SHA256_Update = int (*)(SHA256_CTX* c, const void* data, std::size_t len);
using PFN_SHA256_Final = int (*)(unsigned char* md, SHA256_CTX* c);
using PFN_MD5_Init = int (*)(MD5_CTX* c);
using PFN_MD5_Update = int (*)(MD5_CTX* c, const void* data, std::size_t len);
using PFN_MD5_Final = int (*)(unsigned char* md, MD5_CTX* c);
