# lib.sh: what the end-to-end tests of Vrennel share. Sourced by each test,
# which runs inside tests/support/isolate (a home, XDG folders and session
# folder of its own), with the build in VRN_BUILD_DIR and the sources in
# VRN_SOURCE_DIR.
#
# Every wait has a deadline and fails the test when it passes; every failure
# names what was expected and what was found. The session and the POP3
# server are stopped when the test ends, however it ends.
set -uo pipefail

B=${VRN_BUILD_DIR:?VRN_BUILD_DIR is not set}
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
BIN=$B/bin
PROBE=$B/tests/deskbar-probe
LOGINS=$B/tests/logins-probe
POP3=$S/tests/support/pop3/pop3-server
PROPERTY=$XDG_CONFIG_HOME/Sorvanti/Vrennel/property
TRAY=$XDG_CONFIG_HOME/Deskbar/tray
WORK=$VRN_TEST_ROOT/work
mkdir -p "$WORK"
POP3_DIR=
POP3_PORT=
IMAP_PORT=
SESSION_UP=

source "$S/tests/support/checks.sh"

cleanup() {
	local status=$?
	if [ -n "$SESSION_UP" ]; then
		"$BIN/session" stop >/dev/null 2>&1
	fi
	if [ -n "$POP3_DIR" ]; then
		"$POP3" stop "$POP3_DIR" >/dev/null 2>&1
	fi
	if [ $status -ne 0 ]; then
		echo "=== session log" >&2
		"$BIN/session" log >&2 2>/dev/null
		if [ -n "$POP3_DIR" ] && [ -f "$POP3_DIR/log/dovecot.log" ]; then
			echo "=== dovecot log (tail)" >&2
			tail -n 20 "$POP3_DIR/log/dovecot.log" >&2
		fi
	fi
	exit $status
}
trap cleanup EXIT

start_session() {
	"$BIN/session" start >"$WORK/session-start.out" 2>&1 \
		|| fail "session start: $(cat "$WORK/session-start.out")"
	SESSION_UP=yes
	wait_until 30 "the Deskbar to answer" "$PROBE" count
}

stop_session() {
	"$BIN/session" stop >"$WORK/session-stop.out" 2>&1 \
		|| fail "session stop: $(cat "$WORK/session-stop.out")"
	SESSION_UP=
}

# The session log's lines, as `session log` prints them.
session_log() {
	"$BIN/session" log
}

# count_log PATTERN: how many session log lines hold the fixed text.
count_log() {
	session_log | grep -cF -- "$1"
}

# start_pop3 "user:password ..." ["user:seconds ..."]: a Dovecot of the
# test's own on free ports, POP3 and IMAP on the same mailboxes, the second
# list's logins slow; sets POP3_DIR, POP3_PORT and IMAP_PORT.
start_pop3() {
	POP3_DIR=$VRN_TEST_ROOT/pop3
	local out
	out=$("$POP3" start "$POP3_DIR" --users "$1" ${2:+--slow "$2"} 2>&1) \
		|| fail "pop3-server start: $out"
	POP3_PORT=$(printf '%s\n' "$out" | sed -n 's/^pop3=//p')
	IMAP_PORT=$(printf '%s\n' "$out" | sed -n 's/^imap=//p')
	[ -n "$POP3_PORT" ] && [ -n "$IMAP_PORT" ] \
		|| fail "pop3-server printed no port: $out"
}

deliver() {
	"$POP3" deliver "$POP3_DIR" "$1" "$2" || fail "deliver $2 to $1"
}

# logins USER: how many times USER logged in to the POP3 server.
logins() {
	grep -cF "Login: user=<$1>" "$POP3_DIR/log/dovecot.log" 2>/dev/null
}

# set_mail_service USER PASSWORD [HOST]: the mail service's POP account, on
# the test's server (POP3 unless HOST says otherwise), with the new-mail
# sound on.
set_mail_service() {
	printf '%s\n' "$2" | "$BIN/email-prefs" set --user "$1" --password-stdin \
		--host "${3:-127.0.0.1:$POP3_PORT}" --smtp smtp.example.org \
		--check-mail never --sound on >"$WORK/prefs.out" 2>&1 \
		|| fail "email-prefs set: $(cat "$WORK/prefs.out")"
}

# The property file as the message tool prints it, one item per line
# ("check_interval[0] int32 300").
property_dump() {
	"$BIN/message" "$PROPERTY"
}

# property_int FIELD: the first int32 of the field, or nothing.
property_int() {
	property_dump 2>/dev/null | sed -n "s/^$1\\[0\\] int32 //p" | head -n 1
}

# property_is FIELD VALUE: whether the field's first int32 is VALUE.
property_is() {
	[ "$(property_int "$1")" = "$2" ]
}

# property_strings FIELD: the field's strings, one per line, unquoted.
property_strings() {
	property_dump 2>/dev/null | sed -n "s/^$1\\[[0-9]*\\] string \"\\(.*\\)\"\$/\\1/p"
}

# vrennel OUT ERR ARGS...: runs Vrennel, keeping its standard output and
# error in files; sets VRN_STATUS.
vrennel() {
	local out=$1 err=$2; shift 2
	"$BIN/Vrennel" "$@" >"$out" 2>"$err"
	VRN_STATUS=$?
}

# has_account NAME: whether the property file lists the account.
has_account() {
	property_strings account | grep -qxF -- "$1"
}

# (The report goes to grep -q as a here-string, not through a pipe: grep
# stops reading at the first match, and a writer still writing into the pipe
# would then die of SIGPIPE, which pipefail reports as a failure.)

# switched_to NAME: whether the property file names NAME active and the
# switch to it is over (no loan left), so the mail service holds its
# settings.
switched_to() {
	local report
	report=$("$LOGINS") || return 1
	grep -qxF "active $1" <<<"$report" \
		&& grep -qx "loan no" <<<"$report"
}

# new_account NAME: the command the new-account dialog sends, through the
# Deskbar to the property looper; waits until the account is stored and the
# switch to it is over, so that the mail service's settings may be changed
# for it. The looper stores the new account, then names it active (with the
# loan of the switch), hands its settings to the mail service and removes
# the loan: a change of the service made before that would be undone.
new_account() {
	"$PROBE" send Bnax "$1" || fail "MSG_NEW_ACCOUNT $1 not delivered"
	wait_until 20 "account $1 stored" has_account "$1"
	wait_until 20 "account $1 active" switched_to "$1"
}

# slow_logins: how many slow logins (pop3-server --slow) began so far.
slow_logins() {
	if [ -f "$POP3_DIR/slow-logins" ]; then
		wc -l <"$POP3_DIR/slow-logins"
	else
		echo 0
	fi
}

slow_logins_above() {
	[ "$(slow_logins)" -gt "$1" ]
}

# team_of SIGNATURE: the running team (process id) of the application, or
# nothing.
team_of() {
	"$BIN/session" status | sed -n "s|^$1 team ||p" | head -n 1
}

DESKBAR_SIGNATURE=application/x-vnd.Be-TSKB
MAIL_DAEMON_SIGNATURE=application/x-vnd.Be-POST

# gone PID: whether the process has ended (a zombie counts as ended).
gone() {
	local state
	state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
	[ -z "$state" ] || [ "$state" = Z ]
}

# kill_hard PID: SIGKILL, and waits until the process is gone.
kill_hard() {
	kill -9 "$1" 2>/dev/null
	wait_until 10 "process $1 gone after SIGKILL" gone "$1"
}

# expect_logins "NAME USER PASSWORD ..." EXPECTED_ACTIVE: every account
# keeps its own login (the POP host is the test's server), the active account
# is the one given ("" when any account may be), no loan is left in the
# property file, and the mail service holds the active account's login.
expect_logins() {
	local expected=$1 want_active=$2 report
	report=$("$LOGINS") || fail "logins-probe failed"
	local host="127.0.0.1:$POP3_PORT" name user password
	set -- $expected
	while [ $# -ge 3 ]; do
		name=$1 user=$2 password=$3; shift 3
		grep -qxF "account $name $user $password $host" <<<"$report" \
			|| fail "account $name lost its login ($user): $(printf '%s\n' "$report" | tr '\n' ';')"
	done
	local active
	active=$(printf '%s\n' "$report" | sed -n 's/^active //p')
	[ -z "$want_active" ] || expect_eq "active account" "$want_active" "$active"
	grep -qx "loan no" <<<"$report" \
		|| fail "a loan is left in the property file: $(printf '%s\n' "$report" | tr '\n' ';')"
	local own
	own=$(printf '%s\n' "$report" | sed -n "s/^account $active \([^ ]* [^ ]* [^ ]*\)\$/\1/p")
	[ -n "$own" ] || fail "the active account [$active] is not stored: $(printf '%s\n' "$report" | tr '\n' ';')"
	grep -q "^service $own " <<<"$report" \
		|| fail "the mail service does not hold $active's login [$own]: $(printf '%s\n' "$report" | tr '\n' ';')"
}

# logins_above USER N: whether USER logged in more than N times.
logins_above() {
	[ "$(logins "$1")" -gt "$2" ]
}

# log_above TEXT N: whether the session log holds TEXT more than N times.
log_above() {
	[ "$(count_log "$1")" -gt "$2" ]
}

# settle_looper: sends a harmless command (a new interval, then the one
# before) and waits until both are stored. The looper handles commands one at
# a time in order, so anything sent before has been handled by then.
settle_looper() {
	local interval
	interval=$(property_int check_interval)
	"$BIN/Vrennel" --every=7777 >/dev/null 2>&1
	wait_until 30 "the marker interval stored" property_is check_interval 7777
	"$BIN/Vrennel" --every="${interval:-900}" >/dev/null 2>&1
	wait_until 30 "the interval restored" property_is check_interval "${interval:-900}"
}

# The usage text, exactly as --help prints it.
usage_text() {
	cat <<'USAGE'
Usage: Vrennel [options]
Options: [default in brackets after descriptions]
Configuration:
  --help          print this message
Operation:
  --check         check new mail now
Schedule:
  --schedule=DAY  set mail check schedule to DAY
                  [never|weekdays|everyday|continuously]
  --every=TIME    set mail check interval to TIME sec
  --begin=TIME    set mail check begin time to TIME sec
  --end=TIME      set mail check end time to TIME sec
USAGE
}
