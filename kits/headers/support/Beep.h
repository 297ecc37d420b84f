// Beep.h: system sound events.
//
// system_beep(name) plays the named event through the desktop's sound theme
// and records it in the session log ("sound: NAME"), where tests and
// `session log` see it. Known events: "Beep" and "New E-mail".
#ifndef _BEEP_H
#define _BEEP_H

#include <SupportDefs.h>

status_t beep(void);
status_t system_beep(const char* eventName);
status_t add_system_beep_event(const char* eventName, uint32 flags = 0);

#endif // _BEEP_H
