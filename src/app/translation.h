#pragma once

class QTranslator;

// Loads "ruvo_" + the system locale name (for example ruvo_de_DE.qm) from the working directory
// into the translator and installs it; without the file the texts stay English. Returns whether
// a translation was loaded.
bool installTranslation(QTranslator &translator);
