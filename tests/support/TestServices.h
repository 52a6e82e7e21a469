// The addresses the tests' own environment names in place of the public services (test_main.cpp points
// them at 127.0.0.1), for the application state of a window test as main() gives them to the program's.
#pragma once
#include "settings/AppState.h"
#include "settings/ServiceOverrides.h"

#include <QProcessEnvironment>

namespace testtools {

inline tonvera::settings::ServiceOverrides testServices()
{
    return tonvera::settings::ServiceOverrides::fromEnvironment(QProcessEnvironment::systemEnvironment());
}

// state, given the tests' services: for a fixture's members (MainWindow form{withTestServices(state)}).
inline tonvera::settings::AppState& withTestServices(tonvera::settings::AppState& state)
{
    state.setServiceOverrides(testServices());
    return state;
}

} // namespace testtools
