#include "settings/AppState.h"

namespace tonvera::settings {

AppState::AppState(QString programFolder, QObject* parent) : QObject(parent), m_programFolder(std::move(programFolder)) {}

} // namespace tonvera::settings
