#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBox>

// What the GUI drivers (the end-to-end test, the stress and move trials) do to
// the program's windows as a user would, and how they picture them.

// Empties a field as a user does: focus, select all, Delete.
inline void clearField(QLineEdit *field)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
}

// Types `text` into a masked address field: emptied, typed from its first
// position, then Tab so that the field's edit ends as a user's does.
inline void typeAddress(QLineEdit *field, const QString &text)
{
    clearField(field);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

// Brings the tab and tool-box page that hold `target` to the front, the tabs
// with a click on their bar.
inline void showPageOf(QWidget *target)
{
    for (QWidget *ancestor = target->parentWidget(); ancestor;
         ancestor = ancestor->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(ancestor)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(target) && tabs->currentIndex() != i)
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                      tabs->tabBar()->tabRect(i).center());
        } else if (auto *box = qobject_cast<QToolBox *>(ancestor)) {
            for (int i = 0; i < box->count(); ++i)
                if (box->widget(i)->isAncestorOf(target))
                    box->setCurrentIndex(i);
        }
    }
    QTest::qWait(50);
}

// `window` (may be null) with every visible dialog over it, each where it
// stands, on a dark grey ground: the offscreen and virtual screens have no
// compositor to picture them together. Null when there is nothing to show.
inline QPixmap windowWithDialogs(QWidget *window)
{
    QList<QWidget *> dialogs;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != window && qobject_cast<QDialog *>(top))
            dialogs << top;
    QRect area = window ? window->geometry() : QRect();
    for (QWidget *dialog : dialogs)
        area = area.united(dialog->geometry());
    if (area.isEmpty())
        return QPixmap();
    QPixmap picture(area.size());
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    if (window)
        painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
    for (QWidget *dialog : dialogs)
        painter.drawPixmap(dialog->geometry().topLeft() - area.topLeft(), dialog->grab());
    painter.end();
    return picture;
}

// `name` with every run of characters unfit for a file name made one '-'.
inline QString fileNamePart(QString name)
{
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")),
                        QStringLiteral("-"));
}
