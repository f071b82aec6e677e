#pragma once

// Password hashes as builds that derived them with Qt's QPasswordDigestor
// stored them, with their passwords: every one must stay valid.

#include <QList>
#include <QString>

struct EarlierPasswordHash
{
    const char *tag;
    QString password;
    QString hash;
};

inline QList<EarlierPasswordHash> earlierPasswordHashes()
{
    return {
        {"default iterations", QStringLiteral("fixture-Admin-1"),
         QStringLiteral("pbkdf2-sha256$100000$hxrInOuSCkVxwvypWXkMoA==$"
                        "lG5M0sXPokcJ7qxPFSJ/Zt0id7GJr9PrSvwNEqDJ9D4=")},
        {"UTF-8, 1000 iterations", QStringLiteral("Grüße, Zoë 1"),
         QStringLiteral("pbkdf2-sha256$1000$Qh1xiZgOjnWYGoxZYNiWwg==$"
                        "DZ0SapLpj/vc4mpeSRG6huc0xxyga2P1zVyJtMwmaSk=")},
        {"a separator", QStringLiteral("Grüße|pass word"),
         QStringLiteral("pbkdf2-sha256$1000$mg2hibp8PtfFj2pyM7nCZw==$"
                        "TSkkxG/Hv6PlfQCpwO2yVNrQspVyCVjN4SqBQt/RQcs=")},
        {"empty password", QString(),
         QStringLiteral("pbkdf2-sha256$1000$M4RtyM1XCvUDRNIoWKccXA==$"
                        "NG6B+0blqiNaQTe/gMyOxD5SzVThfLiNPX0veO9UXoE=")},
    };
}
