/*
 * Matches device MAC addresses whether a row holds the colon-joined stored form or an older free
 * form. OtherForms keeps an index of Device rows not in stored form. catchUp fills it from the
 * table, and written and forget update it for the program's own writes. It also caches a few
 * per-pattern outcomes, which any change to the index clears. searchCondition matches stored-form
 * rows with one LIKE, compares only the indexed rows both ways in a statement of their own, and
 * corrects the condition with id lists of the rows where the two answers differ.
 */
#include "database/ComparedMac.h"

#include "app/base/LocalNetwork.h"
#include "database/DatabaseOperation.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace ComparedMac {

namespace {
// Relaxed ordering: the flag is a lone switch, and no other data is published through it.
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

// Case is kept: "cc-00-11-22-33-44" gives "cc0011223344".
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
    // Example: "cc00112233_4" gives "cc:00:11:22:33:_4"; "%" is not accepted here, so callers
    // handle it before.
    if (compared.size() != 12)
        return QString();
    QStringList pairs;
    for (int i = 0; i < compared.size(); i += 2) {
        // Both characters of a pair are checked, and one bad character anywhere gives the empty
        // result.
        for (const QChar c : {compared[i], compared[i + 1]})
            if (c != QLatin1Char('_') && !isHexDigit(c))
                return QString();
        pairs << compared.mid(i, 2);
    }
    return pairs.join(QLatin1Char(':'));
}

bool isStoredForm(const QString &text)
{
    // What LocalNetwork::storedMac makes of twelve hex digits, tested without
    // making it: the table is read this way once per file.
    if (text.size() != 17)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Positions 2, 5, 8, 11 and 14 must be ':' and the rest upper-case hex, so
        // "cc:00:11:22:33:44" counts as another form.
        const bool fits = i % 3 == 2 ? c == QLatin1Char(':')
                                     : (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!fits)
            return false;
    }
    return true;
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
        // Raised for every row read, NULL MAC included, so no row is read twice by catchUp.
        m_lastReadId = std::max(m_lastReadId, id);
        const QVariant text = query.value(1);
        if (!text.isNull())
            written(int(id), text.toString());
    }
    return true;
}

QList<int> OtherForms::rows() const
{
    QList<int> ids = m_rows.keys();
    // Hash keys come in no fixed order; sorting gives the ascending ids the header promises.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void OtherForms::written(int deviceId, const QString &text)
{
    // Any earlier entry is dropped first, so a row now holding the stored form or the empty text
    // leaves the list.
    forget(deviceId);
    if (!text.isEmpty() && !isStoredForm(text))
        note(deviceId, text);
}

void OtherForms::note(int deviceId, const QString &text)
{
    // A newly listed row can change the answer for any pattern, so every cached outcome goes.
    m_outcomes.clear();
    // A text that normalises to nothing is still listed in m_rows, with empty digits, and so is
    // still compared by searchCondition; it only stays out of m_byDigits.
    const QString digits = LocalNetwork::normalisedMac(text).toUpper();
    m_rows.insert(deviceId, digits);
    if (!digits.isEmpty())
        m_byDigits[digits].append(deviceId);
}

void OtherForms::forget(int deviceId)
{
    const auto found = m_rows.constFind(deviceId);
    if (found == m_rows.constEnd())
        return;
    // Outcomes are cleared only when the id was listed; forgetting an unlisted row changes
    // nothing.
    m_outcomes.clear();
    if (!found.value().isEmpty()) {
        QList<int> &ids = m_byDigits[found.value()];
        ids.removeAll(deviceId);
        if (ids.isEmpty())
            m_byDigits.remove(found.value());
    }
    m_rows.erase(found);
}

void OtherForms::reset()
{
    // Zero makes the next catchUp read every row again.
    m_lastReadId = 0;
    m_rows.clear();
    m_byDigits.clear();
    m_outcomes.clear();
}

bool OtherForms::outcome(const QString &pattern, Outcome &outcome) const
{
    const auto found = m_outcomes.constFind(pattern);
    if (found == m_outcomes.constEnd())
        return false;
    outcome = found.value();
    return true;
}

void OtherForms::keepOutcome(const QString &pattern, const Outcome &outcome)
{
    // A few patterns are asked again and again (the empty MAC field above all).
    if (m_outcomes.size() >= 16)
        m_outcomes.clear();
    m_outcomes.insert(pattern, outcome);
}

namespace {

// A list of ids as one bound value: a JSON array, read with json_each.
QString idList(const QList<int> &ids)
{
    QStringList texts;
    for (const int id : ids)
        texts << QString::number(id);
    // {3, 7} gives "[3,7]"; an empty list gives "[]".
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString inList(const QString &idColumn, const QString &placeholder)
{
    // inList("DeviceID", ":Others") gives "DeviceID IN (SELECT value FROM json_each(:Others))".
    return QStringLiteral("%1 IN (SELECT value FROM json_each(%2))").arg(idColumn, placeholder);
}

} // namespace

bool searchCondition(DatabaseOperation &op, const QString &column, const QString &idColumn,
                     const QString &pattern, Condition &condition)
{
    // Nothing is bound before the statements succeed, so a false return leaves the condition
    // empty.
    condition = Condition();
    const auto bind = [&](const QString &name, const QVariant &value) {
        condition.values.append({name, value});
        return name;
    };
    if (!enabled()) {
        // Switched off: the raw pattern against the raw column, so free-form rows match only if
        // their text itself fits.
        condition.sql = column + QStringLiteral(" LIKE ") + bind(QStringLiteral(":Mac"), pattern);
        return true;
    }

    // A stored-form row compares as its own text without the colons: one
    // LIKE on the column does it.
    const QString compared = withoutSeparators(pattern);
    QString storedPattern;
    QString stored;
    if (compared.contains(QLatin1Char('%'))) {
        // "%" spans the places of the colons.
        storedPattern = compared;
        // Example: "%cc00%" compares against the column with its colons removed, so "CC:00:11:..."
        // matches.
        stored = QStringLiteral("REPLACE(%1,':','') LIKE :MacStored").arg(column);
    } else if (compared.isEmpty()) {
        // A pattern of separators alone: only texts without a digit compare
        // equal, the empty text among them (it is in no list).
        stored = column + QStringLiteral(" = ''");
    } else {
        storedPattern = storedFormPattern(compared);
        stored = storedPattern.isEmpty()
                     ? QStringLiteral("0") // no stored-form text has such digits
                     : column + QStringLiteral(" LIKE :MacStored");
    }

    OtherForms &forms = op.otherMacForms();
    if (!forms.catchUp(op))
        return false;
    OtherForms::Outcome outcome;
    // A cached outcome saves the comparison statement; catchUp above has already cleared the cache
    // if the list changed.
    if (!forms.outcome(pattern, outcome)) {
        // The listed rows, compared both ways in a statement of their own.
        const QList<int> others = forms.rows();
        if (!others.isEmpty()) {
            QSqlQuery query = op.query();
            query.setForwardOnly(true);
            // Each listed row yields its id, the stored-form test and the compared-form test, so
            // one pass shows where the two disagree.
            if (!query.prepare(QStringLiteral("SELECT %1, %2, %3 LIKE %4 FROM Device WHERE %5")
                                   .arg(idColumn, stored, sql(column), sql(QStringLiteral(":Mac")),
                                        inList(idColumn, QStringLiteral(":Others")))))
                return false;
            if (!storedPattern.isEmpty())
                query.bindValue(QStringLiteral(":MacStored"), storedPattern);
            query.bindValue(QStringLiteral(":Mac"), pattern);
            query.bindValue(QStringLiteral(":Others"), idList(others));
            if (!query.exec())
                return false;
            while (query.next()) {
                const bool byStored = query.value(1).toInt() != 0;
                const bool byCompared = query.value(2).toInt() != 0;
                // Rows where both tests agree need no correction, since the stored condition
                // already gives the right answer for them.
                if (byStored && !byCompared)
                    outcome.excluded << query.value(0).toInt();
                else if (byCompared && !byStored)
                    outcome.included << query.value(0).toInt();
            }
        }
        // Kept even when both lists are empty, so an empty index costs no statement at the next
        // search with this pattern.
        forms.keepOutcome(pattern, outcome);
    }

    // Bound again among the returned values; the comparison statement had bindings of its own.
    if (!storedPattern.isEmpty())
        bind(QStringLiteral(":MacStored"), storedPattern);
    // With both lists the result reads "((stored AND NOT id IN out) OR id IN in)"; with neither it
    // is "(stored)".
    condition.sql = QStringLiteral("(") + stored;
    if (!outcome.excluded.isEmpty())
        condition.sql +=
            QStringLiteral(" AND NOT ") +
            inList(idColumn, bind(QStringLiteral(":MacOut"), idList(outcome.excluded)));
    if (!outcome.included.isEmpty())
        condition.sql = QStringLiteral("(") + condition.sql + QStringLiteral(") OR ") +
                        inList(idColumn, bind(QStringLiteral(":MacIn"), idList(outcome.included)));
    condition.sql += QStringLiteral(")");
    return true;
}

} // namespace ComparedMac
