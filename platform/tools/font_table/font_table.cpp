// Writes the advance table of the bundled face (regular and bold) as C++ source, read from the
// TrueType files with FreeType. Run by hand when the table must change, then format its output
// with clang-format; the build only compiles that output. With the faces of Debian's
// fonts-dejavu-core (in /usr/share/fonts/truetype/dejavu/):
//   g++ -std=c++20 -O2 $(pkg-config --cflags freetype2) font_table.cpp -lfreetype -o font_table
//   ./font_table DejaVuSansCondensed.ttf DejaVuSansCondensed-Bold.ttf > src/gdi/font_table.cpp
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The characters the table covers; others take the advance of the missing-glyph box.
constexpr std::pair<unsigned, unsigned> kRanges[] = {
    {0x0020, 0x024F},  // Latin
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic
    {0x2000, 0x206F},  // punctuation
    {0x20A0, 0x20CF},  // currency signs
    {0x2100, 0x215F},  // letter-like symbols
    {0x2190, 0x21FF},  // arrows
    {0x2200, 0x22FF},  // mathematical operators
    {0x2500, 0x25FF},  // box drawing, blocks, shapes
};

struct Face {
    FT_Face face = nullptr;
    int ascender = 0;
    int descender = 0;
    int average = 0;
    int missing = 0;
};

bool Open(FT_Library library, const char* path, Face& out) {
    if (FT_New_Face(library, path, 0, &out.face) != 0) return false;
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(out.face, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(out.face, FT_SFNT_OS2));
    if (hhea == nullptr || os2 == nullptr) return false;
    out.ascender = hhea->Ascender;
    out.descender = -hhea->Descender;
    out.average = os2->xAvgCharWidth;
    if (FT_Load_Glyph(out.face, 0, FT_LOAD_NO_SCALE) != 0) return false;
    out.missing = static_cast<int>(out.face->glyph->advance.x);
    return true;
}

int Advance(const Face& face, unsigned ch) {
    const FT_UInt glyph = FT_Get_Char_Index(face.face, ch);
    if (glyph == 0) return face.missing;
    if (FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_SCALE) != 0) return face.missing;
    return static_cast<int>(face.face->glyph->advance.x);
}

void Write(const char* name, const Face& face) {
    int index = 0;
    for (const auto& [first, last] : kRanges) {
        std::printf("constexpr unsigned short %s%d[] = {", name, index++);
        for (unsigned ch = first; ch <= last; ++ch) {
            std::printf("%s%s%d", ch == first ? "" : ",", (ch - first) % 16 == 0 ? "\n    " : "",
                        Advance(face, ch));
        }
        std::printf("};\n");
    }
    std::printf("constexpr AdvanceRange %sRanges[] = {\n", name);
    index = 0;
    for (const auto& [first, last] : kRanges) {
        std::printf("    {0x%04X, 0x%04X, %s%d},\n", first, last, name, index++);
    }
    std::printf(
        "};\n\nextern const FaceTable %s;\nconst FaceTable %s = {%d, %d, %d, %d, %d, %sRanges,\n"
        "                           sizeof %sRanges / sizeof %sRanges[0]};\n\n",
        name, name, static_cast<int>(face.face->units_per_EM), face.ascender, face.descender,
        face.average, face.missing, name, name, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_table regular.ttf bold.ttf\n");
        return 2;
    }
    FT_Library library = nullptr;
    Face regular, bold;
    if (FT_Init_FreeType(&library) != 0 || !Open(library, argv[1], regular) ||
        !Open(library, argv[2], bold)) {
        std::fprintf(stderr, "font_table: cannot read the faces\n");
        return 1;
    }
    std::printf(
        "// Advance widths in font units of the bundled face, regular and bold, without kerning.\n"
        "// Written by platform/tools/font_table from the TrueType files; do not edit.\n"
        "#include \"gdi/font_table.h\"\n\nnamespace platform::gdi::detail {\n\n");
    Write("kRegularFace", regular);
    Write("kBoldFace", bold);
    std::printf("}  // namespace platform::gdi::detail\n");
    FT_Done_Face(regular.face);
    FT_Done_Face(bold.face);
    FT_Done_FreeType(library);
    return 0;
}
