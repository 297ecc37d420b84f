# mail_daemon announces new mail through a real notification server on a
# private session bus (python3-dbusmock's notification_daemon template, run
# by dbus-run-session): one notification per check that found new mail,
# naming the account and the count, the second replacing the first; none
# for a check without new mail; the action opens the E-mail preferences;
# with no server on the bus, or one that never answers, the kit's alert
# instead (after the bounded wait), and the log says so once. Real Dovecot, the real session (Deskbar, mail_daemon).
if [ -z "${VRN_IN_BUS:-}" ]; then
	VRN_IN_BUS=1 exec dbus-run-session \
		--config-file="$VRN_SOURCE_DIR/tests/support/session-bus.conf" -- bash "$0" "$@"
fi
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
source "$S/tests/e2e/vrennel/lib.sh"

PYTHON=/usr/bin/python3
MOCK_LOG=$WORK/notifications.log
MOCK_PID=

stop_mock() {
	if [ -n "$MOCK_PID" ]; then
		kill "$MOCK_PID" 2>/dev/null
		wait "$MOCK_PID" 2>/dev/null
		MOCK_PID=
	fi
}
trap 'status=$?; stop_mock; (exit $status); cleanup' EXIT

bus_has_server() {
	bus_name_owned org.freedesktop.Notifications
}

start_mock() {
	$PYTHON -m dbusmock --template notification_daemon -l "$MOCK_LOG" \
		>"$WORK/mock.out" 2>&1 &
	MOCK_PID=$!
	wait_until 20 "the notification server on the bus" bus_has_server
}

# The Notify calls the server received, one a line.
notify_calls() {
	grep ' Notify ' "$MOCK_LOG" 2>/dev/null
}
count_notify() {
	notify_calls | wc -l
}
# (wait_until runs its command again and again: a count taken with $(...)
# in its arguments would be taken once, before the wait.)
notify_count_is() {
	[ "$(count_notify)" = "$1" ]
}

# check: asks mail_daemon for one check, as the mail kit does, and prints
# its reply.
check() {
	"$BIN/hey" application/x-vnd.Be-POST Mchk --reply --timeout 70 \
		|| fail "the check request was not answered"
}

start_pop3 "alice:apw"
start_mock
start_session
printf 'apw\n' | "$BIN/email-prefs" set --user alice --password-stdin \
	--host "127.0.0.1:$POP3_PORT" --check-mail never --sound on --alert on \
	>"$WORK/prefs.out" 2>&1 || fail "email-prefs set: $(cat "$WORK/prefs.out")"
ACCOUNT="alice@127.0.0.1:$POP3_PORT"

# check_with_mail N REPLACES: delivers N messages, checks, and expects one
# more notification: replaces_id REPLACES, naming the account and N, with
# the E-mail Settings action. Sets NOTIFIED to the id the server gave it.
check_with_mail() {
	local before
	before=$(count_notify)
	deliver alice "$1"
	check >/dev/null
	wait_until 10 "notification $((before + 1))" notify_count_is $((before + 1))
	local call
	call=$(notify_calls | tail -n 1)
	case "$call" in
		*'Notify "Mail" '"$2"' "mail-unread" "New mail" "You have '"$1"' new message(s) for '"$ACCOUNT"'."'*) ;;
		*) fail "notification for $1 new, replacing $2: $call" ;;
	esac
	printf '%s\n' "$call" | grep -qF '"email-prefs"' || fail "no E-mail Settings action: $call"
	# mail_daemon logs the id when the server's answer is back, after the
	# mock logged the call.
	wait_until 10 "the notification's id in the log" \
		[ "$(count_log "new mail notified")" = $((before + 1)) ]
	NOTIFIED=$(session_log | sed -n 's/.*new mail notified (notification \([0-9]*\)).*/\1/p' | tail -n 1)
	[ -n "$NOTIFIED" ] && [ "$NOTIFIED" != 0 ] || fail "no notification id in the log"
}

note "first check with new mail: one notification naming the account and the count"
check_with_mail 2 0
first_id=$NOTIFIED

note "second check with new mail: it replaces the first"
check_with_mail 3 "$first_id"
expect_eq "the replacing notification's id" "$first_id" "$NOTIFIED"

note "a check without new mail: no notification"
check >/dev/null
wait_until 30 "the check without new mail" log_above "$ACCOUNT: B_OK, 0 new" 0
sleep 1
expect_eq "notifications after a check without mail" 2 "$(count_notify)"

note "the notification's action opens the E-mail preferences"
"$BIN/session" status | grep -q 'application/x-vnd.Be-mprf' && fail "email-prefs runs already"
# What the server sends when the user chooses the action.
$PYTHON - "$first_id" <<'PY' || fail "the mock did not send ActionInvoked"
import sys, dbus
mock = dbus.Interface(dbus.SessionBus().get_object(
    "org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
    "org.freedesktop.DBus.Mock")
mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
    [dbus.UInt32(int(sys.argv[1])), "email-prefs"])
PY
prefs_runs() { "$BIN/session" status | grep -q 'application/x-vnd.Be-mprf'; }
wait_until 20 "email-prefs launched by the action" prefs_runs
"$BIN/hey" application/x-vnd.Be-mprf _QRQ >/dev/null 2>&1
wait_until 20 "email-prefs gone" bash -c "! '$BIN/session' status | grep -q application/x-vnd.Be-mprf"

note "no notification server: the kit's alert"
stop_mock
wait_until 20 "the server gone from the bus" bus_name_free org.freedesktop.Notifications
deliver alice 1
check >/dev/null
alerts_shown() {
	"$BIN/display" --app application/x-vnd.Be-POST windows | grep -c ' shown .*New mail$'
}
alerts_shown_is() {
	[ "$(alerts_shown)" = "$1" ]
}
wait_until 20 "the fallback alert in mail_daemon" alerts_shown_is 1
expect_eq "notifications with no server" 2 "$(count_notify)"

note "a server that takes the name but never answers: the alert, after the bound"
$PYTHON -m dbusmock org.freedesktop.Notifications /org/freedesktop/Notifications \
	org.freedesktop.Notifications >"$WORK/hung.out" 2>&1 &
MOCK_PID=$!
wait_until 20 "the silent server on the bus" bus_has_server
dbus-send --session --print-reply --dest=org.freedesktop.Notifications \
	/org/freedesktop/Notifications org.freedesktop.DBus.Mock.AddMethod \
	string:org.freedesktop.Notifications string:Notify string:susssasa{sv}i \
	string:u string:'import time; time.sleep(30); ret = 1' >/dev/null \
	|| fail "could not give the silent server its Notify"
deliver alice 1
started=$SECONDS
check >/dev/null
wait_until 20 "a second fallback alert" alerts_shown_is 2
[ $((SECONDS - started)) -lt 15 ] || fail "the alert came only after $((SECONDS - started))s"
stop_mock
expect_eq "fallback lines in the log" 1 "$(count_log "no notification server answered")"
echo PASS
