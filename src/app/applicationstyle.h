#pragma once

#include <QProxyStyle>

// The platform's style with one change: the arrow that the menu bar shows when its menus do not
// fit comes from the style's own pictures, read as PNG when the arrow is first drawn. Asked the
// usual way, that first picture makes Qt load every image-format plug-in, in the middle of
// building the window; even read as PNG then, Qt's reader first lists the installed plug-ins.
class applicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
