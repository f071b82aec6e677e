#include "ui/dialogs/IPV4Validator.h"

#include "app/base/Ipv4.h"
#include "app/services/GeneralUtilities.h"

#include <QStringList>

namespace {

const QChar kBlank = QLatin1Char(' ');
const QChar kDot = QLatin1Char('.');

// A "." typed inside a group splits the text into five parts: rebuild four
// groups, the typed dot closing its group. `pos` moves to the start of the
// group that follows a closed one, or stays at the start of a group that the
// dot emptied.
QString closeGroupAtTypedDot(const QStringList &parts, int &pos)
{
    QString rebuilt;
    int i = 0;
    while (i < parts.size()) {
        const QString &part = parts[i];
        if (part.isEmpty()) {
            pos = rebuilt.size();
            rebuilt += QStringLiteral("   .");
            i += 2; // the rest of the group that held the dot
        } else if (part.size() < 3) {
            rebuilt += part.leftJustified(3, kBlank) + kDot;
            pos = rebuilt.size();
            i += 2;
        } else {
            rebuilt += part + kDot;
            i += 1;
        }
    }
    rebuilt.chop(1);
    return rebuilt;
}

// Blanks removed; a number written in its plain decimal form ("007" and " 7 "
// give "7"); anything else left as it was, blanks included.
QString normalizedGroup(const QString &group)
{
    QString digits = group;
    digits.remove(kBlank);
    bool isNumber = false;
    const int value = digits.toInt(&isNumber, 10);
    return isNumber ? QString::number(value) : group;
}

} // namespace

IPV4Validator::IPV4Validator(int firstWildcardOctet, QObject *parent)
    : QValidator(parent), firstWildcardOctet(firstWildcardOctet)
{
}

QValidator::State IPV4Validator::validate(QString &input, int &pos) const
{
    if (input.isEmpty())
        return Acceptable;

    QStringList parts = input.split(kDot);
    if (parts.size() > 5)
        return Invalid;
    if (parts.size() == 5)
        input = closeGroupAtTypedDot(parts, pos);

    QStringList groups = input.split(kDot);
    const int n = groups.size();
    if (n > 4)
        return Invalid;

    for (QString &group : groups)
        group = normalizedGroup(group);
    // Only four groups have a masked form; fewer stay as they are.
    if (n == 4)
        groups = GeneralUtilities::toMaskedIPText(groups.join(kDot)).split(kDot);

    bool incomplete = n < 4;
    for (int i = 0; i < n; ++i) {
        const QString group = groups[i].trimmed();
        if (group.isEmpty()) {
            incomplete = true;
            continue;
        }
        quint32 octet = 0;
        if (Ipv4::parseOctet(group, &octet))
            continue;
        if (group != QLatin1String("*") || i < firstWildcardOctet)
            return Invalid;
    }

    input = groups.join(kDot);
    return incomplete ? Intermediate : Acceptable;
}
