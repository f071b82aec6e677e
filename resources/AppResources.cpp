#include "resources/AppResources.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// Q_INIT_RESOURCE must be used outside any namespace. The bundle lives in the
// static library, so nothing would pull it into the program without this call.
static void initResourceBundle()
{
    Q_INIT_RESOURCE(ovexa);
}

namespace AppResources {

const char *embeddedFamily()
{
    return "Liberation Sans";
}

bool install()
{
    static bool installed = false;
    static bool fontsFound = false;
    if (installed)
        return fontsFound;
    installed = true;

    initResourceBundle();
    int found = 0;
    for (const char *file :
         {":/UI/fonts/LiberationSans-Regular.ttf", ":/UI/fonts/LiberationSans-Bold.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0)
            ++found;
        else
            qWarning() << "Cannot register the embedded font" << file;
    }
    fontsFound = found == 2;
    QFont::insertSubstitution(QStringLiteral("Arial"), QString::fromLatin1(embeddedFamily()));
    return fontsFound;
}

} // namespace AppResources
