/*
 * Computes two hashes as text: XXH64 of a file, read in blocks so that its size does not matter to
 * memory, and the C4 id of bytes already in memory. The library states are held by owners that
 * free them when an error is thrown. Failures are reported as exceptions, so a returned text is
 * always a full hash.
 */
#include "FileHashes.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zanread {
namespace {

constexpr std::size_t kReadBytes = 1 << 20;

struct StateDeleter
{
    void operator()(XXH64_state_t* state) const { XXH64_freeState(state); }
};

struct DigestDeleter
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// A number of 512 bits, most significant byte first, divided in place;
// returns the remainder.
int divide(std::array<std::uint8_t, 64>& number, int divisor)
{
    // Long division in base 256: the bytes 1, 0 divided by 58 give 0, 4 and the remainder 24. Each
    // remainder is below divisor, so each quotient fits in a byte.
    int remainder = 0;
    for (std::uint8_t& byte : number) {
        const int value = remainder * 256 + byte;
        byte = static_cast<std::uint8_t>(value / divisor);
        remainder = value % divisor;
    }
    return remainder;
}

} // namespace

std::string xxh64OfFile(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    const auto fail = [&] {
        // Reads errno, so it must be called before anything else can change it.
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    };
    if (!file) {
        fail();
    }
    std::unique_ptr<XXH64_state_t, StateDeleter> state(XXH64_createState());
    if (!state || XXH64_reset(state.get(), 0) != XXH_OK) {
        throw std::runtime_error("out of memory hashing " + path);
    }
    std::vector<unsigned char> buffer(kReadBytes);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0) {
            XXH64_update(state.get(), buffer.data(), got);
        }
        // A short read means the end or an error, and only ferror tells them apart; without it a
        // failing disk would yield the hash of part of a file. An empty file ends here at once.
        if (got < buffer.size()) {
            if (std::ferror(file.get())) {
                fail();
            }
            break;
        }
    }
    // Sixteen digits and the closing zero; the padding keeps leading zeros.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(XXH64_digest(state.get())));
    return hex;
}

std::string c4IdOf(const std::string& bytes)
{
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    std::array<std::uint8_t, 64> digest{};
    unsigned int size = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size()) {
        throw std::runtime_error("SHA-512 is not available");
    }
    // The digest as a base-58 number, 88 digits, padded with the alphabet's
    // zero ('1') in front.
    static const char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string digits(88, '1');
    // Each division yields the lowest remaining digit, so the text fills from the right and digest
    // is used up. 58 to the power 88 exceeds 2 to the power 512, so no digit is lost.
    for (std::size_t i = digits.size(); i-- > 0;) {
        digits[i] = kAlphabet[divide(digest, 58)];
    }
    return "c4" + digits;
}

} // namespace zanread
