// An up-down control: two small arrows holding an integer value between a minimum and a maximum; a
// click moves it by one step and stops at the ends. It shows no number itself: a box beside it does.
// Keyboard: Up/Down one step, Page Up/Page Down ten steps.
#pragma once
#include <QAbstractSpinBox>

namespace tonvera::transform {

class UpDown : public QAbstractSpinBox {
    Q_OBJECT
public:
    UpDown(const QString& objectName, int minimum, int maximum, int step, int value, QWidget* parent);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int singleStep() const { return m_step; }
    void setValue(int value);   // kept between the minimum and the maximum
    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void valueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minimum, m_maximum, m_step, m_value;
};

} // namespace tonvera::transform
