#pragma once

#include "session/settings.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSpinBox;

// Controls as views of the settings: each shows its setting from the start and whenever the
// setting changes (without giving a signal of its own then), and sets it when the user changes
// the control. Whoever needs to know of a change listens to the settings, not to the control.
namespace Bind {

// A field typed into, of a text setting: set when editing is finished.
void text(Settings *settings, Settings::Key key, QLineEdit *field);
// A field showing an integer or real setting ('g', six digits), set when editing is finished
// to the number the text reads as (0 when it is none).
void number(Settings *settings, Settings::Key key, QLineEdit *field);
// A switch, or one of a pair of exclusive buttons: `on` checked means the setting is true,
// `off` (if given) checked means false.
void toggle(Settings *settings, Settings::Key key, QAbstractButton *on,
            QAbstractButton *off = nullptr);
void spinBox(Settings *settings, Settings::Key key, QSpinBox *box);
// A choice whose items carry the setting's values as their data.
void comboData(Settings *settings, Settings::Key key, QComboBox *box);

} // namespace Bind
