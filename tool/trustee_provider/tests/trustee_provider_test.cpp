// The signer of real files: PE images written here and signed by osslsigncode with a CA made by
// the openssl tool for the run, a catalog signed by the same signer in the catalog folder of a
// test drive, and the default record with its log line for what cannot be read.
#include "trustee_provider/trustee_provider.h"

#include "logging/log_event.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/logger_sink.h"
#include "trustee_provider/crypto_provider.h"
#include "trustee_testing/pe_image.h"

#include "crypt/certificates.h"
#include "crypt/mscat.h"
#include "kernel/drive_table.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Returns 0 when the command ran and succeeded. The redirection is appended to the text, so it
// covers the last command if there are several.
int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Single quotes keep spaces and braces in a path from the shell; the path itself must not contain
// a single quote.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// The temporary stream closes the file before the function returns, so a tool started next sees
// all its bytes.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The SHA-1 thumbprint of a PEM certificate.
std::wstring Thumbprint(const fs::path& pem) {
    FILE* file = std::fopen(pem.c_str(), "r");
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    unsigned char* der = nullptr;
    // With a null der, i2d_X509 allocates the buffer itself, which is why it is released with
    // OPENSSL_free. The thumbprint is taken over this DER form, not over the PEM text.
    const int length = i2d_X509(certificate, &der);
    unsigned char digest[20];
    unsigned int size = 0;
    EVP_Digest(der, length, digest, &size, EVP_sha1(), nullptr);
    OPENSSL_free(der);
    X509_free(certificate);
    return tool::crypt::hex_text(digest, size);
}

// DER of a minimal element.
Bytes Element(std::uint8_t tag, const Bytes& contents) {
    // Lengths below 128 take one byte; longer ones take 0x82 and two bytes, high byte first, so
    // 300 becomes 82 01 2C. The contents must therefore stay below 65536 bytes.
    Bytes out = {tag};
    if (contents.size() < 128) {
        out.push_back(static_cast<std::uint8_t>(contents.size()));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(contents.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(contents.size()));
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// Joins encoded elements in order, so that they can serve as the contents of an enclosing Element.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A certificate trust list naming each hash by its hex text in UTF-16, as catalogs do.
Bytes TrustList(const std::vector<Bytes>& hashes) {
    const Bytes catalog_list = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04,
                                0x01, 0x82, 0x37, 0x0C, 0x01, 0x01};  // 1.3.6.1.4.1.311.12.1.1
    const Bytes member = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04,
                          0x01, 0x82, 0x37, 0x0C, 0x01, 0x02};  // 1.3.6.1.4.1.311.12.1.2
    Bytes subjects;
    // Each subject is a sequence of an octet string with the hash's text and an empty attribute
    // set. A 20-byte SHA-1 gives 40 hex digits and so an 80-byte string.
    for (const Bytes& hash : hashes) {
        Bytes tag;
        for (const wchar_t c : tool::crypt::hex_text(hash.data(), hash.size())) {
            // Hex digits are ASCII, so the low byte followed by a zero is their UTF-16
            // little-endian form.
            tag.push_back(static_cast<std::uint8_t>(c));
            tag.push_back(0);
        }
        subjects =
            Concat({subjects, Element(0x30, Concat({Element(0x04, tag), Element(0x31, {})}))});
    }
    const std::string time = "261228000000Z";
    // The order is fixed by the format: list usage, list identifier, time, subject algorithm,
    // subjects. Tag 0x17 marks the time as UTCTime.
    return Element(0x30, Concat({Element(0x30, catalog_list), Element(0x04, {1, 2, 3, 4}),
                                 Element(0x17, Bytes(time.begin(), time.end())),
                                 Element(0x30, Concat({member, Element(0x05, {})})),
                                 Element(0x30, subjects)}));
}

// The Authenticode SHA-1 of an unsigned PE32 image written by the test writer.
Bytes CatalogHash(const Bytes& image) {
    // Valid for PE32 images with the default header offset alone, since both the offset and the
    // position of the certificate entry are taken as given rather than read from the image.
    const std::size_t h = trustee_testing::PeImageSpec{}.header_at;
    const std::size_t entry = h + trustee_testing::kSecurityEntry32Offset;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, image.data(), h + 88);
    EVP_DigestUpdate(context, image.data() + h + 92, entry - (h + 92));
    // Skips the 8-byte certificate entry and runs to the end of the image, the last of three
    // ranges that leave out the checksum and this entry.
    EVP_DigestUpdate(context, image.data() + entry + 8, image.size() - entry - 8);
    Bytes digest(20);
    EVP_DigestFinal_ex(context, digest.data(), nullptr);
    EVP_MD_CTX_free(context);
    return digest;
}

// Keeps the texts the "trustee" logger writes.
class RecordingSink : public logging::logger_sink {
public:
    // Holds a reference, so the vector must outlive the sink's registration with the logger.
    explicit RecordingSink(std::vector<std::string>& lines) : lines_(lines) {}
    void set_filter(const std::shared_ptr<logging::filter>& f) override { filter_ = f; }
    std::shared_ptr<logging::filter> get_filter() const override { return filter_; }
    const std::wstring& name() const override { return name_; }
    // Keeps one text per event, so the number of lines equals the number of events that reached
    // this sink.
    void write(const logging::log_event& event) override { lines_.push_back(event.message); }

private:
    std::vector<std::string>& lines_;
    std::shared_ptr<logging::filter> filter_;
    // The test removes the sink from its logger by this name, so the two must stay equal.
    std::wstring name_ = L"recording";
};

// The authority and the two signer certificates are made once for the suite and shared, while
// every test gets an empty drive of its own, so files and catalogs of one test cannot affect
// another.
class TrusteeProvider : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps parallel runs apart, and the removal clears what an earlier process
        // with the same id may have left.
        folder_ = fs::temp_directory_path() / ("trustee." + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::string openssl = Quote(OPENSSL_TOOL);
        const auto at = [](const char* name) { return Quote(folder_ / name); };
        ASSERT_EQ(RunQuietly(openssl +
                             " req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Test Root "
                             "CA/O=Test Lab' -keyout " +
                             at("ca.key") + " -out " + at("ca.pem")),
                  0);
        // Makes a key and a request, then has the test authority sign the request with the given
        // serial number. An ASSERT inside the lambda leaves the lambda alone, so setup goes on to
        // the next certificate after a failure.
        const auto issue = [&](const char* name, const char* subject, const char* serial) {
            const std::string key = std::string(name) + ".key";
            const std::string csr = std::string(name) + ".csr";
            const std::string pem = std::string(name) + ".pem";
            ASSERT_EQ(RunQuietly(openssl + " req -newkey rsa:2048 -nodes -subj '" + subject +
                                 "' -keyout " + at(key.c_str()) + " -out " + at(csr.c_str())),
                      0);
            ASSERT_EQ(RunQuietly(openssl + " x509 -req -days 2 -set_serial " + serial + " -in " +
                                 at(csr.c_str()) + " -CA " + at("ca.pem") + " -CAkey " +
                                 at("ca.key") + " -out " + at(pem.c_str())),
                      0);
        };
        // The serial's top byte A1 has its high bit set, so DER puts a zero byte before it to keep
        // the number positive; 7F01 below needs none. The tests expect that difference in the
        // serial text.
        issue("signer", "/C=RU/ST=Moscow/L=Zelenograd/O=Test Org/CN=Test Signer", "0x00A1B2C3");
        issue("plain", "/C=DE/O=Plain Org/CN=Plain Signer", "0x7F01");
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        // The drive table is shared by the process, so it is saved here and put back in TearDown.
        saved_drives_ = platform::DriveTable();
        drive_ = folder_ / ("drive." + std::to_string(++counter_));
        // The catalog folder has to exist at its Windows place on the drive, because Catalog
        // writes into it without creating it.
        fs::create_directories(drive_ / "Windows/System32/CatRoot" /
                               "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}");
        // C: becomes the only drive, backed by this test's folder, so paths under drive_
        // correspond to paths on C:.
        ASSERT_TRUE(platform::SetDriveTable({{L'C', drive_, DRIVE_FIXED, L""}}));
    }
    void TearDown() override { ASSERT_TRUE(platform::SetDriveTable(saved_drives_)); }

    // A PE image signed by the named certificate.
    fs::path Signed(const char* name, const char* signer, bool pe64, const std::string& extra) {
        // Writes name.in.exe and signs it into name.exe, so calls within one test need different
        // names. The extra text goes to the shell unquoted, so the caller quotes its own
        // arguments.
        trustee_testing::PeImageSpec spec;
        spec.pe64 = pe64;
        const fs::path unsigned_path = drive_ / (std::string(name) + ".in.exe");
        const fs::path signed_path = drive_ / (std::string(name) + ".exe");
        WriteBytes(unsigned_path, trustee_testing::WritePeImage(spec));
        const std::string certificate = Quote(folder_ / (std::string(signer) + ".pem"));
        const std::string key = Quote(folder_ / (std::string(signer) + ".key"));
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has
        // to return a path.
        EXPECT_EQ(RunQuietly(Quote(OSSLSIGNCODE) + " sign -certs " + certificate + " -key " + key +
                             " -h sha256 " + extra + " -in " + Quote(unsigned_path) + " -out " +
                             Quote(signed_path)),
                  0);
        return signed_path;
    }

    // A catalog in the catalog folder, signed by the signer, listing the images.
    void Catalog(const char* name, const std::vector<Bytes>& images) {
        // Hashes the images, writes the list to list.der and signs that file into the catalog
        // folder. A second call replaces list.der, but catalogs already made keep their own copy
        // of the content.
        std::vector<Bytes> hashes;
        for (const Bytes& image : images) hashes.push_back(CatalogHash(image));
        const fs::path list = drive_ / "list.der";
        WriteBytes(list, TrustList(hashes));
        const fs::path catalog =
            drive_ / "Windows/System32/CatRoot" / "{F750E6C3-38EE-11D1-85E5-00C04FC295EE}" / name;
        // The nodetach option puts the list inside the signed message, and econtent_type marks it
        // as a certificate trust list instead of plain data.
        ASSERT_EQ(
            RunQuietly(Quote(OPENSSL_TOOL) +
                       " cms -sign -binary -nodetach -nosmimecap -outform DER "
                       "-econtent_type 1.3.6.1.4.1.311.10.1 -in " +
                       Quote(list) + " -signer " + Quote(folder_ / "signer.pem") + " -inkey " +
                       Quote(folder_ / "signer.key") + " -out " + Quote(catalog)),
            0);
    }

    static fs::path folder_;
    // Counts up across the suite's tests, so each one gets a new drive folder under the shared
    // folder_.
    static int counter_;
    fs::path drive_;
    std::vector<platform::DriveEntry> saved_drives_;
};

fs::path TrusteeProvider::folder_;
int TrusteeProvider::counter_ = 0;

// In the default record embedded is true although nothing is signed, so embedded has a meaning
// only together with is_signed.
void ExpectDefault(const trustee_info& info, const char* label) {
    EXPECT_TRUE(info.embedded) << label;
    EXPECT_FALSE(info.is_signed) << label;
    EXPECT_FALSE(info.has_thumbprint) << label;
    EXPECT_EQ(info.thumbprint, L"") << label;
    EXPECT_EQ(info.publisher, L"") << label;
    EXPECT_EQ(info.signer_name, L"") << label;
}

// Both layouts: names, serial (least significant byte first, sign byte kept), thumbprint and the
// publisher attribute's program name and link.
TEST_F(TrusteeProvider, SignedImageGivesItsSigner) {
    for (const bool pe64 : {false, true}) {
        // The name differs by layout, so the second round does not write over the first round's
        // files.
        const fs::path file = Signed(pe64 ? "signed64" : "signed32", "signer", pe64,
                                     "-n 'Test Program' -i http://more.example/info");
        const trustee_info info = trustee_provider().get_trustee(file.wstring());
        EXPECT_TRUE(info.is_signed) << pe64;
        EXPECT_TRUE(info.embedded) << pe64;
        EXPECT_TRUE(info.has_thumbprint) << pe64;
        EXPECT_EQ(info.thumbprint.size(), 40u) << pe64;
        EXPECT_EQ(info.thumbprint, Thumbprint(folder_ / "signer.pem")) << pe64;
        // The DER bytes 00 A1 B2 C3 are printed from last to first, which leaves the sign byte at
        // the end: C3 B2 A1 00.
        EXPECT_EQ(info.serial_number, L"C3B2A100") << pe64;
        EXPECT_EQ(info.signer_name, L"Test Signer") << pe64;
        EXPECT_EQ(info.issuer_name, L"Test Root CA") << pe64;
        // The attributes keep the certificate's order and ST is shown as S, whereas the publisher
        // text below has a fixed order of O, L, S, C.
        EXPECT_EQ(info.subject_dn, L"C=RU; S=Moscow; L=Zelenograd; O=Test Org; CN=Test Signer")
            << pe64;
        EXPECT_EQ(info.issuer_dn, L"CN=Test Root CA; O=Test Lab") << pe64;
        EXPECT_EQ(info.publisher, L"O=Test Org, L=Zelenograd, S=Moscow, C=RU") << pe64;
        EXPECT_EQ(info.program_name, L"Test Program") << pe64;
        EXPECT_EQ(info.more_info_link, L"http://more.example/info") << pe64;
        // The signing options give a description and an information link but no publisher link, so
        // this one stays empty.
        EXPECT_EQ(info.publisher_link, L"") << pe64;
    }
}

// Without locality and state the labels stay with empty values; no publisher attribute leaves
// its strings empty.
TEST_F(TrusteeProvider, MissingAttributesLeaveEmptyValues) {
    const trustee_info info =
        trustee_provider().get_trustee(Signed("plain", "plain", false, "").wstring());
    EXPECT_TRUE(info.is_signed);
    EXPECT_EQ(info.publisher, L"O=Plain Org, L=, S=, C=DE");
    // The bytes 7F 01 reversed; the high bit of 7F is clear, so no sign byte follows.
    EXPECT_EQ(info.serial_number, L"017F");
    EXPECT_EQ(info.program_name, L"");
    EXPECT_EQ(info.more_info_link, L"");
}

// An unsigned image that a catalog lists is signed through the catalog; one that none lists,
// a missing file and a file that is no image give the default record, each with a log line.
TEST_F(TrusteeProvider, CatalogAndFailures) {
    // The two images differ in their first code byte alone, which is enough to give them different
    // hashes, so the catalog lists one and not the other.
    trustee_testing::PeImageSpec spec;
    spec.code = "\x90\xC3";
    const Bytes listed = trustee_testing::WritePeImage(spec);
    spec.code = "\xCC\xC3";
    const Bytes unlisted = trustee_testing::WritePeImage(spec);
    WriteBytes(drive_ / "listed.exe", listed);
    WriteBytes(drive_ / "unlisted.exe", unlisted);
    WriteBytes(drive_ / "text.txt", {'a', 'b', 'c'});
    // This file is no catalog but lies in the same folder, so it must not keep the search from
    // finding b.cat.
    WriteBytes(drive_ / "Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}/a.cat",
               {'n', 'o', 't'});
    Catalog("b.cat", {listed});

    // The file is given by its host path, while the catalog comes back as a path on the test drive
    // C:.
    const auto [catalog, hash] =
        trustee_provider().find_catalog_file((drive_ / "listed.exe").wstring());
    EXPECT_EQ(catalog,
              L"C:\\Windows\\System32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\b.cat");
    const Bytes expected_hash = CatalogHash(listed);
    EXPECT_EQ(hash, tool::crypt::hex_text(expected_hash.data(), expected_hash.size()));

    const trustee_info from_catalog =
        trustee_provider().get_trustee((drive_ / "listed.exe").wstring());
    EXPECT_TRUE(from_catalog.is_signed);
    EXPECT_FALSE(from_catalog.embedded);
    EXPECT_EQ(from_catalog.signer_name, L"Test Signer");
    EXPECT_EQ(from_catalog.thumbprint, Thumbprint(folder_ / "signer.pem"));

    // The provider takes its logger when it first logs, which applies the configuration to it;
    // the test's level and sink go on after that.
    const std::int32_t saved_enabled = logging::log_manager::enabled_.exchange(1);
    // This first failure makes the provider take its logger. It comes before the sink is added, so
    // it is not among the three lines counted below.
    trustee_provider().get_trustee((drive_ / "missing.exe").wstring());
    std::vector<std::string> lines;
    logging::log_manager& manager = logging::log_manager::default_manager();
    logging::logger log = manager.get_logger("trustee");
    const logging::priority::level_type saved_level = log.level();
    log.level(logging::priority::error);
    // The sink refers to the local vector and is therefore removed again below, before lines goes
    // out of scope.
    log.add_sink(std::make_shared<RecordingSink>(lines));
    struct Case {
        const char* label;
        fs::path path;
    } cases[] = {
        {"listed by no catalog", drive_ / "unlisted.exe"},
        {"missing", drive_ / "missing.exe"},
        {"not an image", drive_ / "text.txt"},
    };
    for (const Case& c : cases) {
        ExpectDefault(trustee_provider().get_trustee(c.path.wstring()), c.label);
    }
    log.remove_sink("recording");
    log.level(saved_level);
    logging::log_manager::enabled_.store(saved_enabled);
    // ASSERT, because the checks below read lines[0], which must exist.
    ASSERT_EQ(lines.size(), 3u);
    // A match at position 0 means that the line begins with this text. The text stops at the
    // opening parenthesis, so what follows it may change without breaking the test.
    EXPECT_EQ(lines[0].rfind("for file '" + (drive_ / "unlisted.exe").string() +
                                 "' failed with error: winapi error occured at source "
                                 "tool\\trustee_provider\\trustee_provider(",
                             0),
              0u)
        << lines[0];
    // 1168 is ERROR_NOT_FOUND: the image was readable, but no catalog listed its hash.
    EXPECT_NE(lines[0].find("error code 1168"), std::string::npos) << lines[0];
}

}  // namespace
