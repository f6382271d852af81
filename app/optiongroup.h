#pragma once

class QWidget;

// Makes the option buttons of a frame one Tab stop, as an option group is on Windows: Tab
// enters the group at its selected button and the next Tab leaves it; the arrow keys move the
// selection within it. Each button keeps its place in the tab order, so the group is entered
// where its selected button stands.
//
// Qt moves a group's Tab stop only to the button that last took the focus, and until one has,
// every button is a Tab stop: Tab would land on the first button of the tab order, where Space
// changes the user's choice.
void makeOptionGroupOneTabStop(QWidget* frame);
