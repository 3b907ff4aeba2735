/*
 * Flushes first, and on any flush failure or recorded error discards the save file instead of
 * committing it.
 */
#include "common/savefile.h"

#include <QSaveFile>

bool commitWhole(QSaveFile &file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
