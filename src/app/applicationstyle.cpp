#include "app/applicationstyle.h"

#include "common/resourceimages.h"

#include <QGuiApplication>
#include <QStyleOption>

namespace {

// Qt's own pictures of the arrow, one per size, decoded when the arrow is first drawn: the menu
// bar makes its extension button with the window, but shows it only when its menus do not fit.
QIcon extensionArrow(const QString &name, std::initializer_list<int> sizes)
{
    QStringList pictures;
    for (int size : sizes)
        pictures << QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(size);
    return resourceIcon(pictures);
}

} // namespace

QIcon applicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                     const QWidget *widget) const
{
    QIcon icon;
    const bool rightToLeft = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        icon = extensionArrow(rightToLeft ? QStringLiteral("toolbar-ext-h-rtl") : QStringLiteral("toolbar-ext-h"),
                              {8, 16, 32});
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        icon = extensionArrow(QStringLiteral("toolbar-ext-v"), {5, 10, 20});
    // Whatever Qt may rename later still gets its arrow the usual way.
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}
