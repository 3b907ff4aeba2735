#pragma once

#include <QString>

// Tool tips are shown as rich text whenever their text looks like markup, and tag texts, paths and
// names from the web services are the user's data, not markup: a title "<img src=...>" would make
// the tool tip load that file. Text that would be taken for markup comes back escaped, so it shows
// literally; any other text comes back unchanged.
QString plainToolTip(const QString &text);
