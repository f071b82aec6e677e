#include "ui/dialogs/MaskedAddressField.h"

#include "app/base/Ipv4.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Characters of the masked text. A position at or beyond the end holds no
// character, which is neither blank nor ".".
bool isBlankAt(const QString &m, int i)
{
    return i >= 0 && i < m.size() && m.at(i).isSpace();
}

bool isDotAt(const QString &m, int i)
{
    return i >= 0 && i < m.size() && m.at(i) == QLatin1Char('.');
}

// The display position right after the last character typed into a masked
// field, 0 when none is typed yet (only blanks and the mask's separators).
int typedEnd(const QLineEdit *field)
{
    const QString shown = field->displayText();
    int end = 0;
    for (int i = 0; i < shown.size(); ++i)
        if (!shown.at(i).isSpace() && shown.at(i) != QLatin1Char('.') &&
            shown.at(i) != QLatin1Char(':'))
            end = i + 1;
    return end;
}

} // namespace

namespace MaskedAddressField {

bool handleKeyPress(QLineEdit *field, QKeyEvent *event)
{
    const QString m = Ipv4::maskedText(field->text());
    const int p = field->cursorPosition();

    switch (event->key()) {
    case Qt::Key_Left: {
        int c = std::max(0, p - 1);
        if (isDotAt(m, c))
            --c;
        while (c > 0 && isBlankAt(m, c))
            --c;
        c = std::max(0, c);
        if (isDotAt(m, c))
            ++c;
        field->setCursorPosition(c);
        return true;
    }
    case Qt::Key_Right: {
        int i = p;
        if (isBlankAt(m, p)) {
            for (;;) {
                if (isDotAt(m, i))
                    break;
                ++i;
                if (!isBlankAt(m, i))
                    break;
            }
        } else {
            i = p + 1;
        }
        if (i % 4 == 3)
            ++i;
        field->cursorForward(false, i - p);
        if (i == 16) {
            int n = 14;
            while (n > 0 && isBlankAt(m, n))
                --n;
            field->setCursorPosition(n + 1);
        }
        return true;
    }
    default:
        break;
    }

    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier)) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QString pasted = clipboard ? clipboard->text().trimmed() : QString();
        field->setText(Ipv4::maskedText(pasted));
        return true;
    }
    if (event->key() == Qt::Key_Space)
        return true;
    if (event->key() == Qt::Key_End) {
        int i = m.lastIndexOf(QLatin1Char('.'));
        if (i >= 0 && !isBlankAt(m, i)) {
            for (;;) {
                if (i >= m.size())
                    break;
                ++i;
                if (isBlankAt(m, i))
                    break;
            }
        }
        field->setCursorPosition(std::max(0, i));
        return true;
    }
    return false;
}

bool handleMouseClick(QLineEdit *field, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return true;
    // In an empty field typing starts at the first octet wherever the click
    // lands: from the octet clicked the typed dots would push the address off
    // its end.
    if (typedEnd(field) == 0) {
        field->setCursorPosition(0);
        return true;
    }
    const QString m = Ipv4::maskedText(field->text());
    int p = std::min(14, field->cursorPositionAt(event->position().toPoint()));
    if (isBlankAt(m, p)) {
        while (p > 0) {
            --p;
            if (!isBlankAt(m, p))
                break;
        }
        if (p > 0)
            ++p;
    } else if (p > 0) {
        ++p;
    }
    field->setCursorPosition(p);
    return true;
}

bool handleMacMouseClick(QLineEdit *field, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const int end = typedEnd(field);
    if (field->cursorPositionAt(event->position().toPoint()) <= end)
        return false;
    field->setCursorPosition(end);
    return true;
}

void copyLeadingOctets(const QString &edited, QLineEdit *other, int count)
{
    const QStringList parts = edited.split(QLatin1Char('.'));
    QStringList otherParts = other->text().split(QLatin1Char('.'));
    if (parts.size() < count || otherParts.size() != 4)
        return;
    for (int i = 0; i < count; ++i)
        otherParts[i] = parts[i];
    const QString mirrored = otherParts.join(QLatin1Char('.'));
    // Rewriting a field with its own text would only move its cursor.
    if (mirrored == other->text())
        return;
    const int cursor = other->cursorPosition();
    other->setText(Ipv4::maskedText(mirrored));
    other->setCursorPosition(cursor);
}

bool rangeComplete(const QStringList &start, const QStringList &end)
{
    for (int i = 0; i < qMax(start.size(), end.size()); ++i)
        if (start.value(i).trimmed().isEmpty() || end.value(i).trimmed().isEmpty())
            return false;
    return true;
}

bool handleInput(QLineEdit *field, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKeyPress(field, static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::MouseButtonPress)
        return handleMouseClick(field, static_cast<QMouseEvent *>(event));
    return false;
}

} // namespace MaskedAddressField
