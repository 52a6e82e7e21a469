// The selection text of an open dialog and the file names in it.
//
// A selection text is one full path when one file was chosen, or the folder followed, for each file,
// by a NUL character and the file's name (no NUL at the end): "/music" NUL "a.mp3" NUL "b.mp3".
#pragma once
#include <QString>
#include <QStringList>

namespace dragdrop {

// The selection text of the files an open dialog returned. A dialog gives files of one folder; files of
// several folders are named from the folder that holds them all ("/music" NUL "a.mp3" NUL "rock/b.mp3").
QString SelectionText(const QStringList& files);

// The number of files in a selection text: its NUL characters, or 1 when it has none.
int SelectionCount(const QString& text);

// The full path of the n-th file (from 1) of a selection text: the text itself when it has no NUL, else
// the folder, one separator ('/' or, for a folder written with '\', '\') and the n-th name.
QString SelectionItem(const QString& text, int n);

// The part of a path after its last '/' or '\' (the whole path when it has neither).
QString FileNameOfPath(const QString& path);

} // namespace dragdrop
