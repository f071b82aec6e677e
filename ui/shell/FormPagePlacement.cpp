#include "ui/shell/FormPagePlacement.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

const char PageOf[] = "pageOf";

// The widget a container keeps its pages in: where the container's own
// setWidget, addTab or addWidget would move a page.
QWidget *pageHolder(QWidget *container)
{
    if (auto *scrollArea = qobject_cast<QScrollArea *>(container))
        return scrollArea->viewport();
    if (auto *tabs = qobject_cast<QTabWidget *>(container))
        return tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (qobject_cast<QStackedWidget *>(container))
        return container;
    return nullptr;
}

} // namespace

FormPagePlacement::FormPagePlacement(QWidget *window)
    : m_window(window), m_earlierWindows(QApplication::topLevelWidgets())
{
    qApp->installEventFilter(this);
}

FormPagePlacement::~FormPagePlacement()
{
    qApp->removeEventFilter(this);
}

bool FormPagePlacement::eventFilter(QObject *watched, QEvent *event)
{
    // uic sets the property right after making the page, before its widgets.
    if (event->type() != QEvent::DynamicPropertyChange || !watched->isWidgetType() ||
        static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() != PageOf)
        return false;
    auto *page = static_cast<QWidget *>(watched);
    QWidget *holder = pageHolder(containerNamed(page->property(PageOf).toString()));
    if (holder && page->parentWidget() != holder)
        page->setParent(holder);
    return false;
}

QWidget *FormPagePlacement::containerNamed(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    if (QWidget *found = m_window->findChild<QWidget *>(name))
        return found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (m_earlierWindows.contains(window))
            continue;
        if (window->objectName() == name)
            return window;
        if (QWidget *found = window->findChild<QWidget *>(name))
            return found;
    }
    return nullptr;
}
