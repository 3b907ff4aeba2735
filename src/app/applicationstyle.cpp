#include "app/applicationstyle.h"

#include "common/resourceimages.h"

#include <QGuiApplication>
#include <QStyleOption>

namespace {

// Qt's own pictures of the arrow, one per size.
QIcon extensionArrow(const QString &name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        const QImage image =
            resourceImage(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(size));
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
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
