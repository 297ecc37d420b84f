// RosterPrivate.h: the session's roster, as files in the session folder
// (kits/app/roster/RosterRecords.cpp).
//
// Each running application has one record, <session>/roster/<team>, written
// atomically when it registers and removed when it quits. A record whose
// process is gone, or whose process id now belongs to another process (the
// start time differs), is dead: readers ignore it and remove it.
//
// A process reads the folder once and then keeps what it read current:
// inotify on the folder tells of records that come, change or go
// (RosterRecords.cpp). A question to the roster then reads the inotify
// descriptor and each record's /proc entry, not the folder and every
// record again.
#ifndef _ROSTER_PRIVATE_H
#define _ROSTER_PRIVATE_H

#include <OS.h>

#include <string>
#include <vector>

namespace BPrivate {

struct RosterRecord {
			std::string		signature;
			team_id			team;
			// The application looper's port inside its team.
			int32			port;
			uint32			flags;
			std::string		socket;
			std::string		executable;
			// The process's start time (from /proc), which tells a live
			// record from one whose process id was reused.
			uint64			startTime;
};

// Enters this team into the roster; replaces an earlier record of it.
status_t register_team(const RosterRecord& record);
void unregister_team(team_id team);

// Every live record, oldest first.
std::vector<RosterRecord> running_apps();
// The live record of team, or of the oldest instance of signature when team
// is -1. B_BAD_VALUE for a NULL or empty signature with team -1,
// B_BAD_TEAM_ID when nothing matches.
status_t find_running_app(const char* signature, team_id team,
	RosterRecord* record);
bool is_team_registered(team_id team);

// Whether the process runs and is the one that started at startTime (0:
// any). True as well when /proc cannot be asked now (this process is out of
// descriptors, say): that is no sign that the process ended.
bool is_process_alive(team_id team, uint64 startTime);
// The start time of a process, 0 when it is gone.
uint64 process_start_time(team_id team);

}	// namespace BPrivate

#endif // _ROSTER_PRIVATE_H
