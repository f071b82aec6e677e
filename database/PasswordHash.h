#pragma once

#include <QString>

// User passwords as the database stores them: salted PBKDF2-SHA256 hashes in
// the text form "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
namespace PasswordHash {

constexpr int DefaultIterations = 100000;

// A new hash of `password` with a random salt.
QString make(const QString &password, int iterations = DefaultIterations);

// True when `stored` is a hash of the form above.
bool isHash(const QString &stored);

// True when `password` matches `stored`. A stored value that is not a hash is
// a clear-text password left from an older file; it is compared as such, and
// `isClearText` (when given) is set so that the caller can rewrite the row as
// a hash. Comparisons take the same time whatever the contents.
bool verify(const QString &password, const QString &stored, bool *isClearText = nullptr);

} // namespace PasswordHash
