#pragma once

#include <QObject>
#include <QWidgetList>

// While a uic form is set up, puts each page of a tab widget, stacked widget
// or scroll area into its container as soon as the page is made.
//
// uic makes such a page apart from the window, fills it, and only then hands
// it to its container. With style sheets in the form, that move repolishes the
// whole page under every style sheet in it, and a page inside a page is moved
// and repolished once per level: most of the main window's widgets were
// polished five to twelve times before it was first shown. A page that is in
// place before its widgets are made has them styled once, where they stay.
//
// The form names a page's container in the page's dynamic property "pageOf"
// (ui/shell/form/generate_mainwindow_ui.py writes it). A page whose container
// cannot be found stays where uic made it and is moved as before.
class FormPagePlacement : public QObject
{
public:
    // Watches until destroyed: make one around setupUi.
    explicit FormPagePlacement(QWidget *window);
    ~FormPagePlacement() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *containerNamed(const QString &name) const;

    QWidget *m_window;
    // The windows that existed before: uic's unplaced pages (tool box items)
    // are windows of their own until added, and may hold containers.
    const QWidgetList m_earlierWindows;
};
