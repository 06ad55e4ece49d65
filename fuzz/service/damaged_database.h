// What the fuzz targets over the service's damaged databases share: the input read as bytes,
// numbers and texts, and a file's bytes patched or its stored values overwritten from it.
#pragma once

#include "scratch_files.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace service_fuzz {

using fuzz_files::Check;
using fuzz_files::ReadAll;
using fuzz_files::ScratchFolder;
using fuzz_files::WriteAll;

// The input read front to back; past its end every byte reads as 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A little-endian number of that many bytes.
    std::uint64_t Number(int bytes);
    // At most count bytes, fewer at the input's end.
    std::string Text(std::size_t count);
    std::string Rest() { return Text(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The bytes with the input's patches applied: each a 3-byte offset, a count and that many bytes.
std::string Patched(std::string bytes, Input& input);

// A stored value the input may replace: a table and one of its columns.
struct Column {
    const char* table;
    const char* column;
};

// Replaces up to 16 stored values of the open database: for each a column, a row (below rows),
// a kind (integer, real, text, blob, null) and the value's bytes.
void Overwrite(sqlite3* db, std::span<const Column> columns, int rows, Input& input);

}  // namespace service_fuzz
