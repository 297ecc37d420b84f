// TraySettings.h: the archives of the Deskbar's tray items, kept across
// restarts of the Deskbar.
//
// The file is "/boot/home/config/settings/Deskbar/tray" (on Linux under the
// user's configuration folder), mode 0600, holding one flattened BMessage of
// what-code kTraySettingsWhat whose "item" field (B_MESSAGE_TYPE) has one
// view archive per tray item, in tray order. It is replaced whole: written
// to a temporary file beside it, synced, renamed over the old one, and the
// folder synced; a failed write leaves the earlier file complete.
//
// A file that does not hold such a message is moved aside to "tray.damaged"
// (replacing an earlier one) rather than overwritten, so nothing the user
// had is lost without trace, and the tray starts empty.
//
// Threads: used by the Deskbar application's thread only.
#ifndef _TRAY_SETTINGS_H
#define _TRAY_SETTINGS_H

#include <Message.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

enum {
	kTraySettingsWhat = 'DBst',
};

class TraySettings {
public:
	// path: the Linux path of the file; empty for the default.
							TraySettings(const std::string& path
								= std::string());

	// Fills archives from the file. B_OK also when there is no file (no
	// archives). B_BAD_DATA after moving a damaged file aside; reason then
	// says what was wrong.
			status_t		Load(std::vector<BMessage>* archives,
								std::string* reason);
	// Replaces the file with the archives.
			status_t		Save(const std::vector<BMessage>& archives);

			const std::string& Path() const { return fPath; }

	// The default file's Linux path.
	static	std::string		DefaultPath();

private:
			std::string		fPath;
};

}	// namespace BPrivate

#endif // _TRAY_SETTINGS_H
