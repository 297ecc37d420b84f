// OSPrivate.h: the kits' own shortcuts beside OS.h, for the kits and their
// tests only; programs use get_thread_info(find_thread(NULL), ...) and its
// team.
#ifndef _OS_PRIVATE_H
#define _OS_PRIVATE_H

#include <OS.h>

// The calling process (its pid).
team_id current_team(void);

#endif // _OS_PRIVATE_H
