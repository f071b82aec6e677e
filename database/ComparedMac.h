#pragma once

#include <QString>

// A MAC address as the database compares it: the SQL text of `operand` (a
// column or a placeholder) without the separators ":", "-", "." and blanks, in
// upper case. Applied to the stored column and to the bound value alike, so a
// row holds its address in any form a device sent ("cc:00:...", "CC-00-...",
// "cc0011223344") and is still found; nothing is rewritten to compare it.
inline QString comparedMac(const QString &operand)
{
    return QStringLiteral(
               "UPPER(REPLACE(REPLACE(REPLACE(REPLACE(%1,':',''),'-',''),'.',''),' ',''))")
        .arg(operand);
}
