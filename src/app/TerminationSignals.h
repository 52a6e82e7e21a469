// SIGINT, SIGTERM and SIGHUP as a Qt signal: the program ends as its Exit image ends it, so that a run
// in progress stops after its block as on Cancel and its files are kept or named as then.
#pragma once
#include <QObject>

class QSocketNotifier;

namespace tonvera::app {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time, made after the QCoreApplication.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    bool received() const { return m_received; }

signals:
    // Emitted on the user-interface thread for each signal that arrives.
    void terminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_received = false;
};

} // namespace tonvera::app
