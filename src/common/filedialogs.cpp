/*
 * Wraps QFileDialog so that every dialog runs modally with one shared icon provider, which judges
 * icons and types by extension only. Each public function sets the file mode and runs the dialog
 * through run(). It then takes either the first selected path or all of them.
 */
#include "common/filedialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace {

// Types and icons from the file name alone; the dialog never opens the files it lists.
class nameOnlyIconProvider : public QFileIconProvider
{
public:
    // Declared again so that overriding the QFileInfo overload does not hide this one in this
    // class.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(QFileIconProvider::Folder);
        // The theme icon of the exact type is tried first, then the generic icon of its kind, and
        // then the plain file icon.
        const QMimeType mime = mimeOf(info);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(mime.genericIconName());
        return themed.isNull() ? QFileIconProvider::icon(QFileIconProvider::File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        return mimeOf(info).comment();
    }

private:
    static QMimeType mimeOf(const QFileInfo &info)
    {
        // MatchExtension consults the name only and never reads the file.
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

nameOnlyIconProvider &iconProvider()
{
    // A function-local static outlives every dialog that points at it.
    static nameOnlyIconProvider provider;
    return provider;
}

// Runs the dialog modally; the selected paths, or nothing when it was cancelled.
QStringList run(QFileDialog &dialog)
{
    dialog.setIconProvider(&iconProvider());
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

} // namespace

namespace fileDialogs {

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &directory, const QString &filter,
                          QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // A filter chosen before is restored only when one is given; an empty string keeps the
    // dialog's first filter.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    const QStringList files = run(dialog);
    // The filter is written back only when files were chosen, so a cancelled dialog leaves the
    // caller's remembered filter as it was.
    if (selectedFilter && !files.isEmpty())
        *selectedFilter = dialog.selectedNameFilter();
    return files;
}

QString openFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // On cancel the list is empty, so value(0) gives an empty string.
    return run(dialog).value(0);
}

QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    QFileDialog dialog(parent, caption, directory);
    dialog.setFileMode(QFileDialog::Directory);
    // Without this option, files would be listed beside the directories.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return run(dialog).value(0);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog).value(0);
}

} // namespace fileDialogs
