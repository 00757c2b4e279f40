// Sanitizer builds of the tests only.
//
// SQLCipher derives every database key through OpenSSL's PBKDF2: 64,000 rounds, each of which
// allocates and frees OpenSSL's digest state. Through AddressSanitizer's allocator that costs
// about six times the derivation itself, and since every test opens its databases many times,
// the suite would not run in reasonable time. OpenSSL is not built with the sanitizer, so it
// gets the C library's allocator directly; the memory of the program, of Qt and of SQLCipher's
// own pages stays under the sanitizer. A mismatched free across the two heaps is still caught.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

void* allocate(std::size_t size, const char*, int)
{
    return __libc_malloc(size);
}

void* reallocate(void* block, std::size_t size, const char*, int)
{
    return __libc_realloc(block, size);
}

void release(void* block, const char*, int)
{
    __libc_free(block);
}

// Before main: OpenSSL accepts its allocator only before its first allocation.
const bool installed = [] {
    const bool done = CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;
    if (!done)
        std::fputs("OpenSSL allocated before its heap could be set: this run is slower\n", stderr);
    return done;
}();

} // namespace
