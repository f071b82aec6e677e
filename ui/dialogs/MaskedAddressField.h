#pragma once

class QKeyEvent;
class QLineEdit;
class QMouseEvent;

// Key and mouse handling shared by every address field with the input mask
// "xxx.xxx.xxx.xxx; ": the cursor moves by octet, as the fields always did.
// True means handled: the event is to be swallowed.
namespace MaskedAddressField {
bool handleKeyPress(QLineEdit *field, QKeyEvent *event);
bool handleMouseClick(QLineEdit *field, QMouseEvent *event);
} // namespace MaskedAddressField
