// Accounts: a random salt per account and PBKDF2-HMAC-SHA256 over the password.
#include "service/accounts.h"

#include "database.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace Orvex::Service {

namespace {

// Adding and verifying are separate calls that share only the accounts table in service.db: each
// opens the database itself, creating folder and table when missing. Adding hashes the password
// under a fresh salt and writes one row; verifying reads that row's salt and count, derives again
// and compares. Exceptions from either path end as E_FAIL, since both functions are noexcept.
constexpr int kIterations = 200'000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS accounts (user TEXT PRIMARY KEY, salt BLOB NOT NULL, "
    "hash BLOB NOT NULL, iterations INTEGER NOT NULL)";

// The output is sized before the call because its size tells PBKDF2 how many bytes to produce.
// False means the derivation failed and hash must not be used.
bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>* hash) {
    hash->assign(kHashBytes, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(hash->size()), hash->data()) == 1;
}

std::unique_ptr<detail::Database> OpenAccounts(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto db = std::make_unique<detail::Database>(folder / "service.db");
    db->Execute("PRAGMA journal_mode=WAL");
    db->Execute(kSchema);
    return db;
}

}  // namespace

HRESULT AddAccount(const std::filesystem::path& data_folder, const std::string& user,
                   const std::string& password) noexcept {
    // Checked before any work, so a refused call creates neither folder nor database.
    if (user.empty() || password.empty()) return E_INVALIDARG;
    try {
        std::vector<unsigned char> salt(kSaltBytes);
        std::vector<unsigned char> hash;
        if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
            !Derive(password, salt, kIterations, &hash)) {
            return E_FAIL;
        }
        auto db = OpenAccounts(data_folder);
        // The user is the primary key, so adding an existing name replaces its salt, hash and
        // count together.
        db->Prepare(
              "INSERT OR REPLACE INTO accounts (user, salt, hash, iterations) VALUES "
              "(?, ?, ?, ?)")
            .Bind(1, user)
            .Bind(2, salt)
            .Bind(3, hash)
            .Bind(4, kIterations)
            .Run();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT VerifyAccount(const std::filesystem::path& data_folder, const std::string& user,
                      const std::string& password) noexcept {
    try {
        auto db = OpenAccounts(data_folder);
        auto s = db->Prepare("SELECT salt, hash, iterations FROM accounts WHERE user = ?");
        s.Bind(1, user);
        if (!s.Step()) return E_ACCESSDENIED;
        const auto salt = s.Blob(0);
        const auto stored = s.Blob(1);
        const auto iterations = s.Int(2);
        // The count comes from the row, so rows stay verifiable if kIterations changes. The upper
        // bound limits the work and keeps the cast to int lossless.
        if (iterations < 1 || iterations > 10'000'000) return E_FAIL;
        std::vector<unsigned char> hash;
        if (!Derive(password, salt, static_cast<int>(iterations), &hash)) return E_FAIL;
        // Sizes are compared first because CRYPTO_memcmp reads hash.size() bytes from both
        // buffers; its running time does not depend on where they differ.
        return stored.size() == hash.size() &&
                       CRYPTO_memcmp(stored.data(), hash.data(), hash.size()) == 0
                   ? S_OK
                   : E_ACCESSDENIED;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace Orvex::Service
