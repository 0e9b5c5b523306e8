#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <functional>
#include <string>

#include "ByteText.h"

// Each setting is plain data in a channel or the general settings; its control
// is its editor. These helpers tie the two together: the control starts from
// the field, and every change of the control (by the user or by the program)
// writes the field and then runs the change handler.

template <class Field>
void BindSlider(QSlider* slider, Field& field, std::function<void()> changed = {}) {
    slider->setRange(Field::Minimum, Field::Maximum);
    slider->setValue(field);
    QObject::connect(slider, &QSlider::valueChanged, slider, [&field, changed](int value) {
        field = value;
        if (changed) changed();
    });
}

template <class Field>
void BindSpin(QSpinBox* spin, Field& field, std::function<void()> changed = {}) {
    spin->setRange(Field::Minimum, Field::Maximum);
    spin->setValue(field);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [&field, changed](int value) {
        field = value;
        if (changed) changed();
    });
}

inline void BindCheck(QCheckBox* box, bool& field, std::function<void()> changed = {}) {
    box->setChecked(field);
    QObject::connect(box, &QCheckBox::toggled, box, [&field, changed](bool on) {
        field = on;
        if (changed) changed();
    });
}

// The field keeps its bytes through the box, valid UTF-8 or not (ByteText.h).
inline void BindText(QLineEdit* edit, std::string& field, std::function<void()> changed = {}) {
    SetBoxBytes(edit, field);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, &field, changed] {
        field = BoxBytes(edit);
        if (changed) changed();
    });
}

// The object name of a camera's control: camera 2's carries the same name
// with "1" appended, except for a few older names given in full.
inline QString CameraControlName(const char* camera1, int cameraIndex,
                                 const char* camera2 = nullptr) {
    if (cameraIndex == 0) return QString::fromLatin1(camera1);
    return camera2 ? QString::fromLatin1(camera2) : QString::fromLatin1(camera1) + "1";
}

// Creates a child widget with an object name, the name its handlers and the
// settings table know it by.
template <class Widget, class... Args>
Widget* Named(const char* objectName, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}
