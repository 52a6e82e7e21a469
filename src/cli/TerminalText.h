// Text from outside (a server's answer, a tag, a log, a file's name) made safe to print on a terminal:
// control characters, which a terminal would obey (colours, cursor moves, a changed window title, a carriage
// return that overwrites the line), are shown as escapes instead. Every command prints such text through it.
#pragma once
#include <QByteArray>
#include <QString>

namespace tonvera::cli {

// C0 controls, DEL and C1 controls as "\xNN" (a tab as "\t", a line break as "\n").
QString terminalSafe(const QString& text);

// A JSON document's text with DEL and C1 controls, which JSON may hold raw, as \u00NN escapes (QJsonDocument
// already escapes the C0 ones).
QByteArray terminalSafeJson(const QByteArray& json);

} // namespace tonvera::cli
