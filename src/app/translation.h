#pragma once

class QTranslator;

// Loads "ruvo_" + the system locale name (for example ruvo_de_DE.qm) from the working directory
// into `translator` and installs it; without the file the texts stay English. With it, the
// toolkit's own texts of that language (dialog buttons, the file dialog) go into `toolkit`, so a
// dialog does not speak English in a German window. Returns whether the program's translation was
// loaded.
bool installTranslation(QTranslator &translator, QTranslator &toolkit);
