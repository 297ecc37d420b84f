// VRNProperty.h: Vrennel's property looper. It owns every persistent setting
// (the schedule and the named accounts), keeps them in the property file,
// answers every command message, runs the check timer and the check cycles,
// and switches the mail service between accounts.
//
// Threads and locking:
// - Everything that changes the settings runs on the looper's own thread,
//   inside MessageReceived(), with the looper's lock held. Other threads send
//   command messages (VRNConstants.h) and use only the read accessors marked
//   "locks" below, SetNotifier() before Run(), and the BLooper operations
//   (Run, Lock, Quit, posting).
// - The lock is the looper's own and is recursive, so an accessor called
//   while the lock is held (from a handler, or by a caller that locked the
//   looper itself) simply nests.
// - A whole check cycle, and an account switch that waits for the E-mail
//   preferences application to quit, run inside one message: meanwhile
//   accessors on other threads wait for the lock.
//
// Ownership: the looper owns its settings container and its check timer.
// The notifier is not owned; its owner (the tray icon) outlives the looper,
// because it quits the looper in its own destructor. Names handed out by
// AccountAt() and ActiveAccount() are copies made with strdup(): the caller
// owns them and releases them with free().
//
// The property file is "/boot/home/config/settings/Sorvanti/Vrennel/property"
// (VRNConstants.h), readable and writable by its owner only, holding exactly
// one flattened settings container. It is read once by the constructor and
// replaced whole after every change: the new content goes into a temporary
// file in the same folder, which is synced and renamed over the old file, so
// a write that fails or is cut short leaves the earlier file complete.
//
// Crashes: the mail service keeps one POP account, and the check cycle and
// the switch hand it records that are not the active account's for a while.
// Before they do, they record a loan in the property file ("loan", below);
// they clear it once the service holds the active account's settings again.
// A loan still present later means the process that made it died in the
// middle: the looper's start, the check cycle, the switch and a new account
// then give the service back the record the loan names, provided the service
// still holds one Vrennel put there, so that a record Vrennel lent is never
// taken for the user's own edit (ReclaimMailService()).
//
// Failure: nothing here reports to the user except the two alerts and the
// sound events of the check cycle; each account that fails a check also
// leaves one line in the session log, naming its host and user (never its
// password). A damaged property file never stops the
// looper: a file that does not unflatten gives an empty container completed
// with the defaults; mistyped fields are read as described at each accessor.
#ifndef _VRN_PROPERTY_H
#define _VRN_PROPERTY_H

#include <E-mail.h>
#include <Looper.h>
#include <Message.h>

#include <time.h>

class BHandler;
class BMessageRunner;

class VRNProperty : public BLooper {
public:
	// Reads the property file, adds the missing schedule defaults and makes
	// the check timer. Does not start the thread; the creator calls Run().
							VRNProperty();
	// Deletes the check timer first, so no tick follows. Writes nothing:
	// every change was written when it was made. The owner ends the looper
	// by locking it and calling Quit().
	virtual					~VRNProperty();

	// Dispatches the command messages of VRNConstants.h; every other code
	// goes to BLooper::MessageReceived(). A command whose field is missing
	// or has another type does nothing.
	virtual	void			MessageReceived(BMessage* message);

	// The schedule (locks). When a field holds another type than int32,
	// which only a damaged property file can cause, the getter returns that
	// field's default: check days CHECK_NEVER, interval 900, begin 32400
	// (9:00), end 61200 (17:00). Such a field is left as it is until its
	// setter is called.
			int32			CheckDays();
			int32			CheckInterval();
			int32			CheckBeginTime();
			int32			CheckEndTime();

	// The setters store the value unchanged (no range check) and write the
	// property file (locks). A mistyped field is replaced by one int32 item.
	// Only SetCheckInterval() retimes the check timer, to value x 1,000,000
	// microseconds; the others take effect at the next tick.
			void			SetCheckDays(int32 value);
			void			SetCheckBeginTime(int32 value);
			void			SetCheckEndTime(int32 value);
			void			SetCheckInterval(int32 seconds);

	// The handler told with MSG_CHECK_BEGAN and MSG_CHECK_ENDED; not owned,
	// may be NULL. Call before Run(): it takes no lock.
			void			SetNotifier(BHandler* notifier);

	// The account registry (locks). Names are compared byte for byte and
	// case-sensitively.
			int32			CountAccounts();
	// A copy of the name at the index, or NULL outside 0 to count - 1.
			char*			AccountAt(int32 index);
	// The lowest index holding the name; -1 when none does or name is NULL.
			int32			IndexOfAccount(const char* name);
			bool			HasAccount(const char* name);
	// Appends the account with a copy of the mail service's POP account and
	// SMTP host; a NULL or existing name changes nothing.
			void			AddAccount(const char* name);
	// Removes the account and writes; an unknown name changes nothing.
	// Does not touch the active account.
			void			RemoveAccount(const char* name);
	// The switch: stores the mail service's settings into the account that
	// was active, records name as active (NULL: none), hands name's stored
	// settings to the mail service, writes. A running E-mail preferences
	// application is quit first (waiting at most kEMailPrefsQuitTimeout)
	// and launched again afterwards; when it does not quit, nothing
	// changes and a line on standard error says so.
			void			SetActiveAccount(const char* name);
	// A copy of the active account's name, or NULL when none is active.
			char*			ActiveAccount();

	// The tick of the check timer: runs CheckNow() when ShouldCheck()
	// passes for the current local time. Looper thread only.
			void			AutoCheck();
	// The rule of automatic checks, a function of the schedule values and
	// the local time only (tm_wday, tm_hour, tm_min, tm_sec are read):
	// CHECK_NEVER never checks; CHECK_WEEKDAYS checks Monday to Friday
	// inside the window; CHECK_EVERYDAY checks inside the window; every
	// other value checks always. The window includes both ends; a begin at
	// or after the end runs over midnight, and begin == end allows all day.
	static	bool			ShouldCheck(int32 days, int32 begin, int32 end,
								const struct tm& now);
	// One check cycle over every account. Looper thread only; blocks the
	// looper for the whole cycle, and for a modal alert when the mail
	// service's own automatic check is on.
			void			CheckNow();

	// The E-mail preferences application ("application/x-vnd.Be-mprf").
			void			LaunchEMailPrefs();
			bool			IsEMailPrefsAlive();
	// Asks every running instance to quit and waits until all are gone,
	// but at most kEMailPrefsQuitTimeout; returns true when none runs. A
	// switch of the active account does not go on while one still runs.
			bool			QuitEMailPrefs();

	static constexpr bigtime_t kEMailPrefsQuitTimeout = 5000000;

protected:
	// Loads the property file into the container (locks). A missing file
	// leaves the container as it is; a damaged one leaves it empty. Stale
	// temporary files of interrupted writes are removed.
			void			Read();
	// Replaces the property file with the flattened container (locks).
	// On any failure the earlier file stays as it was and the change stays
	// in memory; the next successful write stores the whole container.
			status_t		Write();
	// Adds the missing schedule fields with their defaults. Constructor
	// only, no lock; writes nothing.
			void			InitContainer();

	// Move an account between the container and the mail service. The
	// caller holds the lock; an unknown name changes nothing.
			void			StoreAccount(const char* name);
			void			RestoreAccount(const char* name);

	// The loan: the mail service's POP account as this looper is about to
	// change it, recorded in the container's "loan" field and written before
	// the service is changed, so that a crash at any moment leaves a
	// property file that tells what Vrennel put into the service. back (and
	// backHost, when not NULL) is what the service must hold once the
	// operation is over; the count records of lent are every other record
	// the service holds now or gets before then. Returns the status of the
	// write.
			status_t		LendMailService(const mail_pop_account& back,
								const char* backHost,
								const mail_pop_account* lent, int32 count);
	// Removes the loan and writes; the service holds back again.
			void			EndLoan();
	// When the container holds a loan (a process died in the middle of a
	// check or a switch): if the service still holds a record that the loan
	// names, it gets the loan's record (and host) back; a record the loan
	// does not name is an edit the user made meanwhile and stays. Either
	// way the loan is removed and the file written. With onlyWhenLenderGone,
	// a loan made by another team that still runs is left alone: that team
	// is in the middle of its own check (an installer's looper starts while
	// the Deskbar's runs). Returns true when the service was given back.
			bool			ReclaimMailService(bool onlyWhenLenderGone);

	// For subclasses that inspect the looper (tests); the caller holds the
	// lock while it uses the results.
			const BMessage&	Settings() const { return fSettings; }
			const BMessageRunner* CheckTimer() const { return fCheckTimer; }

private:
			int32			_GetSchedule(const char* field,
								int32 defaultValue);
			void			_SetSchedule(const char* field, int32 value);
			void			_SendToNotifier(uint32 what);
			void			_HandleRemoveRequest(BMessage* message);
			void			_OpenAccountDialog();

			// All persistent settings; owned.
			BMessage		fSettings;
			// Sends MSG_AUTO_CHECK to this looper; owned.
			BMessageRunner*	fCheckTimer;
			// Told when a check cycle begins and ends; not owned.
			BHandler*		fNotifier;
};

#endif // _VRN_PROPERTY_H
