// Base64 text of byte vectors (standard alphabet, "=" padding, no line breaks) and its strict
// reader, one-shot and incremental.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace basalt {

// Incremental encoder: bytes fed in pieces; the final piece flushes the pending one or two bytes
// with their padding. The text never holds line breaks.
class Base64Encoder {
public:
    // Appends the text of the complete three-byte groups (and, when final, of the rest).
    void Feed(const unsigned char* data, std::size_t size, bool final);

    // Text written so far; TakeText hands it over and leaves the encoder empty.
    const std::string& Text() const { return text_; }
    std::string TakeText();

private:
    unsigned char pending_[2] = {};
    std::size_t pending_count_ = 0;
    std::string text_;
};

// Incremental strict decoder: text fed in pieces; the final piece checks the padding and flushes
// the pending sextets. Any character outside the alphabet and "=" fails, white space included.
// Note: a failure drops the bytes and is sticky; every later Feed returns false until Reset.
class Base64Decoder {
public:
    // Appends the bytes of the text's complete groups (and, when final, of the padded rest);
    // false when the text is not base64, now or in an earlier piece.
    [[nodiscard]] bool Feed(const char* first, const char* last, bool final);

    // Bytes decoded so far; TakeBytes hands them over and leaves the decoder empty.
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    std::vector<unsigned char> TakeBytes();

    // Forgets the pending sextets, the padding, the failure and the bytes.
    void Reset();

private:
    [[nodiscard]] bool Fail();
    [[nodiscard]] bool Finish();

    unsigned char pending_[3] = {};
    std::size_t pending_count_ = 0;
    std::size_t pad_count_ = 0;
    bool failed_ = false;
    std::vector<unsigned char> bytes_;
};

// Base64 text of the bytes; empty for no bytes.
std::string Base64Encode(const std::vector<unsigned char>& bytes);

// Decodes the whole text into out and returns true; on false (not base64) out is unchanged.
// The empty text, and "=" or "==" alone, give no bytes.
[[nodiscard]] bool Base64Decode(const std::string& text, std::vector<unsigned char>& out);
[[nodiscard]] bool Base64Decode(const char* first, const char* last,
                                std::vector<unsigned char>& out);

}  // namespace basalt
