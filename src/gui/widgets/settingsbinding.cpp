/*
 * Binds widgets to Settings entries in both directions. Each function uses follow to show the
 * value at once and again on every Settings::changed for its key, with the widget's signals
 * blocked during the update so showing never writes back. A second connection writes the user's
 * change into the settings. Each connection has the widget or the settings as context, so it ends
 * when either object is destroyed.
 */
#include "widgets/settingsbinding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace Bind {

namespace {

// Calls show() now and whenever `key` changes, while `widget` lives.
template<typename Show>
void follow(Settings *settings, Settings::Key key, QObject *widget, Show show)
{
    show();
    QObject::connect(settings, &Settings::changed, widget, [key, show](Settings::Key changed) {
        if (changed == key)
            show();
    });
}

} // namespace

void text(Settings *settings, Settings::Key key, QLineEdit *field)
{
    follow(settings, key, field, [settings, key, field] {
        // Equal text is left alone, so a change that echoes the user's own edit does not reset the
        // cursor.
        if (field->text() == settings->text(key))
            return;
        const QSignalBlocker quiet(field);
        field->setText(settings->text(key));
        field->setCursorPosition(0);
    });
    QObject::connect(field, &QLineEdit::editingFinished, settings,
                     [settings, key, field] { settings->set(key, field->text()); });
}

void number(Settings *settings, Settings::Key key, QLineEdit *field)
{
    follow(settings, key, field, [settings, key, field] {
        const QSignalBlocker quiet(field);
        field->setText(QString::number(settings->real(key), 'g', 6));
        field->setCursorPosition(0);
    });
    QObject::connect(field, &QLineEdit::editingFinished, settings, [settings, key, field] {
        // The stored value's type picks the conversion, so an integer setting stays an integer;
        // text that does not parse gives 0.
        const bool whole = settings->value(key).metaType().id() == QMetaType::Int;
        if (whole)
            settings->set(key, field->text().toInt());
        else
            settings->set(key, field->text().toDouble());
    });
}

void toggle(Settings *settings, Settings::Key key, QAbstractButton *on, QAbstractButton *off)
{
    follow(settings, key, on, [settings, key, on, off] {
        const bool v = settings->on(key);
        const QSignalBlocker quietOn(on);
        on->setChecked(v);
        if (off) {
            const QSignalBlocker quietOff(off);
            off->setChecked(!v);
        }
    });
    QObject::connect(on, &QAbstractButton::toggled, settings, [settings, key, on, off](bool v) {
        // Of an exclusive pair only the button that became checked says something.
        if (off && !v)
            return;
        settings->set(key, v);
        Q_UNUSED(on);
    });
    if (off)
        QObject::connect(off, &QAbstractButton::toggled, settings, [settings, key](bool v) {
            if (v)
                settings->set(key, false);
        });
}

void spinBox(Settings *settings, Settings::Key key, QSpinBox *box)
{
    follow(settings, key, box, [settings, key, box] {
        const QSignalBlocker quiet(box);
        box->setValue(settings->integer(key));
    });
    QObject::connect(box, &QSpinBox::valueChanged, settings,
                     [settings, key](int v) { settings->set(key, v); });
}

void comboData(Settings *settings, Settings::Key key, QComboBox *box)
{
    follow(settings, key, box, [settings, key, box] {
        const QSignalBlocker quiet(box);
        // findData gives -1 when no item carries the value, which leaves the box with no current
        // item.
        box->setCurrentIndex(box->findData(settings->value(key)));
    });
    // This fires on user choices only, since follow's update blocks the box's signals.
    QObject::connect(box, &QComboBox::currentIndexChanged, settings,
                     [settings, key, box] { settings->set(key, box->currentData()); });
}

} // namespace Bind
