#include "tools/transform/ui/UpDown.h"

#include <QLineEdit>
#include <algorithm>

namespace tonvera::transform {

UpDown::UpDown(const QString& objectName, int minimum, int maximum, int step, int value, QWidget* parent)
    : QAbstractSpinBox(parent), m_minimum(minimum), m_maximum(maximum), m_step(step), m_value(std::clamp(value, minimum, maximum))
{
    setObjectName(objectName);
    lineEdit()->hide();
    setFrame(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Base, QColor(0x30, 0x30, 0x30));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    setAccelerated(true);
}

void UpDown::setValue(int value)
{
    value = std::clamp(value, m_minimum, m_maximum);
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit valueChanged(m_value);
}

void UpDown::stepBy(int steps)
{
    // A step from the minimum lands on the step grid the spinner starts from, and stops at the ends.
    setValue(int(std::clamp<qint64>(qint64(m_value) + qint64(steps) * m_step, m_minimum, m_maximum)));
}

QAbstractSpinBox::StepEnabled UpDown::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (m_value < m_maximum)
        enabled |= StepUpEnabled;
    if (m_value > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

QSize UpDown::sizeHint() const { return {18, 22}; }

} // namespace tonvera::transform
