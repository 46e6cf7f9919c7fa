// Qt's own flush has put the pixels on the screen already.

#include "app/PresentNow.h"

void PresentNow(QWidget*, bool) {}
