#pragma once

class QSaveFile;

// Puts a save file in place only if everything written to it reached the file. QSaveFile sees a
// failed write only when it happens past its buffer; one that fails as the buffer is flushed (a
// full disk, a file size limit) would otherwise be committed, cut off, over the old file.
bool commitWhole(QSaveFile &file);
