// The handlers of the file-list buttons and the sample record at start-up.
#include "app/form1.h"

#include "common/steptrap.h"

void Form1::PushButton1_Click() {}
void Form1::PushButton4_Click() {}
void Form1::PushButton5_Click() {}
void Form1::PushButton6_Click() {}
void Form1::recordSampleSnapshot(tabvance::StepTrap&) {}
