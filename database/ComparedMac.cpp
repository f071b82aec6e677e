#include "database/ComparedMac.h"

#include "app/base/LocalNetwork.h"
#include "database/DatabaseOperation.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace ComparedMac {

namespace {
std::atomic<bool> recognised{true};

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

bool enabled()
{
    return recognised.load(std::memory_order_relaxed);
}

void setEnabled(bool on)
{
    recognised.store(on, std::memory_order_relaxed);
}

QString withoutSeparators(QString pattern)
{
    // The characters sql() removes, and no others.
    pattern.remove(QLatin1Char(':'));
    pattern.remove(QLatin1Char('-'));
    pattern.remove(QLatin1Char('.'));
    pattern.remove(QLatin1Char(' '));
    return pattern;
}

QString storedFormPattern(const QString &compared)
{
    if (compared.size() != 12)
        return QString();
    QStringList pairs;
    for (int i = 0; i < compared.size(); i += 2) {
        QString pair;
        for (const QChar c : {compared[i], compared[i + 1]}) {
            if (c == QLatin1Char('_'))
                pair += QStringLiteral("[0-9A-F]");
            else if (isHexDigit(c))
                pair += c.toUpper();
            else
                return QString();
        }
        pairs << pair;
    }
    return pairs.join(QLatin1Char(':'));
}

bool OtherForms::catchUp(DatabaseOperation &op)
{
    QSqlQuery query = op.query();
    query.setForwardOnly(true);
    if (!op.exec(query, "SELECT DeviceID, MACAddress FROM Device WHERE DeviceID > :LastRead",
                 {{":LastRead", m_lastReadId}}))
        return false;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        m_lastReadId = std::max(m_lastReadId, id);
        const QString text = query.value(1).toString();
        const QString hex = LocalNetwork::normalisedMac(text);
        if (hex.isEmpty() || LocalNetwork::storedMac(text) == text)
            continue;
        const QString digits = hex.toUpper();
        m_byDigits[digits].append(int(id));
        m_byId.insert(int(id), digits);
    }
    return true;
}

void OtherForms::forget(int deviceId)
{
    const auto found = m_byId.constFind(deviceId);
    if (found == m_byId.constEnd())
        return;
    QList<int> &ids = m_byDigits[found.value()];
    ids.removeAll(deviceId);
    if (ids.isEmpty())
        m_byDigits.remove(found.value());
    m_byId.erase(found);
}

void OtherForms::reset()
{
    m_lastReadId = 0;
    m_byDigits.clear();
    m_byId.clear();
}

} // namespace ComparedMac
