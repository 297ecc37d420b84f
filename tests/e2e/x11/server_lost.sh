# The X server killed in the middle of a session: the Deskbar, which has
# windows on it (the tray, an open dialog), ends by itself with a line in
# the session log, and the property file is whole and as it was.
source "$(dirname "$0")/x11.sh"

start_x
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
new_account Alice
new_account Bob
wait_until 20 "the tray window" xwindow_shown Deskbar
read -r X Y <<<"$(icon_center)"
DESKBAR=$(our_pid Deskbar)
[ -n "$DESKBAR" ] || fail "no Deskbar of this test runs"
before=$(property_dump) || fail "the property file is not readable before"
cp "$PROPERTY" "$WORK/property.before"

note "the dialog open when the server goes"
xdotool mousemove "$X" "$Y" click 3
wait_until 20 "the menu" xwindow_shown menu
# With accounts: "Check Now", "Mail Schedule", "Remove Account", "New Account".
xdotool key End Up Up Up Return
wait_until 20 "the new-account dialog" xwindow_shown "account dialog"
xdotool type --delay 20 "Half"

kill_x
note "X server killed"
gone() { ! kill -0 "$DESKBAR" 2>/dev/null; }
wait_until 30 "the Deskbar to end" gone
session_log | grep -q "Deskbar\[$DESKBAR\] display: lost the X server $DISPLAY" \
	|| fail "no session log line about the lost server: $(session_log | tail -n 5)"
after=$(property_dump) || fail "the property file is damaged"
expect_eq "the property file" "$before" "$after"
cmp -s "$PROPERTY" "$WORK/property.before" || fail "the property file changed"
has_account Half && fail "the half-typed account was stored"
SESSION_UP=
echo PASS
