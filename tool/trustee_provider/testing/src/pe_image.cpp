/*
 * Builds a small PE file in memory, header by header in file order. WritePeImage first works out
 * the sizes that several header fields repeat, then drives a Writer, which keeps a cursor into the
 * output vector and stores numbers least significant byte first. Header fields carry no offsets:
 * each lands where the widths written since the last At put it, so adding, dropping or resizing
 * one shifts those after it.
 */
#include "trustee_testing/pe_image.h"

#include <algorithm>

namespace trustee_testing {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    // Moves the cursor; a gap past the current end is filled with zeros, while moving back leaves
    // the bytes there for Bytes to overwrite.
    void At(std::size_t offset) {
        at_ = offset;
        if (out_.size() < at_) out_.resize(at_);
    }
    void Bytes(const void* data, std::size_t size) {
        if (out_.size() < at_ + size) out_.resize(at_ + size);
        std::copy_n(static_cast<const std::uint8_t*>(data), size, out_.begin() + at_);
        at_ += size;
    }
    void U8(std::uint8_t v) { Bytes(&v, 1); }
    void U16(std::uint16_t v) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        Bytes(b, 2);
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Zeros(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) U8(0);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> WritePeImage(const PeImageSpec& spec) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    // 96 fixed bytes in PE32 or 112 in PE32+, plus 16 directories of 8 bytes each.
    const std::uint32_t optional_size = spec.pe64 ? 240 : 224;
    // 24 is the 4-byte signature plus the 20-byte COFF header, 40 the single section header. By
    // default PE32 ends at 128 + 24 + 224 + 40 = 416, which rounds up to 512.
    const std::uint32_t headers_end = spec.header_at + 24 + optional_size + 40;
    const std::uint32_t headers_size =
        (headers_end + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
    const std::uint32_t code_size = static_cast<std::uint32_t>(
        (std::max<std::size_t>(spec.code.size(), 1) + kFileAlignment - 1) / kFileAlignment *
        kFileAlignment);

    // DOS header: the signature and the offset of the PE header.
    w.At(0);
    w.Bytes("MZ", 2);
    w.U16(0x90);  // bytes on the last page
    w.U16(3);     // pages
    w.At(60);
    w.U32(spec.header_at);

    // header_at must be at least 64, or these headers overwrite the offset field at 60.
    w.At(spec.header_at);
    w.Bytes("PE\0\0", 4);
    // COFF header.
    w.U16(spec.pe64 ? 0x8664 : 0x014C);
    w.U16(1);           // sections
    w.U32(0x5F000000);  // time stamp
    w.U32(0);
    w.U32(0);
    w.U16(static_cast<std::uint16_t>(optional_size));
    w.U16(spec.pe64 ? 0x0022 : 0x0102);
    // Optional header.
    w.U16(spec.pe64 ? 0x020B : 0x010B);
    w.U8(14);
    w.U8(0);
    w.U32(code_size);          // size of code
    w.U32(0);                  // initialised data
    w.U32(0);                  // uninitialised data
    w.U32(kSectionAlignment);  // entry point
    w.U32(kSectionAlignment);  // base of code
    if (spec.pe64) {
        w.U64(0x140000000ull);
    } else {
        // This field and the 4-byte image base are together as wide as the 8-byte base of PE32+,
        // so the checksum stays 88 bytes from the signature in both layouts.
        w.U32(0);  // base of data
        w.U32(0x400000);
    }
    w.U32(kSectionAlignment);
    w.U32(kFileAlignment);
    w.U16(6);  // operating system version
    w.U16(0);
    w.U16(0);  // image version
    w.U16(0);
    w.U16(6);  // subsystem version
    w.U16(0);
    w.U32(0);                      // Win32 version
    // One page for the headers and one for the section, which holds while each fits in 4096 bytes.
    w.U32(2 * kSectionAlignment);  // size of image
    w.U32(headers_size);
    w.U32(0);  // checksum
    w.U16(3);  // console subsystem
    w.U16(0x8140);
    if (spec.pe64) {
        w.U64(0x100000);
        w.U64(0x1000);
        w.U64(0x100000);
        w.U64(0x1000);
    } else {
        w.U32(0x100000);
        w.U32(0x1000);
        w.U32(0x100000);
        w.U32(0x1000);
    }
    w.U32(0);   // loader flags
    w.U32(16);  // data directories
    w.Zeros(16 * 8);
    // The code section.
    w.Bytes(".text\0\0\0", 8);
    w.U32(static_cast<std::uint32_t>(std::max<std::size_t>(spec.code.size(), 1)));
    w.U32(kSectionAlignment);
    w.U32(code_size);
    w.U32(headers_size);
    w.U32(0);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U32(0x60000020);

    w.At(headers_size);
    w.Bytes(spec.code.data(), spec.code.size());
    // Pads the section with zeros to its declared raw size; the default one-byte code gives 512 +
    // 512 = 1024 bytes.
    out.resize(headers_size + code_size);
    return out;
}

}  // namespace trustee_testing
