#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

//! Attachment encryption in the Matrix attachment format: AES-256-CTR with a random key
//! and a random 64-bit nonce (counter half zero), SHA-256 over the ciphertext.
class AttachmentCipher
{
public:
    struct Encrypted
    {
        std::vector<uint8_t> bytes;
        //! The encrypted-file object without "url".
        std::string fileJson;
    };

    static Encrypted encrypt(const std::vector<uint8_t>& plain);
    //! Checks the ciphertext's hash before anything is written; the plain file appears
    //! at \a outputPath only complete. Throws std::runtime_error with a coded message.
    static void decryptFile(const std::string& encryptedPath, const std::string& outputPath,
                            const std::string& fileJson);
};

} // namespace varnel
