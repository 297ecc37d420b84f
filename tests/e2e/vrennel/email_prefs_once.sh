# One E-mail preferences window per session, with the real Deskbar, the real
# email-prefs and Vrennel's switch: a second launch brings the first window
# to the front and opens none of its own; `show` and `set` work beside the
# window; a switch quits the window and opens it again on the new account,
# so a Save there writes the new account's settings, never the old one's.
source "$(dirname "$0")/lib.sh"

SIG=application/x-vnd.Be-mprf
PREFS=$BIN/email-prefs
ROSTER=$XDG_RUNTIME_DIR/bekits/roster

# How many teams of the E-mail preferences the roster lists.
prefs_teams() {
	grep -lxF "signature=$SIG" "$ROSTER"/[0-9]* 2>/dev/null | wc -l
}
prefs_teams_are() { [ "$(prefs_teams)" = "$1" ]; }

# The window line of `display windows`, for the window titled "E-mail".
prefs_window() {
	"$BIN/display" --app "$SIG" windows 2>/dev/null | awk '$NF == "E-mail"'
}
window_shown() { prefs_window | grep -q " shown active "; }

shown_user() {
	"$PREFS" show | sed -n 's/^user name: //p'
}

start_pop3 "alice:apw bob:bpw"
start_session
vrennel "$WORK/out" "$WORK/err"
new_account Alice
set_mail_service alice apw
new_account Bob
set_mail_service bob bpw
expect_eq "the service holds Bob's login" bob "$(shown_user)"

note "the first launch opens the window"
"$PREFS" >"$WORK/first.out" 2>&1 &
FIRST=$!
wait_until 20 "the first window" window_shown
expect_eq "teams after one launch" 1 "$(prefs_teams)"

note "a second launch opens no second window and ends"
timeout 20 "$PREFS" >"$WORK/second.out" 2>&1
expect_eq "the second launch's status" 0 "$?"
expect_eq "teams after two launches" 1 "$(prefs_teams)"
kill -0 "$FIRST" 2>/dev/null || fail "the first window went away"
expect_eq "windows of the first" 1 "$("$BIN/display" --app "$SIG" windows | grep -c 'E-mail$')"
window_shown || fail "the first window is not in front: $(prefs_window)"

note "show and set from a shell beside the window"
expect_eq "show beside the window" bob "$(shown_user)"
"$PREFS" set --smtp smtp.bob.example.org >"$WORK/set.out" 2>&1 \
	|| fail "set beside the window: $(cat "$WORK/set.out")"
expect_eq "teams after show and set" 1 "$(prefs_teams)"

note "the switch quits the window and opens it on Alice's settings"
"$PROBE" send Bsaa Alice || fail "MSG_SET_ACTIVE_ACCOUNT not delivered"
alice_active() { [ "$(property_strings active)" = Alice ]; }
wait_until 30 "Alice active" alice_active
first_gone() { ! kill -0 "$FIRST" 2>/dev/null; }
wait_until 20 "the first window quit" first_gone
wait "$FIRST"
wait_until 20 "the window open again" window_shown
expect_eq "teams after the switch" 1 "$(prefs_teams)"
expect_eq "the service holds Alice's login" alice "$(shown_user)"

note "Save in the window writes Alice's settings, not Bob's"
"$BIN/display" --app "$SIG" views E-mail >"$WORK/views" \
	|| fail "the window's views: $(cat "$WORK/views")"
# click_view NAME: a click in the middle of the named view.
click_view() {
	local l t r b
	read -r l t r b < <(awk -v name="$1" '$NF == name { print $2, $3, $4, $5; exit }' "$WORK/views")
	[ -n "${b:-}" ] || fail "no view $1 in: $(cat "$WORK/views")"
	"$BIN/display" --app "$SIG" click $(((${l%.*} + ${r%.*}) / 2)) $(((${t%.*} + ${b%.*}) / 2)) \
		|| fail "clicking $1"
}
click_view smtp_host
"$BIN/display" --app "$SIG" key End || fail "End"
for i in $(seq 1 64); do "$BIN/display" --app "$SIG" key Backspace >/dev/null || fail "Backspace"; done
"$BIN/display" --app "$SIG" type smtp.alice.example.org || fail "typing"
click_view save
smtp_saved() { "$PREFS" show | grep -qxF "SMTP host: smtp.alice.example.org"; }
wait_until 20 "the typed SMTP host saved" smtp_saved
expect_eq "after Save, the service's user" alice "$(shown_user)"

note "both accounts kept their own logins"
"$PROBE" send Bsaa Bob || fail "MSG_SET_ACTIVE_ACCOUNT not delivered"
bob_active() { [ "$(property_strings active)" = Bob ]; }
wait_until 30 "Bob active" bob_active
expect_eq "Bob's login" bob "$(shown_user)"
"$PROBE" send Bsaa Alice || fail "MSG_SET_ACTIVE_ACCOUNT not delivered"
wait_until 30 "Alice active" alice_active
expect_eq "Alice's login" alice "$(shown_user)"
echo PASS
