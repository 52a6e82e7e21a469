#include "settings/AppState.h"

#include "settings/SettingsFile.h"

namespace tonvera::settings {

AppState::AppState(QString programFolder, QObject* parent) : QObject(parent), m_programFolder(std::move(programFolder)) {}

void AppState::loadSettings(const SettingsFile& file)
{
    m_outputFolder = file.readFolder();
    m_qualities = file.readQualities();
    m_read = file.readReadOptions();
    m_lookup = file.readLookupOptions();
    m_naming = file.readNamingOptions();
}

bool AppState::saveSettings(const SettingsFile& file, QString* why) const
{
    return file.writeFolder(m_outputFolder, why)
           && (file.readReadOptions() == m_read || file.writeReadOptions(m_read, why))
           && (file.readNamingOptions() == m_naming || file.writeNamingOptions(m_naming, why));
}

} // namespace tonvera::settings
