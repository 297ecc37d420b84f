# The mail service keeps passwords in a real Secret Service
# (gnome-keyring-daemon on a private session bus, unlocked with a test
# password): the check against Dovecot works with the keyring's password,
# no file of the test's home holds a password, and Vrennel switches between
# two accounts back and forth as before. A deleted item and a locked
# keyring are the access error, and nothing is sent to the server. Without
# a Secret Service the password is stored in the file, as it always was,
# and the log says so once; when the keyring is back, the next save moves
# the password into it.
if [ -z "${VRN_IN_BUS:-}" ]; then
	VRN_IN_BUS=1 exec dbus-run-session \
		--config-file="$VRN_SOURCE_DIR/tests/support/session-bus.conf" -- bash "$0" "$@"
fi
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
source "$S/tests/e2e/vrennel/lib.sh"

PYTHON=/usr/bin/python3
ALICE_PW=alice-Pw-7Qx3
BOB_PW=bob-Pw-9Zr4
KEYRING_PID=

stop_keyring() {
	if [ -n "$KEYRING_PID" ]; then
		kill "$KEYRING_PID" 2>/dev/null
		wait "$KEYRING_PID" 2>/dev/null
		KEYRING_PID=
	fi
}
trap 'status=$?; stop_keyring; (exit $status); cleanup' EXIT

has_secret_service() {
	bus_name_owned org.freedesktop.secrets
}

start_keyring() {
	printf 'test-keyring-pw' | gnome-keyring-daemon --foreground --unlock \
		--components=secrets >"$WORK/keyring.out" 2>&1 &
	KEYRING_PID=$!
	wait_until 20 "the Secret Service on the bus" has_secret_service
}

# keyring ACTION [USER]: "lock" locks the login keyring; "delete USER"
# deletes the items of the user; "count USER" prints how many there are.
keyring() {
	$PYTHON - "$@" <<'PY'
import sys, dbus
bus = dbus.SessionBus()
service = dbus.Interface(bus.get_object("org.freedesktop.secrets",
    "/org/freedesktop/secrets"), "org.freedesktop.Secret.Service")
if sys.argv[1] == "lock":
    service.Lock([dbus.ObjectPath("/org/freedesktop/secrets/collection/login")])
    sys.exit(0)
unlocked, locked = service.SearchItems({"xdg:schema": "org.bekits.mail.Password",
    "user": sys.argv[2]})
if sys.argv[1] == "count":
    print(len(unlocked) + len(locked))
else:
    for path in unlocked:
        dbus.Interface(bus.get_object("org.freedesktop.secrets", path),
            "org.freedesktop.Secret.Item").Delete()
PY
}

# no_password_in_files: no file under the test's home and XDG folders holds
# either password (the POP3 server's own user database lies elsewhere).
no_password_in_files() {
	local found
	found=$(grep -rlaF -e "$ALICE_PW" -e "$BOB_PW" "$HOME" "$XDG_CONFIG_HOME" \
		"$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" 2>/dev/null)
	[ -z "$found" ] || fail "$1: the password is in $found"
}

check_all() {
	"$BIN/Vrennel" --check || fail "Vrennel --check exited $?"
}

MAIL_FILE=$XDG_CONFIG_HOME/Mail/mail_service

start_pop3 "alice:$ALICE_PW bob:$BOB_PW"
start_keyring
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "Vrennel's first launch" 0 "$VRN_STATUS"

note "two accounts, their passwords set into the keyring"
new_account Alice
set_mail_service alice "$ALICE_PW"
new_account Bob
set_mail_service bob "$BOB_PW"
"$BIN/email-prefs" show | grep -qx 'password: set (in the keyring)' \
	|| fail "email-prefs show: $("$BIN/email-prefs" show)"
expect_eq "alice's items in the keyring" 1 "$(keyring count alice)"
expect_eq "bob's items in the keyring" 1 "$(keyring count bob)"

note "a check of both against Dovecot"
deliver alice 1
deliver bob 2
check_all
wait_until 60 "alice checked" log_above "alice@127.0.0.1:$POP3_PORT: B_OK, 1 new" 0
wait_until 60 "bob checked" log_above "bob@127.0.0.1:$POP3_PORT: B_OK, 2 new" 0
no_password_in_files "after the check"

note "switching back and forth"
for name in Alice Bob Alice Bob; do
	user=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
	"$PROBE" send Bsaa "$name" || fail "MSG_SET_ACTIVE_ACCOUNT $name not delivered"
	wait_until 30 "$name active" bash -c "'$BIN/email-prefs' show | grep -qx 'user name: $user'"
	expect_eq "active account" "$name" "$(property_strings active)"
done
before=$(count_log "B_OK, 0 new")
check_all
wait_until 60 "both checked after the switches" log_above "B_OK, 0 new" $((before + 1))
no_password_in_files "after the switches"

note "an item that left the keyring: the access error, nothing sent"
keyring delete bob
bob_logins=$(logins bob)
before=$(count_log "bob@127.0.0.1:$POP3_PORT: B_MAIL_ACCESS_ERROR (the password is not in the keyring)")
check_all
wait_until 60 "bob's access error" log_above \
	"bob@127.0.0.1:$POP3_PORT: B_MAIL_ACCESS_ERROR (the password is not in the keyring)" "$before"
expect_eq "bob's logins at Dovecot" "$bob_logins" "$(logins bob)"

note "a locked keyring: the access error, nothing sent"
keyring lock || fail "could not lock the keyring"
alice_logins=$(logins alice)
check_all
wait_until 60 "alice's access error" log_above \
	"alice@127.0.0.1:$POP3_PORT: B_MAIL_ACCESS_ERROR (the keyring is locked)" 0
expect_eq "alice's logins at Dovecot" "$alice_logins" "$(logins alice)"

note "no Secret Service: the password stays in the file, and the log says so once"
stop_keyring
wait_until 20 "the Secret Service gone from the bus" bus_name_free org.freedesktop.secrets
set_mail_service bob "$BOB_PW"
set_mail_service bob "$BOB_PW"
grep -qaF "$BOB_PW" "$MAIL_FILE" || fail "the password is not in the settings file"
expect_eq "mode of the settings file" 600 "$(stat -c %a "$MAIL_FILE")"
expect_eq "lines saying so" 1 "$(count_log "the password stays in the settings file")"
"$BIN/email-prefs" show | grep -qx 'password: set' || fail "show: $("$BIN/email-prefs" show)"
bob_logins=$(logins bob)
"$BIN/hey" application/x-vnd.Be-POST Mchk --reply --timeout 70 >/dev/null \
	|| fail "the check was not answered"
wait_until 30 "bob checked from the file" logins_above bob "$bob_logins"

note "the keyring back: the next save moves the password into it"
start_keyring
"$BIN/email-prefs" set --sound off >"$WORK/prefs.out" 2>&1 \
	|| fail "email-prefs set: $(cat "$WORK/prefs.out")"
no_password_in_files "after the next save"
"$BIN/email-prefs" show | grep -qx 'password: set (in the keyring)' \
	|| fail "show after the move: $("$BIN/email-prefs" show)"
bob_logins=$(logins bob)
"$BIN/hey" application/x-vnd.Be-POST Mchk --reply --timeout 70 >/dev/null \
	|| fail "the check was not answered"
wait_until 30 "bob checked from the keyring" logins_above bob "$bob_logins"
echo PASS
