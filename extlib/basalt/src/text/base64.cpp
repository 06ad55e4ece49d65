// Base64 encoder and strict decoder.
#include "basalt/text/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace basalt {

namespace {

// Turns bytes into Base64 text and back, in one piece or in several. Between Feed calls both
// classes keep an unfinished group in pending_; the call with final set closes the text, where the
// encoder writes the pads and the decoder checks them. Output collects in text_ or bytes_ until a
// Take method swaps it out. Each Feed sizes its output first and then writes through a raw
// pointer, so the size formulas and the write loops must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
// Has to lie above 63, the largest sextet, because Base64Decoder::Feed spots bad characters by
// that limit.
constexpr unsigned char kNotInAlphabet = 0xFF;

constexpr std::array<unsigned char, 256> MakeDecodeTable() {
    std::array<unsigned char, 256> table{};
    table.fill(kNotInAlphabet);
    for (unsigned char sextet = 0; sextet < 64; ++sextet) {
        table[static_cast<unsigned char>(kAlphabet[sextet])] = sextet;
    }
    return table;
}

constexpr std::array<unsigned char, 256> kDecodeTable = MakeDecodeTable();

// The two characters of every 12 bits, the first in the low byte (the order in memory).
constexpr std::array<std::uint16_t, 4096> MakePairTable() {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned bits = 0; bits < 4096; ++bits) {
        // For bits 1 the characters are 'A' (0x41) and 'B' (0x42), stored as 0x4241, which a
        // little-endian copy writes as "AB".
        table[bits] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[bits >> 6]) |
                                       static_cast<unsigned char>(kAlphabet[bits & 63]) << 8);
    }
    return table;
}

constexpr std::array<std::uint16_t, 4096> kPairTable = MakePairTable();

// On a big-endian machine the table entries would come out with their characters swapped, and the
// byte swap in EncodeSixes would be wrong.
static_assert(std::endian::native == std::endian::little);

// Encodes whole groups of six bytes through the pair table while eight can be loaded; returns
// the bytes consumed.
std::size_t EncodeSixes(const unsigned char* data, std::size_t size, char*& out) {
    std::size_t i = 0;
    // Each step loads eight bytes but uses six, so the test keeps the load inside the input. With
    // 14 bytes it runs at 0 and 6 and returns 12; the caller encodes the last two.
    for (; size - i >= 8; i += 6, out += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof(word));
        // Puts the first input byte on top. Bits 63 to 16 then hold the six bytes, cut into four
        // 12-bit indices; the low 16 bits are the two extra bytes and are encoded in the next
        // step.
        word = __builtin_bswap64(word);
        const std::uint64_t text = std::uint64_t{kPairTable[(word >> 52) & 0xFFF]} |
                                   std::uint64_t{kPairTable[(word >> 40) & 0xFFF]} << 16 |
                                   std::uint64_t{kPairTable[(word >> 28) & 0xFFF]} << 32 |
                                   std::uint64_t{kPairTable[(word >> 16) & 0xFFF]} << 48;
        std::memcpy(out, &text, sizeof(text));
    }
    return i;
}

// The bytes 4D 61 6E form the sextets 19, 22, 5 and 46, which give "TWFu".
inline void EncodeGroup(unsigned char b0, unsigned char b1, unsigned char b2, char* out) {
    const unsigned group = unsigned{b0} << 16 | unsigned{b1} << 8 | b2;
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = kAlphabet[(group >> 6) & 63];
    out[3] = kAlphabet[group & 63];
}

// Takes sextets of at most 63; the casts drop the bits that belong to the byte before. From 19,
// 22, 5 and 46 the second byte is 22 << 4 | 5 >> 2 = 353, cut to 97 (0x61).
inline void DecodeGroup(unsigned s0, unsigned s1, unsigned s2, unsigned s3, unsigned char* out) {
    out[0] = static_cast<unsigned char>(s0 << 2 | s1 >> 4);
    out[1] = static_cast<unsigned char>(s1 << 4 | s2 >> 2);
    out[2] = static_cast<unsigned char>(s2 << 6 | s3);
}

}  // namespace

void Base64Encoder::Feed(const unsigned char* data, std::size_t size, bool final) {
    const std::size_t total = pending_count_ + size;
    const std::size_t remainder = total % 3;
    const std::size_t old_size = text_.size();
    // Four characters for each whole group, and four more for a padded one at the end. One pending
    // byte and four new ones with final set make a total of 5, so 4 + 4 = 8 characters.
    text_.resize(old_size + total / 3 * 4 + (final && remainder != 0 ? 4 : 0));
    char* out = text_.data() + old_size;

    std::size_t i = 0;
    // Completes the group left by the last call. When the total is still below three, the new
    // bytes just join pending_ further down.
    if (pending_count_ != 0 && total >= 3) {
        unsigned char group[3] = {pending_[0], pending_[1], 0};
        for (; pending_count_ < 3; ++pending_count_) group[pending_count_] = data[i++];
        EncodeGroup(group[0], group[1], group[2], out);
        out += 4;
        pending_count_ = 0;
    }
    if (size - i >= 8) i += EncodeSixes(data + i, size - i, out);
    for (; size - i >= 3; i += 3, out += 4) EncodeGroup(data[i], data[i + 1], data[i + 2], out);
    // At most two bytes are pending after this loop, as a third would have completed a group
    // above.
    for (; i < size; ++i) pending_[pending_count_++] = data[i];

    if (!final || pending_count_ == 0) return;
    const unsigned char b1 = pending_count_ == 2 ? pending_[1] : 0;
    // Missing bytes count as zero and their characters become pads: the single byte 4D gives
    // "TQ==", two bytes give one pad. Empty input has returned already and adds no text.
    EncodeGroup(pending_[0], b1, 0, out);
    out[3] = kPad;
    if (pending_count_ == 1) out[2] = kPad;
    pending_count_ = 0;
}

std::string Base64Encoder::TakeText() {
    std::string text;
    text.swap(text_);
    return text;
}

// After a failure each further call returns false until Reset. An empty piece with final set still
// runs Finish.
bool Base64Decoder::Feed(const char* first, const char* last, bool final) {
    if (failed_) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(first);
    const auto* const end = reinterpret_cast<const unsigned char*>(last);
    const auto size = static_cast<std::size_t>(end - in);
    if (size != 0) {
        // Room for exactly the bytes a valid text gives: trailing pads carry none.
        std::size_t bound = (pending_count_ + size) / 4 * 3;
        if (final) {
            std::size_t pads = 0;
            while (pads < size && end[-1 - static_cast<std::ptrdiff_t>(pads)] == kPad) ++pads;
            // For "TQ==" this is (4 - 2) * 3 / 4 = 1 byte. The loop does not write that byte;
            // Finish appends it, and it fits the capacity made here, since shrinking a vector
            // keeps its capacity.
            bound = (pending_count_ + size - pads) * 3 / 4;
        }
        const std::size_t old_size = bytes_.size();
        bytes_.resize(old_size + bound);
        unsigned char* out = bytes_.data() + old_size;

        while (in != end) {
            // The fast loop may run only at a group boundary and before the first pad; otherwise
            // it would decode characters that have to be refused after a pad.
            if (pending_count_ == 0 && pad_count_ == 0) {
                for (; end - in >= 4; in += 4, out += 3) {
                    const unsigned s0 = kDecodeTable[in[0]];
                    const unsigned s1 = kDecodeTable[in[1]];
                    const unsigned s2 = kDecodeTable[in[2]];
                    const unsigned s3 = kDecodeTable[in[3]];
                    // Valid sextets use the low six bits, so the OR exceeds 63 exactly when one of
                    // the four is kNotInAlphabet. Pads are outside the alphabet and leave the loop
                    // here too.
                    if ((s0 | s1 | s2 | s3) > 63) break;
                    DecodeGroup(s0, s1, s2, s3, out);
                }
                if (in == end) break;
            }
            // A pad, a bad character or a group split between pieces: one character at a time.
            const unsigned char c = *in++;
            if (c == kPad) {
                // Counted across pieces, so "=" at the end of one and "=" at the start of the next
                // make two.
                if (++pad_count_ > 2) return Fail();
                continue;
            }
            const unsigned char sextet = kDecodeTable[c];
            if (sextet == kNotInAlphabet || pad_count_ != 0) return Fail();
            if (pending_count_ < 3) {
                pending_[pending_count_++] = sextet;
                continue;
            }
            DecodeGroup(pending_[0], pending_[1], pending_[2], sextet, out);
            out += 3;
            pending_count_ = 0;
        }
        // Cuts the room not written to. A piece "TQ==" without final makes room for three bytes
        // and writes none; its two sextets wait in pending_.
        bytes_.resize(static_cast<std::size_t>(out - bytes_.data()));
    }
    return final ? Finish() : true;
}

bool Base64Decoder::Finish() {
    // The bits of the last sextet that the padding drops are not checked.
    switch (pending_count_) {
        case 0:
            break;
        case 2:
            if (pad_count_ != 2) return Fail();
            // Two sextets carry 12 bits: one byte and four bits to drop. Without its two pads,
            // "TQ" is refused.
            bytes_.push_back(static_cast<unsigned char>(pending_[0] << 2 | pending_[1] >> 4));
            break;
        case 3:
            if (pad_count_ != 1) return Fail();
            bytes_.push_back(static_cast<unsigned char>(pending_[0] << 2 | pending_[1] >> 4));
            bytes_.push_back(static_cast<unsigned char>(pending_[1] << 4 | pending_[2] >> 2));
            break;
        default:
            // One sextet is left, and its six bits cannot fill a byte.
            return Fail();
    }
    // Clearing both counts lets the next Feed begin a new text; its bytes are added after those
    // not yet taken.
    pending_count_ = 0;
    pad_count_ = 0;
    return true;
}

// Also discards bytes decoded from earlier pieces, so that no partial result can be taken.
bool Base64Decoder::Fail() {
    failed_ = true;
    bytes_.clear();
    return false;
}

std::vector<unsigned char> Base64Decoder::TakeBytes() {
    std::vector<unsigned char> bytes;
    bytes.swap(bytes_);
    return bytes;
}

void Base64Decoder::Reset() { *this = Base64Decoder{}; }

std::string Base64Encode(const std::vector<unsigned char>& bytes) {
    Base64Encoder encoder;
    encoder.Feed(bytes.data(), bytes.size(), true);
    return encoder.TakeText();
}

bool Base64Decode(const std::string& text, std::vector<unsigned char>& out) {
    return Base64Decode(text.data(), text.data() + text.size(), out);
}

bool Base64Decode(const char* first, const char* last, std::vector<unsigned char>& out) {
    Base64Decoder decoder;
    // Decodes into the decoder's own buffer, so out keeps its old contents on failure.
    if (!decoder.Feed(first, last, true)) return false;
    out = decoder.TakeBytes();
    return true;
}

}  // namespace basalt
